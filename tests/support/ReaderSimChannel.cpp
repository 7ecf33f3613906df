/*
 * Connects a non-blocking pty master to a ReaderSim. readInput drains the fd and files the
 * simulator's replies under their due times. writeDue adds what the simulator's idle step
 * produced, moves every entry whose time has come into a backlog, and writes as much of it as the
 * fd takes. scheduled_ and backlog_ carry over between these calls, and nextDue tells the driver
 * when writeDue next has work.
 */
#include "ReaderSimChannel.h"

#include <unistd.h>

#include <cerrno>

namespace testsupport {

ReaderSimChannel::ReaderSimChannel(ReaderSim &sim, int fd)
    : sim_(sim)
    , fd_(fd)
{
}

bool ReaderSimChannel::readInput(SimClock::time_point now)
{
    std::string input;
    bool open = true;
    for (;;) {
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            input.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of file (n == 0) or any error other than EAGAIN ends the loop and reports the fd as
        // gone; EAGAIN only means nothing more is readable now.
        open = n < 0 && errno == EAGAIN;
        break;
    }
    if (!input.empty()) {
        // All bytes of one drain go to onBytes in a single call, stamped with the same now.
        for (ReaderOutput &output : sim_.onBytes(input, now))
            scheduled_.emplace(output.due, std::move(output.bytes));
    }
    return open;
}

void ReaderSimChannel::queue(const std::string &bytes, SimClock::time_point now)
{
    scheduled_.emplace(now, bytes);
}

bool ReaderSimChannel::writeDue(SimClock::time_point now)
{
    for (ReaderOutput &output : sim_.onIdle(now))
        scheduled_.emplace(output.due, std::move(output.bytes));
    // The multimap yields entries in time order, and in insertion order among equal times, so
    // replies leave in the order they were queued.
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        backlog_ += scheduled_.begin()->second;
        scheduled_.erase(scheduled_.begin());
    }
    while (!backlog_.empty()) {
        const ssize_t n = ::write(fd_, backlog_.data(), backlog_.size());
        if (n > 0) {
            // Only the part the fd accepted is recorded as sent; the rest stays in backlog_ for a
            // later call.
            sim_.noteSent(backlog_.substr(0, size_t(n)), now);
            backlog_.erase(0, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && errno == EAGAIN;
        }
    }
    return true;
}

std::optional<SimClock::time_point> ReaderSimChannel::nextDue() const
{
    std::optional<SimClock::time_point> due = sim_.nextDeadline();
    // The earlier of the loader's deadline and the first scheduled reply; empty when there is
    // neither.
    if (!scheduled_.empty() && (!due || scheduled_.begin()->first < *due))
        due = scheduled_.begin()->first;
    return due;
}

} // namespace testsupport
