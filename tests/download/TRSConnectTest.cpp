/*
 * Tests the download window's connect procedure, its log and its closing against a simulated
 * reader reached through a pseudo-terminal. Each test writes the device's setting keys and opens
 * the form. It then drives Connect, Exit, Erase or keys, and checks the log lines, status text,
 * LEDs, buttons, port speed and the bytes the simulator received. Tests built from rows put a
 * fresh simulator behind a new driver on the same pty master for each row. They reset the form and
 * driver after each row, so every row starts from a closed window.
 */
#include "DownloadFixture.h"

#include "download/DropButtons.h"
#include "serial/SerStatusLight.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::LoaderKind;

namespace {

// Resident program at 9600, loader at 19200 answering ">" CR LF.
const std::string Standard = "DefSettings=19200,N,8,1\r\nCRMax=3\r\nCRAnswer=>\\013\\010\r\nErrMsg1=Reader not answering\r\n"
                             "ErrMsg2=Giving up\r\nVerCmd=V\\013\r\nEraseCmd=X\\013\r\nRunCmd=R\\013\r\nRunAnswer=RUN\r\n";

// Counts overlapping matches, because each search restarts one byte after the last hit: "aa"
// occurs twice in "aaa". The tests use it to count escape sequences in the bytes the reader
// received.
int Occurrences(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// Sets the resident program to 9600 and the loader to 19200, matching the 19200 loader settings in
// Standard, so bytes sent at the wrong speed would show up as noise.
class ConnectTest : public DownloadFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first; the speeds are then set on the fixture's simulator before any
        // form is opened.
        DownloadFixture::SetUp();
        sim.setResidentBaud(9600);
        sim.setLoaderBaud(19200);
    }
    // True only when Erase, Download and the recent-files button are all enabled, so a false
    // result proves only that at least one of them is disabled.
    bool commandsEnabled() const
    {
        return form->EraseBtn->isEnabled() && form->DownLoadBtn->isEnabled() && form->MRUBtn->isEnabled();
    }
};

TEST_F(ConnectTest, ConnectBringsTheReaderIntoItsLoaderAndReadsTheVersion)
{
    writeDevice(Standard + "CRTicks=90\r\n");   // one CR, however long a busy machine takes to answer
    openForm();
    EXPECT_EQ(form->windowTitle(), "Loader test");
    EXPECT_FALSE(commandsEnabled());
    ASSERT_TRUE(connect());

    // The expected order is to enter host mode, quit the resident program, switch the port to the
    // loader settings, answer one CR handshake and then query the version.
    EXPECT_EQ(LogOf(*form), (QStringList {"Trying to enter host mode...", "  TX: <ESC>[C", "  RX: <ESC>H<CR><LF>",
                                          "Quitting resident application...", "  TX: <ESC>[Q",
                                          "Setting port to 19200,N,8,1...", "Sending <CR> .", "  RX: ><CR><LF>",
                                          "Getting resident program version...", "  TX: V<CR>",
                                          "  RX: RES V1.00<CR><LF>"}));
    EXPECT_EQ(status(), " CONNECTED - RES V1.00");
    EXPECT_EQ(form->ResLabel->text(), "RES V1.00");
    // The raw version text keeps the CR LF the reader sent, while the label and the status show it
    // trimmed.
    EXPECT_EQ(form->Loader.VersionText.str(), "RES V1.00\r\n");
    EXPECT_TRUE(form->PortLed->Lit() && form->DevLed->Lit() && form->LoaderLed->Lit());
    EXPECT_TRUE(commandsEnabled() && form->ConnBtn->isEnabled() && form->ExitBtn->isEnabled());
    EXPECT_TRUE(form->AbortBtn->isHidden());
    // After a successful connect the port stays at the loader's 19200 rather than returning to the
    // resident 9600.
    EXPECT_EQ(form->ComPort.Baud(), 19200);
    EXPECT_TRUE(sim.expectSequence({LoaderKind::Enter, LoaderKind::Quit, LoaderKind::Handshake, LoaderKind::Version}));
    EXPECT_EQ(sim.count(LoaderKind::Noise), 0);   // each side heard at its own speed
    EXPECT_TRUE(ui.log().empty());
}

TEST_F(ConnectTest, HostModeEntryTakesUpToFourAttempts)
{
    struct Row {
        const char *reader;
        std::function<void(testsupport::LoaderSim &)> setUp;
        // enters counts the ESC [ C the reader received; leaves counts the ESC [ A.
        int enters, leaves;
        int fastTicks;   // an answer has half a second, however busy the machine; silence is waited out faster
    };
    const Row rows[] = {
        {"answering", [](testsupport::LoaderSim &) {}, 1, 0, 2},
        {"stuck until an exit", [](testsupport::LoaderSim &s) { s.setResidentStuck(true); }, 2, 1, 2},
        {"answering exits only", [](testsupport::LoaderSim &s) { s.setHostModeRefused(true); }, 4, 2, 2},
        {"silent", [](testsupport::LoaderSim &s) { s.setSilent(true); }, 3, 2, 8},
    };
    // Without CRAnswer and with an empty VerCmd, the connect ends after host mode, so only the
    // entry, exit and quit bytes are counted.
    writeDevice("DefSettings=9600,N,8,1\r\nVerCmd=");   // no handshake, no version query
    for (const Row &row : rows) {
        // Rows whose reader stays silent run with faster ticks, so waiting out the silence does
        // not slow the test.
        FastTicks fast(row.fastTicks);
        testsupport::LoaderSim rowSim;
        row.setUp(rowSim);
        // Each row gets its own simulator, configured by the row, behind a new driver on the same
        // pty master.
        driver = std::make_unique<testsupport::LoaderSimDriver>(rowSim, pty.masterFd());
        openForm();
        EXPECT_TRUE(connect()) << row.reader;   // a failed entry does not stop the procedure
        ASSERT_TRUE(simCaughtUp()) << row.reader;
        const std::string sent = rowSim.receivedBytes();
        EXPECT_EQ(Occurrences(sent, "\x1B[C"), row.enters) << row.reader;
        EXPECT_EQ(Occurrences(sent, "\x1B[A"), row.leaves) << row.reader;
        // Per the table, the quit command is sent once unless two exits were sent: "stuck until an
        // exit" sends one exit and one quit, while the "exits only" and "silent" rows send two
        // exits and no quit.
        EXPECT_EQ(Occurrences(sent, "\x1B[Q"), row.leaves == 2 ? 0 : 1) << row.reader;
        // The form is reset before the driver, so the window closes while its reader is still
        // being served.
        form.reset();
        driver.reset();
    }
}

TEST_F(ConnectTest, AFailedHandshakeShowsBothWarningsAndLeavesThePortAtTheLoaderSettings)
{
    FastTicks fast(8);
    writeDevice(Standard);
    // The reader starts in its loader with a handshake limit of zero, so no CR it receives is ever
    // answered.
    sim.setStartInLoader(true);
    sim.setHandshakeLimit(0);
    openForm();
    EXPECT_FALSE(connect());

    // Both error texts from the settings are shown as warnings, ErrMsg1 after the first round of
    // CRs and ErrMsg2 after the second.
    EXPECT_EQ(ui.warnings(), (std::vector<std::string> {"Reader not answering", "Giving up"}));
    const QStringList log = LogOf(*form);
    EXPECT_EQ(log.mid(log.size() - 6), (QStringList {"Sending <CR> . . .", "Reader not answering.",
                                                     "Sending <CR> . . .", "Giving up", "", "CONNECTION FAILED!"}));
    ASSERT_TRUE(simCaughtUp());
    // Six CRs come from two rounds of CRMax=3 each, matching the two "Sending <CR> . . ." lines in
    // the log.
    EXPECT_EQ(sim.count(LoaderKind::Handshake), 6);
    EXPECT_EQ(status(), " NOT CONNECTED");
    EXPECT_FALSE(commandsEnabled() || form->LoaderLed->Lit() || form->DevLed->Lit());
    EXPECT_TRUE(form->ConnBtn->isEnabled() && form->ExitBtn->isEnabled() && form->AbortBtn->isHidden());
    // A failed handshake leaves the port open at the loader's 19200 instead of returning it to the
    // resident speed.
    EXPECT_TRUE(form->ComPort.Open());
    EXPECT_EQ(form->ComPort.Baud(), 19200);
}

TEST_F(ConnectTest, TheHandshakeSendsAtLeastOneCrAndNoneWithoutAnAnswerToWaitFor)
{
    FastTicks fast(8);
    struct Row {
        const char *keys;
        int crs;
        bool connected;
    };
    // CRMax=0 still sends one CR in each of two rounds (2), CRMax=2 sends 2 times 2 (4), and an
    // empty CRAnswer sends none and counts as connected because there is no answer to wait for.
    const Row rows[] = {
        {"CRMax=0\r\nCRAnswer=>\r\n", 2, false},
        {"CRMax=2\r\nCRAnswer=>\r\n", 4, false},
        {"CRMax=5\r\nCRAnswer=\r\n", 0, true},
    };
    for (const Row &row : rows) {
        testsupport::LoaderSim rowSim;
        rowSim.setHandshakeLimit(0);
        driver = std::make_unique<testsupport::LoaderSimDriver>(rowSim, pty.masterFd());
        // Only DefSettings, an empty VerCmd and the row's keys are given, so no host-mode entry or
        // version query is expected beyond what the row's keys ask for.
        writeDevice(std::string("DefSettings=9600\r\nVerCmd=\r\n") + row.keys);
        openForm();
        EXPECT_EQ(connect(), row.connected) << row.keys;
        ASSERT_TRUE(simCaughtUp()) << row.keys;
        EXPECT_EQ(rowSim.count(LoaderKind::Handshake), row.crs) << row.keys;
        form.reset();
        driver.reset();
    }
}

TEST_F(ConnectTest, AnEchoingLoaderNeedsTheEchoSetting)
{
    // With an echoing reader, Echo=1 yields the real version, while Echo=0 takes the echoed "V" of
    // the version command as the reply.
    const std::pair<const char *, const char *> rows[] = {{"Echo=1", " CONNECTED - RES V1.00"},
                                                          {"Echo=0", " CONNECTED - V"}};
    sim.setEcho(true);
    for (const auto &[echo, shown] : rows) {
        writeDevice(Standard + echo);
        openForm();
        EXPECT_TRUE(connect()) << echo;
        EXPECT_EQ(status(), shown) << echo;
        form.reset();
        // The shared fixture simulator is told to start outside its loader again before the second
        // row connects.
        sim.setStartInLoader(false);
    }
}

TEST_F(ConnectTest, BlankVersionCommandSendsNoQuery)
{
    // Of the two VerCmd keys, the blank first one wins, so no version query is sent and the status
    // shows " CONNECTED!" with no version.
    writeDevice("VerCmd=\"   \"\r\n" + Standard);   // the first of two keys counts
    openForm();
    ASSERT_TRUE(connect());
    EXPECT_EQ(status(), " CONNECTED!");
    EXPECT_EQ(sim.count(LoaderKind::Version), 0);
    EXPECT_FALSE(LogOf(*form).contains("Getting resident program version..."));
}

TEST_F(ConnectTest, AbortEndsTheConnectAtTheCallersSettings)
{
    FastTicks fast(2);
    writeDevice(Standard);
    // A silent reader keeps the connect in host-mode entry, where the abort lands.
    sim.setSilent(true);
    openForm();
    // The condition is always true, so the Abort button is clicked at the first chance the connect
    // gives, while host mode is still being entered.
    WhenReady abort([] { return true; }, [&] { form->AbortBtn->click(); });
    EXPECT_FALSE(connect());
    EXPECT_TRUE(abort.done);
    EXPECT_EQ(LogOf(*form).last(), "CONNECTION ABORTED!");
    EXPECT_EQ(status(), " NOT CONNECTED");
    // An abort shows no warning, only the "CONNECTION ABORTED!" log line.
    EXPECT_TRUE(ui.warnings().empty());
    EXPECT_EQ(form->ComPort.Baud(), 9600);   // stopped before the loader settings
    ASSERT_TRUE(simCaughtUp());
    // Exactly one host-mode entry was sent before the abort stopped further attempts.
    EXPECT_EQ(Occurrences(sim.receivedBytes(), "\x1B[C"), 1);
    EXPECT_TRUE(form->AbortBtn->isHidden());
}

TEST_F(ConnectTest, NoConnectOpensThePortAtTheLoaderSettingsWhenTheWindowShows)
{
    // StartMsg is split at CR LF and trimmed at both ends: "  Press reset\013\010Then wait "
    // becomes the log lines "Press reset" and "Then wait".
    writeDevice(Standard + "NoConnect=1\r\nStartMsg=  Press reset\\013\\010Then wait \r\n");
    openForm();
    // With NoConnect=1, opening the window alone marks the loader connected and opens the port at
    // the loader settings, without sending any byte.
    EXPECT_TRUE(form->Loader.Connected);
    EXPECT_TRUE(form->ComPort.Open());
    EXPECT_EQ(form->ComPort.Baud(), 19200);
    EXPECT_EQ(LogOf(*form), (QStringList {"Setting port to 19200,N,8,1...", "Press reset", "Then wait"}));
    EXPECT_FALSE(form->ConnBtn->isEnabled());
    EXPECT_TRUE(commandsEnabled());
    EXPECT_TRUE(sim.receivedBytes().empty());
}

TEST_F(ConnectTest, ClosingAConnectedWindowStartsTheProgram)
{
    writeDevice(Standard);
    openForm();
    ASSERT_TRUE(connect());
    // Exit on a connected window sends RunCmd and waits for RunAnswer before closing.
    form->ExitBtn->click();

    EXPECT_EQ(sim.sequence().back(), LoaderKind::Run);
    EXPECT_EQ(LogOf(*form).mid(LogOf(*form).size() - 3),
              (QStringList {"  TX: R<CR>", "Waiting for \"RUN\"...", "  RX: RUN"}));
    EXPECT_EQ(status(), " TERMINATING...");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed);
    // Closing returns the port to the resident 9600, the caller's settings, and closes it.
    EXPECT_EQ(form->ComPort.Baud(), 9600);   // the caller's settings again
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(ConnectTest, ClosingAWindowThatNeverConnectedSendsNothing)
{
    writeDevice(Standard);
    openForm();
    // A window that never connected sends no run command and ends as rejected.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(sim.receivedBytes().empty());
    EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed);
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(ConnectTest, AWindowClosedDuringTheConnectClosesOnceTheConnectIsOver)
{
    FastTicks fast(8);
    writeDevice(Standard);
    sim.setSilent(true);
    openForm();
    bool visibleAfterClose = false;
    // The window is closed at the first chance during a silent connect; it must stay visible until
    // the connect returns.
    WhenReady close([] { return true; }, [&] {
        form->close();
        visibleAfterClose = form->isVisible();
    });
    connect();
    EXPECT_TRUE(close.done);
    EXPECT_TRUE(visibleAfterClose);
    // After the connect ends, the deferred close hides the window within two seconds and closes
    // the port.
    EXPECT_TRUE(PumpUntil([&] { return !form->isVisible(); }, 2s));
    EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed);
}

TEST_F(ConnectTest, EraseAsksFirstAndShowsTheReply)
{
    writeDevice(Standard);
    openForm();
    ASSERT_TRUE(connect());
    // The first confirmation is refused, so no erase is sent; the second is accepted and sends
    // exactly one erase, and the question is asked both times.
    ui.answer(false);
    form->EraseBtn->click();
    EXPECT_EQ(sim.count(LoaderKind::Erase), 0);
    ui.answer(true);
    form->EraseBtn->click();
    EXPECT_EQ(sim.count(LoaderKind::Erase), 1);
    EXPECT_EQ(ui.questions(), std::vector<std::string>(2, "Do you really want to erase the EEPROM?"));
    EXPECT_EQ(LogOf(*form).mid(LogOf(*form).size() - 3),
              (QStringList {"Erasing EEPROM...", "  TX: X<CR>", "  RX: ERASED<CR><LF>"}));
    EXPECT_EQ(status(), " ERASED");
}

TEST_F(ConnectTest, ADeviceTarselIniDoesNotSetUpIsNamedAsSuchAndSentNothing)
{
    // TARSEL.INI lists only another device, so the device this form opens is not set up.
    dir.write("TARSEL.INI", "[Devices]\r\nOther=Oth\r\n[Oth]\r\n" + Standard);
    openForm();
    const QString notSetUp = "Device Reader is not set up in TARSEL.INI";
    // The form logs the not-set-up line once on opening and once more at each Connect, opening no
    // port and sending nothing.
    EXPECT_EQ(LogOf(*form), QStringList {notSetUp});
    EXPECT_EQ(status(), " NOT SET UP IN TARSEL.INI!");
    EXPECT_FALSE(connect());
    EXPECT_EQ(LogOf(*form), QStringList({notSetUp, notSetUp}));
    EXPECT_EQ(status(), " NOT SET UP IN TARSEL.INI!");
    EXPECT_FALSE(form->ComPort.Open());
    EXPECT_FALSE(commandsEnabled());   // nor Erase
    EXPECT_TRUE(form->ConnBtn->isEnabled() && form->ExitBtn->isEnabled());
    form->ExitBtn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ComPort.PortState(), TPortState::PortClosed);
    ASSERT_TRUE(simCaughtUp());
    EXPECT_EQ(sim.receivedBytes(), "");
    EXPECT_TRUE(ui.log().empty());

    // Set up while the window is open, the device connects at the next Connect; one that needs no connect is
    // connected at once, as when it was set up from the start.
    openForm();
    // Writing the device's keys while the window is open lets the next Connect succeed without
    // reopening.
    writeDevice(Standard);
    EXPECT_TRUE(connect());
    // TARSEL.INI is emptied before the window is reopened, so the NoConnect device is written only
    // after the window is already open.
    dir.write("TARSEL.INI", "");
    openForm();
    writeDevice(Standard + "NoConnect=1\r\nStartMsg=Ready\r\n");
    // For a NoConnect device, Connect marks it connected and shows StartMsg without a handshake,
    // leaving the status at " NOT CONNECTED".
    form->ConnBtnClick();
    EXPECT_TRUE(form->Loader.Connected && commandsEnabled() && !form->ConnBtn->isEnabled());
    EXPECT_EQ(LogOf(*form).last(), "Ready");
    EXPECT_EQ(status(), " NOT CONNECTED");
}

TEST_F(ConnectTest, TheLogKeepsTwoHundredLines)
{
    writeDevice(Standard);
    openForm();
    for (int i = 1; i <= 201; ++i)
        form->Log("line " + std::to_string(i));
    QStringList log = LogOf(*form);
    EXPECT_EQ(log.size(), 200);
    EXPECT_EQ(log.first(), "line 2");
    EXPECT_EQ(log.last(), "line 201");

    // The text is split at CR and LF, blank pieces are dropped and leading spaces are trimmed
    // while trailing ones stay: " first" becomes "first" and "second " keeps its space.
    form->LogLines(" \r\n first\rsecond \r\n\r\nthird\r\n");
    log = LogOf(*form);
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList {"first", "second ", "third"}));
    // The call dropped one old line and added three, taking the log from 200 to 202 lines.
    EXPECT_EQ(log.first(), "line 3");   // one line made room, the call may go above 200
    EXPECT_EQ(log.size(), 202);
    form->Log(std::string("\x01\x7F\xA0 end", 7));
    // Control and high bytes are shown by name or hex: 0x01 as <SOH>, 0x7F as <DEL> and 0xA0 as
    // <$A0>.
    EXPECT_EQ(LogOf(*form).last(), "<SOH><DEL><$A0> end");
}

TEST_F(ConnectTest, APortThatCannotBeOpenedIsReportedAndTheButtonsComeBack)
{
    // Removing SERIAL_COM3 leaves COM3 naming no device, so opening the port fails.
    unsetenv("SERIAL_COM3");
    writeDevice(Standard);
    openForm();
    EXPECT_FALSE(connect());
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"ie_BadId - Specified comport doesn't exist: COM3 names no device"});
    EXPECT_EQ(status(), " UNABLE TO OPEN COM3!");
    // A screenshot of the failed state is saved to the artifact directory.
    form->grab().save(QString(CORVANE_ARTIFACT_DIR) + "/tarsel-open-failed.png");
    EXPECT_TRUE(form->ConnBtn->isEnabled() && form->ExitBtn->isEnabled() && form->AbortBtn->isHidden());
    EXPECT_FALSE(commandsEnabled());
}

// For a NoConnect device the port is opened when the window opens, so the failure shows then, with
// exactly one warning, and the device stays unconnected.
TEST_F(ConnectTest, ADeviceThatNeedsNoConnectShowsAPortThatCannotBeOpened)
{
    unsetenv("SERIAL_COM3");
    writeDevice(Standard + "NoConnect=1\r\n");
    openForm();
    EXPECT_EQ(status(), " UNABLE TO OPEN COM3!");
    EXPECT_FALSE(form->Loader.Connected);
    EXPECT_EQ(ui.warnings().size(), 1u);
}

TEST_F(ConnectTest, TheLogFollowsALineThatGrowsUnlessTheUserScrolledAway)
{
    writeDevice(Standard);
    openForm();
    QScrollBar *scroll = form->LogMemo->verticalScrollBar();
    // The first pass stays at the bottom; the second scrolls to the top before the line grows.
    for (bool scrolledAway : {false, true}) {
        for (int i = 1; i <= 40; ++i)
            form->Log("line " + std::to_string(i));
        form->Log("Sending <CR>");
        ASSERT_EQ(scroll->value(), scroll->maximum());
        if (scrolledAway)
            scroll->setValue(0);
        const int before = scroll->maximum();
        // Sixty appended " ." pieces make the last line wrap, so the scroll range grows.
        for (int pass = 0; pass < 60; ++pass)   // wraps onto further rows
            form->AppendToLogLine(" .");
        EXPECT_GT(scroll->maximum(), before);
        // The view follows the growing line only if it was at the bottom; a view scrolled to the
        // top stays there.
        EXPECT_EQ(scroll->value(), scrolledAway ? 0 : scroll->maximum()) << scrolledAway;
    }
}

TEST_F(ConnectTest, EnterStartsNothingWhereverItIsPressed)
{
    for (const char *connect : {"NoConnect=0", "NoConnect=1"}) {   // Connect offered, or Download and recent files
        writeDevice(Standard + connect + "\r\n");
        openForm();
        const QString statusBefore = form->Display->text();
        const int logBefore = int(LogOf(*form).size());
        // Return and Enter are pressed on the log, on each button and on the window itself.
        for (QWidget *target : {static_cast<QWidget *>(form->LogMemo), static_cast<QWidget *>(form->MRUBtn),
                                static_cast<QWidget *>(form->ConnBtn), static_cast<QWidget *>(form->DownLoadBtn),
                                static_cast<QWidget *>(form->ExitBtn), static_cast<QWidget *>(form.get())})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(target, key);
        // Events are pumped for a while, so any action the keys might start would already show in
        // the checks below.
        PumpFor(50ms);
        EXPECT_TRUE(form->isVisible()) << connect;
        EXPECT_EQ(form->Display->text(), statusBefore) << connect;
        EXPECT_EQ(int(LogOf(*form).size()), logBefore) << connect;
        EXPECT_TRUE(ui.dialogRequests().empty()) << connect;
        EXPECT_TRUE(sim.receivedBytes().empty()) << connect;
        form.reset();
    }
}
