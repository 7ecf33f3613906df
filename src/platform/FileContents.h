#pragma once
// Whole-file reads, and replacing a file's whole contents so that readers see either the old file or the new one.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How long a reader or a rewrite in place waits for a file that another program holds locked.
constexpr std::chrono::milliseconds kLockPatience {1000};

// Calls `attempt` until it says true, pausing a little longer each time; false when `patience` ran out first.
bool RetryFor(std::chrono::milliseconds patience, const std::function<bool()> &attempt);

// The open file `fd` is the one `path` names; also true when either cannot be looked at.
bool IsNamedFile(int fd, const std::string &path);

// Opens `path` with open(2)'s `flags` (a new file gets 0666 less the umask) and takes the flock `operation`
// (LOCK_SH or LOCK_EX) on it, trying again for up to `patience` while another holds one that excludes it. A file
// renamed over the name meanwhile is opened anew, so that the lock is on the file the name stands for. Where the
// file system has no locks (ENOLCK, EOPNOTSUPP) the file is opened unlocked and `*locked` is false. -1 with errno
// when the file cannot be opened, or EWOULDBLOCK when the lock stayed taken.
int OpenLocked(const std::string &path, int flags, int operation, std::chrono::milliseconds patience,
               bool *locked = nullptr);

// All bytes of an open file, from its start whatever its offset; nothing when it cannot be read (errno tells why).
std::optional<std::string> ReadOpenFile(int fd);
// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileContents(const std::string &path);
// The same under a shared lock, so that a rewrite in place (which holds an exclusive one) is never seen half done;
// a file that stays locked for longer than kLockPatience is read without the lock.
std::optional<std::string> ReadFileContentsLocked(const std::string &path);

// The file that a write to `path` changes: a symbolic link followed to its final target (also when that does not
// exist yet); any other path as it stands.
std::string WriteTarget(const std::string &path);

// The folder of the write target of `path` ("." for a bare name).
std::string WriteFolder(const std::string &path);

// An existing file that may not be written: it has no write permission bit at all (a read-only file, which the
// superuser is refused too), or this process has no write access to it. A missing file is not read-only.
bool IsReadOnlyFile(const std::string &path);

// The write target of `path` may not be replaced by this user: its folder has the sticky bit, which lets only a
// file's owner (or the folder's) rename over it, and neither belongs to this user.
bool OnlyItsOwnerMayReplace(const std::string &path);

// Replaces the write target of `path` by a new file holding `bytes`, written beside it and renamed over it, so that
// readers see the old file or the new one and a symbolic link stays a link. `beforeRename` gets the new file, its
// bytes written and flushed, open for reading and writing, just before it takes the target's place (it may keep a
// duplicate of the descriptor; what it writes there is not flushed before the rename).
// False (errno telling why) when anything failed, `beforeRename` said false, the target is a read-only file, or no
// file may be created in its folder (EACCES or EPERM); the temporary file is removed then and the target is left as
// it was. An existing file keeps its group and permission bits (and its owner, when the superuser writes it); a
// new file gets 0666 less the umask.
bool ReplaceFile(const std::string &path, std::string_view bytes, const std::function<bool(int fd)> &beforeRename);

// The same, except that a writable file in a folder where no file may be created is rewritten in place. Room for
// the new contents is taken before the first old byte is overwritten, and a rewrite that fails all the same puts
// the old bytes and size back, so that false leaves the file as it was (unless writing the old bytes back fails
// too). A rewrite in place holds an exclusive lock on the file (waiting for it as OpenLocked does with
// kLockPatience), so that two at once leave one whole version; a program killed during one can leave the file
// part new, part old. The temporary files that writers left beside the target an hour ago or more are removed first.
bool WriteFileAtomically(const std::string &path, std::string_view bytes);

// Removes the temporary files that writes of `path` left behind in processes that ended without finishing (killed,
// or the machine stopped): regular files of this user named as those temporaries are, not changed for `unchanged`.
// Nothing else goes: not another user's file, a link or a folder of that form, nor a file another save may still be
// writing (one of another machine or process id space cannot be told from one that ended).
void RemoveAbandonedTemporaries(const std::string &path, std::chrono::seconds unchanged);
