/*
 * Opens a pseudo-terminal, either with openpty while keeping a raw slave descriptor or with
 * posix_openpt alone, and leaves the master nonblocking and close-on-exec. write and read loop on
 * the nonblocking master and use poll to wait for room or data within a time-out. readUntil
 * repeats read, asking for at least one byte each time, until the expected text shows up. HostLine
 * turns the termios output speed seen on the master into a number.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Maps termios speed codes to baud numbers; a speed missing from this table reads as 0.
const std::pair<speed_t, int> kRates[] = {
    {B300, 300},     {B600, 600},     {B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
    {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

} // namespace

LineSettings HostLine(int masterFd)
{
    termios settings {};
    LineSettings line;
    line.baud = 0;
    // If the settings cannot be read, for example on a closed descriptor, baud stays 0.
    if (::tcgetattr(masterFd, &settings) != 0)
        return line;
    // Only the output speed is compared, so the input speed set on the device side plays no part.
    for (const auto &[code, baud] : kRates)
        if (::cfgetospeed(&settings) == code)
            line.baud = baud;
    return line;
}

Pty::Pty(Slave slave)
{
    char name[256] = {};
    if (slave == Slave::NeverOpened) {
        // The flags go straight into the open call, and no slave descriptor is kept here.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // grantpt and unlockpt must succeed before the slave path can be opened; ptsname_r reports
        // failure with a nonzero return.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name))
            throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
        path_ = name;
        return;
    }
    termios raw {};
    // Raw mode makes the slave pass bytes unchanged, without echo, line editing or CR/LF
    // translation.
    cfmakeraw(&raw);
    if (openpty(&master_, &slaveKeeper_, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    path_ = name;
    // openpty takes no open flags, so nonblocking and close-on-exec are set on its descriptors
    // afterwards.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slaveKeeper_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty()
{
    closeMaster();
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
}

void Pty::closeMaster()
{
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

bool Pty::masterHungUp() const
{
    pollfd p {master_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

void Pty::write(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // On a full buffer it waits up to 100 ms for room and then tries the rest again; any
            // other error throws.
            pollfd p {master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
        }
    }
}

std::string Pty::read(std::chrono::milliseconds timeout, size_t atLeast)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < atLeast) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p {master_, POLLIN, 0};
        // A poll that times out or is interrupted loops back, and the time left is worked out
        // again from the fixed deadline.
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            out.append(buf, size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

std::string Pty::readUntil(const std::string &expected, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search covers everything read so far, so text split across two reads is still found;
    // with "OK" expected and "O" then "K" arriving, the second pass ends the loop.
    while (out.find(expected) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        out += read(left, 1);
    }
    return out;
}

} // namespace testsupport
