#include "ConfigDatabase.h"

#include "OleDate.h"
#include "common/BsTypes.h"
#include "common/Wrn.h"
#include "model/SettingsModule.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "serial/SerExcept.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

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
    const off_t offset = off_t(n - 1) * off_t(kDbRecordSize);
    std::size_t done = 0;
    while (done < kDbRecordSize) {
        errno = 0;
        const ssize_t moved = io(bytes + done, kDbRecordSize - done, offset + off_t(done));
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

// How long a program waits for the others' changes where the file system has no locks, and how long another
// program's mark may stand while it waits before it is taken for one that a stopped or killed program left.
constexpr std::chrono::milliseconds kChangePatience {3000};
constexpr std::chrono::milliseconds kStaleMark {2000};
// From one change to the next, a mark counts as standing all along only where it was seen at least this often.
constexpr std::chrono::milliseconds kMarkWatched {500};

// Where the file system has no locks, a program gives the database a second name of its own (a mark, one of the
// names of its temporary files) for the time of a change, and changes it only while its mark is the only one.
class ChangeMark {
public:
    // `seen`: since when each other mark has been seen standing; kept from one change to the next.
    ChangeMark(const std::string &path, std::map<std::string, DbMarkSeen> &seen)
        : path_(path), seen_(seen)
    {
    }
    ~ChangeMark() { Remove(); }
    ChangeMark(const ChangeMark &) = delete;
    ChangeMark &operator=(const ChangeMark &) = delete;

    bool Marked() const { return !name_.empty(); }

    // False while another program's mark stands. Where no mark can be made (a folder the user cannot write), or
    // not removed again (another user's file in a folder that lets only a file's owner remove it), the file is
    // changed unmarked once no other mark stands.
    bool Take()
    {
        Remove();
        if (OnlyItsOwnerMayReplace(path_)) return !OthersMarked(false);
        name_ = LinkTemporaryName(path_);
        if (name_.empty()) {
            // A file that another program replaces meanwhile cannot be linked (ENOENT) and is tried again.
            if (errno == ENOENT) return ::access(path_.c_str(), F_OK) != 0;
            return !OthersMarked(false);
        }
        struct stat marked {};
        if (::stat(name_.c_str(), &marked) == 0 && marked.st_nlink == 2 && StillNamed(marked)) {
            seen_.clear();   // no other mark stands
            return true;
        }
        // More names: the others' marks, or names of the file's own.
        if (!OthersMarked(true) && StillNamed(marked)) return true;
        Remove();
        // Two programs that marked at once both step back: a pause of its own for each.
        std::this_thread::sleep_for(std::chrono::microseconds(std::random_device()() % 5000));
        return false;
    }

private:
    // Whether another program's mark stands. One seen standing for kStaleMark is taken for a stopped program's: it
    // is removed where it can be, and counts no longer. Within a change a name stands all along while each look
    // finds it, however slow the looks; from an earlier change a name not seen for a while, or naming another file,
    // may be another program's mark now (process ids are reused, and differ between machines): it is seen anew.
    bool OthersMarked(bool mayRemove)
    {
        bool marked = false;
        const auto now = std::chrono::steady_clock::now();
        struct stat named {};
        const uint64_t file = ::stat(path_.c_str(), &named) == 0 ? uint64_t(named.st_ino) : 0;
        std::map<std::string, DbMarkSeen> standing;
        for (const std::string &other : TemporaryLinkNames(path_)) {
            if (other == name_) continue;
            const auto found = seen_.find(other);
            DbMarkSeen seen {now, now, file, false};
            if (found != seen_.end() && found->second.file == file &&
                (found->second.stale || looked_ || now - found->second.last < kMarkWatched))
                seen = found->second;
            seen.last = now;
            seen.stale = seen.stale || now - seen.first >= kStaleMark;
            const bool stays = !seen.stale || !mayRemove || (::unlink(other.c_str()) != 0 && errno != ENOENT);
            if (stays) standing[other] = seen;
            if (!seen.stale || (stays && mayRemove)) marked = true;
        }
        seen_ = std::move(standing);
        looked_ = true;
        return marked;
    }
    bool StillNamed(const struct stat &marked) const
    {
        struct stat named {};
        return ::stat(path_.c_str(), &named) == 0 && named.st_dev == marked.st_dev && named.st_ino == marked.st_ino;
    }
    void Remove()
    {
        if (!name_.empty()) ::unlink(name_.c_str());
        name_.clear();
    }

    std::string path_;
    std::string name_;
    std::map<std::string, DbMarkSeen> &seen_;
    bool looked_ = false;   // by this change: what seen_ holds was found by its last look
};

} // namespace

std::string CfgDbRecord::Get(DbTextField field) const
{
    const std::size_t length = std::min<std::size_t>(Bytes[field.Offset], field.MaxLength);
    return std::string(reinterpret_cast<const char *>(&Bytes[field.Offset + 1]), length);
}

void CfgDbRecord::Set(DbTextField field, std::string_view text)
{
    const std::string_view cut = text.substr(0, field.MaxLength);
    Bytes[field.Offset] = uint8_t(cut.size());
    std::memcpy(&Bytes[field.Offset + 1], cut.data(), cut.size());
}

double CfgDbRecord::DateTime() const
{
    uint64_t bits = 0;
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
    return int16_t(Bytes[kDataLengthOffset] | Bytes[kDataLengthOffset + 1] << 8);
}

void CfgDbRecord::SetDataLength(int16_t length)
{
    Bytes[kDataLengthOffset] = uint8_t(uint16_t(length));
    Bytes[kDataLengthOffset + 1] = uint8_t(uint16_t(length) >> 8);
}

std::string_view CfgDbRecord::Data() const
{
    const auto used = std::size_t(std::clamp<int>(DataLength(), 0, int(kDbDataSize)));
    return {reinterpret_cast<const char *>(&Bytes[kDataOffset]), used};
}

int CompareDbKeys(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

TDBFile::TDBFile() : TDBFile(DefaultPath()) {}

TDBFile::TDBFile(const std::string &path) : path_(path)
{
    if (IsReadOnlyFile(path_)) throw EInOutError(EACCES, "Cannot open " + path_ + ": " + std::strerror(EACCES));
    // Held until the file is closed, so that no other program (nor another window) shifts records under the count
    // and the cache. A program that stores replaces the file: the lock is taken on the file the name stands for.
    fd_ = OpenLocked(path_, O_RDWR | O_CREAT, LOCK_EX, std::chrono::milliseconds(0), &locked_);
    if (fd_ < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw EInOutError(EWOULDBLOCK, "The configuration database " + path_ + " is in use by another program.");
        throw EInOutError(error, "Cannot open " + path_ + ": " + std::strerror(error));
    }
    RemoveAbandonedTemporaries(path_);   // of a program killed while it stored
    Resync();
}

TDBFile::~TDBFile()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string TDBFile::DefaultPath() { return ResolveCaseInsensitive(ExeDir + "/CFGDB.DAT"); }

void TDBFile::Resync()
{
    cachedIndex_ = -1;
    struct stat st {};
    if (::fstat(fd_, &st) == 0) count_ = int32_t(st.st_size / off_t(kDbRecordSize));
}

void TDBFile::CheckRecordNumber(int32_t n, int32_t last) const
{
    if (n < 1 || n > last) throw std::out_of_range("Record " + std::to_string(n) + " is not in " + path_);
}

void TDBFile::Fail(const std::string &action)
{
    const int error = errno ? errno : EIO;
    Resync();
    throw EInOutError(error, action + " " + path_ + ": " + std::strerror(error));
}

CfgDbRecord TDBFile::ReadRecord(int32_t n)
{
    CheckRecordNumber(n, count_);
    if (n != cachedIndex_) {
        cachedIndex_ = -1;
        const auto read = [this](uint8_t *bytes, std::size_t size, off_t at) { return ::pread(fd_, bytes, size, at); };
        if (!MoveRecord(read, buffer_.Bytes.data(), n)) Fail("Cannot read");
        cachedIndex_ = n;
    }
    return buffer_;
}

void TDBFile::WriteRecord(int32_t n, const CfgDbRecord &rec)
{
    CheckRecordNumber(n, count_ + 1);
    cachedIndex_ = -1;
    const auto write = [this](const uint8_t *bytes, std::size_t size, off_t at) { return ::pwrite(fd_, bytes, size, at); };
    if (!MoveRecord(write, rec.Bytes.data(), n)) Fail("Cannot write");
    buffer_ = rec;
    cachedIndex_ = n;
    count_ = std::max(count_, n);
    if (!locked_) writtenInPlace_ = rec;
}

void TDBFile::MakeKey(CfgDbRecord &rec)
{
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
    if (!locked_) {   // kept to be compared with the file right before the new one takes its place
        readState_ = ReadOpenFile(fd_);
        if (!readState_) Fail("Cannot read");
        return readState_->substr(0, readState_->size() / kDbRecordSize * kDbRecordSize);
    }
    std::string all;
    all.reserve(std::size_t(count_) * kDbRecordSize);
    for (int32_t i = 1; i <= count_; ++i) all += Bytes(ReadRecord(i));
    return all;
}

void TDBFile::Replace(const std::string &records)
{
    // The new file is locked before it takes the name, so that no other program gets it in between. Changed in
    // place, the records could be left half moved by a kill or a full disk: a folder that takes no new file refuses
    // the change.
    // Without locks, the file read must still be the database as it was read: another program's new file, or its
    // write in place, is not replaced unseen.
    int next = -1;
    bool replacedMeanwhile = false;
    const bool ok = ReplaceFile(path_, records, [&](int fd) {
        next = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        replacedMeanwhile =
            !locked_ && (!IsNamedFile(fd_, path_) || (readState_ && ReadOpenFile(fd_) != readState_));
        return next >= 0 && Lock(next) && !replacedMeanwhile;
    });
    readState_.reset();
    if (!ok) {
        const int error = errno;
        if (next >= 0) ::close(next);
        if (replacedMeanwhile) ChangedMeanwhile();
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
        errno = error;
        Fail("Cannot write");
    }
    ::close(fd_);
    fd_ = next;
    Resync();
}

void TDBFile::InsertAt(const CfgDbRecord &rec, int32_t pos)
{
    CheckRecordNumber(pos, count_ + 1);
    std::string records = Records();
    records.insert(std::size_t(pos - 1) * kDbRecordSize, Bytes(rec));
    Replace(records);
}

void TDBFile::DeleteRecord(int32_t n)
{
    CheckRecordNumber(n, count_);
    const CfgDbRecord chosen = ReadRecord(n);
    Changing([&](bool followed) {
        if (followed) {   // the record where it stands in the other program's file, as it was read
            n = 1;
            while (n <= count_ && ReadRecord(n).Bytes != chosen.Bytes) ++n;
            if (n > count_)
                throw EInOutError(ECANCELED, "The record was not deleted: another program has changed or deleted "
                                             "it in the configuration database " + path_ + ".");
        }
        std::string records = Records();
        records.erase(std::size_t(n - 1) * kDbRecordSize, kDbRecordSize);
        Replace(records);
    });
}

void TDBFile::Store(const CfgDbRecord &rec)
{
    const std::string key = rec.Get(DbField::Key);
    bool overwrite = false;   // "Overwrite?" was answered Yes
    while (true) {
        bool ask = false;
        Changing([&](bool) {
            const int32_t pos = FindPosition(key);
            if (pos > count_ || ReadRecord(pos).Get(DbField::Key) != key) return InsertAt(rec, pos);
            if (overwrite) return WriteRecord(pos, rec);
            ask = true;   // the answer may take long: the change starts again from the file as it is then
        });
        if (!ask || !AskYesNo("Overwrite?")) return;
        overwrite = true;
    }
}

void TDBFile::Changing(const std::function<void(bool followed)> &change)
{
    if (locked_) return change(false);
    ChangeMark mark(path_, marksSeen_);
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        if (!RetryFor(kChangePatience, [&] { return mark.Take(); }))
            throw EInOutError(EWOULDBLOCK, "The configuration database " + path_ +
                                               " was not changed: another program kept changing it.");
        writtenInPlace_.reset();
        try {
            change(Follow());
        } catch (const EInOutError &e) {
            if (e.ErrorCode() != ESTALE || attempt == kAttempts) throw;   // replaced by a program that did not mark
            continue;
        }
        // A write in place lands in the file read. Unmarked, it waits for the changes under way (a change replaces
        // the file before it removes its mark); when another program has put a new file in its place meanwhile, the
        // change is made again there, unless the new file holds what was written.
        if (!writtenInPlace_) return;
        if (!mark.Marked()) RetryFor(kChangePatience, [&] { return mark.Take(); });
        if (IsNamedFile(fd_, path_) || (Follow() && Holds(*writtenInPlace_))) return;
        if (attempt == kAttempts) ChangedMeanwhile();
    }
}

bool TDBFile::Holds(const CfgDbRecord &rec)
{
    const int32_t pos = FindPosition(rec.Get(DbField::Key));
    return pos <= count_ && ReadRecord(pos).Bytes == rec.Bytes;
}

void TDBFile::ChangedMeanwhile() const
{
    throw EInOutError(ESTALE, "The configuration database " + path_ +
                                  " was not changed: another program changed it at the same time.");
}

bool TDBFile::Follow()
{
    if (IsNamedFile(fd_, path_)) return false;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open");
    ::close(fd_);
    fd_ = fd;
    Resync();
    return true;
}

DbPackResult TDBFile::ListToData(CfgDbRecord &rec, const ConfigRecords &list)
{
    std::size_t total = 0;
    bool escInside = false;
    bool allFramed = true;
    for (const std::string &s : list) {
        total += s.size();
        if (s.empty()) continue;
        escInside = escInside || s.find(kEsc, 1) != std::string::npos;
        allFramed = allFramed && s.size() == kFramedLength;
    }
    if (total > kDbDataSize) return DbPackResult::TooLarge;
    if (escInside && !allFramed) return DbPackResult::Unframeable;

    std::fill_n(&rec.Bytes[CfgDbRecord::kDataOffset], kDbDataSize, uint8_t(0));
    std::size_t used = 0;
    for (const std::string &s : list) {
        std::memcpy(&rec.Bytes[CfgDbRecord::kDataOffset + used], s.data(), s.size());
        used += s.size();
    }
    rec.SetDataLength(int16_t(used));
    rec.Bytes[CfgDbRecord::kReservedOffset] = escInside ? 1 : 0;
    return DbPackResult::Packed;
}

void TDBFile::DataToList(const CfgDbRecord &rec, ConfigRecords &list)
{
    list.clear();
    const std::string_view data = rec.Data();
    if (rec.FixedFraming()) {
        for (std::size_t i = 0; i < data.size(); i += kFramedLength) list.emplace_back(data.substr(i, kFramedLength));
        return;
    }
    std::string segment;
    for (const char byte : data) {
        if (byte == kEsc) {
            if (!segment.empty()) list.push_back(segment);
            segment.assign(1, kEsc);
        } else if (segment.size() < kMaxCommandLength) {
            segment += byte;
        }
    }
    if (!segment.empty()) list.push_back(segment);
}
