#include "platform/LockFile.h"
#include "serial/SerExcept.h"
#include "serial/SerLockFile.h"
#include "serial/SerPort.h"
#include "serial/SerTtyDispatcher.h"

#include "PtyPortTest.h"
#include "Pump.h"
#include "RunAsUser.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <iterator>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A process that lives until the object goes, or one that has already ended.
class OtherProcess {
public:
    explicit OtherProcess(bool alive)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (alive)
                for (;;)
                    pause();
            _exit(0);
        }
        if (!alive) {
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
        }
    }
    ~OtherProcess()
    {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string LockText(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return text;
}

// A file system whose folders hold no hard links, as vfat: link fails, and renaming without replacing works or,
// where the kernel lacks it, fails as well. Installed while it lives.
class NoHardLinks : public LockFolderFs {
public:
    NoHardLinks(int linkError, int renameError) : linkError_(linkError), renameError_(renameError)
    {
        SetLockFolderFs(this);
    }
    ~NoHardLinks() override { SetLockFolderFs(nullptr); }

    int Link(const std::string &, const std::string &) override { return -linkError_; }
    int RenameNoReplace(const std::string &from, const std::string &to) override
    {
        if (renameError_ != 0)
            return -renameError_;
        std::ifstream file(from, std::ios::binary);
        renamedText.assign(std::istreambuf_iterator<char>(file), {});
        return LockFolderFs::RenameNoReplace(from, to);
    }

    std::string renamedText;   // what the last file renamed held at that moment

private:
    int linkError_;
    int renameError_;
};

struct LockFileTest : PtyPortTest {
    testsupport::TempDir locks;
    std::string lockName;

    void SetUp() override
    {
        PtyPortTest::SetUp();
        setenv("SERIAL_LOCK_DIR", locks.path().string().c_str(), 1);
        lockName = "LCK.." + std::filesystem::path(pty.devicePath()).filename().string();
    }
    void TearDown() override
    {
        unsetenv("SERIAL_LOCK_DIR");
        PtyPortTest::TearDown();
    }
    bool Locked() const { return std::filesystem::exists(locks.path() / lockName); }
    std::string Lock() const { return locks.read(lockName); }
    // The names in the lock folder.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(locks.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(LockFileTest, OwnLockIsWrittenOnOpenAndRemovedOnClose)
{
    port.SetOpen(true);
    EXPECT_EQ(Lock(), LockText(getpid()));
    EXPECT_EQ(Lock().size(), 11u);
    EXPECT_EQ(Entries(), std::vector<std::string> {lockName});   // the file it was written in is gone
    port.SetOpen(false);
    EXPECT_FALSE(Locked());
    port.SetOpen(true);   // and again on the next open
    EXPECT_EQ(Lock(), LockText(getpid()));
}

TEST_F(LockFileTest, ALiveProcessesLockRefusesThePortNamingIt)
{
    auto other = std::make_unique<OtherProcess>(true);
    locks.write(lockName, LockText(other->pid()));
    const std::string expected = "ie_Open - device already open: COM5, " + pty.devicePath() + " (locked by process " +
                                 std::to_string(other->pid()) + ")";
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            port.SetOpen(true);
            ADD_FAILURE() << "opened a locked port";
        } catch (const EAlreadyOpen &e) {
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_EQ(port.PortState(), TPortState::PortClosed);
        EXPECT_EQ(Lock(), LockText(other->pid()));   // another program's lock is never touched
    }
    other.reset();   // the program ends without removing its lock
    port.SetOpen(true);
    EXPECT_EQ(Lock(), LockText(getpid()));
}

TEST_F(LockFileTest, StaleLocksAreRemoved)
{
    const OtherProcess ended(false);
    // Empty far too long to be in writing: changed a minute ago, or an hour ahead by another machine's clock.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto &[stale, changed] : {std::pair {LockText(ended.pid()), now}, std::pair {std::string(), now - 1min},
                                         std::pair {std::string(), now + 1h}}) {
        locks.write(lockName, stale);
        std::filesystem::last_write_time(locks.path() / lockName, changed);
        port.SetOpen(true);
        EXPECT_EQ(Lock(), LockText(getpid()));
        port.SetOpen(false);
        EXPECT_FALSE(Locked());
    }
}

TEST_F(LockFileTest, WhatCannotBeReadAsALockRefusesThePortNamingItAndIsLeftAsItIs)
{
    if (!testsupport::CanSwitchUser())
        GTEST_SKIP() << "runs as the superuser and as another user";
    std::filesystem::permissions(locks.path(), std::filesystem::perms(01777));   // as /run/lock
    const std::filesystem::path at = locks.path() / lockName;
    const testsupport::Pty otherTerminal(testsupport::Pty::Slave::NeverOpened);
    const std::pair<const char *, std::function<void()>> planted[] = {
        {"FIFO", [&] { mkfifo(at.c_str(), 0644); }},
        {"link to another terminal", [&] { std::filesystem::create_symlink(otherTerminal.devicePath(), at); }},
        {"directory", [&] { std::filesystem::create_directory(at); }},
        {"file only its owner reads", [&] { locks.write(lockName, "garbage\n"), chmod(at.c_str(), 0600); }},
        {"text without a process id", [&] { locks.write(lockName, "garbage\n"); }},
    };
    for (const testsupport::UserIds &user : {testsupport::UserIds {0, 0, {}}, testsupport::UserIds {65534, 65534, {}}})
        for (const auto &[what, plant] : planted) {
            plant();
            const auto type = std::filesystem::symlink_status(at).type();
            const int refused = testsupport::RunAsUser(user, [&] {
                alarm(10);   // an open that waits on the lock ends here
                const auto start = std::chrono::steady_clock::now();
                try {
                    port.SetOpen(true);
                } catch (const EAlreadyOpen &e) {
                    const bool named = std::string(e.what()).find(at.string()) != std::string::npos;
                    return named && std::chrono::steady_clock::now() - start < 1s ? 0 : 1;
                }
                return 1;
            });
            EXPECT_EQ(refused, 0) << what << " as user " << user.uid;
            EXPECT_EQ(std::filesystem::symlink_status(at).type(), type) << what << " as user " << user.uid;
            EXPECT_FALSE(otherTerminal.masterHungUp()) << what << " as user " << user.uid;
            std::filesystem::remove_all(at);
        }
}

// A program that creates its lock before it writes its id leaves it empty for a moment: an empty lock is read again
// for up to a second and judged by what it then holds. One that stays empty is refused, without advice to remove a
// lock that may be being written.
TEST_F(LockFileTest, AnEmptyLockIsReadAgainBeforeThePortIsRefused)
{
    const OtherProcess ended(false);
    const OtherProcess alive(true);
    const std::string inWriting = "ie_Open - device already open: COM5, " + pty.devicePath() + " (the lock file " +
                                  (locks.path() / lockName).string() + " is empty: another program may be writing it)";
    const struct {
        const char *name;
        pid_t writes;          // the id written 300 ms after the open began; 0: none
        std::string refusal;   // empty: the port opens
    } rows[] = {
        {"an ended program's id", ended.pid(), ""},
        {"a running program's id", alive.pid(), "locked by process " + std::to_string(alive.pid())},
        {"nothing", 0, inWriting},
    };
    for (const auto &row : rows) {
        locks.write(lockName, "");
        std::thread writer([&] {
            std::this_thread::sleep_for(300ms);
            if (row.writes != 0)
                locks.write(lockName, LockText(row.writes));
        });
        std::string refusal;
        try {
            port.SetOpen(true);
        } catch (const EAlreadyOpen &e) {
            refusal = e.what();
        }
        writer.join();
        if (row.refusal.empty()) {
            EXPECT_EQ(refusal, "") << row.name;
            EXPECT_EQ(Lock(), LockText(getpid())) << row.name;
        } else {
            EXPECT_NE(refusal.find(row.refusal), std::string::npos) << row.name << ": " << refusal;
        }
        port.SetOpen(false);
        std::filesystem::remove(locks.path() / lockName);
    }
}

TEST_F(LockFileTest, OfEightProgramsOpeningTheDeviceAtOnceOneHoldsItAndTheLockNamesIt)
{
    constexpr int Rounds = 200, Programs = 8;
    const OtherProcess ended(false);
    int failed = 0;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2)
            locks.write(lockName, LockText(ended.pid()));   // every other round starts with a stale lock
        int start[2], report[2], hold[2];
        ASSERT_EQ(pipe(start) | pipe(report) | pipe(hold), 0);
        std::vector<pid_t> holders;
        for (int n = 0; n < Programs; ++n)
            if (fork() == 0) {
                char byte;
                close(start[1]), close(hold[1]);
                {
                    (void)!read(start[0], &byte, 1);   // the end of the pipe starts all at once
                    TSerWin32Dispatcher program(nullptr);
                    const pid_t holder = program.OpenDevice(pty.devicePath(), 64, 64) >= 0 ? getpid() : 0;
                    (void)!write(report[1], &holder, sizeof holder);
                    (void)!read(hold[0], &byte, 1);
                }
                _exit(0);
            }
        close(start[0]), close(start[1]), close(report[1]), close(hold[0]);
        for (pid_t holder, n = 0; n < Programs && read(report[0], &holder, sizeof holder) == sizeof holder; ++n)
            if (holder != 0)
                holders.push_back(holder);
        failed += holders.size() != 1 || Lock() != LockText(holders.front());
        close(report[0]), close(hold[1]);
        while (wait(nullptr) > 0) {}
        failed += Locked();   // the holder's lock went with it, and nobody else's is left
    }
    EXPECT_EQ(failed, 0) << "of " << Rounds << " rounds";
}

TEST_F(LockFileTest, ALostDeviceLeavesNoLock)
{
    port.SetOpen(true);
    ASSERT_TRUE(Locked());
    pty.closeMaster();
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    EXPECT_FALSE(Locked());
}

TEST_F(LockFileTest, ASecondPortOnTheSameDeviceIsRefusedAndTheFirstKeepsItsLock)
{
    // The first port's lock is written by it, or taken over from an ended program that had this process's id.
    for (const bool leftover : {false, true}) {
        if (leftover)
            locks.write(lockName, LockText(getpid()));
        TSerCustomComPort second;
        second.SetComNumber(5);
        second.SetAutoOpen(false);
        port.SetOpen(true);
        try {
            second.SetOpen(true);
            ADD_FAILURE() << "opened the device twice";
        } catch (const EAlreadyOpen &e) {
            EXPECT_EQ(e.what(), "ie_Open - device already open: COM5, " + pty.devicePath());
        }
        EXPECT_EQ(Lock(), LockText(getpid())) << leftover;
        port.SetOpen(false);
        EXPECT_FALSE(Locked()) << leftover;
        second.SetOpen(true);
        EXPECT_EQ(Lock(), LockText(getpid())) << leftover;
        second.SetOpen(false);
        EXPECT_FALSE(Locked()) << leftover;
    }
}

// A lock with this process's id whose device another holder has open (another copy of the library, or a process of
// another namespace with the same id) is not this program's: the refused open leaves it.
TEST_F(LockFileTest, ALockWithThisProcesssIdIsLeftWhenTheDeviceIsHeldElsewhere)
{
    locks.write(lockName, LockText(getpid()));
    const int holder = open(pty.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(port.SetOpen(true), ESerException);
    EXPECT_EQ(Lock(), LockText(getpid()));
    close(holder);
}

TEST_F(LockFileTest, ALockFolderThatCannotBeWrittenOrSearchedLeavesThePortUsableWithoutALock)
{
    struct Row {
        const char *folder;
        std::filesystem::perms mode;   // of a folder of the superuser's; none: no such folder
        bool asAnotherUser;
    };
    const Row rows[] = {
        {"missing", std::filesystem::perms::none, false},
        {"searchable, not writable", std::filesystem::perms(0755), true},
        {"neither searchable nor writable", std::filesystem::perms(0700), true},
    };
    chmod(pty.devicePath().c_str(), 0666);
    for (const Row &row : rows) {
        if (row.asAnotherUser && !testsupport::CanSwitchUser())
            continue;
        const std::filesystem::path folder = locks.path() / row.folder;
        if (row.mode != std::filesystem::perms::none) {
            std::filesystem::create_directory(folder);
            std::filesystem::permissions(folder, row.mode);
        }
        setenv("SERIAL_LOCK_DIR", folder.string().c_str(), 1);
        const auto opens = [&] {
            port.SetOpen(true);
            const bool open = port.Open();
            port.SetOpen(false);
            return open ? 0 : 1;
        };
        const int result = row.asAnotherUser ? testsupport::RunAsUser({65534, 65534, {}}, opens) : opens();
        EXPECT_EQ(result, 0) << row.folder;
        EXPECT_FALSE(std::filesystem::exists(folder / lockName)) << row.folder;
    }
}

TEST_F(LockFileTest, WhereTheFolderHoldsNoHardLinksTheLockIsCreatedThereUnderTheSameRules)
{
    struct Row {
        const char *fileSystem;
        int linkError, renameError;
    };
    const Row rows[] = {
        {"vfat", EPERM, 0},
        {"without links", EOPNOTSUPP, 0},
        {"without links, on a kernel without renaming that replaces nothing", EPERM, EINVAL},
    };
    const OtherProcess ended(false);
    const OtherProcess alive(true);
    for (const Row &row : rows) {
        NoHardLinks fs(row.linkError, row.renameError);
        for (const std::string &before : {std::string(), LockText(ended.pid())}) {   // nothing, or a stale lock
            if (!before.empty())
                locks.write(lockName, before);
            port.SetOpen(true);
            EXPECT_EQ(Lock(), LockText(getpid())) << row.fileSystem;
            EXPECT_EQ(Entries(), std::vector<std::string> {lockName}) << row.fileSystem;
            port.SetOpen(false);
            EXPECT_FALSE(Locked()) << row.fileSystem;
        }
        // Where a file can be renamed into place, the lock is whole before it has its name.
        EXPECT_EQ(fs.renamedText, row.renameError ? "" : LockText(getpid())) << row.fileSystem;
        locks.write(lockName, LockText(alive.pid()));
        EXPECT_THROW(port.SetOpen(true), EAlreadyOpen) << row.fileSystem;
        EXPECT_EQ(Lock(), LockText(alive.pid())) << row.fileSystem;
        std::filesystem::remove(locks.path() / lockName);
    }
}

TEST(LockFolder, RunLockUnlessTheEnvironmentNamesAnother)
{
    unsetenv("SERIAL_LOCK_DIR");
    EXPECT_EQ(SerLockFolder(), "/run/lock");
    setenv("SERIAL_LOCK_DIR", "/tmp/locks", 1);
    EXPECT_EQ(SerLockFolder(), "/tmp/locks");
    unsetenv("SERIAL_LOCK_DIR");
}
