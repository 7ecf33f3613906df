/*
 * Simulates a device on a serial line that has a resident mode, a host mode and a loader that
 * receives fixed-size blocks. onBytes buffers the bytes that arrive at the listening baud, then
 * parse matches them against the command table for the current state, take acts on each match and
 * appends the reply, and in Receiving state receiveBlockBytes answers each full block with a
 * checksum. nextDeadline and onIdle send the queued XON/XOFF bytes and settle a buffer that has
 * gone quiet, which is also how a load ends. Every command, block, unmatched run or noise is
 * logged as a LoaderItem, so tests can check the order through sequence, count and expectSequence.
 * The public members lock mutex_, and the helpers they call run under that lock.
 */
#include "LoaderSim.h"

#include <algorithm>
#include <numeric>

namespace testsupport {

namespace {

constexpr auto kQuiet = std::chrono::milliseconds(250);   // a lone end byte or a broken command went stale
const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";
const std::string kXon = "\x11", kXoff = "\x13";

// The speed commands and the loader baud each one selects; commands() offers all of them as Speed,
// and take() looks up the baud here.
const std::pair<const char *, int32_t> kSpeeds[] = {{"BN", 19200}, {"BH", 38400}, {"BX", 57600}, {"BY", 115200}};

} // namespace

const char *toString(LoaderKind kind)
{
    switch (kind) {
    case LoaderKind::Enter: return "Enter";
    case LoaderKind::Exit: return "Exit";
    case LoaderKind::Quit: return "Quit";
    case LoaderKind::Handshake: return "Handshake";
    case LoaderKind::Version: return "Version";
    case LoaderKind::Erase: return "Erase";
    case LoaderKind::Run: return "Run";
    case LoaderKind::Speed: return "Speed";
    case LoaderKind::Load: return "Load";
    case LoaderKind::Block: return "Block";
    case LoaderKind::End: return "End";
    case LoaderKind::Abandon: return "Abandon";
    case LoaderKind::Unparsed: return "Unparsed";
    case LoaderKind::Noise: return "Noise";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

LoaderSim::LoaderSim() = default;

void LoaderSim::setResidentBaud(int32_t baud) { std::lock_guard lock(mutex_); residentBaud_ = baud; }
void LoaderSim::setLoaderBaud(int32_t baud) { std::lock_guard lock(mutex_); loaderBaud_ = baud; }
void LoaderSim::setStartInLoader(bool inLoader)
{
    std::lock_guard lock(mutex_);
    state_ = inLoader ? LoaderState::Loader : LoaderState::Resident;
}
void LoaderSim::setResidentStuck(bool stuck) { std::lock_guard lock(mutex_); stuck_ = stuck; }
void LoaderSim::setHostModeRefused(bool refused) { std::lock_guard lock(mutex_); refused_ = refused; }
void LoaderSim::setHandshakeAnswer(const std::string &answer) { std::lock_guard lock(mutex_); handshakeAnswer_ = answer; }
void LoaderSim::setVersionCommand(const std::string &command, const std::string &reply)
{
    std::lock_guard lock(mutex_);
    versionCommand_ = command;
    versionReply_ = reply;
}
void LoaderSim::setEraseCommand(const std::string &command, const std::string &reply)
{
    std::lock_guard lock(mutex_);
    eraseCommand_ = command;
    eraseReply_ = reply;
}
void LoaderSim::setRunCommand(const std::string &command, const std::string &reply)
{
    std::lock_guard lock(mutex_);
    runCommand_ = command;
    runReply_ = reply;
}
void LoaderSim::setEcho(bool echo) { std::lock_guard lock(mutex_); echo_ = echo; }
void LoaderSim::setSilent(bool silent) { std::lock_guard lock(mutex_); silent_ = silent; }
void LoaderSim::setHandshakeLimit(int answers) { std::lock_guard lock(mutex_); handshakeLimit_ = answers; }
void LoaderSim::setBadSumAt(int block) { std::lock_guard lock(mutex_); badSumAt_ = block; }
void LoaderSim::setAbortAt(int block) { std::lock_guard lock(mutex_); abortAt_ = block; }

// If enough bytes have already arrived, the hold starts at once; an Xoff hold queues XOFF in
// pending_, so it goes out on the next onIdle rather than in a reply.
void LoaderSim::setHoldAt(size_t bytes, LineHold hold)
{
    std::lock_guard lock(mutex_);
    holdAt_ = bytes;
    hold_ = hold;
    if (!holding_ && received_.size() >= holdAt_) {
        holding_ = true;
        if (hold_ == LineHold::Xoff)
            pending_ += kXoff;
    }
}

// Sends XON only if an Xoff hold was active, and sets holdAt_ back to SIZE_MAX so no hold starts
// again.
void LoaderSim::releaseLine()
{
    std::lock_guard lock(mutex_);
    if (holding_ && hold_ == LineHold::Xoff)
        pending_ += kXon;
    holding_ = false;
    holdAt_ = SIZE_MAX;
}

void LoaderSim::setPace(size_t bytes, std::chrono::milliseconds every)
{
    std::lock_guard lock(mutex_);
    paceBytes_ = bytes;
    paceEvery_ = every;
}

// Room left before holdAt_, capped by paceBytes_ when pacing is on, and zero until nextTake_. For
// example, with holdAt_ 100, 80 bytes received and paceBytes_ 16, it returns 16 once nextTake_ has
// passed and 0 before that.
size_t LoaderSim::acceptable() const
{
    std::lock_guard lock(mutex_);
    // The min keeps the room at zero, not wrapping around, once more bytes arrived than holdAt_.
    const size_t room = holdAt_ == SIZE_MAX ? SIZE_MAX : holdAt_ - std::min(holdAt_, received_.size());
    if (paceBytes_ == 0)
        return room;
    return SimClock::now() < nextTake_ ? 0 : std::min(room, paceBytes_);
}

int32_t LoaderSim::listeningBaud() const
{
    // A zero here turns off the baud check in onBytes.
    return state_ == LoaderState::Resident || state_ == LoaderState::HostMode ? residentBaud_ : loaderBaud_;
}

std::vector<LoaderSim::Command> LoaderSim::commands() const
{
    if (state_ == LoaderState::Resident || state_ == LoaderState::HostMode)
        return {{LoaderKind::Enter, kEsc + "[C"}, {LoaderKind::Exit, kEsc + "[A"}, {LoaderKind::Quit, kEsc + "[Q"}};
    // An empty version, erase or run command stays in the table, but parse skips it.
    std::vector<Command> loader {{LoaderKind::Handshake, "\r"},        {LoaderKind::Version, versionCommand_},
                                 {LoaderKind::Erase, eraseCommand_},   {LoaderKind::Run, runCommand_},
                                 {LoaderKind::Load, "L"}};
    for (const auto &[command, baud] : kSpeeds)
        loader.push_back({LoaderKind::Speed, command});
    return loader;
}

std::string LoaderSim::onBytes(const std::string &bytes, int32_t baud, SimClock::time_point now)
{
    std::lock_guard lock(mutex_);
    received_ += bytes;
    // Every arrival pushes back the next pacing window, even bytes that are then dropped as noise.
    nextTake_ = now + paceEvery_;
    const int32_t listening = listeningBaud();
    // Bytes sent at another baud are only logged as Noise; they are not buffered, parsed or
    // answered.
    if (listening != 0 && baud != 0 && baud != listening) {
        add(now, LoaderKind::Noise, bytes, baud);
        return {};
    }
    buffer_ += bytes;
    // Restarted on every arrival, so a buffer counts as stale only after kQuiet with no bytes.
    bufferSince_ = now;
    bufferBaud_ = baud;
    std::string out;
    parse(now, baud, out);
    // The hold is checked after the reply is built, so the XOFF follows the answers to these
    // bytes.
    if (!holding_ && received_.size() >= holdAt_) {
        holding_ = true;
        if (hold_ == LineHold::Xoff)
            out += kXoff;
    }
    // A silent device still changes state and logs, but sends nothing.
    return silent_ ? std::string() : out;
}

// Takes the longest command at the front of the buffer, waits while the buffer is only the start
// of a longer command, and otherwise moves one byte into an unmatched run. For example, "Z"
// followed by ESC "[C" logs Unparsed "Z" and then Enter.
void LoaderSim::parse(SimClock::time_point now, int32_t baud, std::string &out)
{
    std::string unparsed;
    while (!buffer_.empty()) {
        if (state_ == LoaderState::Receiving) {
            receiveBlockBytes(now, baud, out);
            break;
        }
        const Command *match = nullptr;
        bool prefix = false;
        // Rebuilt on each pass because take can change the state; after Load, the rest of the
        // buffer goes to receiveBlockBytes.
        const std::vector<Command> known = commands();
        for (const Command &command : known) {
            if (command.bytes.empty())
                continue;
            // A complete match wins over a longer command that the buffer only begins.
            if (buffer_.compare(0, command.bytes.size(), command.bytes) == 0 &&
                (!match || command.bytes.size() > match->bytes.size()))
                match = &command;
            else if (command.bytes.size() > buffer_.size() && command.bytes.compare(0, buffer_.size(), buffer_) == 0)
                prefix = true;
        }
        if (match) {
            if (!unparsed.empty())
                add(now, LoaderKind::Unparsed, std::exchange(unparsed, {}), baud);
            take(match->kind, match->bytes.size(), now, baud, out);
        } else if (prefix) {
            break;   // wait for the rest of the command
        } else {
            unparsed += buffer_[0];
            buffer_.erase(0, 1);
        }
    }
    if (!unparsed.empty())
        add(now, LoaderKind::Unparsed, unparsed, baud);
}

void LoaderSim::answer(std::string &out, const std::string &command, const std::string &reply) const
{
    if (echo_)
        out += command + kCrLf;
    out += reply;
}

// Removes the matched bytes, logs them, then applies the command's effect and any reply.
void LoaderSim::take(LoaderKind kind, size_t length, SimClock::time_point now, int32_t baud, std::string &out)
{
    const std::string bytes = buffer_.substr(0, length);
    buffer_.erase(0, length);
    add(now, kind, bytes, baud);
    switch (kind) {
    case LoaderKind::Enter:
        // A refused device never enters host mode and does not reply. A stuck one enters only
        // after an Exit: Enter, Exit, Enter succeeds on the second Enter.
        if (!refused_ && (!stuck_ || exitSeen_)) {
            state_ = LoaderState::HostMode;
            out += kEsc + "H" + kCrLf;
        }
        break;
    case LoaderKind::Exit:
        exitSeen_ = true;
        state_ = LoaderState::Resident;
        out += kEsc + "X" + kCrLf;
        break;
    case LoaderKind::Quit:
        // Quit moves to the loader only from host mode; in any other state it is only logged.
        if (state_ == LoaderState::HostMode)
            state_ = LoaderState::Loader;
        break;
    case LoaderKind::Handshake:
        // A negative limit answers every handshake; unanswered handshakes are still counted.
        if (handshakeLimit_ < 0 || handshakes_ < handshakeLimit_)
            answer(out, bytes, handshakeAnswer_);
        ++handshakes_;
        break;
    case LoaderKind::Version: answer(out, bytes, versionReply_ + kCrLf); break;
    case LoaderKind::Erase: answer(out, bytes, eraseReply_ + kCrLf); break;
    case LoaderKind::Run:
        answer(out, bytes, runReply_ + kCrLf);
        // Returns to resident mode and clears exitSeen_, so a stuck device again needs an Exit
        // before it accepts Enter.
        state_ = LoaderState::Resident;
        exitSeen_ = false;
        break;
    case LoaderKind::Speed:
        // No reply; the new loaderBaud_ applies to the next onBytes, since the listening baud is
        // read on each call.
        for (const auto &[command, speed] : kSpeeds)
            if (bytes == command)
                loaderBaud_ = speed;
        break;
    case LoaderKind::Load: state_ = LoaderState::Receiving; break;
    default: break;
    }
}

// Cuts only whole BlockSize chunks, and a partial block waits in buffer_. Each block is answered
// with three low-first bytes of its unsigned byte sum, so the bytes FF and 01 give 00 01 00. From
// abortAt_ on, blocks are kept and logged but get no answer.
void LoaderSim::receiveBlockBytes(SimClock::time_point now, int32_t baud, std::string &out)
{
    while (buffer_.size() >= BlockSize) {
        blocks_.push_back(buffer_.substr(0, BlockSize));
        buffer_.erase(0, BlockSize);
        add(now, LoaderKind::Block, {}, baud);
        const int index = int(blocks_.size()) - 1;
        if (abortAt_ >= 0 && index >= abortAt_)
            continue;
        const std::string &block = blocks_.back();
        uint32_t sum = std::accumulate(block.begin(), block.end(), 0u,
                                       [](uint32_t s, char c) { return s + uint8_t(c); });
        if (index == badSumAt_)
            ++sum;
        out += std::string {char(sum & 0xFF), char((sum >> 8) & 0xFF), char((sum >> 16) & 0xFF)};
    }
}

// Returns "now" while XON/XOFF bytes wait. It returns nothing for an empty buffer or a partial
// block, unless that block is exactly "E" or "W".
std::optional<SimClock::time_point> LoaderSim::nextDeadline() const
{
    std::lock_guard lock(mutex_);
    if (!pending_.empty())
        return SimClock::now();
    if (buffer_.empty() || (state_ == LoaderState::Receiving && buffer_ != "E" && buffer_ != "W"))
        return std::nullopt;
    return bufferSince_ + kQuiet;
}

std::string LoaderSim::onIdle(SimClock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Queued flow-control bytes go out before anything settleStale adds.
    std::string out = std::exchange(pending_, {});
    settleStale(now, out);
    return silent_ ? std::string() : out;
}

// Outside Receiving, a quiet buffer is dropped as Unparsed. While receiving, only a lone "E" (end,
// OK) or "W" (abandon, ABORTED) returns the device to the loader; any other partial block stays.
void LoaderSim::settleStale(SimClock::time_point now, std::string &out)
{
    if (buffer_.empty() || now - bufferSince_ < kQuiet)
        return;
    if (state_ != LoaderState::Receiving) {
        add(now, LoaderKind::Unparsed, std::exchange(buffer_, {}), bufferBaud_);
        return;
    }
    if (buffer_ == "E" || buffer_ == "W") {
        const bool end = buffer_ == "E";
        add(now, end ? LoaderKind::End : LoaderKind::Abandon, std::exchange(buffer_, {}), bufferBaud_);
        state_ = LoaderState::Loader;
        out += (end ? "OK" : "ABORTED") + kCrLf;
    }
}

void LoaderSim::add(SimClock::time_point now, LoaderKind kind, const std::string &bytes, int32_t baud)
{
    items_.push_back({now, kind, bytes, baud});
}

LoaderState LoaderSim::state() const { std::lock_guard lock(mutex_); return state_; }
int32_t LoaderSim::loaderBaud() const { std::lock_guard lock(mutex_); return loaderBaud_; }
std::string LoaderSim::receivedBytes() const { std::lock_guard lock(mutex_); return received_; }
std::vector<LoaderItem> LoaderSim::items() const { std::lock_guard lock(mutex_); return items_; }
std::vector<std::string> LoaderSim::blocks() const { std::lock_guard lock(mutex_); return blocks_; }

// Bytes of a block not yet complete, counted only while receiving.
size_t LoaderSim::partialBlock() const
{
    std::lock_guard lock(mutex_);
    return state_ == LoaderState::Receiving ? buffer_.size() : 0;
}

// Leaves out Noise, which count() still includes.
std::vector<LoaderKind> LoaderSim::sequence() const
{
    std::lock_guard lock(mutex_);
    std::vector<LoaderKind> kinds;
    for (const LoaderItem &item : items_)
        if (item.kind != LoaderKind::Noise)
            kinds.push_back(item.kind);
    return kinds;
}

int LoaderSim::count(LoaderKind kind) const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(items_.begin(), items_.end(), [kind](const LoaderItem &i) { return i.kind == kind; }));
}

::testing::AssertionResult LoaderSim::expectSequence(const std::vector<LoaderKind> &expected) const
{
    const std::vector<LoaderKind> actual = sequence();
    if (actual == expected)
        return ::testing::AssertionSuccess();
    auto names = [](const std::vector<LoaderKind> &kinds) {
        std::string all;
        for (LoaderKind kind : kinds)
            all += std::string(all.empty() ? "" : " ") + toString(kind);
        return all;
    };
    // Lists both sequences by name, separated by spaces, for the gtest failure message.
    return ::testing::AssertionFailure() << "expected: " << names(expected) << "\n  actual: " << names(actual);
}

} // namespace testsupport
