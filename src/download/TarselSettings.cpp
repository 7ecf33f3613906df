/*
 * Reads TARSEL.INI into a TTRSSetup. LoadDevice looks up the device name in [Devices] to find its
 * section, then reads each loader key from that section with a default, and LoadMRU and AddMRU
 * keep the recent-files list in [MRU]. Every read goes through ReadTarselIni, which turns a file
 * that cannot be read into an empty document, so every key takes its default. DecodeEscapes turns
 * the escaped command texts into bytes, and ParseSettings turns "baud,parity,bits,stop" text into
 * numbers.
 */
#include "TarselSettings.h"

#include "common/BsTypes.h"
#include "common/IncidentalStep.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cctype>

std::string TarselDir;

namespace {

constexpr const char *General = "General";
constexpr const char *Devices = "Devices";
constexpr const char *MRU = "MRU";

// A file that cannot be read counts as missing: every value takes its default. `failure` gets why it cannot.
IniDocument ReadTarselIni(std::string *failure = nullptr)
{
    try {
        return IniDocument::Load(TarselIniPath());
    } catch (const IniError &e) {
        if (failure)
            *failure = e.what();
        return {};
    }
}

// Keys are one-based and two digits wide: index 0 gives "01" and index 9 gives "10".
std::string MRUKey(std::size_t index) { return ZeroPad(int64_t(index) + 1, 2); }

} // namespace

std::string TarselIniPath()
{
    // An empty TarselDir leaves a bare "TARSEL.INI" with no folder in front.
    return ResolveCaseInsensitive((TarselDir.empty() ? std::string() : TarselDir + "/") + "TARSEL.INI");
}

std::vector<std::string> ReadDeviceNames() { return ReadTarselIni().ReadSection(Devices); }

void TTRSSetup::LoadDevice(std::string_view name)
{
    DeviceName = name;
    ReadFailure.clear();
    // ReadFailure was cleared above, so it holds a message only when this read fails.
    const IniDocument ini = ReadTarselIni(&ReadFailure);
    Title = ini.ReadString(General, "Title", "TARSEL");
    DeviceSection = ini.ReadString(Devices, DeviceName.str(), "");
    // A [Devices] entry that names a missing or empty section counts as not set up.
    DeviceSetUp = !DeviceSection.empty() && !ini.ReadSection(DeviceSection.str()).empty();

    // A device that is not set up has no section: all of its keys take their defaults.
    const std::string section = DeviceSetUp ? DeviceSection.str() : std::string();
    // With no section, text and integer answer the fallback without looking in the document.
    auto text = [&](const char *key, const char *fallback) {
        return section.empty() ? std::string(fallback) : ini.ReadString(section, key, fallback);
    };
    // The raw value is cut to 255 characters before decoding, and the decoded result is cut again.
    auto escaped = [&](const char *key, const char *fallback) { return DecodeEscapes(Cut(text(key, fallback), 255)); };
    auto integer = [&](const char *key, int32_t fallback) {
        return section.empty() ? fallback : ini.ReadInteger(section, key, fallback);
    };

    StartMsg = escaped("StartMsg", "");
    DefSettings = text("DefSettings", "");
    MaxBaud = integer("MaxBaud", 0);
    Echo = integer("Echo", 0) != 0;
    NoConnect = integer("NoConnect", 0) != 0;
    CRMax = integer("CRMax", 15);
    CRTicks = integer("CRTicks", 2);
    CRAnswer = escaped("CRAnswer", "");
    ErrMsg1 = escaped("ErrMsg1", "???");
    ErrMsg2 = escaped("ErrMsg2", "???");
    VerCmd = escaped("VerCmd", "???");
    EraseCmd = escaped("EraseCmd", "???");
    RunCmd = escaped("RunCmd", "???");
    RunAnswer = escaped("RunAnswer", "");
    RunTimeout = integer("RunTimeout", 180);
    OpenFilter = text("OpenFilter", "AllFiles|*.*");
    TRDLL = text("TRDLL", "");
    TRCall = text("TRCall", "");
    TRAbort = text("TRAbort", "");

    // An empty or partial DefSettings still gives values: each missing field takes 9600, no
    // parity, 8 or 1.
    const TLineSettings loader = ParseSettings(DefSettings);
    LoaderBaud = loader.Baud;
    LoaderParity = loader.Parity;
    LoaderDataBits = loader.DataBits;
    LoaderStopBits = loader.StopBits;
}

void TTRSSetup::LoadMRU()
{
    // Empty entries are skipped, so a file holding only keys 01 and 03 gives a list of two.
    const IniDocument ini = ReadTarselIni();
    MRUList.clear();
    for (std::size_t i = 0; i < MaxMRU; ++i) {
        std::string file = ini.ReadString(MRU, MRUKey(i), "");
        if (!file.empty())
            MRUList.push_back(std::move(file));
    }
}

void TTRSSetup::AddMRU(const std::string &fileName)
{
    // Reloaded first, so the list starts from what the file holds now rather than from an earlier
    // read.
    LoadMRU();
    for (const std::string &file : MRUList)
        if (SameText(file, fileName))
            return;
    MRUList.insert(MRUList.begin(), fileName);
    // Only one entry is added per call, so one pop keeps the list at MaxMRU: an eleventh file
    // drops the oldest.
    if (MRUList.size() > MaxMRU)
        MRUList.pop_back();
    // The list is a convenience: a file that cannot be written does not stop the download.
    RunIncidentalStep("The recent files were not saved.", [this] {
        IniFile(TarselIniPath()).Update([&](IniDocument &ini) {
            // The section is erased before it is rewritten, so keys beyond the new list's length
            // do not linger.
            ini.EraseSection(MRU);
            for (std::size_t i = 0; i < MRUList.size(); ++i)
                ini.WriteString(MRU, MRUKey(i), MRUList[i]);
        });
    });
}

std::string TTRSSetup::DecodeEscapes(std::string_view text)
{
    std::string out;
    std::string digits;
    bool escape = false;
    // Only the first 255 characters are read. For example, "A\013B" gives 'A', the byte 13 and
    // 'B'. In "\01x", the 'x' ends the escape and is dropped along with "01". An escape still open
    // at the end is dropped too.
    for (char c : text.substr(0, 255)) {
        if (!escape) {
            if (c == '\\') {
                escape = true;
                digits.clear();
            } else {
                out += c;
            }
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            if (digits.size() == 3) {
                // Three digits give 0 to 999, which wrap modulo 256: "\300" gives 44.
                out += char(std::stoi(digits) % 256);
                escape = false;
            }
        } else {
            escape = false;   // the character that broke the escape goes with its digits
        }
    }
    return Cut(out, 255);
}

uint8_t TTRSSetup::ParityOf(std::string_view text)
{
    // A space is appended so that an empty text still has a first character, which maps to no
    // parity. Only the first letter counts, so "Even" and "e" both give 2.
    switch ((UpperCase(Cut(text, 10)) + " ")[0]) {
    case 'O': return 1;
    case 'E': return 2;
    case 'M': return 3;
    case 'S': return 4;
    default: return 0;
    }
}

TLineSettings TTRSSetup::ParseSettings(std::string_view text)
{
    std::string rest = Cut(text, 50);
    std::string fields[4];
    // The four fields are taken from rest in order; fields that are missing take the defaults
    // below.
    for (std::string &field : fields)
        field = SplitLongStr(rest, ",");
    return TLineSettings {StrToIntDef(fields[0], 9600), ParityOf(fields[1]), uint8_t(StrToIntDef(fields[2], 8)),
                          uint8_t(StrToIntDef(fields[3], 1))};
}
