#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>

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
// `run` (one run of the steps, returning its longest gap) is run again while its gap reached `limit`, three times at
// most, and the shortest gap counts.
template <typename Run>
EventGap::Clock::duration QuietestRun(EventGap::Clock::duration limit, Run run)
{
    EventGap::Clock::duration quietest = run();
    for (int again = 0; again < 2 && quietest >= limit; ++again)
        quietest = std::min(quietest, run());
    return quietest;
}

} // namespace testsupport
