/*
 * Tests the transfer of a program image from the download window to a simulated reader, with the
 * block protocol and with the MTR protocol at several speeds. openConnected opens a NoConnect
 * device already in its loader. download picks the file in the dialog, confirms the question and
 * clicks Download. expectCleanedUp checks that the shared progress form, abort hook and abort flag
 * are cleared and the window body is enabled again. The tests cover aborts, unconfirmed blocks,
 * short or unreadable files, a lost device, and a held line followed by a working download.
 */
#include "DownloadFixture.h"
#include "EventGap.h"

#include "download/ProgressWindow.h"
#include "download/TRSProtocol.h"
#include "serial/SerStatusLight.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <list>
#include <optional>

using namespace std::chrono_literals;
using testsupport::LoaderKind;

namespace {

// Blocks(image, first, last) takes whole blocks of this size: Blocks(image, 4, 7) is bytes 65536
// through 131071, that is 4 times 16384 starting at 4 times 16384.
constexpr size_t Block = 16384;
// The last log line after a transfer stops partway through a block.
const QString MiddleOfABlock = "The reader was left in the middle of a block and must be reset before the next download";

// The texts the progress label showed, each time it was painted.
class ProgressRecorder : public QObject {
public:
    // The filter is installed application-wide for the recorder's lifetime and returns false, so
    // painting goes on as usual.
    ProgressRecorder() { qApp->installEventFilter(this); }
    ~ProgressRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A text is recorded only when the label is painted, is not empty and differs from the
        // last one recorded, so repaints of the same value count once.
        if (event->type() == QEvent::Paint && ProgForm && watched == ProgForm->TitLabel &&
            !ProgForm->TitLabel->text().isEmpty() && (labels.isEmpty() || labels.last() != ProgForm->TitLabel->text()))
            labels << ProgForm->TitLabel->text();
        return false;
    }
    QStringList labels;
};

std::string Blocks(const std::string &image, size_t first, size_t last)
{
    return image.substr(first * Block, (last - first + 1) * Block);
}

} // namespace

class TransferTest : public DownloadFixture {
protected:
    // A device connected at once (NoConnect) to a loader at the loader settings; the loader listens at that
    // speed, or at any when it does not follow.
    void openConnected(const std::string &keys, int32_t loaderBaud = 19200, bool loaderFollows = true)
    {
        // A loader baud of zero makes the simulator listen at any speed; otherwise it listens only
        // at the loader settings.
        sim.setStartInLoader(true);
        sim.setLoaderBaud(loaderFollows ? loaderBaud : 0);
        writeDevice("DefSettings=" + std::to_string(loaderBaud) + ",N,8,1\r\nNoConnect=1\r\nOpenFilter=Programs|*.bin\r\n" + keys);
        openForm();
        ASSERT_TRUE(form->Loader.Connected);
    }
    // The comma operator stores the image in the member for later comparison, then returns the
    // path written.
    std::string writeImage(size_t size) { return image = ProgramImage(size), dir.write("prog.bin", image); }
    // Picks the file in the file dialog and confirms the download.
    void download(const std::string &file)
    {
        ui.chooseFile(file);
        ui.answer(true);
        form->DownLoadBtn->click();
    }
    // Checks that the shared globals are reset after every transfer, whatever the outcome, and
    // that the window body is enabled again.
    void expectCleanedUp()
    {
        EXPECT_EQ(ProgForm, nullptr);
        EXPECT_EQ(AbortHook, nullptr);
        EXPECT_FALSE(DownloadAborted);
        EXPECT_TRUE(form->body()->isEnabled());
    }
    QString lastLog() const { return LogOf(*form).last(); }

    std::string image;
};

TEST_F(TransferTest, TheBlockProtocolSendsTheImageWithoutBlockThree)
{
    openConnected("");
    // The 100 bytes past 131072 are never sent; only eight blocks' worth of the image counts.
    const std::string file = writeImage(131072 + 100);
    ProgressRecorder progress;
    download(file);

    // The loader receives L, blocks 0 to 2, blocks 4 to 7 and then E; block 3 is skipped.
    EXPECT_EQ(sim.receivedBytes(), "L" + Blocks(image, 0, 2) + Blocks(image, 4, 7) + "E");
    EXPECT_TRUE(sim.expectSequence({LoaderKind::Load, LoaderKind::Block, LoaderKind::Block, LoaderKind::Block,
                                    LoaderKind::Block, LoaderKind::Block, LoaderKind::Block, LoaderKind::Block,
                                    LoaderKind::End}));
    EXPECT_EQ(ui.questions(), std::vector<std::string> {"Download " + file + "?"});
    EXPECT_EQ(ui.dialogRequests().at(0).filter, "Programs|*.bin");
    const QStringList log = LogOf(*form);
    EXPECT_EQ(log.mid(log.size() - 6), (QStringList {"Setting port to 19200,N,8,1...", "Downloading prog.bin...", "  TX: L",
                                                     "  TX: E", "  RX: OK<CR><LF>", "  OK: Download completed"}));
    EXPECT_EQ(status(), " DOWNLOAD SUCCESSFUL");
    expectCleanedUp();

    // Seven blocks sent in 1024-byte pieces give 7 times 16 = 112 distinct labels.
    ASSERT_EQ(progress.labels.size(), 7 * 16);
    EXPECT_EQ(progress.labels.first(), "1024/131072");
    const qsizetype skip = progress.labels.indexOf("49152/131072");
    ASSERT_GE(skip, 0);
    // The count still covers the skipped block: after 49152 (the end of block 2) it jumps to
    // 66560, which is 65536 plus the first 1024 of block 4.
    EXPECT_EQ(progress.labels.at(skip + 1), "66560/131072");   // block 3 is not sent
    EXPECT_EQ(progress.labels.last(), "131072/131072");

    // A successful download adds the file to the recent-files list saved in the settings.
    TTRSSetup setup;
    setup.LoadMRU();
    EXPECT_EQ(setup.MRUList, std::vector<std::string> {file});
}

TEST_F(TransferTest, AbortDuringBlockTwoStopsOnceBlockTwoIsConfirmed)
{
    openConnected("");
    const std::string file = writeImage(131072);
    QString captionAfterAbort;
    bool buttonAfterAbort = true;
    // The abort fires once blocks 0 and 1 are confirmed and some of block 2 has arrived.
    WhenReady abort([&] { return sim.blocks().size() == 2 && sim.partialBlock() > 0; }, [&] {
        ProgForm->AbortBtn->click();
        captionAfterAbort = ProgForm->windowTitle();
        buttonAfterAbort = ProgForm->AbortBtn->isEnabled();
    });
    download(file);

    EXPECT_TRUE(abort.done);
    EXPECT_EQ(captionAfterAbort, "Abort received, please wait...");
    EXPECT_FALSE(buttonAfterAbort);
    // Block 2 is finished before W is sent, so the reader is never left in the middle of a block.
    EXPECT_EQ(sim.receivedBytes(), "L" + Blocks(image, 0, 2) + "W");
    EXPECT_EQ(sim.count(LoaderKind::Abandon), 1);
    EXPECT_EQ(lastLog(), "  ERR: 5.Aborted by user");
    EXPECT_EQ(status(), " DOWNLOAD FAILED!");
    expectCleanedUp();
}

// The download window owns its progress window, which stays on top while either has the focus: above the download
// window however a window manager raises that, also at a click on its close box during the download. While another
// window has the focus (a question, another program's), it lies among the others.
TEST_F(TransferTest, TheProgressWindowStaysAboveTheDownloadWindowWhileThatIsInUse)
{
    openConnected("");
    form->ShowProgress("Downloading prog.bin...");
    // The progress window is transient for the download window.
    EXPECT_EQ(ProgForm->windowHandle()->transientParent(), form->windowHandle());
    const auto above = [] { return bool(ProgForm->windowHandle()->flags() & Qt::WindowStaysOnTopHint); };
    QWidget other;
    other.show();
    // The stays-on-top hint must be set while the download or progress window has the focus and
    // cleared while the other window has it.
    for (QWidget *focus : {static_cast<QWidget *>(form.get()), &other, static_cast<QWidget *>(ProgForm), &other}) {
        focus->activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return QGuiApplication::focusWindow() == focus->windowHandle(); }, 2s));
        EXPECT_EQ(above(), focus != &other) << focus->metaObject()->className();
    }
    form->HideProgress();
}

TEST_F(TransferTest, AnUnconfirmedBlockAbandonsTheTransfer)
{
    struct Row {
        const char *loader;
        std::function<void(testsupport::LoaderSim &)> fault;
        size_t blocks;
    };
    const Row rows[] = {
        {"wrong sum for block 2", [](testsupport::LoaderSim &s) { s.setBadSumAt(2); }, 3},
        {"gives up at block 1", [](testsupport::LoaderSim &s) { s.setAbortAt(1); }, 2},
    };
    FastTicks fast(8);
    for (const Row &row : rows) {
        testsupport::LoaderSim rowSim;
        row.fault(rowSim);
        rowSim.setStartInLoader(true);
        driver = std::make_unique<testsupport::LoaderSimDriver>(rowSim, pty.masterFd());
        writeDevice("DefSettings=19200\r\nNoConnect=1\r\n");
        openForm();
        download(writeImage(131072));
        EXPECT_EQ(rowSim.blocks().size(), row.blocks) << row.loader;
        EXPECT_EQ(rowSim.count(LoaderKind::Abandon), 1) << row.loader;
        EXPECT_EQ(lastLog(), "  ERR: 4.Download failed") << row.loader;
        EXPECT_EQ(status(), " DOWNLOAD FAILED!") << row.loader;
        expectCleanedUp();
        form.reset();
        driver.reset();
    }
}

TEST_F(TransferTest, AFileWithoutTheWholeImageFailsBeforeAnythingIsSent)
{
    dir.write("short.bin", ProgramImage(131071));
    // The MTR protocol needs 458752 bytes, which is 28 blocks of 16384, one byte more than this
    // file has.
    dir.write("mtr.bin", ProgramImage(458751));   // enough for the block protocol, one byte short for MTR
    dir.write("tiny.bin", ProgramImage(1000));    // ends before the first block that MTR sends
    // A directory opens as a file but fails on reading, which gives the system's error text
    // instead of a length message.
    std::filesystem::create_directory(dir.file("folder.bin"));   // opens, but cannot be read
    struct Row {
        std::string file, keys, warning;
    };
    const std::string beyond = "Read beyond end of file: " + dir.file("");
    const Row rows[] = {
        {"short.bin", "", beyond + "short.bin has 131071 bytes, the block protocol needs 131072"},
        {"mtr.bin", "TRDLL=QUENAX.DLL\r\n", beyond + "mtr.bin has 458751 bytes, the MTR protocol needs 458752"},
        {"tiny.bin", "TRDLL=QUENAX.DLL\r\n", beyond + "tiny.bin has 1000 bytes, the MTR protocol needs 458752"},
        {"folder.bin", "", "Is a directory"},
    };
    for (const Row &row : rows) {
        testsupport::LoaderSim rowSim;
        rowSim.setStartInLoader(true);
        driver = std::make_unique<testsupport::LoaderSimDriver>(rowSim, pty.masterFd());
        writeDevice("DefSettings=19200\r\nNoConnect=1\r\n" + row.keys);
        openForm();
        ui.clear();
        download(dir.file(row.file));

        EXPECT_EQ(ui.warnings(), std::vector<std::string> {row.warning}) << row.file;
        const QStringList log = LogOf(*form);
        EXPECT_EQ(log.mid(log.size() - 2), (QStringList {QString::fromStdString("Downloading " + row.file + "..."),
                                                         "  ERR: 4.Download failed"}))
            << row.file;
        EXPECT_EQ(status(), " DOWNLOAD FAILED!") << row.file;
        expectCleanedUp();
        // Events are pumped a little longer, so any late bytes would reach the simulator before
        // the check.
        PumpFor(200ms);
        EXPECT_EQ(rowSim.receivedBytes(), "") << row.file;
        form.reset();
        driver.reset();
    }
}

TEST_F(TransferTest, AFileThatCannotBeOpenedSendsNothing)
{
    openConnected("");
    ui.answer(true);
    // Calling DownloadFile directly skips the file dialog; only the confirmation is answered.
    form->DownloadFile(dir.file("missing.bin"));
    EXPECT_TRUE(sim.receivedBytes().empty());
    EXPECT_EQ(lastLog(), "  ERR: 1.Unable to open file");
    expectCleanedUp();
}

TEST_F(TransferTest, ARefusedDownloadLeavesEverythingAsItWas)
{
    openConnected("");
    ui.chooseFile(writeImage(10));
    ui.answer(false);
    form->DownLoadBtn->click();
    EXPECT_TRUE(sim.receivedBytes().empty());
    // A refused download writes no [MRU] section and adds nothing to the log after opening.
    EXPECT_EQ(dir.read("TARSEL.INI").find("[MRU]"), std::string::npos);
    EXPECT_EQ(lastLog(), "Setting port to 19200,N,8,1...");
}

TEST_F(TransferTest, AnMtrLoaderThatDoesNotPromptGetsNoBlock)
{
    FastTicks fast(8);
    struct Row {
        int prompts;
        std::string sent;
    };
    // With no prompt answered, only a CR then W is sent; with one answered, the speed command BH
    // follows, then a second CR that goes unanswered, then W.
    const Row rows[] = {{0, "\r" "W"}, {1, "\r" "BH" "\r" "W"}};
    for (const Row &row : rows) {
        testsupport::LoaderSim rowSim;
        rowSim.setStartInLoader(true);
        rowSim.setHandshakeAnswer("MTR\r\n");
        rowSim.setHandshakeLimit(row.prompts);
        driver = std::make_unique<testsupport::LoaderSimDriver>(rowSim, pty.masterFd());
        writeDevice("DefSettings=9600\r\nNoConnect=1\r\nTRDLL=Quenax.dll\r\nMaxBaud=38400\r\n");
        openForm();
        download(writeImage(458752));
        EXPECT_EQ(rowSim.receivedBytes(), row.sent) << row.prompts << LogOf(*form).join("|").toStdString();
        EXPECT_EQ(lastLog(), "  ERR: 4.Download failed") << row.prompts;
        // The port returns to the configured 9600 even after it was switched to the higher speed.
        EXPECT_EQ(form->ComPort.Baud(), 9600) << row.prompts;
        expectCleanedUp();
        form.reset();
        driver.reset();
    }
}

// The MTR protocol at a port speed and a maximum speed: what the loader receives around the blocks.
struct MtrCase {
    // before and after are the bytes the loader receives before L and after E; secondPromptBaud is
    // the speed the second handshake CR arrives at.
    const char *name;
    int32_t portBaud, maxBaud;
    bool loaderFollows;   // the loader listens only at its own speed
    std::string before, after;
    int32_t secondPromptBaud;
};

void PrintTo(const MtrCase &c, std::ostream *out) { *out << c.name; }

class MtrTest : public TransferTest, public ::testing::WithParamInterface<MtrCase> {};

TEST_P(MtrTest, TheMtrProtocolSendsBlocksFourToTwentySevenAtTheMaximumSpeed)
{
    const MtrCase &c = GetParam();
    sim.setHandshakeAnswer("MTR\r\n");
    openConnected("TRDLL=QUENAX.DLL\r\nMaxBaud=" + std::to_string(c.maxBaud) + "\r\n", c.portBaud, c.loaderFollows);
    // 524288 bytes are 32 blocks, of which blocks 4 to 27, 24 in all, are sent.
    download(writeImage(524288));

    ASSERT_TRUE(simCaughtUp());
    const std::string received = sim.receivedBytes();
    EXPECT_EQ(received.substr(0, c.before.size() + 1), c.before + "L");
    EXPECT_EQ(received.substr(received.size() - 1 - c.after.size()), "E" + c.after);
    EXPECT_EQ(sim.blocks().size(), 24u);
    EXPECT_TRUE(received == c.before + "L" + Blocks(image, 4, 27) + "E" + c.after);
    EXPECT_EQ(sim.count(LoaderKind::Noise), 0);
    const std::vector<testsupport::LoaderItem> items = sim.items();
    // The search starts after the first recorded item, to find the handshake that follows the
    // speed change.
    const auto second = std::find_if(items.begin() + 1, items.end(), [](const testsupport::LoaderItem &i) {
        return i.kind == LoaderKind::Handshake;
    });
    ASSERT_NE(second, items.end());
    EXPECT_EQ(second->baud, c.secondPromptBaud);
    EXPECT_EQ(lastLog(), "  OK: Download completed");
    // After the transfer the port is back at the port speed and still open.
    EXPECT_EQ(form->ComPort.Baud(), c.portBaud);
    EXPECT_TRUE(form->ComPort.Open());
    expectCleanedUp();
}

// Faster sends BH between the two CRs and prompts at 38400. With equal speeds or no maximum, no
// command is sent. A maximum below the port speed sends no command before L and BN after E.
INSTANTIATE_TEST_SUITE_P(
    Speeds, MtrTest,
    ::testing::Values(MtrCase {"Faster", 9600, 38400, true, "\r" "BH" "\r", "", 38400},
                      MtrCase {"SameSpeed", 19200, 19200, true, "\r" "\r", "", 19200},
                      MtrCase {"SlowerWithoutCommand", 19200, 9600, false, "\r" "\r", "BN", 9600},
                      MtrCase {"NoMaximum", 19200, 0, true, "\r" "\r", "", 19200}),
    [](const ::testing::TestParamInfo<MtrCase> &info) { return std::string(info.param.name); });

TEST_F(TransferTest, ADeviceLostDuringATransferEndsItPromptlyAndTheWindowShowsIt)
{
    openConnected("");
    const std::string file = writeImage(131072);
    // Once more than 20000 bytes have gone out, past the end of block 0, the driver is dropped and
    // the pty master closed, as if the reader were unplugged.
    WhenReady unplug([&] { return sim.receivedBytes().size() > 20000; },
                     [&] {
                         driver.reset();
                         pty.closeMaster();
                     });
    const auto start = std::chrono::steady_clock::now();
    download(file);
    // Losing the device ends the download within two seconds instead of waiting out timeouts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(unplug.done);

    const std::string name = "COM3, " + pty.devicePath();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"ie_NOpen - device not open: " + name +
                                                       " was lost (it hung up or was unplugged)"});
    EXPECT_EQ(status(), " DEVICE LOST!");
    // A screenshot of the lost-device state is saved to the artifact directory.
    form->grab().save(QString(CORVANE_ARTIFACT_DIR) + "/tarsel-device-lost.png");
    EXPECT_TRUE(LogOf(*form).contains(QString::fromStdString("Device lost: " + name)));
    EXPECT_EQ(LogOf(*form).last(), MiddleOfABlock);
    EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed);
    EXPECT_FALSE(form->PortLed->Lit());
    EXPECT_FALSE(form->LoaderLed->Lit());
    EXPECT_FALSE(form->Loader.Connected);
    EXPECT_FALSE(form->DownLoadBtn->isEnabled());
    expectCleanedUp();
}

// A reader that holds the line in the middle of block 1: the bytes it has not taken stay queued.
class HeldLineTest : public TransferTest {
protected:
    // True only when the stall was logged exactly once.
    bool stallLogged() const { return LogOf(*form).filter("Output stalled: the reader holds the line (").size() == 1; }
    // The reader restarts: it has lost what it had not taken, and takes everything again.
    void restartReader(testsupport::LoaderSim &fresh)
    {
        // The old driver goes first; reading the pty for 50 ms drains the bytes queued for the old
        // reader before a fresh one, starting in its loader, takes over.
        driver.reset();
        pty.read(50ms);
        fresh.setStartInLoader(true);
        driver = std::make_unique<testsupport::LoaderSimDriver>(fresh, pty.masterFd());
    }
};

TEST_F(HeldLineTest, AHeldLineEndsTheDownloadTheWindowClosesAtOnceAndTheNextDownloadWorks)
{
    using testsupport::LineHold;
    using Clock = std::chrono::steady_clock;
    struct Row {
        const char *name;
        LineHold hold;
        int32_t baud;
        bool abort;    // else the output stalls
        bool reopen;   // the next download comes after the window was closed and opened again
        // After an abort, the longest the output stands still before the line is held: twice the wire time of
        // the largest step in which the far end took the bytes, at most a whole piece of 1024 bytes.
        std::chrono::milliseconds still;
    };
    // At 19200 the bound works out at 2 times 1024 bytes times 10 bits over 19200, about 1067 ms,
    // and 9600 doubles it to 2133 ms.
    const Row rows[] = {{"stalls, XOFF", LineHold::Xoff, 19200, false, false, {}},
                        {"stalls, CTS", LineHold::Cts, 19200, false, true, {}},
                        {"aborted at 19200", LineHold::Xoff, 19200, true, false, 1067ms},
                        {"aborted at 9600", LineHold::Xoff, 9600, true, true, 2133ms},
                        {"aborted at 115200", LineHold::Cts, 115200, true, true, 500ms}};
    for (const Row &row : rows) {
        // List elements stay in place as runs add readers, so the reference each run holds and the
        // driver's reader stay valid.
        std::list<testsupport::LoaderSim> held;   // a reader for each run
        const auto run = [&] {
            form.reset();   // a run again starts from a closed window
            testsupport::LoaderSim &reader = held.emplace_back();
            // The line is held 3000 bytes into block 1: one byte for L, then all of block 0, so
            // exactly one block is confirmed.
            reader.setHoldAt(1 + 16384 + 3000, row.hold);
            restartReader(reader);
            writeDevice("DefSettings=" + std::to_string(row.baud) +
                        "\r\nNoConnect=1\r\nRunCmd=R\\013\r\nRunAnswer=RUN\r\n");
            openForm();
            std::optional<FastTicks> fast;
            // Faster ticks apply only to stalled rows; aborted rows keep real time, because their
            // timing is checked.
            if (!row.abort)
                fast.emplace(4);
            testsupport::EventGap gap;   // from the abort on
            // The abort is clicked once the reader takes no more bytes and the progress window
            // exists.
            WhenReady abort([&] { return row.abort && reader.acceptable() == 0 && ProgForm; }, [&] {
                gap.start();
                ProgForm->AbortBtn->click();
            });
            download(writeImage(131072));

            testsupport::EventGap::Clock::duration longest {};
            if (row.abort) {
                // From the abort on, the download ends within the row's bound plus half a second.
                EXPECT_LT(Clock::now() - gap.started(), row.still + 500ms) << row.name;
                longest = gap.longest();   // read before the checks below take their own time
            }
            EXPECT_EQ(stallLogged(), !row.abort) << row.name;
            EXPECT_EQ(lastLog(), row.abort ? "  ERR: 5.Aborted by user" : "  ERR: 4.Download failed") << row.name;
            EXPECT_EQ(status(), row.abort ? " DOWNLOAD FAILED!" : " DOWNLOAD FAILED - LINE HELD!") << row.name;
            EXPECT_EQ(reader.blocks().size(), 1u) << row.name;
            EXPECT_TRUE(LogOf(*form).contains(MiddleOfABlock)) << row.name;
            expectCleanedUp();
            fast.reset();
            if (row.reopen) {
                testsupport::EventGap closingGap;
                closingGap.start();
                form->ExitBtn->click();
                // Closing after a held line takes under a second, and its longest event gap counts
                // toward the run's result.
                EXPECT_LT(Clock::now() - closingGap.started(), 1s) << row.name;
                longest = std::max(longest, closingGap.longest());
                EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed) << row.name;
                EXPECT_EQ(form->ComPort.Baud(), 9600) << row.name;   // the caller's settings again
            }
            return longest;
        };
        // Each run returns the longest event gap it measured, and the value QuietestRun returns
        // for it must stay under 100 ms.
        EXPECT_LT(testsupport::QuietestRun(100ms, run), 100ms) << row.name;

        testsupport::LoaderSim fresh;
        // A fresh reader replaces the held one, so the next download sends all seven blocks and
        // completes.
        restartReader(fresh);
        FastTicks faster(8);
        // When the window was closed by Exit, it is opened again before the next download.
        if (row.reopen)
            openForm();
        download(writeImage(131072));
        EXPECT_EQ(fresh.blocks().size(), 7u) << row.name;
        EXPECT_EQ(lastLog(), "  OK: Download completed") << row.name;
        form.reset();
    }
}
