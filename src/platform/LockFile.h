#pragma once
// Lock files: a file whose presence at a fixed name marks something as one program's. A lock is put at its name
// whole, its text written first in a file of its own, and never over anything that stands there. What stands at the
// name is read without following a link or waiting on it, and is removed only while it is still the file judged.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// How a folder's file system puts a written lock under its name: the system's answers, unless a test installs
// its own (to answer as a file system without hard links, such as vfat, does).
class LockFolderFs {
public:
    virtual ~LockFolderFs() = default;
    // link(2): 0, or the negated error.
    virtual int Link(const std::string &from, const std::string &to);
    // renameat2(2) that replaces nothing: 0, or the negated error.
    virtual int RenameNoReplace(const std::string &from, const std::string &to);
};

// The answers in use.
LockFolderFs &CurrentLockFolderFs();
// Puts `fs` in place of the system's answers; nullptr puts them back. The caller keeps it alive.
void SetLockFolderFs(LockFolderFs *fs);

// This process's lock text: its id as ten digits and a newline, as every program that honours device locks writes
// it. `withHost` adds a line with the host's name and one naming this process's id space (its pid namespace), for a
// lock that programs of other machines or containers may meet.
std::string OwnLockText(bool withHost);

// Who holds a lock, as its text says.
struct LockHolder {
    pid_t pid = 0;
    std::string host, space;   // empty when the text has no such lines

    // The text's process id, and with `withHost` the two lines after it; nothing when it holds no process id.
    static std::optional<LockHolder> FromText(std::string_view text, bool withHost);
    // Its process id means a process here: the text names no other host or id space.
    bool Here() const;
    // Its process runs; one of another host may, for all that can be known here.
    bool Alive() const;
    // "process 123", or "process 123 on host name".
    std::string Name() const;
};

// What stands at a lock's name.
class StandingLock {
public:
    // Reads what stands at `path`, a lock whose text has the host lines with `withHost`. An empty file is read again
    // for up to a second, as a program that creates its lock before it writes it may be about to write its id.
    StandingLock(const std::string &path, bool withHost);
    ~StandingLock();
    StandingLock(const StandingLock &) = delete;
    StandingLock &operator=(const StandingLock &) = delete;

    bool Exists() const { return exists_; }
    // Who holds it; nothing when it cannot be read as a lock, and Problem says why.
    const std::optional<LockHolder> &Holder() const { return holder_; }
    const std::string &Problem() const { return problem_; }
    // Empty, and changed no longer ago (nor further ahead, by another machine's clock) than a program takes to write
    // its id: its program may still be writing it.
    bool InWriting() const { return inWriting_; }
    // Empty for far longer than that: its program ended between creating it and writing it.
    bool EmptyTooLong() const { return emptyTooLong_; }

    // Removes it while its name still holds the file read: a remover takes the file's flock first, or where the file
    // system has none, a lock of its own beside it (the name and ".break"), so that no two remove one lock and none
    // removes a lock put at the name after this one was read. Empty, or why it could not be removed; also empty when
    // another remover was at it.
    std::string Remove() const;

private:
    void Read(bool withHost);
    // Unlinks the name while it still holds the file read.
    std::string UnlinkIfStill() const;

    std::string path_;
    int fd_ = -1;
    bool exists_ = true;
    bool inWriting_ = false;
    bool emptyTooLong_ = false;
    std::optional<LockHolder> holder_;
    std::string problem_;
};

// Puts a lock holding `text` at `lockPath` unless something stands there: linked from a file of its own in the same
// folder; where the folder holds no hard links, renamed there without replacing anything, or else created there and
// written at once. 0, or the error: EEXIST when something stands at the name, another when the folder takes no lock.
int PlaceLock(const std::string &lockPath, std::string_view text);
