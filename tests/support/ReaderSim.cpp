/*
 * Simulates a reader on the host's serial line. onBytes logs each chunk with the line settings the
 * host sent it at and treats a chunk at other settings as noise. Otherwise it parses the chunk
 * byte by byte into commands, four-byte records or unparsed bytes. execute logs each item; if the
 * state accepts the item and no device error is set for it, act moves the reader among Normal,
 * Host and Program, stages records, commits them to RAM or EEPROM on a save, and returns replies
 * stamped with the time they are due. After Quit, bytes go to an attached LoaderSim until it
 * returns to its resident program, and then the reader restarts.
 */
#include "ReaderSim.h"

#include <algorithm>

namespace testsupport {

namespace {

const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";
// Outside the loader, a partial command older than this is dropped as unparsed when the next chunk
// arrives.
constexpr auto kStaleInput = std::chrono::milliseconds(500);

// Commands with fixed bytes; the enter command and custom commands are configured.
const std::vector<std::pair<SimKind, std::string>> &fixedCommands()
{
    // Commands match only on the whole buffer, so the order here does not matter; ESC "IA " and
    // ESC "IA!" share a prefix, so the parser waits for the third byte after ESC.
    static const std::vector<std::pair<SimKind, std::string>> commands {
        {SimKind::Exit, kEsc + "[A"},
        {SimKind::ProgramMode, kEsc + "[B"},
        {SimKind::Dump, kEsc + "[D"},
        {SimKind::Identify, kEsc + "[E"},
        {SimKind::RestoreDefaults, kEsc + "JA "},
        {SimKind::SaveEeprom, kEsc + "IA "},
        {SimKind::SaveRam, kEsc + "IA!"},
        {SimKind::Quit, kEsc + "[Q"},
    };
    return commands;
}

// Keeps sequence() limited to recognised commands and records.
bool isParsedCommandOrRecord(SimKind kind)
{
    return kind != SimKind::Unparsed && kind != SimKind::Noise;
}

} // namespace

std::string extendedIdentification(const std::string &templateAndModel, const std::string &info,
                                   const std::string &message)
{
    // Three parts joined by CR LF, without a trailing one: "T1", "I", "M" give "T1\r\nI\r\nM".
    return templateAndModel + kCrLf + info + kCrLf + message;
}

ReaderSim::ReaderSim()
    : enterCommand_(kEsc + "[C")
    , identification_("M100 V1.2")
{
}

void ReaderSim::setReply(SimKind kind, const std::string &bytes)
{
    std::lock_guard lock(mutex_);
    replies_[kind] = bytes;
}

void ReaderSim::addCustomCommand(const std::string &command, const std::string &reply)
{
    std::lock_guard lock(mutex_);
    customCommands_.emplace_back(command, reply);
}

void ReaderSim::setDeviceError(SimKind kind, const std::string &text, bool persistent)
{
    std::lock_guard lock(mutex_);
    deviceErrors_[kind] = DeviceError {text, persistent};
}

void ReaderSim::clearDeviceErrors()
{
    std::lock_guard lock(mutex_);
    deviceErrors_.clear();
}

void ReaderSim::setFactory(const ReaderConfigStore &store)
{
    std::lock_guard lock(mutex_);
    // Factory, EEPROM and RAM all start from the same store, so a later restore of defaults brings
    // RAM back to it.
    factory_ = eeprom_ = ram_ = store;
}

void ReaderSim::powerCycle()
{
    std::lock_guard lock(mutex_);
    restart();
}

void ReaderSim::restart()
{
    // RAM reloads from EEPROM, so only changes saved with the EEPROM command survive; staged
    // records, a restore request and partial input are lost.
    ram_ = eeprom_;
    state_ = ReaderState::Normal;
    pending_.clear();
    defaultsRequested_ = false;
    buffer_.clear();
}

std::vector<ReaderOutput> ReaderSim::onBytes(const std::string &bytes, SimClock::time_point now)
{
    std::lock_guard lock(mutex_);
    // With a probe, the host's actual settings are used; without one, line_ is used, so every
    // chunk counts as understood.
    const LineSettings host = probe_ ? probe_() : line_;
    const bool understood = host == line_;
    received_.push_back(ReceivedChunk {now, host, understood, bytes});

    std::vector<ReaderOutput> out;
    // The loader hears the line at its own speed.
    if (state_ != ReaderState::Loader) {
        // Stale partial input is flushed first so it cannot combine with the new bytes into a
        // command.
        if (!buffer_.empty() && now - bufferSince_ > kStaleInput)
            discardPartial(now);
        if (!understood) {
            // A mismatched chunk also throws away the partial buffer and is logged whole as Noise,
            // without being parsed.
            discardPartial(now);
            addItem(now, SimKind::Noise, bytes);
            return out;
        }
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A command can switch to the loader in the middle of a chunk; for ESC "[Q" CR in host
        // mode, Quit matches at index 2 and "\r" (substr(3)) goes to the loader.
        if (state_ == ReaderState::Loader) {
            // Without a probe, the loader gets 0, meaning the speed is not known.
            loaderAnswered(loader_->onBytes(bytes.substr(i), probe_ ? host.baud : 0, now), now, out);
            break;
        }
        const SimClock::time_point at = arrival(now);
        // bufferSince_ marks the first byte of a fresh partial command, which staleness is
        // measured from.
        if (buffer_.empty())
            bufferSince_ = at;
        buffer_ += bytes[i];
        parse(at, out);
    }
    return out;
}

SimClock::time_point ReaderSim::arrival(SimClock::time_point now)
{
    // Without wire timing, every byte of a chunk arrives at `now`.
    if (!wireTime_)
        return now;
    // Counts start, data, parity and stop bits; 8N1 gives 1+8+0+1 = 10 bits, about 1.04 ms per
    // character at 9600 baud.
    const int bits = 1 + line_.dataBits + (line_.parity == 'N' ? 0 : 1) + line_.stopBits;
    const auto charTime = std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(double(bits) / line_.baud));
    // Each character starts when the line is free or at `now`, whichever is later, so on an idle
    // line three bytes arrive about 1.04, 2.08 and 3.13 ms after `now`.
    wireFree_ = std::max(wireFree_, now) + charTime;
    return wireFree_;
}

std::optional<SimClock::time_point> ReaderSim::nextDeadline() const
{
    std::lock_guard lock(mutex_);
    // Only the loader has time-driven work.
    return state_ == ReaderState::Loader ? loader_->nextDeadline() : std::nullopt;
}

std::vector<ReaderOutput> ReaderSim::onIdle(SimClock::time_point now)
{
    std::lock_guard lock(mutex_);
    std::vector<ReaderOutput> out;
    if (state_ == ReaderState::Loader)
        loaderAnswered(loader_->onIdle(now), now, out);
    return out;
}

void ReaderSim::loaderAnswered(const std::string &bytes, SimClock::time_point now, std::vector<ReaderOutput> &out)
{
    if (!bytes.empty())
        out.push_back(ReaderOutput {now, bytes});
    // When the loader's run command hands control back to the resident program, the reader
    // restarts from EEPROM.
    if (loader_->state() == LoaderState::Resident)
        restart();
}

void ReaderSim::noteSent(const std::string &bytes, SimClock::time_point now)
{
    std::lock_guard lock(mutex_);
    sent_.push_back(SentChunk {now, bytes});
}

// Runs after each byte: a whole command is executed, a command prefix or a partial record waits for
// more, anything else loses its first byte as unparsed input.
void ReaderSim::parse(SimClock::time_point now, std::vector<ReaderOutput> &out)
{
    while (!buffer_.empty()) {
        if (auto kind = matchCommand()) {
            // The buffer grows one byte at a time, so a match always covers the whole buffer;
            // after the move the string is cleared because its contents are unspecified.
            const std::string command = std::move(buffer_);
            buffer_.clear();
            execute(*kind, command, now, out);
            return;
        }
        // A prefix waits before a record is considered: in Program state, ESC "IA" waits, and a
        // fourth byte other than " " or "!" turns the four bytes into a record.
        if (isCommandPrefix())
            return;
        // Outside Normal state, four ESC-led bytes form a record; in Host state it is logged as
        // RecordOutsideProgram and gets no answer.
        if (state_ != ReaderState::Normal && buffer_[0] == kEsc[0]) {
            if (buffer_.size() < 4)
                return;
            const std::string record = buffer_.substr(0, 4);
            buffer_.erase(0, 4);
            bufferSince_ = now;
            execute(state_ == ReaderState::Program ? SimKind::Record : SimKind::RecordOutsideProgram,
                    record, now, out);
            continue;
        }
        // Dropping one byte and retrying lets a command that follows garbage still be found; in
        // Normal state, ESC "[Z" is logged as three unparsed bytes.
        addItem(now, SimKind::Unparsed, buffer_.substr(0, 1));
        buffer_.erase(0, 1);
        bufferSince_ = now;
    }
}

std::optional<SimKind> ReaderSim::matchCommand() const
{
    // The enter command is tried first and custom commands last, so a custom command that equals a
    // built-in one never matches as Custom.
    if (buffer_ == enterCommand_)
        return SimKind::Enter;
    for (const auto &[kind, bytes] : fixedCommands()) {
        if (buffer_ == bytes)
            return kind;
    }
    if (customReply(buffer_))
        return SimKind::Custom;
    return std::nullopt;
}

const std::string *ReaderSim::customReply(const std::string &command) const
{
    // With duplicate custom commands, the first one added wins.
    for (const auto &entry : customCommands_) {
        if (entry.first == command)
            return &entry.second;
    }
    return nullptr;
}

bool ReaderSim::isCommandPrefix() const
{
    auto extends = [&](const std::string &command) {
        // Only strictly longer commands count, so an exact match is left to matchCommand.
        return command.size() > buffer_.size() && command.compare(0, buffer_.size(), buffer_) == 0;
    };
    if (extends(enterCommand_))
        return true;
    for (const auto &entry : fixedCommands()) {
        if (extends(entry.second))
            return true;
    }
    for (const auto &entry : customCommands_) {
        if (extends(entry.first))
            return true;
    }
    return false;
}

void ReaderSim::addItem(SimClock::time_point now, SimKind kind, const std::string &bytes)
{
    items_.push_back(SimItem {now, kind, bytes});
}

void ReaderSim::discardPartial(SimClock::time_point now)
{
    if (buffer_.empty())
        return;
    addItem(now, SimKind::Unparsed, buffer_);
    buffer_.clear();
}

void ReaderSim::execute(SimKind kind, const std::string &bytes, SimClock::time_point now,
                        std::vector<ReaderOutput> &out)
{
    addItem(now, kind, bytes);
    // Exit releases a stuck reader even when it is silent or the exit itself is not accepted.
    if (kind == SimKind::Exit)
        stuck_ = false;
    // Ignored and silent commands are still logged above but get no reply.
    if (silent_ || !accepts(kind))
        return;

    // A device error replaces both the reply and the state change with ESC "W" text CR LF; a
    // non-persistent one is used up by this single command.
    auto error = deviceErrors_.find(kind);
    if (error != deviceErrors_.end()) {
        out.push_back(ReaderOutput {now + latency_, kEsc + "W" + error->second.text + kCrLf});
        if (!error->second.persistent)
            deviceErrors_.erase(error);
        return;
    }
    act(kind, bytes, now, out);
}

bool ReaderSim::accepts(SimKind kind) const
{
    switch (kind) {
    case SimKind::Enter:
        return !stuck_;
    case SimKind::Exit:
        // In Normal state, Exit gets an answer only when answersExitOutsideHost_ is set.
        return state_ != ReaderState::Normal || answersExitOutsideHost_;
    case SimKind::RestoreDefaults:
    case SimKind::Record:
        return state_ == ReaderState::Program;
    case SimKind::RecordOutsideProgram:
    case SimKind::Unparsed:
    case SimKind::Noise:
        return false;
    default:
        // Everything else needs Host or Program state.
        return state_ != ReaderState::Normal;
    }
}

void ReaderSim::act(SimKind kind, const std::string &bytes, SimClock::time_point now,
                    std::vector<ReaderOutput> &out)
{
    const auto due = now + latency_;
    switch (kind) {
    case SimKind::Enter:
        state_ = ReaderState::Host;
        // Entering host mode drops any staged records and a pending restore request.
        pending_.clear();
        defaultsRequested_ = false;
        out.push_back(ReaderOutput {due, replyFor(kind, kEsc + "H" + kCrLf)});
        break;
    case SimKind::Exit:
        state_ = ReaderState::Normal;
        pending_.clear();
        defaultsRequested_ = false;
        out.push_back(ReaderOutput {due, replyFor(kind, kEsc + "X" + kCrLf)});
        break;
    case SimKind::ProgramMode:
        state_ = ReaderState::Program;
        out.push_back(ReaderOutput {due, replyFor(kind, kEsc + "P" + kCrLf)});
        break;
    case SimKind::Dump:
        queueDump(due, out);
        break;
    case SimKind::Identify:
        out.push_back(ReaderOutput {due, replyFor(kind, identification_)});
        break;
    case SimKind::RestoreDefaults:
        // Records staged before the restore are dropped; the factory settings themselves are
        // applied only at the next save.
        pending_.clear();
        defaultsRequested_ = true;
        break;
    case SimKind::SaveRam:
    case SimKind::SaveEeprom:
        // With record A, then restore, then record B, then a RAM save, RAM becomes the factory
        // settings plus B.
        commitPending();
        // Only the EEPROM save persists, so changes saved only to RAM are lost at the next
        // restart.
        if (kind == SimKind::SaveEeprom)
            eeprom_ = ram_;
        state_ = ReaderState::Host;
        // Both saves leave Program for Host, and the EEPROM save answers later by eepromDelay_.
        out.push_back(ReaderOutput {kind == SimKind::SaveEeprom ? due + eepromDelay_ : due,
                                    replyFor(kind, kEsc + "K" + kCrLf)});
        break;
    case SimKind::Custom:
        // Custom replies do not go through the setReply overrides.
        out.push_back(ReaderOutput {due, *customReply(bytes)});
        break;
    case SimKind::Record:
        pending_.apply(bytes);
        break;
    case SimKind::Quit:
        // Without an attached loader, Quit changes nothing and gets no reply.
        if (loader_) {
            state_ = ReaderState::Loader;
            // The loader starts listening at once, without its own resident-program stage.
            loader_->setStartInLoader(true);
        }
        break;
    default:
        break;
    }
}

void ReaderSim::commitPending()
{
    if (defaultsRequested_)
        ram_ = factory_;
    ram_.applyAll(pending_);
    pending_.clear();
    defaultsRequested_ = false;
}

std::string ReaderSim::replyFor(SimKind kind, const std::string &standard) const
{
    auto reply = replies_.find(kind);
    // An override replaces the whole standard reply, terminator included.
    return reply != replies_.end() ? reply->second : standard;
}

void ReaderSim::queueDump(SimClock::time_point due, std::vector<ReaderOutput> &out) const
{
    std::string body;
    for (const std::string &record : ram_.records()) {
        // Records are joined with CR LF between them only when recordSeparator is set.
        if (dump_.recordSeparator && !body.empty())
            body += kCrLf;
        body += record;
    }
    // Truncation cuts the body and leaves off the final CR LF; otherwise CR LF ends the body.
    if (dump_.truncateAfter)
        body.resize(std::min(body.size(), *dump_.truncateAfter));
    else
        body += kCrLf;

    const std::string header = replyFor(SimKind::Dump, kEsc + "L" + kCrLf);
    if (dump_.gap.count() <= 0) {
        out.push_back(ReaderOutput {due, header + body});
        return;
    }
    out.push_back(ReaderOutput {due, header});
    // With a gap of 2 ms and body "AB", the header is due at `due`, "A" at due+2 ms and "B" at
    // due+4 ms.
    for (size_t i = 0; i < body.size(); ++i)
        out.push_back(ReaderOutput {due + dump_.gap * long(i + 1), body.substr(i, 1)});
}

std::string ReaderSim::receivedBytes() const
{
    // Includes noise chunks; understoodBytes keeps only chunks sent at the reader's settings.
    return joined(received_, [](const ReceivedChunk &) { return true; });
}

std::string ReaderSim::understoodBytes() const
{
    return joined(received_, [](const ReceivedChunk &chunk) { return chunk.understood; });
}

std::string ReaderSim::sentBytes() const
{
    return joined(sent_, [](const SentChunk &) { return true; });
}

std::vector<SimKind> ReaderSim::sequence() const
{
    std::lock_guard lock(mutex_);
    std::vector<SimKind> kinds;
    for (const SimItem &item : items_) {
        if (isParsedCommandOrRecord(item.kind))
            kinds.push_back(item.kind);
    }
    return kinds;
}

int ReaderSim::count(SimKind kind) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const SimItem &item : items_)
        n += item.kind == kind;
    return n;
}

::testing::AssertionResult ReaderSim::expectSequence(const std::vector<SimKind> &expected) const
{
    // The comparison leaves out Unparsed and Noise, but the failure text from describe lists every
    // item.
    if (sequence() == expected)
        return ::testing::AssertionSuccess();
    std::string wanted;
    for (SimKind kind : expected)
        wanted += std::string(wanted.empty() ? "" : ", ") + toString(kind);
    return ::testing::AssertionFailure() << "expected " << wanted << "\nreceived:\n" << describe();
}

std::string ReaderSim::describe() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (const SimItem &item : items_)
        text += std::string("  ") + toString(item.kind) + " " + toHex(item.bytes) + "\n";
    return text;
}

void ReaderSim::clearTranscript()
{
    std::lock_guard lock(mutex_);
    // Only the logs are cleared; state, configuration and staged records stay as they are.
    received_.clear();
    sent_.clear();
    items_.clear();
}

} // namespace testsupport
