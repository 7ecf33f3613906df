/*
 * Holds configuration records of the fixed size kDbRecordSize in one file, kept sorted by their
 * key field, behind TDBFile. The constructor opens the file under an exclusive flock. When that
 * lock cannot be taken, it falls back to a lock file beside the database, and when no lock file
 * can be made either, the database is read-only. Reads go through a one-record cache (buffer_ and
 * cachedIndex_) and through count_, which Resync refreshes after a failure or a replacement.
 * Overwrites happen in place, but inserts and deletes rebuild the whole record set and replace the
 * file, moving the lock to the new file.
 */
#include "ConfigDatabase.h"

#include "OleDate.h"
#include "common/BsTypes.h"
#include "common/Wrn.h"
#include "model/SettingsModule.h"
#include "platform/FileContents.h"
#include "platform/LockFile.h"
#include "platform/Paths.h"
#include "serial/SerExcept.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kEsc = '\x1B';
constexpr std::size_t kMaxCommandLength = 255;
constexpr std::size_t kFramedLength = 4;

// Runs a positioned read or write until the whole of record n has moved; false on an error or at the file's end.
template <class Io, class Byte>
bool MoveRecord(Io io, Byte *bytes, int32_t n)
{
    // Records are numbered from 1: record n starts (n - 1) record sizes into the file.
    const off_t offset = off_t(n - 1) * off_t(kDbRecordSize);
    std::size_t done = 0;
    while (done < kDbRecordSize) {
        errno = 0;
        const ssize_t moved = io(bytes + done, kDbRecordSize - done, offset + off_t(done));
        // An interrupted call is retried. Zero bytes moved (the end of the file, for a read)
        // counts as a failure.
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        done += std::size_t(moved);
    }
    return true;
}

// Locks the open database against every other opening; false when another holds it. Where the file system has no
// locks (ENOLCK, EOPNOTSUPP) the file stays unlocked.
bool Lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

std::string Bytes(const CfgDbRecord &rec) { return std::string(rec.Bytes.begin(), rec.Bytes.end()); }

// Lock files that TDBFile objects of this process hold: a lock with this process's id that none holds was left by an
// ended program that had the same id.
std::set<std::string> heldLockFiles;

} // namespace

std::string CfgDbRecord::Get(DbTextField field) const
{
    // The first byte is the length, capped at MaxLength so that a corrupt length byte cannot read
    // past the field.
    const std::size_t length = std::min<std::size_t>(Bytes[field.Offset], field.MaxLength);
    return std::string(reinterpret_cast<const char *>(&Bytes[field.Offset + 1]), length);
}

void CfgDbRecord::Set(DbTextField field, std::string_view text)
{
    const std::string_view cut = text.substr(0, field.MaxLength);
    // Text longer than MaxLength is cut; bytes after the new length keep their old values.
    Bytes[field.Offset] = uint8_t(cut.size());
    std::memcpy(&Bytes[field.Offset + 1], cut.data(), cut.size());
}

double CfgDbRecord::DateTime() const
{
    uint64_t bits = 0;
    // Eight bytes in little-endian order, reinterpreted as a double: the byte at offset 7 becomes
    // the highest.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | Bytes[kDateTimeOffset + std::size_t(i)];
    return std::bit_cast<double>(bits);
}

void CfgDbRecord::SetDateTime(double date)
{
    uint64_t bits = std::bit_cast<uint64_t>(date);
    for (std::size_t i = 0; i < 8; ++i, bits >>= 8) Bytes[kDateTimeOffset + i] = uint8_t(bits);
}

int16_t CfgDbRecord::DataLength() const
{
    // Two bytes in little-endian order, read as a signed value: the bytes 0xFF 0xFF give -1.
    return int16_t(Bytes[kDataLengthOffset] | Bytes[kDataLengthOffset + 1] << 8);
}

void CfgDbRecord::SetDataLength(int16_t length)
{
    Bytes[kDataLengthOffset] = uint8_t(uint16_t(length));
    Bytes[kDataLengthOffset + 1] = uint8_t(uint16_t(length) >> 8);
}

std::string_view CfgDbRecord::Data() const
{
    // A negative or oversized length is clamped to 0 through kDbDataSize, so -1 gives an empty
    // view.
    const auto used = std::size_t(std::clamp<int>(DataLength(), 0, int(kDbDataSize)));
    return {reinterpret_cast<const char *>(&Bytes[kDataOffset]), used};
}

int CompareDbKeys(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    // The comparison is bytewise and unsigned, and a key that is a prefix of another sorts first:
    // "AB" comes before "ABC".
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

TDBFile::TDBFile() : TDBFile(DefaultPath()) {}

TDBFile::TDBFile(const std::string &path) : path_(path)
{
    if (IsReadOnlyFile(path_)) throw EInOutError(EACCES, "Cannot open " + path_ + ": " + std::strerror(EACCES));
    // Held until the file is closed, so that no other program (nor another window) shifts records under the count
    // and the cache. A program that stores replaces the file: the lock is taken on the file the name stands for.
    bool locked = true;
    // A zero wait means the lock is tried once; locked tells whether it was taken.
    fd_ = OpenLocked(path_, O_RDWR | O_CREAT, LOCK_EX, std::chrono::milliseconds(0), &locked);
    if (fd_ < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw EInOutError(EWOULDBLOCK, "The configuration database " + path_ + " is in use by another program.");
        throw EInOutError(error, "Cannot open " + path_ + ": " + std::strerror(error));
    }
    // The flock was not taken, so the lock file guards instead, and the file is reopened only
    // after that lock is held.
    if (!locked) {
        // Opened again under the lock file: a program that held the database may have replaced the file meanwhile.
        ::close(fd_);
        TakeLockFile();
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            ReleaseLockFile();
            throw EInOutError(error, "Cannot open " + path_ + ": " + std::strerror(error));
        }
    }
    // Leftover temporary files are removed only when the database is writable.
    if (readOnly_.empty()) RemoveAbandonedTemporaries(path_, std::chrono::seconds(0));   // no change is under way
    // count_ comes from the file size, so a partial record at the end is not counted.
    Resync();
}

void TDBFile::TakeLockFile()
{
    constexpr int kAttempts = 8;   // stale locks removed, or other removers waited for, between tries
    const std::string lockPath = WriteTarget(path_) + ".lock";
    const std::string inUse = "The configuration database " + path_ + " is in use by another program";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // PlaceLock answers 0 on success, or an error number.
        const int error = PlaceLock(lockPath, OwnLockText(true));
        if (error == 0) {
            struct stat placed {};
            ::lstat(lockPath.c_str(), &placed);   // nothing else puts a file at the name while this one stands
            lockFile_ = lockPath;
            lockId_ = {placed.st_dev, placed.st_ino};
            heldLockFiles.insert(lockFile_);
            return;
        }
        // Any error other than EEXIST makes the database read-only instead of throwing.
        if (error != EEXIST) {
            readOnly_ = "The configuration database " + path_ + " is open for reading only: its file system has no "
                        "file locks, and no lock file can be made beside it (" + std::strerror(error) + ").";
            return;
        }
        const StandingLock standing(lockPath, true);
        // The lock vanished between the attempt and the check, so the next attempt follows.
        if (!standing.Exists()) continue;
        const std::optional<LockHolder> &holder = standing.Holder();
        // A lock whose holder cannot be read is refused, unless it has been empty too long.
        if (!holder && !standing.EmptyTooLong()) {
            throw EInOutError(EWOULDBLOCK, inUse + ": its lock file " + lockPath + " " + standing.Problem() +
                                               (standing.InWriting() ? "." : "; remove it if no program has the "
                                                                             "database open."));
        }
        const bool ownHere = holder && holder->Here() && holder->pid == ::getpid();
        // A holder with this process's id counts as live only if heldLockFiles lists the lock.
        // Otherwise it was left by an ended program with the same id. Other holders count as live
        // when Alive says so.
        if (holder && (ownHere ? heldLockFiles.count(lockPath) != 0 : holder->Alive())) {
            throw EInOutError(EWOULDBLOCK, inUse + " (" + holder->Name() + ")." +
                                               (holder->Here() ? "" : " If that program no longer runs, remove " +
                                                                          lockPath + "."));
        }
        // A stale lock is removed and the loop tries again.
        if (const std::string failure = standing.Remove(); !failure.empty())
            throw EInOutError(EACCES, "The configuration database " + path_ + " cannot be opened: the lock file " +
                                          lockPath + " of an ended program cannot be removed (" + failure + ").");
    }
    // Reached after kAttempts rounds that each found a lock removed or replaced.
    throw EInOutError(EWOULDBLOCK, inUse + ": its lock file " + lockPath + " could not be taken, as other programs "
                                           "kept changing it.");
}

TDBFile::~TDBFile()
{
    if (fd_ >= 0) ::close(fd_);
    ReleaseLockFile();
}

void TDBFile::ReleaseLockFile()
{
    if (lockFile_.empty()) return;
    struct stat standing {};
    // The lock is unlinked only if the same file still stands at the name; the set entry is
    // cleared either way.
    if (::lstat(lockFile_.c_str(), &standing) == 0 && std::pair(standing.st_dev, standing.st_ino) == lockId_)
        ::unlink(lockFile_.c_str());
    heldLockFiles.erase(lockFile_);
    lockFile_.clear();
}

std::string TDBFile::DefaultPath() { return ResolveCaseInsensitive(ExeDir + "/CFGDB.DAT"); }

void TDBFile::Resync()
{
    cachedIndex_ = -1;
    struct stat st {};
    // If fstat fails, count_ keeps its old value, but the cache is still dropped.
    if (::fstat(fd_, &st) == 0) count_ = int32_t(st.st_size / off_t(kDbRecordSize));
}

void TDBFile::CheckRecordNumber(int32_t n, int32_t last) const
{
    if (n < 1 || n > last) throw std::out_of_range("Record " + std::to_string(n) + " is not in " + path_);
}

void TDBFile::Fail(const std::string &action)
{
    // A zero errno becomes EIO. Resync runs before the throw, so count_ and the cache match the
    // file again.
    const int error = errno ? errno : EIO;
    Resync();
    throw EInOutError(error, action + " " + path_ + ": " + std::strerror(error));
}

void TDBFile::CheckWritable() const
{
    if (!readOnly_.empty()) throw EInOutError(EROFS, readOnly_);
}

CfgDbRecord TDBFile::ReadRecord(int32_t n)
{
    CheckRecordNumber(n, count_);
    if (n != cachedIndex_) {
        // The cache is cleared before the read, so a read that fails part way is never served
        // later.
        cachedIndex_ = -1;
        const auto read = [this](uint8_t *bytes, std::size_t size, off_t at) { return ::pread(fd_, bytes, size, at); };
        if (!MoveRecord(read, buffer_.Bytes.data(), n)) Fail("Cannot read");
        cachedIndex_ = n;
    }
    return buffer_;
}

void TDBFile::WriteRecord(int32_t n, const CfgDbRecord &rec)
{
    CheckWritable();
    // n may be count_ + 1, which appends one record; count_ then grows by one.
    CheckRecordNumber(n, count_ + 1);
    cachedIndex_ = -1;
    const auto write = [this](const uint8_t *bytes, std::size_t size, off_t at) { return ::pwrite(fd_, bytes, size, at); };
    if (!MoveRecord(write, rec.Bytes.data(), n)) Fail("Cannot write");
    buffer_ = rec;
    cachedIndex_ = n;
    count_ = std::max(count_, n);
}

void TDBFile::MakeKey(CfgDbRecord &rec)
{
    // A date that cannot be decoded gives a default DateParts. The key is the serial number padded
    // to 10 characters, followed by 12 digits of year, month, day, hour and minute.
    const DateParts d = DecodeOleDate(rec.DateTime()).value_or(DateParts {});
    rec.Set(DbField::Key, PadRight(rec.Get(DbField::SerialNo), ' ', 10) + ZeroPad(d.Year, 4) + ZeroPad(d.Month, 2) +
                              ZeroPad(d.Day, 2) + ZeroPad(d.Hour, 2) + ZeroPad(d.Minute, 2));
}

int32_t TDBFile::FindPosition(std::string_view key)
{
    key = key.substr(0, kDbKeyLength);
    int32_t i = 1;
    while (i <= count_ && CompareDbKeys(ReadRecord(i).Get(DbField::Key), key) < 0) ++i;
    return i;
}

std::string TDBFile::Records()
{
    std::string all;
    all.reserve(std::size_t(count_) * kDbRecordSize);
    // The whole file is read into memory, one record at a time through the cache.
    for (int32_t i = 1; i <= count_; ++i) all += Bytes(ReadRecord(i));
    return all;
}

void TDBFile::Replace(const std::string &records)
{
    // The new file is locked before it takes the name, so that no other program gets it in between. Changed in
    // place, the records could be left half moved by a kill or a full disk: a folder that takes no new file refuses
    // the change.
    int next = -1;
    // The new file's descriptor is duplicated and locked before the file takes the name; the
    // duplicate becomes fd_ afterwards.
    const bool ok = ReplaceFile(path_, records, [&](int fd) {
        next = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return next >= 0 && Lock(next);
    });
    if (!ok) {
        const int error = errno;
        if (next >= 0) ::close(next);
        // A permission error in a folder that cannot be written gets its own message, since
        // inserts and deletes need a new file there.
        if ((error == EACCES || error == EPERM) && ::access(WriteFolder(path_).c_str(), W_OK) != 0) {
            Resync();
            throw EInOutError(error, "The configuration database " + path_ +
                                         " was not changed: to insert or delete records, its folder must be writable.");
        }
        if (error == EPERM && OnlyItsOwnerMayReplace(path_)) {
            Resync();
            throw EInOutError(error, "The configuration database " + path_ + " was not changed: it belongs to another "
                                     "user, in a folder that lets only a file's owner replace it.");
        }
        // errno is restored because close and access may have changed it, and Fail reports errno.
        errno = error;
        Fail("Cannot write");
    }
    ::close(fd_);
    // Closing the old descriptor gave up its lock; the new file is already locked through next.
    fd_ = next;
    Resync();
}

void TDBFile::InsertAt(const CfgDbRecord &rec, int32_t pos)
{
    CheckWritable();
    CheckRecordNumber(pos, count_ + 1);
    std::string records = Records();
    // Later records shift up by one; for example, pos 1 puts rec in front of every other record.
    records.insert(std::size_t(pos - 1) * kDbRecordSize, Bytes(rec));
    Replace(records);
}

void TDBFile::DeleteRecord(int32_t n)
{
    CheckWritable();
    CheckRecordNumber(n, count_);
    std::string records = Records();
    records.erase(std::size_t(n - 1) * kDbRecordSize, kDbRecordSize);
    Replace(records);
}

void TDBFile::Store(const CfgDbRecord &rec)
{
    CheckWritable();   // before "Overwrite?" is asked for nothing
    const std::string key = rec.Get(DbField::Key);
    const int32_t pos = FindPosition(key);
    // A new key is inserted at its sorted place. An equal key overwrites in place, but only after
    // the user says yes.
    if (pos > count_ || ReadRecord(pos).Get(DbField::Key) != key) return InsertAt(rec, pos);
    if (AskYesNo("Overwrite?")) WriteRecord(pos, rec);
}

DbPackResult TDBFile::ListToData(CfgDbRecord &rec, const ConfigRecords &list)
{
    std::size_t total = 0;
    bool escInside = false;
    bool allFramed = true;
    for (const std::string &s : list) {
        total += s.size();
        if (s.empty()) continue;
        // An ESC at position 0 starts a segment; an ESC anywhere after it means the string cannot
        // be recovered by splitting on ESC.
        escInside = escInside || s.find(kEsc, 1) != std::string::npos;
        allFramed = allFramed && s.size() == kFramedLength;
    }
    // On either refusal, rec is left untouched.
    if (total > kDbDataSize) return DbPackResult::TooLarge;
    // An ESC inside a string is allowed only when every non-empty string is exactly 4 bytes, so
    // the data can be split into 4-byte pieces instead.
    if (escInside && !allFramed) return DbPackResult::Unframeable;

    // The whole data area is zeroed so that no bytes from an earlier list remain after the new
    // length.
    std::fill_n(&rec.Bytes[CfgDbRecord::kDataOffset], kDbDataSize, uint8_t(0));
    std::size_t used = 0;
    for (const std::string &s : list) {
        std::memcpy(&rec.Bytes[CfgDbRecord::kDataOffset + used], s.data(), s.size());
        used += s.size();
    }
    rec.SetDataLength(int16_t(used));
    // Set to 1 only when some string holds an ESC after its first byte.
    rec.Bytes[CfgDbRecord::kReservedOffset] = escInside ? 1 : 0;
    return DbPackResult::Packed;
}

void TDBFile::DataToList(const CfgDbRecord &rec, ConfigRecords &list)
{
    list.clear();
    const std::string_view data = rec.Data();
    if (rec.FixedFraming()) {
        // The data is cut into 4-byte pieces; a length that is not a multiple of 4 leaves a
        // shorter last piece.
        for (std::size_t i = 0; i < data.size(); i += kFramedLength) list.emplace_back(data.substr(i, kFramedLength));
        return;
    }
    std::string segment;
    for (const char byte : data) {
        // Each ESC starts a new segment, and bytes before the first ESC form a segment of their
        // own. A segment stops growing at 255 bytes. For example, ESC "AB" ESC "C" gives ESC "AB"
        // and ESC "C".
        if (byte == kEsc) {
            if (!segment.empty()) list.push_back(segment);
            segment.assign(1, kEsc);
        } else if (segment.size() < kMaxCommandLength) {
            segment += byte;
        }
    }
    if (!segment.empty()) list.push_back(segment);
}
