#pragma once
// Lock files that mark a serial device in use among Linux programs: LCK.. and the device's name in the lock
// folder, holding the owner's process id as ten ASCII digits and a newline (platform/LockFile.h). Honoured only by
// programs that look for them; the device's own lock (flock) still decides between programs that take it.

#include <string>

// The lock folder: /run/lock, or the folder that SERIAL_LOCK_DIR names.
std::string SerLockFolder();

class TSerLockFile {
public:
    TSerLockFile() = default;
    ~TSerLockFile() { Release(); }
    TSerLockFile(const TSerLockFile &) = delete;
    TSerLockFile &operator=(const TSerLockFile &) = delete;

    // Marks the device as this program's. Empty when the device may be used: the lock is written whole at
    // once (created exclusively where the folder holds no hard links), or one of this program's stands (it stays
    // its first opener's), or the folder cannot be written or searched (the device is used without a lock).
    // Otherwise why not: the live process whose lock holds the device, or the lock file that cannot be read as a
    // lock (it is left as it is). A lock whose process is gone is removed; one that holds this process's id but
    // that no opener here wrote (an ended program's, its id used again) is taken over once the device has opened.
    std::string Acquire(const std::string &devicePath);
    // The device is open: a lock with this process's id that no opener here wrote was left by an ended program, as
    // its live holder would still hold the device. It is this object's from now on, to be removed at release.
    void DeviceOpened();
    // Removes the lock that Acquire wrote, when it is still this program's.
    void Release();

private:
    // Marks the lock as this object's, to be removed at release.
    void Own(const std::string &lockPath);

    std::string written_;    // the lock file this object wrote or took over; empty when none
    std::string leftover_;   // a lock with this process's id to take over once the device has opened
};
