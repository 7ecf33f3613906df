#include "LockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

constexpr ssize_t kLockTextMax = 512;   // ten digits and a newline; some programs add their name, ours the host's
constexpr time_t kEmptyLockStaleSeconds = 10;   // a program that creates its lock first writes its id right after
constexpr auto kInWritingPatience = std::chrono::seconds(1);
constexpr auto kPause = std::chrono::milliseconds(2);

std::atomic<LockFolderFs *> installedFs {nullptr};

std::string ErrnoText(int error) { return std::system_category().message(error); }

std::string FolderOf(const std::string &path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

std::string OwnHost()
{
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string OwnIdSpace()
{
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return length > 0 ? std::string(link, std::size_t(length)) : "";
}

bool WriteWhole(int fd, std::string_view text)
{
    return ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
}

// A new file of this program's in `folder` holding `text`; empty (errno telling why) when it cannot be made.
std::string WrittenFile(const std::string &folder, std::string_view text)
{
    std::string name = folder + "/LTMP.XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const bool written = WriteWhole(fd, text);
    ::close(fd);
    if (written) return name;
    ::unlink(name.c_str());
    return {};
}

// Puts `from` at the name `to` unless something stands there: linked, or renamed where the folder holds no links.
// 0 (`from` is gone when it was renamed), or the error; ENOTSUP when neither is had.
int PutAtName(const std::string &from, const std::string &to)
{
    LockFolderFs &fs = CurrentLockFolderFs();
    const int linked = -fs.Link(from, to);
    if (linked == EEXIST) {
        // A link that took effect though its answer was lost (a network file system's retry) left `from` two names.
        struct stat prepared {};
        return ::stat(from.c_str(), &prepared) == 0 && prepared.st_nlink == 2 ? 0 : EEXIST;
    }
    if (linked != EPERM && linked != EOPNOTSUPP) return linked;
    const int renamed = -fs.RenameNoReplace(from, to);
    return renamed == EINVAL || renamed == ENOSYS || renamed == EOPNOTSUPP ? ENOTSUP : renamed;
}

// A lock created at its name and written there, where the file system can put no finished file under a name.
int CreateAndWrite(const std::string &lockPath, std::string_view text)
{
    const int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const int error = WriteWhole(fd, text) ? 0 : errno ? errno : ENOSPC;
    ::close(fd);
    if (error != 0) ::unlink(lockPath.c_str());
    return error;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

int LockFolderFs::Link(const std::string &from, const std::string &to)
{
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int LockFolderFs::RenameNoReplace(const std::string &from, const std::string &to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -errno;
}

LockFolderFs &CurrentLockFolderFs()
{
    static LockFolderFs system;
    LockFolderFs *installed = installedFs.load();
    return installed ? *installed : system;
}

void SetLockFolderFs(LockFolderFs *fs) { installedFs = fs; }

std::string OwnLockText(bool withHost)
{
    char id[16];
    std::snprintf(id, sizeof id, "%10d\n", int(::getpid()));
    return withHost ? id + OwnHost() + "\n" + OwnIdSpace() + "\n" : id;
}

std::optional<LockHolder> LockHolder::FromText(std::string_view text, bool withHost)
{
    std::istringstream lines {std::string(text)};
    std::string first;
    std::getline(lines, first);
    char *end = nullptr;
    const long pid = std::strtol(first.c_str(), &end, 10);
    if (end == first.c_str() || pid <= 0 || pid > INT_MAX) return std::nullopt;
    LockHolder holder;
    holder.pid = pid_t(pid);
    if (withHost) {
        std::getline(lines, holder.host);
        std::getline(lines, holder.space);
    }
    return holder;
}

bool LockHolder::Here() const { return host.empty() || (host == OwnHost() && space == OwnIdSpace()); }

bool LockHolder::Alive() const { return !Here() || ::kill(pid, 0) == 0 || errno == EPERM; }

std::string LockHolder::Name() const
{
    const std::string name = "process " + std::to_string(pid);
    if (host.empty() || Here()) return name;
    return name + " on host " + host + (host == OwnHost() ? ", in another process id space" : "");
}

StandingLock::StandingLock(const std::string &path, bool withHost) : path_(path)
{
    const auto patience = std::chrono::steady_clock::now() + kInWritingPatience;
    Read(withHost);
    while (inWriting_ && std::chrono::steady_clock::now() < patience) {
        std::this_thread::sleep_for(kPause * 5);
        ::close(fd_);
        Read(withHost);
    }
}

void StandingLock::Read(bool withHost)
{
    exists_ = true;
    inWriting_ = emptyTooLong_ = false;
    holder_.reset();
    problem_.clear();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        struct stat named {};
        // Refused because the folder cannot be searched: nothing in it can be seen.
        const bool hidden = error == EACCES && ::lstat(path_.c_str(), &named) != 0 && errno == EACCES;
        exists_ = error != ENOENT && !hidden;
        problem_ = error == ELOOP ? "is a symbolic link" : "cannot be read: " + ErrnoText(error);
        return;
    }
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) {
        problem_ = "is not a regular file";
        return;
    }
    char text[kLockTextMax];
    const ssize_t length = ::read(fd_, text, sizeof text);
    if (length < 0) {
        problem_ = "cannot be read: " + ErrnoText(errno);
        return;
    }
    if (length == 0) {
        // Another machine's clock may run ahead: a time as far in the future counts as long ago.
        inWriting_ = std::abs(std::time(nullptr) - file.st_mtime) <= kEmptyLockStaleSeconds;
        emptyTooLong_ = !inWriting_;
        problem_ = inWriting_ ? "is empty: another program may be writing it" : "is empty";
        return;
    }
    holder_ = LockHolder::FromText(std::string_view(text, std::size_t(length)), withHost);
    if (!holder_) problem_ = "holds no process id";
}

StandingLock::~StandingLock()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string StandingLock::UnlinkIfStill() const
{
    struct stat opened {}, named {};
    if (::fstat(fd_, &opened) != 0) return ErrnoText(errno);
    if (::lstat(path_.c_str(), &named) != 0 || !SameFile(opened, named)) return {};
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT ? std::string() : ErrnoText(errno);
}

std::string StandingLock::Remove() const
{
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return UnlinkIfStill();
    if (errno == EWOULDBLOCK || errno == EINTR) {
        std::this_thread::sleep_for(kPause);   // another program is removing it
        return {};
    }
    // No flock here: removers take turns by a lock of their own beside this one. Nothing else takes this lock's
    // name from it while it stands, so the name still holds the file read unless another remover took it away.
    const std::string turn = path_ + ".break";
    const int taken = PlaceLock(turn, OwnLockText(true));
    if (taken == EEXIST) {
        const StandingLock other(turn, true);
        // A remover is at it, or one that ended in the middle left its turn behind.
        if (other.Exists() && (other.Holder() ? !other.Holder()->Alive() : other.EmptyTooLong()))
            other.UnlinkIfStill();
        else
            std::this_thread::sleep_for(kPause);
        return {};
    }
    if (taken != 0) return ErrnoText(taken);
    const std::string failure = UnlinkIfStill();
    ::unlink(turn.c_str());
    return failure;
}

int PlaceLock(const std::string &lockPath, std::string_view text)
{
    const std::string prepared = WrittenFile(FolderOf(lockPath), text);
    if (prepared.empty()) return errno ? errno : EIO;
    const int put = PutAtName(prepared, lockPath);
    ::unlink(prepared.c_str());   // a second name, or gone when it was renamed into place
    return put == ENOTSUP ? CreateAndWrite(lockPath, text) : put;
}
