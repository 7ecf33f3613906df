// The simulator's state machine, parser and reply timing, fed directly with a virtual clock.

#include "ReaderSim.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace testsupport {
namespace {

// The simulator's default command bytes; the trailing blank in kDefaults and kSaveEeprom is part
// of the command.
const std::string kEnter = "\x1b[C", kExit = "\x1b[A", kProgram = "\x1b[B", kDump = "\x1b[D",
                  kIdentify = "\x1b[E", kDefaults = "\x1bJA ", kSaveEeprom = "\x1bIA ", kSaveRam = "\x1bIA!",
                  kQuit = "\x1b[Q";
// A fixed virtual time: tests pass time points explicitly rather than reading the clock, so due
// times can be compared exactly.
const SimClock::time_point t0 {};

// Joins reply bytes and ignores their due times, so a check covers what is sent, not when.
std::string replies(const std::vector<ReaderOutput> &outputs)
{
    std::string all;
    for (const ReaderOutput &output : outputs)
        all += output.bytes;
    return all;
}

struct StateCase {
    const char *name;
    std::function<void(ReaderSim &)> configure;
    // Brings a fresh simulator into the state the case starts from.
    std::string before;       // sent first, replies ignored
    std::string command;
    std::string reply;
    ReaderState after;
};

TEST(ReaderSimCore, RepliesAndStateChangesFollowTheReaderState)
{
    const auto none = [](ReaderSim &) {};
    const StateCase cases[] = {
        {"enter", none, "", kEnter, "\x1bH\r\n", ReaderState::Host},
        {"enter again in program mode", none, kEnter + kProgram, kEnter, "\x1bH\r\n", ReaderState::Host},
        {"exit outside host mode", none, "", kExit, "\x1bX\r\n", ReaderState::Normal},
        {"exit", none, kEnter + kProgram, kExit, "\x1bX\r\n", ReaderState::Normal},
        {"program mode", none, kEnter, kProgram, "\x1bP\r\n", ReaderState::Program},
        {"identify", none, kEnter, kIdentify, "M100 V1.2", ReaderState::Host},
        {"save leaves program mode", none, kEnter + kProgram, kSaveRam, "\x1bK\r\n", ReaderState::Host},
        {"restore defaults has no reply", none, kEnter + kProgram, kDefaults, "", ReaderState::Program},
        {"program mode needs host mode", none, "", kProgram, "", ReaderState::Normal},
        {"dump needs host mode", none, "", kDump, "", ReaderState::Normal},
        {"identify needs host mode", none, "", kIdentify, "", ReaderState::Normal},
        {"save needs host mode", none, "", kSaveEeprom, "", ReaderState::Normal},
        {"quiet exit outside host mode", [](ReaderSim &s) { s.setAnswersExitOutsideHost(false); }, "", kExit,
         "", ReaderState::Normal},
        {"silent", [](ReaderSim &s) { s.setSilent(true); }, "", kEnter, "", ReaderState::Normal},
        {"stuck", [](ReaderSim &s) { s.setStuck(true); }, "", kEnter, "", ReaderState::Normal},
        {"stuck until an exit", [](ReaderSim &s) { s.setStuck(true); }, kExit, kEnter, "\x1bH\r\n",
         ReaderState::Host},
        {"configured enter command", [](ReaderSim &s) { s.setEnterCommand("\x1b" "01"); }, "", "\x1b" "01",
         "\x1bH\r\n", ReaderState::Host},
        {"lower-case reply", [](ReaderSim &s) { s.setReply(SimKind::Enter, "\x1bh\r\n"); }, "", kEnter,
         "\x1bh\r\n", ReaderState::Host},
        {"extended identification",
         [](ReaderSim &s) { s.setIdentification(extendedIdentification("ABCDEFGHIJ#M100", "V1.2", "A\\B")); },
         kEnter, kIdentify, "ABCDEFGHIJ#M100\r\nV1.2\r\nA\\B", ReaderState::Host},
        {"custom command", [](ReaderSim &s) { s.addCustomCommand("\x1b[Z9"); }, kEnter, "\x1b[Z9", "OK\r\n",
         ReaderState::Host},
    };
    // Each case builds its own ReaderSim, so no state or setting carries over from an earlier
    // case.
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderSim sim;
        c.configure(sim);
        // Replies to `before` are discarded; only the reply to `command` and the state after it
        // are checked.
        sim.onBytes(c.before, t0);
        EXPECT_EQ(replies(sim.onBytes(c.command, t0)), c.reply);
        EXPECT_EQ(sim.state(), c.after);
    }
}

TEST(ReaderSimCore, RecordsTakeAnyValueByteAndApplyOnlyInProgramMode)
{
    ReaderSim sim;
    // setFactory fills factory, EEPROM and RAM alike, so later checks can compare the other stores
    // against factory().
    sim.setFactory({readerRecord("AB", 0), readerRecord("AC", 1)});
    // Value bytes CR, LF and ESC; a record split over two reads; a record before program mode.
    sim.onBytes(kEnter + readerRecord("AB", 9) + kProgram + readerRecord("AB", '\r') + readerRecord("AC", '\x1b')
                    + "\x1b" "AD",
                t0);
    // The value byte of the "AD" record arrives 10 ms after its first three bytes, well within the
    // 500 ms before a partial command is dropped, so it completes the record.
    sim.onBytes("\n", t0 + 10ms);
    // The record with value 9 came before program mode and is missing; CR, LF and ESC are taken as
    // plain value bytes.
    EXPECT_EQ(sim.pending(), (ReaderConfigStore {readerRecord("AB", '\r'), readerRecord("AC", '\x1b'),
                                                 readerRecord("AD", '\n')}));
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::RecordOutsideProgram, SimKind::ProgramMode,
                                    SimKind::Record, SimKind::Record, SimKind::Record}));

    sim.onBytes(kSaveRam, t0 + 20ms);
    EXPECT_EQ(sim.ram(), (ReaderConfigStore {readerRecord("AB", '\r'), readerRecord("AC", '\x1b'),
                                             readerRecord("AD", '\n')}));
    // A RAM save leaves EEPROM untouched, so it still equals the factory store.
    EXPECT_EQ(sim.eeprom(), sim.factory());
    // Save left program mode: this record is not taken.
    sim.onBytes(readerRecord("AB", 5), t0 + 30ms);
    // Two records outside program mode: the one before program mode and this one after the save.
    EXPECT_EQ(sim.count(SimKind::RecordOutsideProgram), 2);
    // The save committed pending and emptied it.
    EXPECT_TRUE(sim.pending().empty());
}

TEST(ReaderSimCore, RestoreDefaultsAndEepromSave)
{
    ReaderSim sim;
    sim.setFactory({readerRecord("AB", 0), readerRecord("AC", 1)});
    sim.setRam({readerRecord("AB", 7), readerRecord("AC", 7), readerRecord("AX", 7)});
    // The record before the defaults command is dropped; AX from the old RAM vanishes because
    // defaults start from the factory store, and AC then takes 4.
    sim.onBytes(kEnter + kProgram + readerRecord("AB", 3) + kDefaults + readerRecord("AC", 4) + kSaveEeprom, t0);
    const ReaderConfigStore expected {readerRecord("AB", 0), readerRecord("AC", 4)};
    EXPECT_EQ(sim.ram(), expected);
    EXPECT_EQ(sim.eeprom(), expected);
    // The EEPROM save consumed the defaults request.
    EXPECT_FALSE(sim.defaultsRequested());

    sim.setRam({});
    // Clearing RAM first shows that powerCycle refills it from EEPROM.
    sim.powerCycle();
    EXPECT_EQ(sim.ram(), expected);
    EXPECT_EQ(sim.state(), ReaderState::Normal);
}

TEST(ReaderSimCore, UnknownAndStaleInputIsUnparsedAndCommandsStillWork)
{
    ReaderSim sim;
    // "A", "B" and 0x02 form no command and are logged one byte at a time; the enter command after
    // them still parses.
    EXPECT_EQ(replies(sim.onBytes("AB\x02" + kEnter, t0)), "\x1bH\r\n");
    // A partial command older than 500 ms is dropped before new bytes are parsed.
    sim.onBytes("\x1b[", t0 + 100ms);
    // The partial "\x1b[" from 100 ms is 600 ms old, so it is dropped as unparsed and "E" alone is
    // unparsed too.
    EXPECT_EQ(replies(sim.onBytes("E", t0 + 700ms)), "");
    EXPECT_EQ(replies(sim.onBytes("\x1b[", t0 + 800ms)), "");
    // This time "E" follows within 100 ms and completes the identify command.
    EXPECT_EQ(replies(sim.onBytes("E", t0 + 900ms)), "M100 V1.2");

    std::vector<std::string> unparsed;
    for (const SimItem &item : sim.items()) {
        if (item.kind == SimKind::Unparsed)
            unparsed.push_back(item.bytes);
    }
    EXPECT_EQ(unparsed, (std::vector<std::string> {"A", "B", "\x02", "\x1b[", "E"}));
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::Identify}));
}

TEST(ReaderSimCore, DeviceErrorReplacesTheReplyAndTheCommandHasNoEffect)
{
    ReaderSim sim;
    sim.setFactory({readerRecord("AB", 0)});
    sim.setDeviceError(SimKind::SaveRam, "12 bad");
    sim.onBytes(kEnter + kProgram + readerRecord("AB", 1), t0);
    // A one-shot error: the save replies ESC "W" text CR LF, RAM keeps 0 and the reader stays in
    // program mode, where a save would have left it.
    EXPECT_EQ(replies(sim.onBytes(kSaveRam, t0)), "\x1bW12 bad\r\n");
    EXPECT_EQ(sim.ram().value("\x1b" "AB"), 0);
    EXPECT_EQ(sim.state(), ReaderState::Program);
    EXPECT_EQ(replies(sim.onBytes(kSaveRam, t0)), "\x1bK\r\n");   // one-shot
    EXPECT_EQ(sim.ram().value("\x1b" "AB"), 1);

    // A persistent error answers every exit until cleared; the reader stays in host mode.
    sim.setDeviceError(SimKind::Exit, "busy", true);
    EXPECT_EQ(replies(sim.onBytes(kExit, t0)), "\x1bWbusy\r\n");
    EXPECT_EQ(replies(sim.onBytes(kExit, t0)), "\x1bWbusy\r\n");
    EXPECT_EQ(sim.state(), ReaderState::Host);
    sim.clearDeviceErrors();
    EXPECT_EQ(replies(sim.onBytes(kExit, t0)), "\x1bX\r\n");
}

TEST(ReaderSimCore, ReplyTimingAndDumpOptions)
{
    ReaderSim sim;
    sim.setFactory({readerRecord("AB", 0), readerRecord("AC", 1)});
    sim.setReplyLatency(20ms);
    sim.setEepromDelay(1500ms);
    EXPECT_EQ(sim.onBytes(kEnter, t0).at(0).due, t0 + 20ms);
    // An EEPROM save is due at latency plus EEPROM delay: 20 + 1500 = 1520 ms.
    EXPECT_EQ(sim.onBytes(kSaveEeprom, t0).at(0).due, t0 + 1520ms);
    EXPECT_EQ(sim.onBytes(kSaveRam, t0).at(0).due, t0 + 20ms);

    sim.setDumpOptions({.gap = 100ms});
    const auto paced = sim.onBytes(kDump, t0);
    // Header, then one output per byte: two records of four bytes and the closing CR LF, 1 + 8 + 2
    // = 11.
    ASSERT_EQ(paced.size(), 1u + 8 + 2);
    EXPECT_EQ(paced[0].bytes, "\x1bL\r\n");
    // The first byte after the header comes one gap after it: 20 + 100 = 120 ms.
    EXPECT_EQ(paced[1].due, t0 + 120ms);
    // Ten paced outputs follow the header, so the last is due at 20 + 10 * 100 = 1020 ms.
    EXPECT_EQ(paced.back().due, t0 + 1020ms);
    EXPECT_EQ(replies(paced), "\x1bL\r\n\x1b" "AB\0\x1b" "AC\1\r\n"s);

    sim.setDumpOptions({.truncateAfter = 7});
    // Seven record bytes end just before AC's value byte, and the closing CR LF is left out.
    EXPECT_EQ(replies(sim.onBytes(kDump, t0)), "\x1bL\r\n\x1b" "AB\0\x1b" "AC"s);
    sim.setDumpOptions({.recordSeparator = true});
    EXPECT_EQ(replies(sim.onBytes(kDump, t0)), "\x1bL\r\n\x1b" "AB\0\r\n\x1b" "AC\1\r\n"s);
}

struct LoaderStep {
    std::string bytes;
    // Drives the line probe for this step.
    int baud;   // the host's line speed
    std::string reply;
};

struct LoaderCase {
    const char *name;
    std::function<void(ReaderSim &, LoaderSim &)> configure;
    std::vector<LoaderStep> steps;
    ReaderState after;
};

// The reader at 9600 baud, its loader at 19200, answering ">" CR LF and "R" CR with "RUN".
TEST(ReaderSimCore, TheQuitCommandHandsTheLineToTheLoaderUntilItRunsTheProgram)
{
    const auto none = [](ReaderSim &, LoaderSim &) {};
    const LoaderCase cases[] = {
        {"quit in host mode, the loader at its speed, the program run",
         none,
         {{kEnter, 9600, "\x1bH\r\n"},
          {kQuit, 9600, ""},
          {"\r", 9600, ""},
          {kEnter, 19200, ""},
          {"\r", 19200, ">\r\n"},
          {"R\r", 19200, "RUN\r\n"},
          {"\r", 19200, ""},
          {kEnter, 9600, "\x1bH\r\n"}},
         ReaderState::Host},
        {"quit in program mode", none, {{kEnter + kProgram, 9600, "\x1bH\r\n\x1bP\r\n"}, {kQuit, 9600, ""}},
         ReaderState::Loader},
        {"quit outside host mode", none, {{kQuit, 9600, ""}, {"\r", 19200, ""}, {kEnter, 9600, "\x1bH\r\n"}},
         ReaderState::Host},
        {"quit without a loader", [](ReaderSim &s, LoaderSim &) { s.setLoader(nullptr); },
         {{kEnter, 9600, "\x1bH\r\n"}, {kQuit, 9600, ""}, {"\r", 19200, ""}, {kIdentify, 9600, "M100 V1.2"}},
         ReaderState::Host},
        {"the rest of the read goes to the loader", [](ReaderSim &, LoaderSim &l) { l.setLoaderBaud(0); },
         {{kEnter, 9600, "\x1bH\r\n"}, {kQuit + "\r", 9600, ">\r\n"}}, ReaderState::Loader},
    };
    for (const LoaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReaderSim sim;
        auto loader = std::make_shared<LoaderSim>();
        loader->setLoaderBaud(19200);
        sim.setLoader(loader);
        int hostBaud = 9600;
        // The probe reads hostBaud by reference, so setting it before each step changes the line
        // the simulator samples.
        sim.setLineProbe([&] { return LineSettings {hostBaud, 'N', 8, 1}; });
        c.configure(sim, *loader);
        for (const LoaderStep &step : c.steps) {
            hostBaud = step.baud;
            EXPECT_EQ(replies(sim.onBytes(step.bytes, t0)), step.reply) << toHex(step.bytes) << " at " << step.baud;
        }
        EXPECT_EQ(sim.state(), c.after);
    }
}

TEST(ReaderSimCore, TheLoaderRunsTheProgramAsAfterAPowerCycleAndItsIdleAnswersComeThroughTheReader)
{
    ReaderSim sim;
    auto loader = std::make_shared<LoaderSim>();
    sim.setLoader(loader);
    sim.setFactory({readerRecord("AB", 0)});
    sim.onBytes(kEnter + kProgram + readerRecord("AB", 5) + kSaveRam + kQuit, t0);
    EXPECT_EQ(sim.ram().value("\x1b" "AB"), 5);
    // No input has reached the loader yet, so nothing is pending for onIdle.
    EXPECT_FALSE(sim.nextDeadline().has_value());

    // A block, then the end byte, which the loader answers once the line has been quiet.
    sim.onBytes("L" + std::string(LoaderSim::BlockSize, '\1'), t0);
    // The end byte gets no immediate reply; the loader answers only after a quiet period.
    EXPECT_EQ(replies(sim.onBytes("E", t0 + 10ms)), "");
    const std::optional<SimClock::time_point> due = sim.nextDeadline();
    ASSERT_TRUE(due.has_value());
    EXPECT_GT(*due, t0 + 10ms);
    // One millisecond before the deadline the loader's input is not yet stale, so nothing is sent.
    EXPECT_EQ(replies(sim.onIdle(*due - 1ms)), "");
    const std::vector<ReaderOutput> ended = sim.onIdle(*due);
    EXPECT_EQ(replies(ended), "OK\r\n");
    // The idle reply is due at the idle time itself, with no added latency.
    EXPECT_EQ(ended.at(0).due, *due);

    EXPECT_EQ(replies(sim.onBytes("R\r", *due)), "RUN\r\n");
    EXPECT_EQ(sim.state(), ReaderState::Normal);
    // The save went to RAM only and EEPROM still holds the factory value, so the restart brings
    // RAM back to 0.
    EXPECT_EQ(sim.ram().value("\x1b" "AB"), 0);   // RAM from EEPROM, as at a start
    // Bytes handled by the loader are not logged as reader items, so the sequence ends with Quit.
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::ProgramMode, SimKind::Record, SimKind::SaveRam,
                                    SimKind::Quit}));
}

} // namespace
} // namespace testsupport
