/*
 * Tests the serial port component's properties, opening and closing, sending and receiving, string
 * waits, triggers and error reports, against the pseudo-terminal that the PtyPortTest fixture
 * provides, which the port reaches as COM5. The test thread drives the port and pumps the event
 * loop with PumpUntil or PumpFor so that dispatcher messages reach the handlers. PortTest can also
 * feed the terminal from a second thread, timing when bytes arrive during a wait. Several tests
 * close or reopen the port from inside a handler to check that the close is deferred through
 * PortShuttingDown and finishes later. Stty reads back what the kernel holds for the line, and
 * RaisedBy hands an expected exception back so its code and text can be checked.
 */
#include "serial/SerErrno.h"
#include "serial/SerExcept.h"
#include "serial/SerPort.h"
#include "serial/SerPortMap.h"
#include "serial/SerWindow.h"

#include "FakeTtyDriver.h"
#include "PtyPortTest.h"
#include "ScriptedUi.h"
#include "Pump.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Runs stty -F on the path, with its errors merged into the output, and returns all of it. The
// path is pasted into the command line, so a caller can append options, as " -a" below. If popen
// fails, the result is empty and every find on it fails.
std::string Stty(const std::string &path)
{
    std::string out;
    if (FILE *p = popen(("stty -F " + path + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// Runs the body and returns the caught E so its code and text can be checked. Other exceptions
// pass through. A body that raises nothing makes it throw logic_error, which fails the test rather
// than returning a default E.
template <class E>
E RaisedBy(auto &&body)
{
    try {
        body();
    } catch (const E &e) {
        return e;
    }
    throw std::logic_error("expected exception not raised");
}

// Call WriteLater at most once per test: assigning to a thread that is still joinable would end
// the program. The destructor joins the writer before the fixture's pseudo-terminal is torn down,
// so the thread never writes to a device that is gone.
struct PortTest : PtyPortTest {
    void WriteLater(std::vector<std::string> parts, std::chrono::milliseconds gap)
    {
        // The parts and the gap are captured by value, so the caller's vector may go away at once.
        // The gap is slept before each part, the first included, so the parts arrive at gap,
        // 2×gap, 3×gap and so on.
        writer = std::thread([this, parts, gap] {
            for (const std::string &part : parts) {
                std::this_thread::sleep_for(gap);
                pty.write(part);
            }
        });
    }
    std::thread writer;
    ~PortTest() override
    {
        if (writer.joinable())
            writer.join();
    }
};

} // namespace

TEST(PortProperties, DefaultsOfANewPort)
{
    TSerCustomComPort port;
    EXPECT_EQ(port.DeviceLayer(), TDeviceLayer::dlWin32);
    EXPECT_EQ(port.ComNumber(), 0);
    EXPECT_EQ(port.Baud(), 19200);
    EXPECT_TRUE(port.PromptForPort());
    EXPECT_EQ(port.Parity(), TParity::pNone);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.StopBits(), 1);
    EXPECT_EQ(port.InSize(), 4096);
    EXPECT_EQ(port.OutSize(), 4096);
    EXPECT_TRUE(port.AutoOpen());
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(port.DTR());
    EXPECT_TRUE(port.RTS());
    EXPECT_EQ(port.HWFlowOptions(), 0);
    EXPECT_EQ(port.SWFlowOptions(), TSWFlowOptions::swfNone);
    EXPECT_EQ(port.XOnChar(), 17);
    EXPECT_EQ(port.XOffChar(), 19);
    EXPECT_EQ(port.TraceName(), "SERIAL.TRC");
    EXPECT_EQ(port.LogName(), "SERIAL.LOG");
    EXPECT_EQ(port.TraceSize(), 10000u);
    EXPECT_TRUE(port.UseEventWord());
    EXPECT_EQ(port.CommNotificationLevel(), 10);
    EXPECT_EQ(port.TapiMode(), TTapiMode::tmAuto);
    EXPECT_FALSE(port.RS485Mode());
    EXPECT_EQ(port.TriggerLength(), 1);
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    EXPECT_EQ(port.LibVersion(), "v2.58");
}

TEST(PortProperties, FlowLimitsFollowTheOptions)
{
    TSerCustomComPort port;
    port.SetBufferFull(5000);
    // The expected values below are fractions of the 4096-byte input size. Hardware flow gives
    // 3686, which is 90% of 4096 rounded down, and 409 (10%). Software flow gives 3072 (75%) and
    // 1024 (25%). With no flow option, 5000 comes back as 4500.
    EXPECT_EQ(port.BufferFull(), 4500);   // no flow option: kept as cut
    port.SetHWFlowOptions(THWFlowOption::hwfRequireCTS);
    EXPECT_EQ(port.BufferFull(), 3686);
    EXPECT_EQ(port.BufferResume(), 409);

    TSerCustomComPort rts;
    rts.SetHWFlowOptions(THWFlowOption::hwfUseRTS);
    EXPECT_EQ(rts.BufferFull(), 3686);
    EXPECT_EQ(rts.BufferResume(), 409);

    TSerCustomComPort sw;
    sw.SetSWFlowOptions(TSWFlowOptions::swfBoth);
    EXPECT_EQ(sw.BufferFull(), 3072);
    EXPECT_EQ(sw.BufferResume(), 1024);
}

TEST(PortProperties, Rs485ModeAndRtsFlowExcludeEachOther)
{
    TSerCustomComPort port;
    // Turning RS485 on must drop both RTS and CTS flow options while keeping DTR flow, and it must
    // leave the RTS line off.
    port.SetHWFlowOptions(THWFlowOption::hwfUseRTS | THWFlowOption::hwfRequireCTS | THWFlowOption::hwfUseDTR);
    port.SetRS485Mode(true);
    EXPECT_EQ(port.HWFlowOptions(), THWFlowOption::hwfUseDTR);
    EXPECT_FALSE(port.RTS());
    // Any RTS or CTS flow option chosen afterwards turns RS485 mode off again.
    port.SetHWFlowOptions(THWFlowOption::hwfRequireCTS);
    EXPECT_FALSE(port.RS485Mode());
}

TEST(PortProperties, TraceStatesAndSizesOnAClosedPort)
{
    TSerCustomComPort port;
    // On a closed port a dump trace is not taken up and tracing stays off, while logging on is
    // kept.
    port.SetTracing(TTraceLogState::tlDump);
    EXPECT_EQ(port.Tracing(), TTraceLogState::tlOff);
    port.SetLogging(TTraceLogState::tlOn);
    EXPECT_EQ(port.Logging(), TTraceLogState::tlOn);
    // Sizes above the ceiling are cut to 4,000,000 for the trace and 16,000,000 for the log.
    port.SetTraceSize(5000000);
    EXPECT_EQ(port.TraceSize(), 4000000u);
    port.SetLogSize(20000000);
    EXPECT_EQ(port.LogSize(), 16000000u);
}

TEST_F(PortTest, OpenWithoutAPortNumberRaisesBeforeAnyDispatcherExists)
{
    port.SetComNumber(0);
    port.SetPromptForPort(false);
    // The dispatcher count taken before is compared after the failure, proving that the number is
    // checked before any dispatcher is built.
    const size_t before = TSerBaseDispatcher::DispatcherListSize();
    const auto e = RaisedBy<ENoPortSelected>([&] { port.SetOpen(true); });
    EXPECT_EQ(e.ErrorCode(), -2011);
    EXPECT_STREQ(e.what(), "The ComNumber property of the TSerComPort has not been set");
    EXPECT_EQ(TSerBaseDispatcher::DispatcherListSize(), before);
    port.SetPromptForPort(true);   // no dialog in the core: nothing can be chosen
    EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
}

TEST_F(PortTest, FailedOpensLeaveThePortClosed)
{
    // SERIAL_COM6 maps port 6 to a device path. A path that does not exist gives EBadId naming
    // both the port and the path.
    setenv("SERIAL_COM6", "/nonexistent/tty", 1);
    port.SetComNumber(6);
    const auto missing = RaisedBy<EBadId>([&] { port.SetOpen(true); });
    EXPECT_STREQ(missing.what(), "ie_BadId - Specified comport doesn't exist: COM6, /nonexistent/tty");
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    EXPECT_FALSE(port.Open());
    // Reads on the port after the failed open must raise ECommNotOpen or report an empty buffer,
    // not touch a missing dispatcher.
    EXPECT_THROW(port.CharReady(), ECommNotOpen);   // a clean error, no crash
    EXPECT_EQ(port.InBuffUsed(), 0u);

    // An exclusive flock held on another descriptor of the same device counts as another holder,
    // so the open is refused as already open.
    const int holder = open(pty.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    port.SetComNumber(5);
    const auto busy = RaisedBy<EAlreadyOpen>([&] { port.SetOpen(true); });
    EXPECT_EQ(busy.what(), "ie_Open - device already open: COM5, " + pty.devicePath());
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    close(holder);

    // Port 7 has no mapping, so the message says the number names no device instead of giving a
    // path.
    port.SetComNumber(7);   // no device at all
    EXPECT_STREQ(RaisedBy<EBadId>([&] { port.SetOpen(true); }).what(),
                 "ie_BadId - Specified comport doesn't exist: COM7 names no device");
    port.SetComNumber(5);

    // If descriptor 0 is closed, /dev/null is opened there, since open takes the lowest free
    // descriptor. This gives the check after the telephony open a real descriptor to watch.
    if (fcntl(0, F_GETFD) == -1) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    // In telephony mode tmOn with no handle, the open must fail without closing descriptor 0.
    port.SetTapiMode(TTapiMode::tmOn);
    EXPECT_THROW(port.SetOpen(true), ENotOpenedByTapi);
    EXPECT_NE(fcntl(0, F_GETFD), -1);   // a telephony port without a handle closes no descriptor
    port.SetTapiMode(TTapiMode::tmAuto);
    port.SetOpen(true);
    EXPECT_EQ(port.PortState(), TPortState::PortOpen);
}

TEST_F(PortTest, SettingsAreAppliedAtOnceWhileOpen)
{
    port.SetBaud(9600);
    port.SetParity(TParity::pEven);
    port.SetDataBits(7);
    port.SetOpen(true);
    // stty reads the speed the kernel holds, so this proves the settings reached the device and
    // were not only stored in the object.
    EXPECT_NE(Stty(pty.devicePath()).find("speed 9600 baud"), std::string::npos);
    port.SetBaud(38400);
    EXPECT_NE(Stty(pty.devicePath()).find("speed 38400 baud"), std::string::npos);
    port.SetStopBits(2);
    EXPECT_NE(Stty(pty.devicePath() + " -a").find(" cstopb"), std::string::npos);
    int32_t baud;
    TParity parity;
    uint16_t data, stop;
    port.GetLine(baud, parity, data, stop);
    EXPECT_EQ(baud, 38400);
    EXPECT_EQ(parity, TParity::pEven);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(stop, 2);
}

TEST_F(PortTest, StringSentAndCharactersReceived)
{
    port.SetOpen(true);
    port.PutString("ABC");
    port.PutChar('D');
    // Waits up to 2 s for 4 bytes on the terminal's other side. The string and the single
    // character must arrive in order.
    EXPECT_EQ(pty.read(2s, 4), "ABCD");
    // The output buffer count must drain to zero once the bytes are out.
    EXPECT_TRUE(PumpUntil([&] { return port.OutBuffUsed() == 0; }, 1s));
    pty.write("xy");
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 2; }, 1s));
    EXPECT_TRUE(port.CharReady());
    EXPECT_EQ(port.GetChar(), 'x');
    port.FlushInBuffer();
    EXPECT_FALSE(port.CharReady());
    // GetChar on an empty buffer raises EBufferIsEmpty rather than returning a byte.
    EXPECT_THROW(port.GetChar(), EBufferIsEmpty);
}

TEST_F(PortTest, WaitForStringFindsASplitReplyAndReportsEachByte)
{
    port.SetOpen(true);
    std::string seen;
    port.SetOnWaitChar([&](TSerCustomComPort &, char c) { seen += c; });
    // The reply arrives in three parts 60 ms apart. The fourth argument of WaitForString set to
    // true ignores case, so the pattern with "c" matches the "C" received.
    WriteLater({"xx\x1b", "[", "C"}, 60ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port.WaitForString("\x1b[c", 18, true, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
    EXPECT_EQ(seen, "xx\x1b[C");   // as received, before case folding
}

// Nine ticks must take between 440 and 700 ms, which allows about 49 to 78 ms per tick.
TEST_F(PortTest, WaitForStringTimesOutAfterItsTicks)
{
    port.SetOpen(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.WaitForString("OK", 9, true, false));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 440ms);
    EXPECT_LT(elapsed, 700ms);
    // An empty pattern counts as found at once.
    EXPECT_TRUE(port.WaitForString("", 9, true, false));
}

TEST_F(PortTest, WaitForStringRestartsOnlyAtTheFirstCharacter)
{
    port.SetOpen(true);
    pty.write("aab");
    // After a mismatch the match restarts only if that byte equals the pattern's first character.
    // For "ab" in "aab", the second 'a' fails against 'b' and restarts the match, and then 'b'
    // completes it.
    EXPECT_TRUE(port.WaitForString("ab", 18, true, false));
    pty.write("aaab");
    // For "aab" in "aaab", the third 'a' fails against 'b' and restarts at 1. Then 'b' fails
    // against 'a' and drops to 0, so the match at offset 1 is never seen and the wait times out.
    EXPECT_FALSE(port.WaitForString("aab", 4, true, false));
    pty.write("OK");
    EXPECT_FALSE(port.WaitForString("ok", 4, true, false));   // case counts unless ignored
}

namespace {
int64_t steppingMs = 0;
int64_t SteppingClock()
{
    return steppingMs += 30;   // every look at the clock costs 30 ms
}
} // namespace

TEST_F(PortTest, MatchInTheLastTickCountsAsFound)
{
    port.SetOpen(true);
    pty.write("OK");
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 2; }, 1s));
    steppingMs = 0;
    // The stepping clock is installed only around the wait, and nullptr puts the real clock back.
    // Data already buffered before the deadline must still be matched within that single tick.
    SetSerMsClock(&SteppingClock);
    const bool found = port.WaitForString("OK", 1, true, false);
    SetSerMsClock(nullptr);
    EXPECT_TRUE(found);
}

TEST_F(PortTest, WaitForStringOnAClosedPortRaisesCleanly)
{
    EXPECT_THROW(port.WaitForString("OK", 1, true, false), ECommNotOpen);
}

// An exception thrown by the OnWaitChar handler leaves WaitForString. Afterwards the dispatcher
// must still deliver OnTriggerAvail, showing that the wait did not leave dispatching switched off.
TEST_F(PortTest, ExceptionInsideTheWaitLeavesDispatchingOn)
{
    port.SetOpen(true);
    port.SetOnWaitChar([](TSerCustomComPort &, char) { throw std::runtime_error("handler failed"); });
    pty.write("z");
    EXPECT_THROW(port.WaitForString("OK", 18, true, false), std::runtime_error);
    port.SetOnWaitChar(nullptr);
    int avails = 0;
    port.SetOnTriggerAvail([&](TSerCustomComPort &p, uint16_t count) {
        ++avails;
        for (uint16_t i = 0; i < count; ++i)
            p.GetChar();
    });
    pty.write("more");
    EXPECT_TRUE(PumpUntil([&] { return avails > 0; }, 2s));
}

TEST_F(PortTest, CloseInsideADataHandlerIsDeferredAndCompletes)
{
    port.SetOpen(true);
    TPortState during = TPortState::PortOpen;
    port.SetOnTriggerAvail([&](TSerCustomComPort &p, uint16_t) {
        p.SetOpen(false);
        // Read inside the handler: the close has only been asked for, so the state is
        // PortShuttingDown until the handler returns.
        during = p.PortState();
    });
    pty.write("A");
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    EXPECT_EQ(during, TPortState::PortShuttingDown);
    EXPECT_FALSE(port.Open());
}

TEST_F(PortTest, ReopenAskedForDuringADeferredCloseFollowsIt)
{
    port.SetOpen(true);
    const int32_t timer = port.AddTimerTrigger();
    int opened = 0;
    port.SetOnPortOpened([&](TSerCustomComPort &) { ++opened; });
    port.SetOnTriggerAvail([&](TSerCustomComPort &p, uint16_t) {
        // The handler clears itself first so that the reopened port does not close again on later
        // data.
        p.SetOnTriggerAvail(nullptr);
        p.SetOpen(false);
        p.SetOpen(true);
    });
    pty.write("A");
    ASSERT_TRUE(PumpUntil([&] { return opened == 1; }, 2s));
    EXPECT_EQ(port.PortState(), TPortState::PortOpen);
    // The timer trigger's handle must still be valid after the deferred close and reopen.
    EXPECT_NO_THROW(port.SetTimerTrigger(timer, 1, true));   // kept across the close

    // A second close while the first is under way cancels the reopen.
    port.SetOnTriggerAvail([&](TSerCustomComPort &p, uint16_t) {
        p.SetOnTriggerAvail(nullptr);
        p.SetOpen(false);
        p.SetOpen(true);
        p.SetOpen(false);
    });
    pty.write("B");
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    // Pumping a while longer proves that no late reopen comes after the close.
    PumpFor(100ms);
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    EXPECT_EQ(opened, 1);
}

TEST_F(PortTest, FreeingAPortDuringADeferredCloseIsSafe)
{
    auto owned = std::make_unique<TSerCustomComPort>();
    owned->SetComNumber(5);
    owned->SetOpen(true);
    owned->SetOnTriggerAvail([](TSerCustomComPort &p, uint16_t) { p.SetOpen(false); });
    const size_t listSize = TSerBaseDispatcher::DispatcherListSize();
    pty.write("A");
    ASSERT_TRUE(PumpUntil([&] { return owned->PortState() == TPortState::PortShuttingDown; }, 2s));
    owned.reset();
    PumpFor(100ms);
    // The deferred close of a freed port must not leave an extra dispatcher behind, so the count
    // stays at or below its earlier value.
    EXPECT_LT(TSerBaseDispatcher::DispatcherListSize(), listSize + 1);
    EXPECT_NO_THROW(port.SetOpen(true));   // the device was released
}

TEST_F(PortTest, PortUsersAreToldAboutOpenAndClose)
{
    std::vector<std::string> calls;
    const int key = 0;
    // Callbacks and windows are registered under a key pointer and deregistered by the same key.
    // The listener records custom event types in order, one for the open and one for the close.
    port.RegisterUserCallback(&key, [&](TSerCustomComPort &, bool opening) {
        calls.push_back(opening ? "opened" : "closing");
    });
    struct Listener : QObject {
        std::vector<int> messages;
        void customEvent(QEvent *e) override { messages.push_back(int(e->type())); }
    } listener;
    port.RegisterUserWindow(&listener);
    port.SetOpen(true);
    port.SetOpen(false);
    EXPECT_EQ(calls, (std::vector<std::string> {"opened", "closing"}));
    EXPECT_EQ(listener.messages, (std::vector<int> {0x7E08, 0x7E09}));
    port.DeregisterUserCallback(&key);
    port.DeregisterUserWindow(&listener);
    port.SetOpen(true);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(PortTest, TriggerEventsReachTheirHandlers)
{
    port.SetOpen(true);
    std::vector<uint16_t> general;
    int timers = 0, sent = 0;
    port.SetOnTrigger([&](TSerCustomComPort &, uint16_t msg, uint16_t, uint16_t) { general.push_back(msg); });
    port.SetOnTriggerTimer([&](TSerCustomComPort &, uint16_t) { ++timers; });
    port.SetOnTriggerOutSent([&](TSerCustomComPort &) { ++sent; });
    const int32_t timer = port.AddTimerTrigger();
    port.SetTimerTrigger(timer, 1, true);
    const int32_t status = port.AddStatusTrigger(StatusKind::OutSent);
    port.SetStatusTrigger(status, 0, true);
    port.PutString("x");
    ASSERT_TRUE(PumpUntil([&] { return timers == 1 && sent == 1; }, 2s));
    EXPECT_NE(std::find(general.begin(), general.end(), 0x7E03), general.end());
    EXPECT_NE(std::find(general.begin(), general.end(), 0x7E04), general.end());
    // A status trigger's handle is refused by SetTimerTrigger, and a status kind outside the known
    // ones is refused by AddStatusTrigger.
    EXPECT_THROW(port.SetTimerTrigger(status, 1, true), EBadTriggerHandle);
    EXPECT_THROW(port.AddStatusTrigger(7), EBadArgument);
}

TEST_F(PortTest, ChangingThePortNumberWhileOpenKeepsTheTriggers)
{
    testsupport::Pty other;
    setenv("SERIAL_COM6", other.devicePath().c_str(), 1);
    port.SetOpen(true);
    const int32_t timer = port.AddTimerTrigger();
    // A user that adds a trigger of its own at every open.
    const int key = 0;
    int32_t userTimer = 0;
    // Changing the number while open closes and reopens the port. The user callback therefore
    // removes its trigger at the close and adds a new one at the open, getting a handle distinct
    // from the kept one.
    port.RegisterUserCallback(&key, [&](TSerCustomComPort &p, bool opening) {
        if (opening)
            userTimer = p.AddTimerTrigger();
        else if (userTimer != 0)
            p.RemoveTrigger(std::exchange(userTimer, 0));
    });
    port.SetComNumber(6);
    EXPECT_EQ(port.PortState(), TPortState::PortOpen);
    EXPECT_NO_THROW(port.SetTimerTrigger(timer, 1, true));
    EXPECT_NO_THROW(port.SetTimerTrigger(userTimer, 1, true));
    EXPECT_NE(userTimer, timer);
    port.DeregisterUserCallback(&key);
    port.PutString("on six");
    // Output after the change goes to the device mapped to port 6.
    EXPECT_EQ(other.read(2s, 6), "on six");
}

TEST_F(PortTest, ATimerWhoseMessageACloseCancelledFiresAfterTheReopen)
{
    port.SetOpen(true);
    int fired = 0;
    port.SetOnTriggerTimer([&](TSerCustomComPort &, uint16_t) { ++fired; });
    port.SetTimerTrigger(port.AddTimerTrigger(), -1, true);
    // The GUI thread does not look at its events until the close: the timer's message is still queued then.
    const auto until = std::chrono::steady_clock::now() + 2s;
    // Waits up to 2 s for the dispatcher thread to be running. The timer message is then queued
    // but not yet handled by the GUI thread when the close comes.
    while (!port.Dispatcher()->Dispatching() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(port.Dispatcher()->Dispatching());
    port.SetOpen(false);
    // The close takes effect at once here because no handler is running. The queued timer message
    // must still fire once after the reopen.
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    port.SetOpen(true);
    EXPECT_TRUE(PumpUntil([&] { return fired == 1; }, 2s));
}

TEST_F(PortTest, QuitRequestEndsAStringWaitAsFound)
{
    port.SetOpen(true);
    // A quit request ends the wait as found. ClearQuitRequest keeps the request from ending waits
    // in later tests.
    QTimer::singleShot(50, [] { RequestQuit(); });
    EXPECT_TRUE(port.WaitForString("never", 100, true, false));
    ClearQuitRequest();
}

TEST_F(PortTest, CloseDuringAStringWaitIsDeferredAndEndsTheWait)
{
    port.SetOpen(true);
    // The close asked for from the timer lands during the wait. It is deferred, and it ends the
    // wait as not found.
    QTimer::singleShot(50, [&] { port.SetOpen(false); });
    EXPECT_FALSE(port.WaitForString("never", 36, true, false));
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    EXPECT_NO_THROW(port.SetOpen(true));
}

TEST_F(PortTest, BytesAreReadOnceWhenNoTriggerEventIsAssigned)
{
    port.SetOpen(true);
    pty.write("abc");
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 3; }, 2s));
    std::string got;
    while (port.CharReady())
        got += port.GetChar();
    // Pumping after the reads shows that with no avail handler the bytes are not delivered a
    // second time.
    PumpFor(200ms);
    EXPECT_EQ(got, "abc");
    EXPECT_FALSE(port.CharReady());
}

TEST_F(PortTest, HandlerExceptionsGoToTheErrorReportAndDeliveryGoesOn)
{
    // ScriptedUi collects what the port reports as warnings, so a handler's exception text can be
    // read back.
    testsupport::ScriptedUi ui;
    port.SetOpen(true);
    std::string read;
    port.SetOnTriggerAvail([&](TSerCustomComPort &p, uint16_t count) {
        for (uint16_t i = 0; i < count; ++i)
            read += p.GetChar();
        if (read == "1")
            throw std::runtime_error("handler failed");
    });
    pty.write("1");
    ASSERT_TRUE(PumpUntil([&] { return ui.warnings().size() == 1; }, 2s));
    EXPECT_EQ(ui.warnings()[0], "handler failed");
    pty.write("2");
    ASSERT_TRUE(PumpUntil([&] { return read == "12"; }, 2s));
    // The close is deferred while the dispatcher thread finishes its delivery, so the test pumps
    // until the state is PortClosed.
    port.SetOpen(false);   // deferred while the dispatcher thread still ends its delivery
    EXPECT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
}

TEST_F(PortTest, TriggersAcrossACloseKeepDistinctHandlesAndUsersCanRemoveTheirsWhenToldOfTheClose)
{
    port.SetOpen(true);
    const int32_t kept = port.AddTimerTrigger();
    const int32_t dropped = port.AddStatusTrigger(StatusKind::OutSent);
    const int key = 0;
    port.RegisterUserCallback(&key, [&](TSerCustomComPort &p, bool opening) {
        // Told of the close, the callback removes the status trigger. Its handle must then be
        // refused after the reopen, while the timer trigger's handle stays valid.
        if (!opening)
            p.RemoveTrigger(dropped);
    });
    port.SetOpen(false);
    port.DeregisterUserCallback(&key);
    port.SetOpen(true);
    EXPECT_THROW(port.SetStatusTrigger(dropped, 0, true), EBadTriggerHandle);
    const int32_t added = port.AddTimerTrigger();
    // New handles after a close must not reuse a kept handle's number.
    EXPECT_NE(added, kept);
    port.RemoveTrigger(added);
    EXPECT_NO_THROW(port.SetTimerTrigger(kept, 1, true));
}

TEST_F(PortTest, FreeNotificationsComeOnceWhileThePortStillWorks)
{
    auto owned = std::make_unique<TSerCustomComPort>();
    owned->SetComNumber(5);
    owned->SetOpen(true);
    std::vector<TPortState> told;
    const int key = 0, gone = 0;
    // Each notification is keyed by a pointer, so the second one can be dropped alone. The one
    // left runs once, while the port is still open.
    owned->RegisterFreeNotification(&key, [&](TSerCustomComPort &p) { told.push_back(p.PortState()); });
    owned->RegisterFreeNotification(&gone, [&](TSerCustomComPort &) { told.push_back(TPortState::PortClosed); });
    owned->DeregisterFreeNotification(&gone);
    owned.reset();
    EXPECT_EQ(told, std::vector<TPortState> {TPortState::PortOpen});
}

TEST_F(PortTest, ALostDeviceClosesThePortAndTheNextCallSaysSo)
{
    // AutoOpen is on, yet the lost device must not be opened again.
    port.SetAutoOpen(true);   // a lost device is not opened again behind the caller's back
    port.SetOpen(true);
    std::vector<std::string> told;
    port.RegisterUserCallback(this, [&](TSerCustomComPort &p, bool opening) {
        told.push_back((opening ? "open " : "close ") + p.LostDevice());
    });
    const std::string name = "COM5, " + pty.devicePath();
    pty.closeMaster();
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    // The close callback already sees LostDevice naming the port and its path.
    EXPECT_EQ(told, std::vector<std::string> {"close " + name});
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LostDevice(), name);
    EXPECT_EQ(port.OutBuffUsed(), 0u);
    // The lost-device message repeats on each later call rather than being reported only once.
    for (int i = 0; i < 2; ++i) {
        const auto lost = RaisedBy<ECommNotOpen>([&] { port.PutString("x"); });
        EXPECT_EQ(lost.what(), "ie_NOpen - device not open: " + name + " was lost (it hung up or was unplugged)");
    }
    EXPECT_THROW(port.WaitForString("x", 1, true, false), ECommNotOpen);
}

TEST_F(PortTest, ALostDeviceEndsAStringWaitAtOnce)
{
    port.SetOpen(true);
    // The master side is closed 100 ms into a wait of 180 ticks. The wait must end well before its
    // ticks run out, and the port may still be shutting down when it does.
    QTimer::singleShot(100, [this] { pty.closeMaster(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.WaitForString("never", 180, true, false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_NE(port.PortState(), TPortState::PortOpen);
    ASSERT_TRUE(PumpUntil([&] { return port.PortState() == TPortState::PortClosed; }, 2s));
    EXPECT_THROW(port.GetChar(), ECommNotOpen);
}

TEST_F(PortTest, ALineSettingTheDeviceCannotTakeIsRefusedNamingItAndThePortStaysAsItWas)
{
    // The fake driver, set with keepRate(250000, 230400) for this device, makes a request for
    // 250000 fail the open with EBaudRate.
    testsupport::FakeTtyDriver driver;
    driver.add(pty.devicePath(), testsupport::FakeTtyDriver::Kind::UsbSerial);
    driver.keepRate(250000, 230400);
    port.SetBaud(250000);
    const auto atOpen = RaisedBy<EBaudRate>([&] { port.SetOpen(true); });
    EXPECT_EQ(atOpen.what(), "ie_Baudrate - unsupported baud rate: COM5, " + pty.devicePath());
    EXPECT_EQ(port.PortState(), TPortState::PortClosed);
    port.SetBaud(9600);
    port.SetParity(TParity::pEven);
    port.SetOpen(true);
    struct Case {
        std::function<void()> set;
        int32_t code;
        std::string text;
    };
    // The refused line is written as baud, parity letter, data bits and stop bits. For example,
    // mark parity asked at 9600 with 8 data bits and 1 stop bit reads "9600,M81".
    const std::string device = "COM5, " + pty.devicePath() + " cannot take ";
    const Case cases[] = {
        {[&] { port.SetBaud(250000); }, -2002, "ie_Baudrate - unsupported baud rate: " + device + "250000,E81"},
        {[&] { port.SetParity(TParity::pMark); }, -2004, "ie_Default - error in default parameters: " + device + "9600,M81"},
        {[&] { port.SetDataBits(5); }, -2003, "ie_Bytesize - invalid byte size: " + device + "9600,E51"},
    };
    using Line = std::tuple<int32_t, TParity, uint16_t, uint16_t>;
    // Reads the line the open device runs with, to compare it with the stored properties.
    const auto running = [&] {
        Line line;
        port.GetLine(std::get<0>(line), std::get<1>(line), std::get<2>(line), std::get<3>(line));
        return line;
    };
    // 9600 and even parity were set before the open, and 8 data bits with 1 stop bit are the
    // defaults.
    const Line before {9600, TParity::pEven, 8, 1};
    // Each refusal must leave both the stored properties and the running line at their earlier
    // values, and a close and reopen must bring back the same line.
    for (const Case &c : cases) {
        const auto refused = RaisedBy<ESerException>(c.set);
        EXPECT_EQ(refused.ErrorCode(), c.code);
        EXPECT_EQ(refused.what(), c.text);
        EXPECT_EQ(Line(port.Baud(), port.Parity(), port.DataBits(), port.StopBits()), before) << c.text;
        EXPECT_EQ(running(), before) << c.text;
        port.SetOpen(false);
        EXPECT_NO_THROW(port.SetOpen(true)) << c.text;
        EXPECT_EQ(running(), before) << c.text;
    }
    port.SetBaud(19200);   // the next rate works
    EXPECT_EQ(std::get<0>(running()), 19200);
}

TEST_F(PortTest, ARefusedPermissionNamesTheDeviceAndItsGroup)
{
    // For the superuser, the mode bits alone do not refuse access, so the effective user is
    // switched to 65534. Any other user is locked out by mode 0 on the device.
    ASSERT_EQ(chmod(pty.devicePath().c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    } else {
        ASSERT_EQ(chmod(pty.devicePath().c_str(), 0), 0);
    }
    std::string message;
    try {
        port.SetOpen(true);
    } catch (const EInOutError &e) {
        message = e.what();
    }
    // The effective user is restored before any assertion, so a failure cannot leave later tests
    // running as that user.
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(message, "Permission denied: COM5, " + pty.devicePath() + ". The user must belong to the group " +
                           SerDeviceGroup(pty.devicePath()) + ", which owns the device");
    EXPECT_FALSE(SerDeviceGroup(pty.devicePath()).empty());
}
