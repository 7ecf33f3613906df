#include "SerLockFile.h"

#include "platform/LockFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace {

constexpr int TakeAttempts = 8;   // stale locks removed, or other removers waited for, between tries

// The lock file of a device: named after the node the path leads to, so that every name of it shares one lock.
std::string LockPath(const std::string &devicePath)
{
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(devicePath, error);
    if (error)
        return {};
    return SerLockFolder() + "/LCK.." + node.filename().string();
}

// The locks this program's openers wrote or took over. Taking and releasing run one at a time, so that no opener
// takes a lock another has just written for an ended program's.
std::mutex ownLocksMutex;
std::set<std::string> ownLocks;

// The process id of a device lock; 0 when it holds none.
pid_t LockOwner(const StandingLock &standing)
{
    return standing.Holder() ? standing.Holder()->pid : 0;
}

} // namespace

std::string SerLockFolder()
{
    const char *folder = std::getenv("SERIAL_LOCK_DIR");
    return folder && *folder ? folder : "/run/lock";
}

std::string TSerLockFile::Acquire(const std::string &devicePath)
{
    Release();
    const std::string lockPath = LockPath(devicePath);
    if (lockPath.empty())
        return {};   // no such device: its open says so
    const std::lock_guard serial(ownLocksMutex);
    bool canWrite = true;
    for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
        if (canWrite) {
            const int error = PlaceLock(lockPath, OwnLockText(false));
            if (error == 0) {
                Own(lockPath);
                return {};
            }
            canWrite = error == EEXIST;   // otherwise the folder takes no lock
        }
        const StandingLock standing(lockPath, false);
        if (!standing.Exists()) {
            if (!canWrite)
                return {};
            continue;
        }
        const pid_t owner = LockOwner(standing);
        if (owner == getpid()) {
            if (ownLocks.count(lockPath) == 0)
                leftover_ = lockPath;   // no opener here wrote it: an ended program's that had this id, or a holder's
            return {};                  // of another library copy or process namespace, which keeps the device open
        }
        const bool stale = owner != 0 ? !standing.Holder()->Alive() : standing.EmptyTooLong();
        if (!stale) {
            if (owner != 0)
                return "locked by process " + std::to_string(owner);
            if (standing.InWriting())
                return "the lock file " + lockPath + " " + standing.Problem();
            return "the lock file " + lockPath + " " + standing.Problem() + "; remove it if no program uses the device";
        }
        if (!canWrite)
            return {};   // a stale lock this program cannot replace: the device is used without one
        if (const std::string failure = standing.Remove(); !failure.empty())
            return "the lock file " + lockPath + " of an ended program cannot be removed: " + failure;
    }
    return "the lock file " + lockPath + " could not be taken: other programs kept changing it";
}

void TSerLockFile::Own(const std::string &lockPath)
{
    written_ = lockPath;
    ownLocks.insert(lockPath);
}

void TSerLockFile::DeviceOpened()
{
    if (leftover_.empty())
        return;
    const std::lock_guard serial(ownLocksMutex);
    if (ownLocks.count(leftover_) == 0)
        Own(leftover_);
    leftover_.clear();
}

void TSerLockFile::Release()
{
    leftover_.clear();
    if (written_.empty())
        return;
    const std::lock_guard serial(ownLocksMutex);
    if (LockOwner(StandingLock(written_, false)) == getpid())
        unlink(written_.c_str());
    ownLocks.erase(written_);
    written_.clear();
}
