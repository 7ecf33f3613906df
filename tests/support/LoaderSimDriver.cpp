#include "LoaderSimDriver.h"

#include "Pty.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr int kHeldPollMs = 5;

} // namespace

LoaderSimDriver::LoaderSimDriver(LoaderSim &sim, int masterFd)
    : sim_(sim), fd_(masterFd), stopFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (stopFd_ < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    thread_ = std::thread([this] { run(); });
}

LoaderSimDriver::~LoaderSimDriver()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
}

SimClock::duration LoaderSimDriver::longestLatePass() const
{
    const SimClock::time_point due = passDue_.load();
    const SimClock::duration now = due == SimClock::time_point::max() ? SimClock::duration {} : SimClock::now() - due;
    return std::max(longestLatePass_.load(), now);
}

// The pty master reports the line settings of the host's side.
int32_t LoaderSimDriver::hostBaud() const { return HostLine(fd_).baud; }

bool LoaderSimDriver::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock pass(passMutex_);
    return passed_.wait_for(pass, timeout, [this] { return idle(); });
}

// Between passes: what the master holds is what the thread has not read yet. The poll also moves bytes still on
// their way from the host's side into the master's buffer, so a write that has returned is counted.
bool LoaderSimDriver::idle() const
{
    if (!backlog_.empty())
        return false;
    if (sim_.acceptable() == 0)
        return true;   // a reader that holds the line leaves the rest where it is
    pollfd unread {fd_, POLLIN, 0};
    return ::poll(&unread, 1, 0) >= 0 && !(unread.revents & POLLIN);
}

void LoaderSimDriver::run()
{
    bool open = true;
    for (;;) {
        int timeout = -1;
        if (auto due = sim_.nextDeadline())
            timeout = int(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(*due - SimClock::now()).count()));
        // A reader that holds the line leaves the bytes where they are; it looks again soon for its release.
        const size_t room = sim_.acceptable();
        if (room == 0 && (timeout < 0 || timeout > kHeldPollMs))
            timeout = kHeldPollMs;
        const auto due = SimClock::now() + std::chrono::milliseconds(timeout);
        passDue_.store(timeout < 0 ? SimClock::time_point::max() : due);
        pollfd fds[2] = {{stopFd_, POLLIN, 0},
                         {fd_, short((room > 0 ? POLLIN : 0) | (backlog_.empty() ? 0 : POLLOUT)), 0}};
        if (::poll(fds, open ? 2 : 1, timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        {
            const std::lock_guard pass(passMutex_);
            // Asked again: the reader may have started to hold the line while the poll waited.
            const size_t takes = sim_.acceptable();
            if (open && takes > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                // Taken before the read: the host drains its output before it changes the line, so the bytes that
                // wait here went out at this speed.
                const int32_t baud = hostBaud();
                char buf[4096];
                const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, takes));
                if (n > 0)
                    backlog_ += sim_.onBytes(std::string(buf, size_t(n)), baud, SimClock::now());
                else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO))
                    open = false;
            }
            backlog_ += sim_.onIdle(SimClock::now());
            while (open && !backlog_.empty()) {
                const ssize_t n = ::write(fd_, backlog_.data(), backlog_.size());
                if (n > 0)
                    backlog_.erase(0, size_t(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else {
                    open = n < 0 && errno == EAGAIN;
                    break;
                }
            }
        }
        longestLatePass_.store(longestLatePass());
        passDue_.store(SimClock::time_point::max());
        passed_.notify_all();
    }
}

} // namespace testsupport
