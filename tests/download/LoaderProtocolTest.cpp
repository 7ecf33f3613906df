// The loader protocol without its window: a recording view, the loader simulator on a pty as COM3.

#include "EventGap.h"
#include "FakeTtyDriver.h"
#include "FastTicks.h"
#include "LoaderSim.h"
#include "LoaderSimDriver.h"
#include "Pty.h"
#include "Pump.h"
#include "RecordingLoaderView.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "download/LoaderProtocol.h"
#include "download/TRSProtocol.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <regex>

using namespace std::chrono_literals;
using testsupport::LineHold;
using testsupport::LoaderKind;

namespace {

// Resident program at 9600, loader at 19200 answering ">" CR LF.
const std::string Standard = "DefSettings=19200,N,8,1\r\nCRMax=3\r\nCRAnswer=>\\013\\010\r\nErrMsg1=Reader not answering\r\n"
                             "ErrMsg2=Giving up\r\nVerCmd=V\\013\r\nRunCmd=R\\013\r\nRunAnswer=RUN\r\n";
const std::string Connected = "DefSettings=19200,N,8,1\r\nNoConnect=1\r\n";

const std::string MiddleOfABlock = "The reader was left in the middle of a block and must be reset before the next download";

// True when `wanted` appears in `all` in this order, with anything between.
bool InOrder(const std::vector<std::string> &all, const std::vector<std::string> &wanted)
{
    auto at = all.begin();
    for (const std::string &item : wanted) {
        at = std::find(at, all.end(), item);
        if (at == all.end())
            return false;
        ++at;
    }
    return true;
}

// The log lines that tell of a stalled output.
std::vector<std::string> StallLines(const std::vector<std::string> &log)
{
    static const std::regex stall(R"(Output stalled: the reader holds the line \([1-9][0-9]* bytes not sent\))");
    std::vector<std::string> lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string &line) { return std::regex_match(line, stall); });
    return lines;
}

} // namespace

class LoaderProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SERIAL_NO_DEFAULT_PORTS", "1", 1);
        setenv("SERIAL_COM3", pty.devicePath().c_str(), 1);
        TarselDir = dir.path().string();
        tty.addFarEnd(pty.devicePath(), pty.masterFd());   // bytes the reader has not taken count as queued
        simDriver = std::make_unique<testsupport::LoaderSimDriver>(sim, pty.masterFd());
    }
    void TearDown() override
    {
        loader.reset();
        simDriver.reset();
        TarselDir.clear();
    }
    // The protocol for the device "Reader" with the given keys, on COM3 at the caller's settings.
    TLoaderProtocol &open(const std::string &keys)
    {
        dir.write("TARSEL.INI", "[Devices]\r\nReader=Rdr\r\n[Rdr]\r\n" + keys);
        loader.reset();   // the last one's destructor leaves the port without a protocol's hooks
        loader = std::make_unique<TLoaderProtocol>(port, view);
        EXPECT_TRUE(loader->SelectDevice("Reader"));
        EXPECT_FALSE(loader->SelectDevice("Reader"));
        loader->SetPort(3, "9600,N,8,1");
        return *loader;
    }
    // The reader restarted: a fresh simulator takes the line over, with nothing of what the last one held.
    testsupport::LoaderSim &restartReader()
    {
        simDriver.reset();
        pty.read(50ms);
        testsupport::LoaderSim &fresh = restarted.emplace_back();
        simDriver = std::make_unique<testsupport::LoaderSimDriver>(fresh, pty.masterFd());
        return fresh;
    }

    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    testsupport::FakeTtyDriver tty;
    testsupport::Pty pty;
    testsupport::LoaderSim sim;
    std::list<testsupport::LoaderSim> restarted;
    std::unique_ptr<testsupport::LoaderSimDriver> simDriver;
    RecordingLoaderView view;
    TSerCustomComPort port;
    std::unique_ptr<TLoaderProtocol> loader;
};

TEST_F(LoaderProtocolTest, ConnectVersionAndCloseShowEachStepThroughTheView)
{
    sim.setResidentBaud(9600);
    sim.setLoaderBaud(19200);
    TLoaderProtocol &p = open(Standard + "CRTicks=90\r\n");   // one CR, however long a busy machine takes to answer
    p.Connect();
    ASSERT_TRUE(p.Connected);
    EXPECT_EQ(view.events, (std::vector<std::string> {"connecting", "port open", "answered", "connect over"}));
    EXPECT_EQ(view.statuses, (std::vector<std::string> {"CONNECTING...", "CONNECTED!"}));
    EXPECT_EQ(view.log, (std::vector<std::string> {"Trying to enter host mode...", "  TX: \x1B[C", "  RX: \x1BH\r\n",
                                                   "Quitting resident application...", "  TX: \x1B[Q",
                                                   "Setting port to 19200,N,8,1...", "Sending <CR> .", "  RX: >\r\n"}));
    EXPECT_EQ(port.Baud(), 19200);

    p.GetVersion();
    EXPECT_EQ(view.statuses.back(), "CONNECTED - RES V1.00\r\n");   // the window shows it on one line
    EXPECT_EQ(view.events.back(), "version RES V1.00\r\n");

    p.Terminate();
    p.ClosePort();
    EXPECT_EQ(sim.sequence().back(), LoaderKind::Run);
    EXPECT_EQ(view.log.back(), "  RX: RUN");
    EXPECT_EQ(view.events.back(), "port closed");
    EXPECT_FALSE(p.Connected);
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    EXPECT_EQ(port.Baud(), 9600);   // the caller's settings again
    EXPECT_TRUE(ui.log().empty());
}

TEST_F(LoaderProtocolTest, AbortEndsTheConnectBeforeTheLoaderSettings)
{
    sim.setSilent(true);
    TLoaderProtocol &p = open(Standard);
    QTimer::singleShot(0, [&] { p.Abort(); });
    p.Connect();
    EXPECT_FALSE(p.Connected);
    EXPECT_EQ(view.log.back(), "CONNECTION ABORTED!");
    EXPECT_EQ(view.statuses.back(), "NOT CONNECTED");
    EXPECT_EQ(view.events.back(), "connect over");
    EXPECT_EQ(port.Baud(), 9600);
    EXPECT_TRUE(ui.warnings().empty());
}

TEST_F(LoaderProtocolTest, TheBlockProtocolReportsEachPieceToTheView)
{
    sim.setStartInLoader(true);
    sim.setLoaderBaud(19200);
    TLoaderProtocol &p = open(Connected);
    p.AssumeConnected();
    const std::string file = dir.write("prog.bin", std::string(131072, '\x5A'));
    p.DownloadFile(file);

    EXPECT_EQ(sim.blocks().size(), 7u);
    EXPECT_EQ(sim.count(LoaderKind::End), 1);
    ASSERT_EQ(view.progress.size(), 7u * 16);
    EXPECT_EQ(view.progress.front(), std::make_pair(int64_t(1024), int64_t(131072)));
    EXPECT_EQ(view.progress.back(), std::make_pair(int64_t(131072), int64_t(131072)));
    EXPECT_TRUE(InOrder(view.events, {"running", "progress Downloading prog.bin...", "progress hidden", "idle", "ended"}));
    EXPECT_EQ(view.statuses, (std::vector<std::string> {"DOWNLOADING...", "DOWNLOAD SUCCESSFUL"}));
    EXPECT_EQ(view.log.back(), "  OK: Download completed");
    EXPECT_EQ(AbortHook, nullptr);
}

TEST_F(LoaderProtocolTest, AnOutsideDriverReportsThroughTheViewAndThePortComesBack)
{
    sim.setStartInLoader(true);
    TLoaderProtocol &p = open(Connected + "TRDLL=" + TEST_DRIVER + "\r\nTRCall=TestDownload\r\n");
    p.AssumeConnected();
    p.DownloadFile(dir.write("prog.bin", "image"));

    const std::vector<std::pair<int64_t, int64_t>> steps {{1000, 4000}, {2000, 4000}, {3000, 4000}, {4000, 4000}};
    EXPECT_EQ(view.progress, steps);
    EXPECT_TRUE(InOrder(view.events, {"port closed", "progress Downloading prog.bin...", "progress hidden",
                                      "port open", "ended"}));
    EXPECT_EQ(view.log.back(), "  OK: Download completed");
    EXPECT_TRUE(p.Connected);
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.Baud(), 19200);
}

TEST_F(LoaderProtocolTest, ALostDeviceIsShownAndEndsTheConnection)
{
    TLoaderProtocol &p = open(Connected);
    p.AssumeConnected();
    simDriver.reset();
    pty.closeMaster();
    ASSERT_TRUE(PumpUntil([&] { return !view.events.empty() && view.events.back() == "lost"; }, 5s));
    EXPECT_FALSE(p.Connected);
    EXPECT_EQ(view.statuses.back(), "DEVICE LOST!");
    EXPECT_EQ(view.log.back(), "Device lost: COM3, " + pty.devicePath());
}

// The reader stops taking bytes in the middle of the transfer, or once it has confirmed every block.
struct HeldTransfer {
    const char *name;
    LineHold hold;
    size_t at;       // the bytes it takes
    size_t blocks;   // the blocks it confirmed
    bool abort;      // the user aborts while the output stands still
};

void PrintTo(const HeldTransfer &row, std::ostream *out) { *out << row.name; }

class HeldLineTest : public LoaderProtocolTest, public ::testing::WithParamInterface<HeldTransfer> {};

TEST_P(HeldLineTest, AHeldLineEndsTheTransferWithItsReason)
{
    const HeldTransfer &row = GetParam();
    sim.setStartInLoader(true);
    sim.setHoldAt(row.at, row.hold);
    TLoaderProtocol &p = open(Connected);
    p.AssumeConnected();
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (row.abort && sim.acceptable() == 0 && port.OutBuffUsed() > 0 && AbortHook)
            AbortHook();
    });
    user.start(2);
    p.DownloadFile(dir.write("prog.bin", std::string(131072, '\x5A')));

    EXPECT_EQ(StallLines(view.log).size(), row.abort ? 0u : 1u);
    EXPECT_EQ(view.log.back(), row.abort ? "  ERR: 5.Aborted by user" : "  ERR: 4.Download failed");
    EXPECT_EQ(view.statuses.back(), row.abort ? "DOWNLOAD FAILED!" : "DOWNLOAD FAILED - LINE HELD!");
    EXPECT_EQ(sim.blocks().size(), row.blocks);
    EXPECT_EQ(sim.count(LoaderKind::Abandon) + sim.count(LoaderKind::End), 0);
    EXPECT_TRUE(InOrder(view.events, {"running", "progress hidden", "idle", "ended"}));
    EXPECT_EQ(AbortHook, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldLineTest,
    ::testing::Values(HeldTransfer {"Xoff", LineHold::Xoff, 1 + 3 * 16384 + 5000, 3, false},   // in block 4
                      HeldTransfer {"Cts", LineHold::Cts, 1 + 3 * 16384 + 5000, 3, false},
                      HeldTransfer {"EndByteXoff", LineHold::Xoff, 1 + 7 * 16384, 7, false},
                      HeldTransfer {"EndByteAborted", LineHold::Cts, 1 + 7 * 16384, 7, true}),
    [](const ::testing::TestParamInfo<HeldTransfer> &info) { return std::string(info.param.name); });

TEST_F(LoaderProtocolTest, AbortOnAHeldLineEndsTheTransferWithoutWaitingForTheStallAndTheNextConnectNamesIt)
{
    sim.setStartInLoader(true);
    sim.setHoldAt(20000, LineHold::Xoff);
    TLoaderProtocol &p = open(Connected);
    p.AssumeConnected();
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (sim.acceptable() == 0 && AbortHook) {
            AbortHook();   // the progress window's Abort
            press.stop();
        }
    });
    press.start(2);
    p.DownloadFile(dir.write("prog.bin", std::string(131072, '\x5A')));

    EXPECT_FALSE(press.isActive());
    EXPECT_TRUE(StallLines(view.log).empty());
    EXPECT_EQ(view.log.back(), "  ERR: 5.Aborted by user");
    EXPECT_EQ(view.statuses.back(), "DOWNLOAD FAILED!");
    EXPECT_EQ(sim.blocks().size(), 1u);
    EXPECT_EQ(sim.count(LoaderKind::Abandon), 0);   // the abandon could not get through either
    EXPECT_FALSE(DownloadAborted);

    // Connect while the reader still holds the line: neither the output left from the download nor the rate
    // changes keep the thread from its events.
    FastTicks fast(8);
    size_t stalls = 0;
    const auto run = [&] {
        testsupport::EventGap gap;
        gap.start();
        p.Connect();
        const auto longest = gap.longest();
        EXPECT_EQ(StallLines(view.log).size(), ++stalls);
        EXPECT_EQ(view.statuses.back(), "NOT CONNECTED - LINE HELD!");
        return longest;
    };
    EXPECT_LT(testsupport::QuietestRun(100ms, run), 100ms);
}

TEST_F(LoaderProtocolTest, AHeldLineDuringTheConnectLeavesItNotConnected)
{
    sim.setHoldAt(0, LineHold::Cts);   // takes nothing at all
    TLoaderProtocol &p = open(Standard);
    p.SetPort(3, "1200,N,8,1");   // slow lines wait for each command to leave
    p.Connect();

    EXPECT_FALSE(p.Connected);
    EXPECT_EQ(StallLines(view.log), std::vector<std::string> {"Output stalled: the reader holds the line (3 bytes not sent)"});
    EXPECT_EQ(view.log.back(), "CONNECTION FAILED!");
    EXPECT_EQ(view.statuses.back(), "NOT CONNECTED - LINE HELD!");
    EXPECT_EQ(view.events.back(), "connect over");
    EXPECT_TRUE(ui.warnings().empty());
}

TEST_F(LoaderProtocolTest, AReaderUnpluggedWhileTheRunCommandWaitsToLeaveEndsExitWithTheLossLogged)
{
    sim.setStartInLoader(true);
    sim.setHoldAt(0, LineHold::Cts);
    TLoaderProtocol &p = open(Connected + "RunCmd=R\\013\r\nRunAnswer=RUN\r\n");
    p.AssumeConnected();
    QTimer unplug;
    QObject::connect(&unplug, &QTimer::timeout, [&] {
        if (port.OutBuffUsed() > 0) {
            unplug.stop();
            simDriver.reset();
            pty.closeMaster();
            // The loss is seen before the wait looks at the output again.
            EXPECT_TRUE(PumpUntil([&] { return port.PortState() != TPortState::PortOpen; }, 2s));
        }
    });
    unplug.start(2);
    EXPECT_NO_THROW(p.Terminate());
    EXPECT_NO_THROW(p.ClosePort());
    EXPECT_FALSE(unplug.isActive());
    EXPECT_TRUE(InOrder(view.log, {"  TX: R\r", "Device lost: COM3, " + pty.devicePath()}));
    EXPECT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 1s));
    EXPECT_EQ(port.Baud(), 9600);
}

TEST_F(LoaderProtocolTest, APortThatCannotBeOpenedIsShownAndTheConnectIsOver)
{
    unsetenv("SERIAL_COM3");
    TLoaderProtocol &p = open(Standard);
    EXPECT_THROW(p.Connect(), std::exception);
    EXPECT_EQ(view.statuses, (std::vector<std::string> {"CONNECTING...", "UNABLE TO OPEN COM3!"}));
    EXPECT_EQ(view.events, (std::vector<std::string> {"connecting", "connect over"}));
    EXPECT_FALSE(p.Connected);
}

// After a good connect the reader stops taking bytes, for good or for a pause; the user then exits, or erases and
// connects again.
struct HeldAfterExchange {
    const char *name;
    LineHold hold;
    bool exit;   // else erase, then connect
    std::chrono::milliseconds pause;   // zero: for good
};

void PrintTo(const HeldAfterExchange &row, std::ostream *out) { *out << row.name; }

class HeldAfterExchangeTest : public LoaderProtocolTest, public ::testing::WithParamInterface<HeldAfterExchange> {};

TEST_P(HeldAfterExchangeTest, TheOutputTheLineKeepsNeverKeepsTheThreadFromItsEvents)
{
    using Clock = std::chrono::steady_clock;
    const HeldAfterExchange &row = GetParam();
    const bool forGood = row.pause == 0ms;
    const auto run = [&] {
        testsupport::LoaderSim &reader = restartReader();
        reader.setResidentBaud(9600);
        reader.setLoaderBaud(19200);
        TLoaderProtocol &p = open(Standard + "CRTicks=90\r\nEraseCmd=X\\013\r\n");
        p.Connect();
        EXPECT_TRUE(p.Connected);
        EXPECT_TRUE(simDriver->waitIdle());
        reader.setHoldAt(reader.receivedBytes().size(), row.hold);
        QTimer release;
        release.setSingleShot(true);
        QObject::connect(&release, &QTimer::timeout, [&reader] { reader.releaseLine(); });
        if (!forGood)
            release.start(row.pause);
        const size_t stalls = StallLines(view.log).size();

        // The run command's wait on a line held for good, 180 ticks, and the stall of two bytes, 2 s, go 8 times
        // as fast; a pause takes its time.
        std::optional<FastTicks> fast;
        if (forGood)
            fast.emplace(8);
        testsupport::EventGap gap;
        gap.start();
        if (row.exit) {
            p.Terminate();
            p.ClosePort();
            EXPECT_LT(Clock::now() - gap.started(), (forGood ? 180 * 55ms / 8 : row.pause) + 1s);
            EXPECT_EQ(port.PortState(), TPortState::PortClosed);
            EXPECT_EQ(port.Baud(), 9600);
        } else {
            p.EraseEEPROM();
            p.Connect();
            EXPECT_FALSE(p.Connected);
            EXPECT_EQ(view.statuses.back(), "NOT CONNECTED - LINE HELD!");
            const Clock::time_point closing = Clock::now();
            p.Terminate();
            p.ClosePort();
            EXPECT_LT(Clock::now() - closing, 1s);
        }
        const auto longest = gap.longest();
        EXPECT_EQ(StallLines(view.log).size() > stalls, forGood);
        EXPECT_EQ(reader.count(LoaderKind::Run), forGood ? 0 : 1);
        if (!forGood) {
            EXPECT_TRUE(std::regex_match(view.log.back(), std::regex("  RX: .*RUN")));   // after XOFF and XON
        }
        return longest;
    };
    EXPECT_LT(testsupport::QuietestRun(100ms, run), 100ms);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldAfterExchangeTest,
    ::testing::Values(HeldAfterExchange {"ExitXoff", LineHold::Xoff, true, 0ms},
                      HeldAfterExchange {"ExitCts", LineHold::Cts, true, 0ms},
                      HeldAfterExchange {"ExitAfterAPauseOf3sXoff", LineHold::Xoff, true, 3s},
                      HeldAfterExchange {"ExitAfterAPauseOf3sCts", LineHold::Cts, true, 3s},
                      HeldAfterExchange {"EraseThenConnectXoff", LineHold::Xoff, false, 0ms},
                      HeldAfterExchange {"EraseThenConnectCts", LineHold::Cts, false, 0ms}),
    [](const ::testing::TestParamInfo<HeldAfterExchange> &info) { return std::string(info.param.name); });

// A far end that takes the bytes in the steps in which its driver reports the queue: a UART's FIFO at 300 baud, a
// USB adapter's writes of 256 bytes at 2,400 baud. It moves, slowly.
struct SteppedLine {
    const char *name;
    int32_t baud;
    size_t step;
    std::chrono::milliseconds every;
};

void PrintTo(const SteppedLine &row, std::ostream *out) { *out << row.name; }

class SteppedLineTest : public LoaderProtocolTest, public ::testing::WithParamInterface<SteppedLine> {};

TEST_P(SteppedLineTest, AbortLetsTheBlockFinishWhileTheLineMovesThenTheAbandonAndTheRunCommandFollow)
{
    using Clock = std::chrono::steady_clock;
    const SteppedLine &row = GetParam();
    // A run in which the machine kept the far end from its steps for half a step or more did not show such a line.
    testsupport::LoaderSim *reader = nullptr;
    bool sendingLater = false;
    const auto run = [&] {
        reader = &restartReader();
        view = {};
        reader->setStartInLoader(true);
        TLoaderProtocol &p = open("DefSettings=" + std::to_string(row.baud)
                                  + ",N,8,1\r\nNoConnect=1\r\nRunCmd=R\\013\r\nRunAnswer=RUN\r\n");
        p.AssumeConnected();
        std::optional<Clock::time_point> abortedAt;
        size_t partialAtAbort = 0;
        sendingLater = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!abortedAt && reader->blocks().size() == 1 && reader->partialBlock() > 0 && AbortHook) {
                // In block 1 the far end slows down to its driver's steps, and the user aborts.
                reader->setPace(row.step, row.every);
                AbortHook();
                abortedAt = Clock::now();
                partialAtAbort = reader->partialBlock();
            } else if (abortedAt && Clock::now() - *abortedAt > 2s) {
                // Seconds later the block is still on its way; then the far end takes the rest.
                sendingLater = AbortHook && reader->partialBlock() > partialAtAbort
                               && reader->count(LoaderKind::Abandon) == 0;
                reader->setPace(0, {});
                user.stop();
            }
        });
        user.start(2);
        p.DownloadFile(dir.write("prog.bin", std::string(131072, '\x5A')));
        p.Terminate();
        p.ClosePort();
        return simDriver->longestLatePass();
    };
    testsupport::QuietestRun(row.every / 2, run);

    EXPECT_TRUE(sendingLater);
    EXPECT_TRUE(reader->expectSequence(
        {LoaderKind::Load, LoaderKind::Block, LoaderKind::Block, LoaderKind::Abandon, LoaderKind::Run}));
    EXPECT_TRUE(InOrder(view.log, {"  TX: W", "  RX: ABORTED\r\n", "  ERR: 5.Aborted by user"}));   // after the sum
    EXPECT_TRUE(StallLines(view.log).empty());
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), MiddleOfABlock), 0);
    EXPECT_EQ(view.log.back(), "  RX: RUN");
}

INSTANTIATE_TEST_SUITE_P(Steps, SteppedLineTest,
                         ::testing::Values(SteppedLine {"UartFifoAt300", 300, 16, 533ms},
                                           SteppedLine {"UsbWritesAt2400", 2400, 256, 1067ms}),
                         [](const ::testing::TestParamInfo<SteppedLine> &info) { return std::string(info.param.name); });

// A far end that takes the bytes in steps, each once the last has had its wire time, and then stops taking them while
// the user aborts: the line counts as held once the output has stood still for twice the wire time of the largest
// step, never for less than half a second.
struct StillLine {
    const char *name;
    int32_t baud;
    size_t step;
    std::chrono::milliseconds every;
    std::chrono::milliseconds held;
};

void PrintTo(const StillLine &row, std::ostream *out) { *out << row.name; }

class StillLineTest : public LoaderProtocolTest, public ::testing::WithParamInterface<StillLine> {};

TEST_P(StillLineTest, AfterAbortTheLineIsHeldOnceItStoodStillForTwiceTheWireTimeOfItsLargestStep)
{
    using Clock = std::chrono::steady_clock;
    const StillLine &row = GetParam();
    sim.setStartInLoader(true);
    sim.setPace(row.step, row.every);
    const size_t takes = 1 + 2 * row.step;   // "L", then two steps
    sim.setHoldAt(takes, LineHold::Cts);
    TLoaderProtocol &p = open("DefSettings=" + std::to_string(row.baud) + ",N,8,1\r\nNoConnect=1\r\n");
    p.AssumeConnected();
    std::optional<Clock::time_point> abortedAt;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!abortedAt && sim.receivedBytes().size() == takes && AbortHook) {
            AbortHook();
            abortedAt = Clock::now();
        }
    });
    user.start(2);
    p.DownloadFile(dir.write("prog.bin", std::string(131072, '\x5A')));

    ASSERT_TRUE(abortedAt);
    const auto held = Clock::now() - *abortedAt;
    EXPECT_GT(held, row.held - 300ms);
    EXPECT_LT(held, row.held + 500ms);
    EXPECT_TRUE(StallLines(view.log).empty());
    EXPECT_EQ(view.log.back(), "  ERR: 5.Aborted by user");
}

INSTANTIATE_TEST_SUITE_P(Steps, StillLineTest,
                         ::testing::Values(StillLine {"UsbWritesAt2400", 2400, 256, 1067ms, 2133ms},
                                           StillLine {"WholePiecesAt9600", 9600, 1024, 1067ms, 2133ms}),
                         [](const ::testing::TestParamInfo<StillLine> &info) { return std::string(info.param.name); });
