// The simulator on a real pty with the thread driver, driven from the device side with raw bytes.

#include "Pump.h"
#include "HostEnd.h"
#include "Pty.h"
#include "ReaderSim.h"
#include "ReaderSimThreadDriver.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace testsupport {
namespace {

const std::string kEnter = "\x1b[C", kExit = "\x1b[A", kProgram = "\x1b[B", kDump = "\x1b[D",
                  kIdentify = "\x1b[E", kSaveEeprom = "\x1bIA ", kSaveRam = "\x1bIA!", kQuit = "\x1b[Q";
const std::string kH = "\x1bH\r\n", kX = "\x1bX\r\n", kP = "\x1bP\r\n", kK = "\x1bK\r\n";

// Codes "Aa".."Bx" with the values 0..49 (CR, LF and ESC among them).
ReaderConfigStore fiftyRecords()
{
    ReaderConfigStore store;
    for (int i = 0; i < 50; ++i)
        store.apply(readerRecord(std::string {char('A' + i / 26), char('a' + i % 26)}, uint8_t(i)));
    return store;
}

// Bundles a pty with a simulator; start() builds the driver on the master before the host opens
// the device path, and declaring driver and host last makes them destroyed before the sim and pty
// they were given.
struct ReaderOnPty {
    Pty pty;
    ReaderSim sim;
    std::unique_ptr<ReaderSimThreadDriver> driver;
    std::unique_ptr<HostEnd> host;

    void start()
    {
        driver = std::make_unique<ReaderSimThreadDriver>(sim, pty.masterFd());
        host = std::make_unique<HostEnd>(pty.devicePath());
    }
};

TEST(ReaderSimPty, ConnectIdentifyDumpAndExit)
{
    ReaderOnPty r;
    // Codes run from i / 26 and i % 26: i = 27 gives "Bb", i = 49 gives "Bx".
    const ReaderConfigStore records = fiftyRecords();
    // Configured before start() so the driver thread never sees a half-set simulator.
    r.sim.setFactory(records);
    r.start();

    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
    r.host->send(kIdentify);
    EXPECT_EQ(r.host->read(300ms), "M100 V1.2");

    std::string dump = "\x1bL\r\n";
    for (const std::string &record : records.records())
        dump += record;
    dump += "\r\n";
    // The header is 4 bytes and the trailer 2, so the assert pins each of the 50 records at 4
    // bytes: 50 × 4 = 200.
    ASSERT_EQ(dump.size(), 4u + 200 + 2);
    r.host->send(kDump);
    EXPECT_EQ(r.host->read(500ms), dump);
    EXPECT_EQ(r.host->ask(kExit, kX), kX);

    // The simulator must have seen exactly the four commands, with no stray or repeated bytes.
    EXPECT_EQ(r.sim.receivedBytes(), kEnter + kIdentify + kDump + kExit);
    // The driver thread notes what it wrote right after the write, so the host may have read it first.
    const std::string sent = kH + "M100 V1.2" + dump + kX;
    // Polled rather than checked at once; on failure the sent bytes print as hex.
    EXPECT_TRUE(PumpUntil([&] { return r.sim.sentBytes() == sent; }, 1s)) << testsupport::toHex(r.sim.sentBytes());
    EXPECT_TRUE(r.sim.expectSequence({SimKind::Enter, SimKind::Identify, SimKind::Dump, SimKind::Exit}));
    EXPECT_EQ(r.sim.state(), ReaderState::Normal);
}

TEST(ReaderSimPty, ProgramRecordsAndSaveToRamThenEeprom)
{
    ReaderOnPty r;
    r.sim.setFactory({readerRecord("AB", 0), readerRecord("AC", 1)});
    r.sim.setEepromDelay(1500ms);   // longer than a reply wait of 18 ticks, well within 72 ticks
    r.start();

    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
    EXPECT_EQ(r.host->ask(kProgram, kP), kP);
    r.host->send(readerRecord("AB", 1));
    r.host->send(readerRecord("AD", 2));
    EXPECT_EQ(r.host->ask(kSaveRam, kK), kK);
    // Programming merges into the factory set: AB is overwritten with 1, AD is added, AC keeps 1.
    const ReaderConfigStore saved {readerRecord("AB", 1), readerRecord("AC", 1), readerRecord("AD", 2)};
    EXPECT_EQ(r.sim.ram(), saved);
    // Only RAM was saved, so EEPROM still matches the factory records.
    EXPECT_EQ(r.sim.eeprom(), r.sim.factory());

    EXPECT_EQ(r.host->ask(kProgram, kP), kP);
    r.host->send(readerRecord("AC", 0));
    r.host->send(kSaveEeprom);
    // With the 1500 ms EEPROM delay, nothing arrives in the first second; readUntil then waits out
    // the rest.
    EXPECT_EQ(r.host->read(1000ms), "");
    EXPECT_EQ(r.host->readUntil(kK, 3000ms), kK);
    EXPECT_EQ(r.sim.eeprom(), (ReaderConfigStore {readerRecord("AB", 1), readerRecord("AC", 0),
                                                  readerRecord("AD", 2)}));
    EXPECT_EQ(r.host->ask(kExit, kX), kX);
    EXPECT_TRUE(r.sim.expectSequence({SimKind::Enter, SimKind::ProgramMode, SimKind::Record, SimKind::Record,
                                      SimKind::SaveRam, SimKind::ProgramMode, SimKind::Record,
                                      SimKind::SaveEeprom, SimKind::Exit}));
}

TEST(ReaderSimPty, DeviceErrorLineAndUnsolicitedOutput)
{
    ReaderOnPty r;
    r.sim.setDeviceError(SimKind::ProgramMode, "12 bad");
    r.start();

    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
    // The reply ends at the line terminator; a device error answers with the error text instead of
    // kP and leaves the reader in Host state.
    EXPECT_EQ(r.host->ask(kProgram, "\r\n"), "\x1bW12 bad\r\n");
    EXPECT_EQ(r.sim.state(), ReaderState::Host);
    // Bytes sent from the device side without any request still reach the host.
    r.driver->send("\x1b" "abv");
    EXPECT_EQ(r.host->readUntil("abv", 2000ms), "\x1b" "abv");
}

TEST(ReaderSimPty, StuckReaderAnswersEnterOnlyAfterAnExit)
{
    ReaderOnPty r;
    r.sim.setStuck(true);
    r.start();

    // A stuck reader ignores Enter; an Exit clears the flag so the next Enter is answered.
    r.host->send(kEnter);
    EXPECT_EQ(r.host->read(300ms), "");
    EXPECT_EQ(r.host->ask(kExit, kX), kX);
    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
    EXPECT_FALSE(r.sim.stuck());
}

TEST(ReaderSimPty, BytesAtOtherLineSettingsAreNoise)
{
    ReaderOnPty r;
    // Atomic because the probe can run on the driver's thread while the test changes the rate.
    std::atomic<int> hostBaud {9600};
    r.sim.setLine({19200, 'E', 7, 1});
    r.sim.setLineProbe([&] { return LineSettings {hostBaud.load(), 'E', 7, 1}; });
    r.start();

    r.host->send(kEnter);
    EXPECT_EQ(r.host->read(300ms), "");
    hostBaud = 19200;
    EXPECT_EQ(r.host->ask(kEnter, kH), kH);

    const auto chunks = r.sim.received();
    // One chunk at 9600, taken as noise, and one at 19200 that was understood; only the second
    // Enter counts.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_FALSE(chunks[0].understood);
    EXPECT_EQ(chunks[0].line.toString(), "9600 E71");
    EXPECT_EQ(r.sim.understoodBytes(), kEnter);
    EXPECT_EQ(r.sim.count(SimKind::Noise), 1);
    EXPECT_TRUE(r.sim.expectSequence({SimKind::Enter}));
}

TEST(ReaderSimPty, TheLoadersAnswerToAnEndThatWaitsForAQuietLineReachesTheHost)
{
    ReaderOnPty r;
    r.sim.setLoader(std::make_shared<LoaderSim>());
    r.start();

    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
    r.host->send(kQuit);
    // After the quit, a bare CR draws the loader's prompt.
    EXPECT_EQ(r.host->ask("\r", ">\r\n"), ">\r\n");
    r.host->send("L" + std::string(LoaderSim::BlockSize, '\1'));
    // 16384 is 0x4000, so the bytes 0x40 and 0x00 end the reply; the s suffix keeps the embedded
    // NULs.
    EXPECT_EQ(r.host->readUntil("\x40\x00"s, 2s), "\x00\x40\x00"s);   // the block's sum, 16384
    EXPECT_EQ(r.host->ask("E", "OK\r\n"), "OK\r\n");
    EXPECT_EQ(r.host->ask("R\r", "RUN\r\n"), "RUN\r\n");
    // After RUN the reader answers Enter again.
    EXPECT_EQ(r.host->ask(kEnter, kH), kH);
}

TEST(ReaderSimPty, HostLineReadsTheDeviceSidesRateThroughTheMaster)
{
    // The expected strings show the master reporting only the rate: every case reads N81, and B50
    // reads as 0.
    const struct {
        speed_t speed;
        tcflag_t flags;
        const char *line;
    } cases[] = {
        {B9600, CS8, "9600 N81"},
        {B57600, CS8 | CSTOPB, "57600 N81"},   // a receiver takes two stop bits as one
        {B19200, CS7 | PARENB, "19200 N81"},   // the pty keeps neither
        {B50, CS8, "0 N81"},
    };
    Pty pty;
    // O_NOCTTY keeps the test process from taking the pty as its controlling terminal.
    const int device = ::open(pty.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    for (const auto &c : cases) {
        termios line {};
        ASSERT_EQ(::tcgetattr(device, &line), 0);
        cfmakeraw(&line);
        // Size, parity and stop bits are cleared first so one case's flags do not carry into the
        // next.
        line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) | c.flags;
        cfsetspeed(&line, c.speed);
        ASSERT_EQ(::tcsetattr(device, TCSANOW, &line), 0);
        // The settings are set on the device side but read back through the master descriptor.
        EXPECT_EQ(HostLine(pty.masterFd()).toString(), c.line);
    }
    ::close(device);
}

} // namespace
} // namespace testsupport
