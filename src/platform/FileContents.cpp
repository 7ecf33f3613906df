#include "FileContents.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

std::optional<std::string> ReadOpenFile(int fd)
{
    std::string bytes;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, off_t(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(chunk, std::size_t(n));
    }
}

namespace {

// The bytes of an open file from its start, which it then closes; nothing when a read fails.
std::optional<std::string> readAndClose(int fd)
{
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes = ReadOpenFile(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return bytes;
}

} // namespace

bool RetryFor(std::chrono::milliseconds patience, const std::function<bool()> &attempt)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    Clock::duration pause = std::chrono::milliseconds(1);
    while (!attempt()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

bool IsNamedFile(int fd, const std::string &path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0 ||
           (open.st_dev == named.st_dev && open.st_ino == named.st_ino);
}

int OpenLocked(const std::string &path, int flags, int operation, std::chrono::milliseconds patience, bool *locked)
{
    while (true) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        bool unsupported = false;
        const bool taken = RetryFor(patience, [&] {
            if (::flock(fd, operation | LOCK_NB) == 0) return true;
            unsupported = errno != EWOULDBLOCK && errno != EINTR;   // no locks on this file system
            return unsupported;
        });
        if (!taken) {
            ::close(fd);
            errno = EWOULDBLOCK;
            return -1;
        }
        if (IsNamedFile(fd, path)) {
            if (locked) *locked = !unsupported;
            return fd;
        }
        ::close(fd);
    }
}

std::optional<std::string> ReadFileContents(const std::string &path)
{
    return readAndClose(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::optional<std::string> ReadFileContentsLocked(const std::string &path)
{
    const int fd = OpenLocked(path, O_RDONLY, LOCK_SH, kLockPatience);
    // A file that stays locked (its writer stopped) is read as it is, as it would be without locks.
    return fd < 0 && errno == EWOULDBLOCK ? ReadFileContents(path) : readAndClose(fd);
}

std::string WriteTarget(const std::string &path)
{
    constexpr int kMaxLinks = 40;   // as the kernel allows, so a loop of links ends
    fs::path target = path;
    std::error_code ec;
    for (int i = 0; i < kMaxLinks && fs::is_symlink(fs::symlink_status(target, ec)); ++i) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

bool IsReadOnlyFile(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string WriteFolder(const std::string &path)
{
    const fs::path folder = fs::path(WriteTarget(path)).parent_path();
    return folder.empty() ? "." : folder.string();
}

bool OnlyItsOwnerMayReplace(const std::string &path)
{
    struct stat file {}, dir {};
    return ::stat(WriteTarget(path).c_str(), &file) == 0 && ::stat(WriteFolder(path).c_str(), &dir) == 0 &&
           (dir.st_mode & S_ISVTX) && file.st_uid != ::geteuid() && dir.st_uid != ::geteuid();
}

namespace {

bool writeAll(int fd, std::string_view bytes, off_t at = 0)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Closes `fd`; false with errno set when that or the work before it (`done`) failed.
bool closeAfter(int fd, bool done)
{
    int error = done ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && !error) error = errno;
    if (error) errno = error;
    return error == 0;
}

// Flushes and closes `fd`; false with errno set when that or the writing before it (`written`) failed.
bool finish(int fd, bool written)
{
    const int error = written ? 0 : (errno ? errno : EIO);
    const bool synced = ::fsync(fd) == 0;
    if (error) errno = error;
    return closeAfter(fd, written && synced);
}

constexpr std::string_view kTemporarySuffix = ".tmp";

// A new file beside `target` that no one else has opened, created as any new file is (mode 0666 less the umask). Its
// name is the target's, a dot, this process's id, "-", a number and ".tmp".
int createTemporary(const std::string &target, std::string &name)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        name += kTemporarySuffix;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replacement takes the old file's group, then its owner (which only the superuser may give away), then its
// mode: a change of owner or group clears the set-id bits. A group that this user does not belong to cannot be
// kept; the contents are replaced all the same.
void takeOwnershipAndMode(int fd, const struct stat &old)
{
    int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
    ignored = ::fchown(fd, old.st_uid, gid_t(-1));
    (void)ignored;
    ::fchmod(fd, old.st_mode & 07777);
}

// Takes room for `bytes` in a file of `oldSize` bytes without changing what it holds; where the file system cannot
// reserve room, the part past the old end is written first, at that end.
bool makeRoom(int fd, std::string_view bytes, std::size_t oldSize)
{
    if (bytes.size() <= oldSize) return true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) == 0) return true;
    return errno == EOPNOTSUPP && writeAll(fd, bytes.substr(oldSize), off_t(oldSize));
}

// Rewrites the file itself, for a file that may be written in a folder that may not. When the rewrite fails, the
// old bytes and size are put back and errno tells why it failed.
bool rewriteInPlace(const std::string &target, std::string_view bytes)
{
    const int fd = OpenLocked(target, O_RDWR, LOCK_EX, kLockPatience);
    if (fd < 0) return false;
    const std::optional<std::string> old = ReadOpenFile(fd);
    if (!old) return finish(fd, false);
    const bool ok = makeRoom(fd, bytes, old->size()) && writeAll(fd, bytes) &&
                    ::ftruncate(fd, off_t(bytes.size())) == 0;
    if (!ok) {
        const int error = errno ? errno : EIO;
        if (writeAll(fd, *old)) ::ftruncate(fd, off_t(old->size()));
        errno = error;
    }
    return finish(fd, ok);
}

bool writeWhole(const std::string &path, std::string_view bytes, const std::function<bool(int)> &beforeRename,
                bool mayRewriteInPlace)
{
    const std::string target = WriteTarget(path);
    if (IsReadOnlyFile(target)) {
        errno = EACCES;
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) {
        const int error = errno;
        if (mayRewriteInPlace && existed && (error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return rewriteInPlace(target, bytes);
        errno = error;
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (existed) takeOwnershipAndMode(fd, old);
    ok = ok && ::fsync(fd) == 0 && beforeRename(fd);   // its checks as near to the rename as can be
    ok = closeAfter(fd, ok);
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

} // namespace

bool ReplaceFile(const std::string &path, std::string_view bytes, const std::function<bool(int)> &beforeRename)
{
    return writeWhole(path, bytes, beforeRename, false);
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes)
{
    RemoveAbandonedTemporaries(path, std::chrono::hours(1));
    return writeWhole(path, bytes, [](int) { return true; }, true);
}

void RemoveAbandonedTemporaries(const std::string &path, std::chrono::seconds unchanged)
{
    const std::string prefix = fs::path(WriteTarget(path)).filename().string() + ".";
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const time_t before = std::time(nullptr) - time_t(unchanged.count());
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(WriteFolder(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) continue;
        // "<process id>-<number>" between, as createTemporary makes them.
        const std::string_view middle =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
        const std::size_t dash = middle.find('-');
        if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1)))
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_mtime <= before)
            ::unlink(entry.path().c_str());
    }
}
