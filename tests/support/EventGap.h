#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace testsupport {

// The longest time the thread went without handling its events, from start() on.
class EventGap {
public:
    using Clock = std::chrono::steady_clock;

    EventGap()
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, Clock::now() - last_);
            last_ = Clock::now();
        });
    }
    void start()
    {
        started_ = last_ = Clock::now();
        tick_.start(5);
    }
    Clock::time_point started() const { return started_; }
    Clock::duration longest() const { return std::max(longest_, Clock::now() - last_); }

private:
    QTimer tick_;
    Clock::time_point started_, last_;
    Clock::duration longest_ {};
};

// The machine, too, keeps a thread from its events: a virtual machine's host takes its processors away for 50 to
// 170 ms now and then (seen under a full test run, by a thread that did nothing but sleep a millisecond at a time).
// Such a pause spoils a run of a few seconds once in a while; a freeze of the program's own shows in every run. So
// `run` (one run of the steps, returning what such a pause shows in: its longest gap, the CPU it was billed, how
// late a simulator came) is run again while that reached `limit`, three times at most; the least counts, and what
// the run left behind is the last run's.
template <typename Run>
std::invoke_result_t<Run &> QuietestRun(std::invoke_result_t<Run &> limit, Run run)
{
    std::invoke_result_t<Run &> quietest = run();
    for (int again = 0; again < 2 && quietest >= limit; ++again)
        quietest = std::min(quietest, run());
    return quietest;
}

} // namespace testsupport
