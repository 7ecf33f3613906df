/*
 * Tests the settings read from and written to TARSEL.INI: the static parsers of line settings,
 * parity letters and backslash escapes, then LoadDevice, LoadMRU and AddMRU against files in a
 * temporary folder. The fixture points the global TarselDir at that folder before each test and
 * clears it afterwards, so every read and write goes there. ScriptedUi collects the warnings that
 * a failed save shows. Defaults appear wherever a value is missing or unreadable, or its section
 * is absent.
 */
#include "ScriptedUi.h"
#include "TempDir.h"
#include "download/TarselSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

struct SettingsCase {
    const char *text;
    int32_t baud;
    int parity, dataBits, stopBits;
};

struct EscapeCase {
    std::string text, decoded;
};

// TarselDir is global, so it is set for each test and cleared after it.
class TRSBaseTest : public ::testing::Test {
protected:
    void SetUp() override { TarselDir = dir.path().string(); }
    void TearDown() override { TarselDir.clear(); }
    void write(const std::string &text) { dir.write("TARSEL.INI", text); }
    std::string ini() const { return dir.read("TARSEL.INI"); }

    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    TTRSSetup setup;
};

} // namespace

// Worked cases: "$4B0" reads as hex, 0x4B0 = 1200. A parity field with a leading space, " E", is
// not read as a letter and gives 0, as X does. "abc" gives the 9600 default, fields past the
// fourth are ignored, and a missing stop-bits field gives 1.
TEST(TRSSetupText, ParseSettingsFillsEveryFieldThatDoesNotReadWithItsDefault)
{
    const SettingsCase cases[] = {
        {"19200,e,7,2", 19200, 2, 7, 2}, {"abc,X", 9600, 0, 8, 1},    {"", 9600, 0, 8, 1},
        {"4800,s,7", 4800, 4, 7, 1},     {"9600,M,8,1,9,9", 9600, 3, 8, 1}, {"1200,odd,x,y", 1200, 1, 8, 1},
        {"$4B0,N", 1200, 0, 8, 1},       {"9600, E,8 ,1", 9600, 0, 8, 1},
    };
    for (const SettingsCase &c : cases) {
        const TLineSettings s = TTRSSetup::ParseSettings(c.text);
        EXPECT_EQ(s.Baud, c.baud) << c.text;
        EXPECT_EQ(s.Parity, c.parity) << c.text;
        EXPECT_EQ(s.DataBits, c.dataBits) << c.text;
        EXPECT_EQ(s.StopBits, c.stopBits) << c.text;
    }
    // Only the first 50 characters count: the stop bits lie beyond them.
    EXPECT_EQ(TTRSSetup::ParseSettings("9600,N,8," + std::string(41, ' ') + "2").StopBits, 1);
}

// Only the first character counts, case ignored: o, e, m and s give 1 to 4. Anything else,
// including a leading space, gives 0.
TEST(TRSSetupText, ParityOfTakesTheFirstLetterOfTenAtMost)
{
    const std::pair<const char *, int> cases[] = {{"odd", 1}, {"Even", 2}, {"m", 3}, {"space", 4}, {"N", 0},
                                                  {"", 0},    {"x", 0},    {" E", 0}, {"S123456789", 4}};
    for (const auto &[text, parity] : cases)
        EXPECT_EQ(TTRSSetup::ParityOf(text), parity) << text;
}

// An escape is a backslash and three decimal digits, taken modulo 256: \300 is 300 - 256 = 44, a
// comma, and \999 is 999 - 768 = 231, 0xE7. A doubled backslash vanishes and leaves the digits
// after it as text. A trailing or short escape disappears, and the result is cut to 255 bytes.
TEST(TRSSetupText, DecodeEscapesTakesThreeDigitsAndDropsBrokenEscapes)
{
    const EscapeCase cases[] = {
        {"\\062\\013", ">\r"},          {"\\1x2", "2"},       {"\\027[C", "\x1B[C"},
        {"\\300", ","},                 {"a\\\\027", "a027"}, {"abc\\", "abc"},
        {"\\12", ""},                   {"\\999!", "\xE7!"},  {"plain text", "plain text"},
        {std::string("\\000", 4), std::string(1, '\0')},
    };
    for (const EscapeCase &c : cases)
        EXPECT_EQ(TTRSSetup::DecodeEscapes(c.text), c.decoded) << c.text;
    EXPECT_EQ(TTRSSetup::DecodeEscapes(std::string(300, 'a')).size(), 255u);
}

// Values pass through escape decoding where shown, so \013 becomes a carriage return. Numbers may
// be hex with 0x (0x1C200 = 115200), and Echo=2 counts as true. An unreadable CRTicks keeps its
// default of 2, and VerCmd's 60 characters are cut to 50.
TEST_F(TRSBaseTest, LoadDeviceReadsTheDevicesSectionDecodedAndCut)
{
    write("[General]\r\nTitle=My loader\r\n[Devices]\r\nFirst=One\r\nReader=Rdr Section\r\n"
          "[Rdr Section]\r\nStartMsg=Line one\\013Line two\r\nDefSettings=19200,E,7,2\r\nMaxBaud=0x1C200\r\n"
          "Echo=2\r\nNoConnect=0\r\nCRMax=3\r\nCRTicks=abc\r\nCRAnswer=\\062\\013\r\nErrMsg1=Switch it on\r\n"
          "ErrMsg2=\r\nVerCmd=" + std::string(60, 'v') + "\r\nEraseCmd=E\\013\r\nRunCmd=G\\013\r\nRunAnswer=OK\r\n"
          "RunTimeout=36\r\nOpenFilter=Programs|*.hex\r\nTRDLL=quenax.dll\r\nTRCall=Go\r\nTRAbort=Stop\r\n");
    setup.LoadDevice("Reader");

    EXPECT_EQ(setup.Title.str(), "My loader");
    EXPECT_EQ(setup.DeviceName.str(), "Reader");
    EXPECT_EQ(setup.DeviceSection.str(), "Rdr Section");
    EXPECT_EQ(setup.StartMsg.str(), "Line one\rLine two");
    EXPECT_EQ(setup.DefSettings.str(), "19200,E,7,2");
    EXPECT_EQ(setup.LoaderBaud, 19200);
    EXPECT_EQ(setup.LoaderParity, 2);
    EXPECT_EQ(setup.LoaderDataBits, 7);
    EXPECT_EQ(setup.LoaderStopBits, 2);
    EXPECT_EQ(setup.MaxBaud, 115200);
    EXPECT_TRUE(setup.Echo);
    EXPECT_FALSE(setup.NoConnect);
    EXPECT_EQ(setup.CRMax, 3);
    EXPECT_EQ(setup.CRTicks, 2);   // not a number: the default
    EXPECT_EQ(setup.CRAnswer.str(), ">\r");
    EXPECT_EQ(setup.ErrMsg1.str(), "Switch it on");
    EXPECT_EQ(setup.ErrMsg2.str(), "");   // present but empty
    EXPECT_EQ(setup.VerCmd.str(), std::string(50, 'v'));
    EXPECT_EQ(setup.EraseCmd.str(), "E\r");
    EXPECT_EQ(setup.RunCmd.str(), "G\r");
    EXPECT_EQ(setup.RunAnswer.str(), "OK");
    EXPECT_EQ(setup.RunTimeout, 36);
    EXPECT_EQ(setup.OpenFilter.str(), "Programs|*.hex");
    EXPECT_EQ(setup.TRDLL, "quenax.dll");
    EXPECT_EQ(setup.TRCall.str(), "Go");
    EXPECT_EQ(setup.TRAbort.str(), "Stop");
}

TEST_F(TRSBaseTest, ADeviceWithoutASectionOfItsOwnIsNotSetUpAndGetsEveryDefault)
{
    // None of these gives Reader a section of its own with a key. In turn: Reader is missing from
    // [Devices] although sections named Reader and [] exist; it names a missing section; it names
    // an empty one; it names one with only a comment; or there is no file.
    const char *files[] = {
        "[Devices]\r\nOther=Rdr\r\n[Rdr]\r\nCRMax=99\r\n[]\r\nCRMax=98\r\n[Reader]\r\nCRMax=97\r\n",
        "[Devices]\r\nReader=Rdr\r\n[Other]\r\nCRMax=99\r\n",   // the section it names is missing
        "[Devices]\r\nReader=\r\n[]\r\nCRMax=98\r\n",
        "[Devices]\r\nReader=Rdr\r\n[Rdr]\r\n; to do\r\n",   // a section without keys
        nullptr,   // no file
    };
    for (const char *file : files) {
        std::filesystem::remove(dir.file("TARSEL.INI"));
        if (file)
            write(file);
        // A fresh object each time, so nothing loaded from an earlier file can pass for a default.
        TTRSSetup fresh;
        fresh.LoadDevice("Reader");
        const std::string row = file ? file : "no file";
        EXPECT_FALSE(fresh.DeviceSetUp) << row;
        EXPECT_EQ(fresh.Title.str(), "TARSEL") << row;
        EXPECT_EQ(fresh.CRMax, 15) << row;
        EXPECT_EQ(fresh.CRTicks, 2) << row;
        EXPECT_EQ(fresh.RunTimeout, 180) << row;
        EXPECT_EQ(fresh.ErrMsg1.str(), "???") << row;
        EXPECT_EQ(fresh.ErrMsg2.str(), "???") << row;
        EXPECT_EQ(fresh.VerCmd.str(), "???") << row;
        EXPECT_EQ(fresh.EraseCmd.str(), "???") << row;
        EXPECT_EQ(fresh.RunCmd.str(), "???") << row;
        EXPECT_EQ(fresh.CRAnswer.str(), "") << row;
        EXPECT_EQ(fresh.OpenFilter.str(), "AllFiles|*.*") << row;
        EXPECT_EQ(fresh.TRDLL, "") << row;
        EXPECT_EQ(fresh.LoaderBaud, 9600) << row;
        EXPECT_EQ(fresh.LoaderDataBits, 8) << row;
        EXPECT_EQ(fresh.LoaderStopBits, 1) << row;
    }
    write("[Devices]\r\nReader=Rdr\r\n[Rdr]\r\nCRAnswer=\r\n");   // a section of its own with a key sets it up
    setup.LoadDevice("Reader");
    EXPECT_TRUE(setup.DeviceSetUp);
    EXPECT_EQ(setup.ReadFailure, "");

    std::filesystem::remove(dir.file("TARSEL.INI"));
    // A folder in TARSEL.INI's place cannot be read, and ReadFailure carries the path and the
    // system's reason.
    std::filesystem::create_directory(dir.file("TARSEL.INI"));   // a file that cannot be read says why
    setup.LoadDevice("Reader");
    EXPECT_FALSE(setup.DeviceSetUp);
    EXPECT_EQ(setup.ReadFailure, "Unable to read " + dir.file("TARSEL.INI") + ": Is a directory");
}

TEST_F(TRSBaseTest, TheFileIsFoundWithoutRegardToCase)
{
    dir.write("tarsel.ini", "[General]\nTitle=lower case\n");
    EXPECT_EQ(TarselIniPath(), dir.file("tarsel.ini"));
    setup.LoadDevice("X");
    EXPECT_EQ(setup.Title.str(), "lower case");
}

TEST_F(TRSBaseTest, LoadMRUReadsTheTenKeysInOrderAndSkipsEmptyOnes)
{
    // Keys 01 to 10 are read in number order, not file order. The empty 02 is skipped, and 11 lies
    // beyond the ten.
    write("[MRU]\r\n03=c.bin\r\n01=a.bin\r\n02=\r\n10=j.bin\r\n11=k.bin\r\n");
    setup.LoadMRU();
    EXPECT_EQ(setup.MRUList, (std::vector<std::string> {"a.bin", "c.bin", "j.bin"}));
}

TEST_F(TRSBaseTest, AddMRUPutsANewFileOnTopAndKeepsTen)
{
    write("; recent files\r\n[Devices]\r\nReader=Rdr\r\n");
    // After eleven adds, the newest stands first and file1, the oldest, falls off the end of ten.
    for (int i = 1; i <= 11; ++i)
        setup.AddMRU("/p/file" + std::to_string(i) + ".bin");
    EXPECT_EQ(setup.MRUList.size(), 10u);
    EXPECT_EQ(setup.MRUList.front(), "/p/file11.bin");
    EXPECT_EQ(setup.MRUList.back(), "/p/file2.bin");

    TTRSSetup reread;
    reread.LoadMRU();
    EXPECT_EQ(reread.MRUList, setup.MRUList);
    const std::string text = ini();
    EXPECT_NE(text.find("01=/p/file11.bin\r\n"), std::string::npos);
    EXPECT_NE(text.find("10=/p/file2.bin\r\n"), std::string::npos);
    EXPECT_EQ(text.find("file1.bin"), std::string::npos);
    EXPECT_EQ(text.rfind("; recent files\r\n[Devices]\r\nReader=Rdr\r\n", 0), 0u);   // the rest stays as it was
}

TEST_F(TRSBaseTest, AddMRUOfAListedFileChangesNothing)
{
    const std::string before = "[MRU]\r\n01=/p/New.bin\r\n02=/p/Old.bin\r\n";
    write(before);
    // Names compare without regard to case, so /P/OLD.BIN is already listed. The file is not
    // rewritten, and Old.bin is not moved to the top.
    setup.AddMRU("/P/OLD.BIN");
    EXPECT_EQ(ini(), before);
    EXPECT_EQ(setup.MRUList, (std::vector<std::string> {"/p/New.bin", "/p/Old.bin"}));
}

TEST_F(TRSBaseTest, AFileThatCannotBeWrittenIsReportedOnceAndLeavesTheListInMemory)
{
    // The folder does not exist and is not created, so each save fails. The second add's list
    // holds only b.bin, and one warning, checked by its beginning, covers both failures.
    TarselDir = dir.file("no such folder");
    setup.AddMRU("/p/a.bin");
    EXPECT_EQ(setup.MRUList, std::vector<std::string> {"/p/a.bin"});
    setup.AddMRU("/p/b.bin");
    EXPECT_EQ(setup.MRUList, std::vector<std::string> {"/p/b.bin"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("no such folder")));
    ASSERT_EQ(ui.warnings().size(), 1u);
    EXPECT_EQ(ui.warnings()[0].rfind("The recent files were not saved.\rUnable to write to " + dir.file("no such folder"), 0),
              0u);
}

// TARSEL.INI may be a link to a shared file, which is then updated; a read-only one stays as it was.
TEST_F(TRSBaseTest, TheRecentFilesGoThroughALinkAndNeverReplaceAReadOnlyFile)
{
    std::filesystem::create_directories(dir.path() / "shared");
    const std::string shared = dir.write("shared/TARSEL.INI", "[General]\nTitle=Shared\n");
    std::filesystem::create_symlink(shared, dir.file("TARSEL.INI"));
    setup.AddMRU("/p/a.bin");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("TARSEL.INI")));
    // The write went through the link into the shared file, kept its LF line ends, and appended
    // the [MRU] section.
    EXPECT_EQ(dir.read("shared/TARSEL.INI"), "[General]\nTitle=Shared\n[MRU]\n01=/p/a.bin\n");

    ::chmod(shared.c_str(), 0444);
    // The target is now read-only. The list in memory takes b.bin, but the shared file keeps its
    // text and the link is not replaced by a file of its own.
    setup.AddMRU("/p/b.bin");
    EXPECT_EQ(setup.MRUList, (std::vector<std::string> {"/p/b.bin", "/p/a.bin"}));
    EXPECT_EQ(dir.read("shared/TARSEL.INI"), "[General]\nTitle=Shared\n[MRU]\n01=/p/a.bin\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("TARSEL.INI")));
}
