/*
 * Writes DUMPCFG.TXT in the current folder. The file starts with a header holding the title (cut
 * to 80 characters) and a date, then has one line per record showing each byte as a character or
 * name, followed by its hex. SetDumpDateText can replace the date source; otherwise the locale's
 * date and time are used. A failed write raises runtime_error naming the folder and the system
 * error.
 */
#include "ConfigDump.h"

#include "common/BsTypes.h"
#include "common/ByteDisplay.h"
#include "platform/FileContents.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace {

const char *const kDumpFile = "DUMPCFG.TXT";
constexpr std::size_t kColumnMax = 80;
constexpr int kTextColumnWidth = 24;

std::string LocaleDateText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buf[128];
    // strftime returns 0 when the text does not fit in buf, which gives an empty date.
    return std::strftime(buf, sizeof buf, "%x %X", &local) ? buf : "";
}

std::function<std::string()> dateText;

std::string DumpLine(std::string_view record)
{
    std::string text, hex;
    for (char c : record) {
        const auto b = static_cast<unsigned char>(c);
        const std::string byteHex = BytesToHex(std::string(1, c));
        // Bytes 0 to 32, space included, are shown by their ControlCharNames entry, so that table
        // must hold at least 33 names.
        if (b < 33)
            text += " <" + std::string(ControlCharNames[b]) + ">";
        else if (b < 127)
            text += std::string(" ") + c;
        else if (b == 127)
            text += " <DEL>";
        else
            text += " <$" + byteHex + ">";
        text = Cut(text, kColumnMax);
        hex = Cut(hex + byteHex + " ", kColumnMax);
    }
    // The text column is padded with dots to kTextColumnWidth before the hex column. For "A", " A
    // " is padded to 24 characters, then " 41 " follows. Each column, and the whole line, stays
    // within 80 characters.
    return Cut(PadRight(text + " ", '.', kTextColumnWidth) + " " + hex, kColumnMax);
}

// The current folder; one that was removed meanwhile by the path the process still knows it by.
std::string CurrentFolderText()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) return current.string();
    constexpr std::string_view kRemoved = " (deleted)";   // as the kernel marks it
    // When the folder is gone, the link the kernel keeps for the process's working folder still
    // gives its old path.
    std::string known = std::filesystem::read_symlink("/proc/self/cwd", error).string();
    if (known.ends_with(kRemoved)) known.resize(known.size() - kRemoved.size());
    const std::string removed = "the current folder, which was removed";
    return error || known.empty() ? removed : known + " (" + removed + ")";
}

} // namespace

void SetDumpDateText(std::function<std::string()> source) { dateText = std::move(source); }

void DumpConfiguration(const ConfigRecords &records, std::string_view title)
{
    std::string out = "Configuration Dump - " + Cut(title, 80) + " - " + (dateText ? dateText() : LocaleDateText()) +
                      "\r\n\r\n";
    for (const std::string &record : records) out += DumpLine(record) + "\r\n";
    if (!WriteFileAtomically(kDumpFile, out)) {
        // errno is taken at once because building the message calls the filesystem again.
        const int error = errno;
        throw std::runtime_error(std::string("Unable to write ") + kDumpFile + " in " + CurrentFolderText() + ": " +
                                 std::strerror(error));
    }
}
