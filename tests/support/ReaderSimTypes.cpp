/*
 * Turns the simulator's value types into text for test messages and transcripts.
 */
#include "ReaderSimTypes.h"

namespace testsupport {

std::string LineSettings::toString() const
{
    // Parity is appended as one character: baud 19200, parity 'E', 7 data bits and 1 stop bit give
    // "19200 E71".
    return std::to_string(baud) + ' ' + parity + std::to_string(dataBits) + std::to_string(stopBits);
}

const char *toString(SimKind kind)
{
    switch (kind) {
    case SimKind::Enter: return "Enter";
    case SimKind::Exit: return "Exit";
    case SimKind::ProgramMode: return "ProgramMode";
    case SimKind::Dump: return "Dump";
    case SimKind::Identify: return "Identify";
    case SimKind::RestoreDefaults: return "RestoreDefaults";
    case SimKind::SaveEeprom: return "SaveEeprom";
    case SimKind::SaveRam: return "SaveRam";
    case SimKind::Custom: return "Custom";
    case SimKind::Record: return "Record";
    case SimKind::RecordOutsideProgram: return "RecordOutsideProgram";
    case SimKind::Quit: return "Quit";
    case SimKind::Unparsed: return "Unparsed";
    case SimKind::Noise: return "Noise";
    }
    // Reached only for a value outside the listed enumerators, such as one produced by a cast.
    return "?";
}

const char *toString(ReaderState state)
{
    switch (state) {
    case ReaderState::Normal: return "Normal";
    case ReaderState::Host: return "Host";
    case ReaderState::Program: return "Program";
    case ReaderState::Loader: return "Loader";
    }
    return "?";
}

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Reading each byte as unsigned char keeps bytes above 0x7F from giving a negative shift or
    // index.
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        // High nibble first: byte 0x1B gives '1' then 'B'.
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace testsupport
