/*
 * Acts as the host on a pty device path, exchanging raw bytes without blocking. send loops until
 * every byte is written and waits for room when the pty is full. Every read goes through
 * readWhile, which polls in short slices and runs the optional pump between them so a simulator
 * driven by an event loop can answer. It stops once a predicate holds or a deadline passes.
 */
#include "HostEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

HostEnd::HostEnd(const std::string &devicePath, std::function<void()> pump)
    : pump_(std::move(pump))
{
    // O_NOCTTY keeps the pty from becoming the controlling terminal; O_NONBLOCK makes a full pty
    // return EAGAIN, which send answers by polling.
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("open " + devicePath + ": " + std::strerror(errno));
}

HostEnd::~HostEnd()
{
    ::close(fd_);
}

void HostEnd::send(const std::string &bytes)
{
    // More than the pty holds goes out as the other side reads it.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        pollfd room {fd_, POLLOUT, 0};
        // A write that made no progress with EAGAIN or EINTR waits up to 3000 ms for room; a poll
        // timing out or any other write error throws.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || ::poll(&room, 1, 3000) == 0)
            throw std::runtime_error("host write failed");
    }
}

std::string HostEnd::read(std::chrono::milliseconds timeout)
{
    return readWhile(timeout, [](const std::string &) { return false; });
}

std::string HostEnd::readUntil(const std::string &ending, std::chrono::milliseconds timeout)
{
    return readWhile(timeout, [&](const std::string &in) { return in.find(ending) != std::string::npos; });
}

std::string HostEnd::ask(const std::string &command, const std::string &ending)
{
    send(command);
    // Fixed 3 s time-out; if `ending` never arrives, whatever was read is returned without an
    // error.
    return readUntil(ending, std::chrono::seconds(3));
}

std::string HostEnd::readWhile(std::chrono::milliseconds timeout,
                               const std::function<bool(const std::string &)> &done)
{
    std::string in;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is checked before each slice, so read, whose predicate never holds, always waits out
    // its full time-out.
    while (!done(in) && std::chrono::steady_clock::now() < deadline) {
        if (pump_)
            pump_();
        pollfd p {fd_, POLLIN, 0};
        // With a pump the slice is 5 ms, so the pump runs often; without one it is 20 ms.
        if (::poll(&p, 1, pump_ ? 5 : 20) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            in.append(buf, size_t(n));
    }
    return in;
}

} // namespace testsupport
