#include "LinkFixture.h"

#include "AppFont.h"
#include "FakeTtyDriver.h"
#include "ModalDriver.h"
#include "link/AutoScan.h"
#include "link/DeviceControl.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

#include <filesystem>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testsupport::readerRecord;
using testsupport::SimKind;

namespace {

// Stores each IMainView call as a string, with its bool argument written out, so a test can
// compare the whole sequence of calls in order.
class RecordingMainView final : public IMainView {
public:
    void UpdateMultiMenu(bool useDefault) override { calls.push_back(useDefault ? "UpdateMultiMenu(true)" : "UpdateMultiMenu(false)"); }
    void OpenEditView() override { calls.push_back("OpenEditView"); }
    void EnableSpecialMenu(bool enabled) override { calls.push_back(enabled ? "EnableSpecialMenu(true)" : "EnableSpecialMenu(false)"); }
    void CommViewCreated() override { calls.push_back("CommViewCreated"); }
    std::vector<std::string> calls;
};

// Skipping empty parts means the log's trailing newline adds no empty entry, so the list holds
// only lines the window wrote.
QStringList logLines(const TCommForm &form)
{
    return form.LogMemo->toPlainText().split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Adds to LinkFixture the window, the recorded main-view calls, the status shown at each warning,
// and helpers that make the device go away at a chosen point.
class CommFormTest : public LinkFixture {
protected:
    // The reader goes away with the far end of its line, as an adapter that is pulled out.
    void unplug()
    {
        // After this the fixture's driver is empty; several tests assert that, to prove the unplug
        // really happened before their checks.
        driver.reset();
        pty.closeMaster();
    }
    // Checks both sides of a loss: the link's port state and connection flags, and the window (all
    // three LEDs dark, lights not monitoring, body enabled, the loss line logged). On failure the
    // whole log is printed, joined by '|'.
    void expectPortShownClosed()
    {
        EXPECT_EQ(link->ComPort.PortState(), TPortState::PortClosed);
        EXPECT_FALSE(form->PortLed->Lit());
        EXPECT_FALSE(form->TxLed->Lit());
        EXPECT_FALSE(form->RxLed->Lit());
        EXPECT_FALSE(form->Lights.Monitoring());
        EXPECT_FALSE(link->Connected);
        EXPECT_TRUE(form->body()->isEnabled());
        EXPECT_FALSE(link->OperationRunning);
        EXPECT_TRUE(logLines(*form).contains(lostLine(pty.devicePath()))) << logLines(*form).join('|').toStdString();
    }
    static QString lostLine(const std::string &path)
    {
        // Spaces are swapped for the same blank marker that the expected log lines elsewhere use,
        // because the log shows blanks that way. The path is a parameter so the replug test can
        // pass its link name instead of the pty path.
        return QString::fromStdString("Device lost: COM1, " + path + ". Plug the device in and press Connect")
            .replace(' ', QChar(0xB7));
    }
    std::string lostError() const
    {
        // The warning an operation raises on a lost port; it is built from the pty's own path, so
        // it only fits tests where the port opens that path directly.
        return "ie_NOpen - device not open: COM1, " + pty.devicePath() + " was lost (it hung up or was unplugged)";
    }
    // Unplugs the reader as soon as it has received its first enter-host-mode command.
    void unplugAtTheFirstEnter(QTimer &watch)
    {
        // Polls every 2 ms, and the watch timer must outlive the click that runs the event loop.
        // The timer is stopped before unplugging so the unplug happens only once.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sim.count(SimKind::Enter) == 0) return;
            watch.stop();
            unplug();
        });
        watch.start(2);
    }
    // Connects, then runs Get through its button with the dump on; the reader is unplugged as soon as the
    // configuration read is shown, before the program lets it out of host mode.
    void getAndUnplugRightAfterTheRead()
    {
        openWindow();
        // Connect runs before Debug is set, so only the Get writes the dump and only its outcome
        // reaches the warnings.
        form->ConnBtnClick();
        Settings.Debug = true;
        struct : IEditView {
            CommFormTest *test;
            void RefreshAll() override { test->unplug(); }
        } editor;
        editor.test = this;
        link->EditView = &editor;
        // invokeMethod on the same thread calls the slot directly, so the whole Get, including the
        // unplug, has finished when this returns.
        QMetaObject::invokeMethod(form->GetCfgBtn, "click");
        link->EditView = nullptr;
        // An empty driver proves RefreshAll ran, meaning the read really got as far as being
        // shown.
        ASSERT_FALSE(driver);
    }
    void expectNotConnected()
    {
        // The state a failed connect must leave: no connection, the banner and an empty host
        // title, Get disabled, the body usable, and the special menu re-enabled as the last
        // main-view call.
        EXPECT_FALSE(link->Connected);
        EXPECT_EQ(form->DisplayPanel->text(), " NOT CONNECTED");
        EXPECT_EQ(form->HostGroup->title(), "");
        EXPECT_FALSE(form->GetCfgBtn->isEnabled());
        EXPECT_TRUE(form->body()->isEnabled());
        EXPECT_EQ(mainView.calls.back(), "EnableSpecialMenu(true)");
    }

    void openWindow()
    {
        // The link is started and the main view attached before the window is built, so the
        // window's CommViewCreated call is recorded first.
        startLink();
        link->MainView = &mainView;
        form = new TCommForm;
        form->show();
        // Records the status panel's text at each warning. The QPointer check covers warnings that
        // come after the window has gone.
        ui.onWarning = [this] {
            if (form) statusAtWarnings.push_back(form->DisplayPanel->text().toStdString());
        };
    }
    void TearDown() override
    {
        // Deleting a null QPointer's data does nothing, so tests whose window closed and deleted
        // itself are covered too.
        delete form.data();
        LinkFixture::TearDown();
    }

    RecordingMainView mainView;
    // A QPointer, so a window deleted on close reads as null instead of dangling.
    QPointer<TCommForm> form;
    // Each entry is the status text shown when a warning arrived, in the order the warnings came.
    std::vector<std::string> statusAtWarnings;   // what the window showed as each warning came
};

TEST_F(CommFormTest, ConnectReadsTheConfigurationIntoTheTemplate)
{
    // Debug=1 makes the connect write DUMPCFG.TXT; ScopedCwd makes the temporary folder the
    // working directory, so the dump lands there.
    writeIni("[Misc]\nDebug=1\n");
    testsupport::ScopedCwd cwd(dir.path());
    openWindow();
    // With the log button on, every TX/RX exchange is logged, which the expected lines below rely
    // on.
    form->LogBtn->setChecked(true);
    form->ConnBtnClick();

    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::Identify, SimKind::Dump, SimKind::Exit}));
    EXPECT_EQ(logLines(*form), (QStringList {"TX:\u00B7<ESC>[C", "RX:\u00B7<ESC>H<CR><LF>", "TX:\u00B7<ESC>[E",
                                             "Device:\u00B7M100", "Template:\u00B7M100", "Loading...OK", "Info:\u00B7V1.2",
                                             "TX:\u00B7<ESC>[D", "RX:\u00B7<ESC>L<CR><LF>", "RX:\u00B7<Configuration...>",
                                             "RX:\u00B7<CR><LF>", "TX:\u00B7<ESC>[A", "RX:\u00B7<ESC>X<CR><LF>", "OK"}));
    EXPECT_EQ(form->HostGroup->title(), "Device: M100");
    EXPECT_EQ(form->PortGroup->title(), "Port: COM1,9600,N81");
    EXPECT_EQ(form->DisplayPanel->text(), " M100 V1.2");
    EXPECT_FALSE(tpl.IsEmpty());
    EXPECT_EQ(tpl.GetConfiguration(), (ConfigRecords {readerRecord("AB", 0), readerRecord("AC", 1)}));
    EXPECT_TRUE(link->Connected);
    EXPECT_FALSE(link->InHostMode);
    EXPECT_TRUE(form->GetCfgBtn->isEnabled());
    EXPECT_TRUE(form->body()->isEnabled());
    // Special commands are disabled while the connect runs, enabled again at its end, and the
    // editor is opened last, after a successful read.
    EXPECT_EQ(mainView.calls, (std::vector<std::string> {"CommViewCreated", "EnableSpecialMenu(false)",
                                                         "UpdateMultiMenu(false)", "EnableSpecialMenu(true)", "OpenEditView"}));
    EXPECT_NE(dir.read("DUMPCFG.TXT").find("Configuration Dump - M100 V1.2"), std::string::npos);
    EXPECT_NE(dir.read("CORVANE.INI").find("[Forms]"), std::string::npos);   // the INI was written
    // An empty UI log means no warning or question was raised anywhere in the connect.
    EXPECT_TRUE(ui.log().empty());
}

// A dump that cannot be written is reported with its folder once the reader is out of host mode and the result
// is shown; the configuration is read all the same.
TEST_F(CommFormTest, ADumpThatCannotBeWrittenIsReportedOnceAndConnectGoesOn)
{
    writeIni("[Misc]\nDebug=1\n");
    testsupport::ScopedCwd cwd(dir.path());
    ::chmod(dir.write("DUMPCFG.TXT", "old dump").c_str(), 0444);
    openWindow();
    // Two connects in a row get identical checks, so the second one must not add to the single
    // warning and status recorded.
    for (int round = 0; round < 2; ++round) {
        form->ConnBtnClick();
        EXPECT_TRUE(link->Connected) << round;
        EXPECT_FALSE(link->InHostMode) << round;
        EXPECT_TRUE(form->GetCfgBtn->isEnabled()) << round;
        EXPECT_EQ(tpl.GetConfiguration(), (ConfigRecords {readerRecord("AB", 0), readerRecord("AC", 1)}));
        EXPECT_EQ(form->DisplayPanel->text(), " M100 V1.2") << round;
        EXPECT_EQ(ui.warnings(), std::vector<std::string> {"The configuration dump was not written.\rUnable to write "
                                                           "DUMPCFG.TXT in " + dir.path().string() + ": Permission denied"});
        // The warning came after the result was shown, while the status read " Configuration
        // received".
        EXPECT_EQ(statusAtWarnings, std::vector<std::string> {" Configuration received"});
    }
    EXPECT_EQ(dir.read("DUMPCFG.TXT"), "old dump");
}

// The reader is lost after the read, before it leaves host mode: the dump is written all the same, and a dump
// that cannot be written is reported after the failed leave, before the loss.
TEST_F(CommFormTest, AReaderLostRightAfterTheReadStillGetsItsDump)
{
    testsupport::ScopedCwd cwd(dir.path());
    // No Debug in the INI here; the helper switches it on after the connect.
    getAndUnplugRightAfterTheRead();
    EXPECT_NE(dir.read("DUMPCFG.TXT").find("Configuration Dump - M100 V1.2"), std::string::npos);
    // Only the loss is reported, so writing the dump succeeded even though the reader was already
    // gone.
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
}

TEST_F(CommFormTest, ADumpThatCannotBeWrittenIsReportedAfterAFailedLeave)
{
    testsupport::ScopedCwd cwd(dir.path());
    ::chmod(dir.write("DUMPCFG.TXT", "old dump").c_str(), 0444);
    getAndUnplugRightAfterTheRead();
    EXPECT_EQ(ui.warnings(), (std::vector<std::string> {"The configuration dump was not written.\rUnable to write "
                                                        "DUMPCFG.TXT in " + dir.path().string() + ": Permission denied",
                                                        lostError()}));
    // Both warnings came after the transfer was shown as failed, with the dump warning first and
    // the loss second.
    EXPECT_EQ(statusAtWarnings, (std::vector<std::string> {" Transfer failed!", " Transfer failed!"}));
}

TEST_F(CommFormTest, ConnectReadsTheConfigurationThroughAUsbSerialAdapter)
{
    testsupport::FakeTtyDriver adapter;
    // Registers the pty as a USB-serial adapter, so the port opens it through that kind of driver.
    adapter.add(pty.devicePath(), testsupport::FakeTtyDriver::Kind::UsbSerial);
    openWindow();
    // The window opens the port on its own, before any Connect.
    ASSERT_EQ(link->ComPort.PortState(), TPortState::PortOpen);
    form->ConnBtnClick();
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::Identify, SimKind::Dump, SimKind::Exit}));
    EXPECT_EQ(tpl.GetConfiguration(), (ConfigRecords {readerRecord("AB", 0), readerRecord("AC", 1)}));
    EXPECT_EQ(form->DisplayPanel->text(), " M100 V1.2");
    EXPECT_TRUE(ui.log().empty());
}

TEST_F(CommFormTest, ConnectWithAMissingTemplateLeavesHostModeAndStaysUsable)
{
    // The model that identifies as "M300 X" names a template file that does not exist.
    writeIni("[M300]\nDevTpl=NOPE.TPL\n");
    sim.setIdentification("M300 X");
    openWindow();
    form->ConnBtnClick();

    // There is no Dump: without a template nothing is read, but host mode is still left with Exit.
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::Identify, SimKind::Exit}));
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"Template NOPE.TPL not found!"});
    EXPECT_TRUE(tpl.IsEmpty());
    EXPECT_FALSE(link->InHostMode);
    EXPECT_TRUE(link->Monitoring);
    EXPECT_TRUE(form->body()->isEnabled());
    EXPECT_TRUE(form->GetCfgBtn->isEnabled());
    EXPECT_EQ(mainView.calls.back(), "OpenEditView");

    // Get with no template is refused before anything is sent, so the simulator sees no second
    // Enter.
    form->GetCfgBtnClick();
    EXPECT_EQ(ui.warnings().back(), "No template available!");
    EXPECT_EQ(sim.count(SimKind::Enter), 1);
}

TEST_F(CommFormTest, AFailedConnectDisablesTheCommands)
{
    writeIni("[Misc]\nDefTimeout=8\n");
    ParseCommandLine(",1B3031");   // remoted: no auto-connect
    // A silent simulator never answers, so the connect fails once the INI's DefTimeout runs out.
    sim.setSilent(true);
    openWindow();
    form->ConnBtnClick();
    EXPECT_EQ(form->DisplayPanel->text(), " NOT CONNECTED");
    EXPECT_EQ(form->HostGroup->title(), "");
    EXPECT_FALSE(form->GetCfgBtn->isEnabled());
    EXPECT_TRUE(form->body()->isEnabled());
    EXPECT_EQ(mainView.calls.back(), "EnableSpecialMenu(true)");
}

TEST_F(CommFormTest, AConnectOnAPortThatCannotBeUsedShowsItIsNotConnected)
{
    openWindow();
    form->ConnBtnClick();
    {
        // The GUI thread is held up as the close begins, as on a loaded machine, while the reader sends a byte:
        // the close goes on once the port's threads have its message on the way, and must not wait for it.
        TSerBaseDispatcher *dispatcher = link->ComPort.Dispatcher();
        bool onItsWay = false;
        // The static hook runs inside ClosePort. It writes a byte and waits up to 10 s for the
        // dispatcher to report that it is dispatching, so the close then goes on with a message
        // already in flight.
        TSerCustomComPort::CloseHook = [&] {
            pty.write("x");
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!(onItsWay = dispatcher->Dispatching()) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        };
        // The destructor clears the static hook even when an assertion returns early, so later
        // tests never run it.
        struct Unhook {
            ~Unhook() { TSerCustomComPort::CloseHook = nullptr; }
        } unhook;
        link->ClosePort();
        // False if the dispatcher never started dispatching within the 10 s, in which case the
        // in-flight case was not exercised.
        ASSERT_TRUE(onItsWay);
    }
    EXPECT_EQ(link->ComPort.PortState(), TPortState::PortClosed);
    // Earlier warnings are dropped so that only the failed connect's report is counted.
    ui.clear();
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    EXPECT_EQ(ui.warnings().size(), 1u);   // the port's error, through the default report
    EXPECT_EQ(form->DisplayPanel->text(), " NOT CONNECTED");
    EXPECT_EQ(form->HostGroup->title(), "");
    EXPECT_FALSE(form->GetCfgBtn->isEnabled());
    EXPECT_TRUE(form->body()->isEnabled());
    EXPECT_EQ(mainView.calls.back(), "EnableSpecialMenu(true)");
}

TEST_F(CommFormTest, FixedClientAreaWhoseControlsStayPutWhenAConnectFails)
{
    writeIni("[Misc]\nDefTimeout=8\n");
    ParseCommandLine(",1B3031");   // remoted: no auto-connect
    sim.setSilent(true);
    openWindow();
    // Pumping lets the window finish its layout before sizes are read.
    PumpFor(20ms);
    EXPECT_EQ(form->widget()->size(), QSize(205, 328));
    const QSize frame = form->size();
    // A resize request must be ignored, because the frame is fixed around a fixed client area.
    form->resize(frame + QSize(100, 100));
    EXPECT_EQ(form->size(), frame);

    // Records the geometry of every descendant of the body, so that any control moved by the
    // failed connect is named in the failure message.
    std::vector<std::pair<QWidget *, QRect>> before;
    for (QWidget *child : form->body()->findChildren<QWidget *>()) before.emplace_back(child, child->geometry());
    form->ConnBtnClick();
    PumpFor(20ms);
    ASSERT_EQ(form->HostGroup->title(), "");
    for (const auto &[child, at] : before)
        EXPECT_EQ(child->geometry(), at) << child->metaObject()->className() << " " << child->objectName().toStdString();
}

TEST_F(CommFormTest, APortErrorDuringGetLeavesTheWindowUsable)
{
    openWindow();
    form->ConnBtnClick();
    ui.clear();
    // Closing the port first makes the Get fail on a port error, not on a device reply.
    link->ClosePort();
    QMetaObject::invokeMethod(form->GetCfgBtn, "click");
    EXPECT_EQ(ui.warnings().size(), 1u);   // the port's error, through the default report
    EXPECT_TRUE(form->body()->isEnabled());
    // The commands menu must be enabled again once the failed operation ends.
    EXPECT_TRUE(form->CommandsMenu->menuAction()->isEnabled());
    EXPECT_EQ(form->DisplayPanel->text(), " Transfer failed!");
    EXPECT_FALSE(link->OperationRunning);
}

TEST_F(CommFormTest, DeviceErrorsAreLoggedAndShown)
{
    openWindow();
    // A forced line that begins with ESC W is logged without that prefix and its line end, and
    // raised as "Error 12 bad".
    form->AddLog("\x1BW12 bad\r\n", true);
    form->AddLog("A B", true);
    // A line that is not forced is dropped, since the log button is off.
    form->AddLog("not forced", false);
    EXPECT_EQ(logLines(*form), (QStringList {"12 bad", "A\u00B7B"}));
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"Error 12 bad"});
    // Status text is shown with a leading space, as in every status check here.
    form->ShowStatus("a b");
    EXPECT_EQ(form->DisplayPanel->text(), " a b");
}

TEST_F(CommFormTest, TheLogKeepsTwoHundredLines)
{
    openWindow();
    // 201 lines: the oldest one is dropped, so the log starts at line2.
    for (int i = 1; i <= 201; ++i) form->AddLog("line" + std::to_string(i), true);
    const QStringList lines = logLines(*form);
    EXPECT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.front(), "line2");
}

// Short lines fill the log first; then received lines wider than the window bring the horizontal scroll bar,
// and the log goes past its 200 lines. Each font size gives the log another height in lines.
TEST_F(CommFormTest, TheLogKeepsItsNewestLineInViewWhateverItsWidth)
{
    startLink();
    // 124 characters, wider than the log at every font size tried.
    const std::string wide = "RX: " + std::string(120, 'W');
    for (double points : {8.0, 9.0, 10.0, 11.0, 12.0}) {
        const testsupport::AppFont font(points);
        TCommForm window;
        window.show();
        for (int i = 1; i <= 230; ++i) {
            // The first 20 lines are short; after that, every seventh line is short and the rest
            // are wide, each numbered so no two are the same.
            window.AddLog(i <= 20 || i % 7 == 0 ? "TX: short" : wide + std::to_string(i), true);
            QCoreApplication::processEvents();
            // The last block's cursor rectangle must lie inside the viewport after each line,
            // meaning the newest line is fully in view.
            const QRect at = window.LogMemo->cursorRect(QTextCursor(window.LogMemo->document()->lastBlock()));
            ASSERT_GE(at.top(), 0) << points << " pt, after line " << i;
            ASSERT_LE(at.bottom(), window.LogMemo->viewport()->height()) << points << " pt, after line " << i;
        }
        EXPECT_TRUE(window.LogMemo->horizontalScrollBar()->isVisible()) << points << " pt";
    }
}

// Scrolled back to read, the log stays where it is as lines come, and follows again once shown to its end.
TEST_F(CommFormTest, TheLogScrolledBackStaysThere)
{
    startLink();
    TCommForm window;
    window.show();
    for (int i = 1; i <= 60; ++i)
        window.AddLog("RX: " + std::string(i % 2 ? 120 : 10, 'W'), true);
    QScrollBar *bar = window.LogMemo->verticalScrollBar();
    // Any position below the maximum counts as scrolled back.
    bar->setValue(5);
    window.AddLog("RX: one more", true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 5);
    // Scrolling to the end makes the log follow new lines again.
    bar->setValue(bar->maximum());
    window.AddLog("RX: and one more", true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(CommFormTest, SendSavesToEepromAndKeepsTheRecordsOutOfTheLog)
{
    // The simulator takes 1.5 s to save to EEPROM, so the send must wait for the save and not take
    // a slow reply as a failure.
    sim.setEepromDelay(1500ms);
    openWindow();
    form->ConnBtnClick();
    form->LogBtn->setChecked(true);
    form->LogMemo->clear();
    sim.clearTranscript();
    tpl.SetEntryValue(tpl.Pages(0).Entries(1), 0);   // Volume: Low
    // Clicking the EEPROM button turns on saving to EEPROM for the send.
    form->EEPROMBtn->click();
    EXPECT_EQ(form->EEPROMBtn->text(), "EEPROM");
    // Answers yes to the question the send asks before saving.
    ui.answer(true);
    form->SendCfgBtnClick();

    // Only AC changes to 0 in the records sent, between entering and leaving host mode.
    EXPECT_EQ(sim.receivedBytes(), std::string("\x1B[C\x1B[B") + readerRecord("AB", 0) + readerRecord("AC", 0) +
                                       "\x1BIA \x1B[A");
    EXPECT_EQ(sim.eeprom().value("\x1B" "AC"), 0);
    EXPECT_EQ(form->DisplayPanel->text(), " Configuration sent");
    EXPECT_TRUE(form->LogBtn->isChecked());
    // Configuration records stay out of the log, but the framing commands are still logged.
    EXPECT_FALSE(logLines(*form).contains("TX:\u00B7<ESC>AB<NUL>"));
    EXPECT_TRUE(logLines(*form).contains("TX:\u00B7<ESC>[C"));
}

TEST_F(CommFormTest, EepromOnlyKeepsTheButtonDown)
{
    writeIni("");
    // EEPROMOnly=1 is appended at the very end of the written INI.
    dir.write("CORVANE.INI", dir.read("CORVANE.INI") + "EEPROMOnly=1\n");
    openWindow();
    form->ConnBtnClick();
    EXPECT_TRUE(form->EEPROMBtn->isChecked());
    EXPECT_EQ(form->EEPROMBtn->text(), "EEPROM");
    // Neither the button nor the menu item can turn EEPROM mode off.
    form->EEPROMBtn->click();
    EXPECT_TRUE(form->EEPROMBtn->isChecked());
    form->EEPROMItem->trigger();
    EXPECT_TRUE(form->EEPROMBtn->isChecked());
    EXPECT_TRUE(form->EEPROMItem->isChecked());
}

TEST_F(CommFormTest, DefaultThenUpdateTheEditor)
{
    // RAM starts different from the defaults, so the read-back afterwards can be told apart from
    // it.
    sim.setRam({readerRecord("AB", 1), readerRecord("AC", 0)});
    openWindow();
    form->ConnBtnClick();
    sim.clearTranscript();
    ui.answer(true);   // "Update edit window?"
    form->DefaultBtnClick();
    EXPECT_EQ(ui.questions(), std::vector<std::string> {"Update edit window?\rWarning: the current configuration will be overwritten!"});
    // Default restores and saves in one host-mode session, then opens a second one to read the
    // configuration back into the editor.
    EXPECT_TRUE(sim.expectSequence({SimKind::Enter, SimKind::ProgramMode, SimKind::RestoreDefaults, SimKind::SaveRam,
                                    SimKind::Exit, SimKind::Enter, SimKind::Dump, SimKind::Exit}));
    EXPECT_EQ(tpl.GetConfiguration(), (ConfigRecords {readerRecord("AB", 0), readerRecord("AC", 1)}));
    EXPECT_EQ(form->DisplayPanel->text(), " Configuration received");
}

TEST_F(CommFormTest, DefaultWithAFailedEepromSaveIsAFailure)
{
    openWindow();
    form->ConnBtnClick();
    // With EEPROM mode on, Default saves to EEPROM, which the simulator then fails with a device
    // error.
    form->EEPROMBtn->click();
    sim.setDeviceError(SimKind::SaveEeprom, "E2 write");
    ui.clear();
    ui.answer(true);   // "Save to EEPROM?"
    form->DefaultBtnClick();
    EXPECT_EQ(sim.count(SimKind::SaveEeprom), 1);
    EXPECT_EQ(form->DisplayPanel->text(), " Command failed!");
    EXPECT_EQ(ui.questions(), std::vector<std::string> {"Save to EEPROM?"});   // no offer to update the editor
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {"Error E2 write"});
    // Host mode is left even after the device error.
    EXPECT_FALSE(link->InHostMode);
}

TEST_F(CommFormTest, CustomCommandsFromButtonAndMenu)
{
    const std::string buttons = "CustomBtn2=Shut,Shutter,1B5331\nCustomBtn3=Odd,Odd reply,1B5332\n";
    writeIni("[Reserved]\n" + buttons);
    // The buttons appear in both the Reserved section and the model's own section, since the model
    // has a DevPath.
    dir.write("CORVANE.INI", dir.read("CORVANE.INI") + buttons);   // the model's own buttons (it has a DevPath)
    sim.addCustomCommand("\x1B" "S1", "OK\r\n");
    sim.addCustomCommand("\x1B" "S2", "no line end");
    openWindow();
    // No CustomBtn1 is configured, so the first slot is hidden.
    EXPECT_FALSE(form->CustBtn[0]->isVisibleTo(form.data()));
    EXPECT_TRUE(form->CustBtn[1]->isVisibleTo(form.data()));
    EXPECT_EQ(form->CustBtn[1]->text(), "Shut");
    EXPECT_EQ(form->CustItem[1]->text(), "Shutter");
    // The separator before the custom items shows once any custom command exists.
    EXPECT_TRUE(form->Sep3->isVisible());
    form->ConnBtnClick();
    sim.clearTranscript();

    form->CustItem[1]->trigger();
    // The custom command is sent alone, between entering and leaving host mode.
    EXPECT_EQ(sim.receivedBytes(), "\x1B[C\x1B" "S1\x1B[A");
    EXPECT_EQ(form->DisplayPanel->text(), " Shutter OK");

    // The third command's reply has no line end, so it counts as failed and host mode is still
    // left.
    form->CustBtn[2]->click();
    EXPECT_EQ(form->DisplayPanel->text(), " Command failed!");
    EXPECT_FALSE(link->InHostMode);
}

TEST_F(CommFormTest, ASecondOperationIsRefusedWhileOneRuns)
{
    openWindow();
    // While this operation object exists, the link counts as busy, so both commands are refused
    // and nothing reaches the simulator.
    TLinkOperation running(*link);
    form->GetCfgBtnClick();
    form->ConnBtnClick();
    EXPECT_TRUE(sim.received().empty());
}

TEST_F(CommFormTest, ClosingLeavesHostModeAndUnregisters)
{
    openWindow();
    form->ConnBtnClick();
    form->InterBtn->click();
    EXPECT_TRUE(link->Interactive);
    EXPECT_TRUE(form->InterItem->isChecked());
    form->close();
    // Pumping the event loop lets the deferred deletion run, so the QPointer turns null.
    PumpFor(50ms);
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(link->HasCommView());
    EXPECT_FALSE(link->Interactive);
    // Closing leaves interactive mode, removes the window from the link and clears the global
    // CommForm.
    EXPECT_EQ(CommForm, nullptr);
}

TEST_F(CommFormTest, AnIdleDeviceThatIsLostClosesThePortAndTheNextCommandSaysSo)
{
    openWindow();
    form->ConnBtnClick();
    ASSERT_TRUE(form->PortLed->Lit());
    ASSERT_TRUE(form->Lights.Monitoring());
    unplug();
    // Loss of an idle reader is noticed without any command, within 2 s.
    ASSERT_TRUE(PumpUntil([&] { return link->ComPort.PortState() == TPortState::PortClosed; }, 2s));
    expectPortShownClosed();
    EXPECT_EQ(form->DisplayPanel->text(), " Device lost!");
    // A screenshot of the lost state, saved for a person to look at.
    form->grab().save(QString(CORVANE_ARTIFACT_DIR) + "/device-control-lost.png");

    ui.clear();
    const auto start = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(form->GetCfgBtn, "click");
    // The next command fails at once on the lost port, instead of waiting out a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
    EXPECT_EQ(form->DisplayPanel->text(), " Transfer failed!");
}

TEST_F(CommFormTest, ADeviceLostDuringAConfigurationDumpEndsTheConnectPromptly)
{
    testsupport::ReaderSim::DumpOptions slow;
    // A 20 ms gap between dump lines keeps the dump running long enough for the unplug to land in
    // the middle of it.
    slow.gap = 20ms;
    sim.setDumpOptions(slow);
    openWindow();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sim.count(SimKind::Dump) == 0) return;
        watch.stop();
        // The unplug comes 60 ms after the dump starts, so the timing check subtracts those 60 ms.
        QTimer::singleShot(60, [&] { unplug(); });
    });
    watch.start(2);
    const auto start = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(driver);   // the loss came during the dump
    EXPECT_LT(took - 60ms, 2s);
    expectPortShownClosed();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
    EXPECT_EQ(mainView.calls.back(), "EnableSpecialMenu(true)");   // no editor opened for a lost reader
}

TEST_F(CommFormTest, ADeviceLostDuringHostModeEntryShowsNotConnected)
{
    writeIni("[Misc]\nDefTimeout=8\n");
    sim.setSilent(true);
    openWindow();
    QTimer watch;
    // The simulator is silent, so the connect is still waiting for a reply to Enter when the
    // reader goes away.
    unplugAtTheFirstEnter(watch);
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    ASSERT_FALSE(driver);
    expectNotConnected();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
    // The port is closed later, once the loss is noticed after the failed connect.
    ASSERT_TRUE(PumpUntil([&] { return link->ComPort.PortState() == TPortState::PortClosed; }, 2s));
    expectPortShownClosed();
}

TEST_F(CommFormTest, ADeviceLostDuringTheAutoConnectScanEndsItWithNothingFound)
{
    // Taken together, these settings run the auto-connect scan, and the existing note says an exit
    // follows each try.
    writeIni("[Misc]\nDefTimeout=8\nAutoBaud=9600,4800,2400\nAutoMode=1\n");   // slow: an exit after each try
    sim.setSilent(true);
    openWindow();
    int scanResult = -1;
    // Runs when the scan dialog is shown modally; it records the dialog's result and unplugs 100
    // ms later, while the scan is running.
    testsupport::OnModal<TAutoForm> user([&](TAutoForm &dialog) {
        QObject::connect(&dialog, &QDialog::finished, [&](int result) { scanResult = result; });
        QTimer::singleShot(100, &dialog, [this] { unplug(); });
    });
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    ASSERT_TRUE(user.ran());
    ASSERT_FALSE(driver);
    EXPECT_EQ(scanResult, QDialog::Rejected);   // nothing found
    expectNotConnected();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
    EXPECT_EQ(form->PortGroup->title(), "Port: COM1,9600,N81");   // the settings it had, for the next open
}

TEST_F(CommFormTest, ADeviceLostJustBeforeTheQuickTryKeepsThePortsSettingsForTheNextOpen)
{
    writeIni("[Misc]\nDefTimeout=8\n");
    sim.setSilent(true);
    openWindow();
    // A baud rate other than the INI's, so a reset of the port settings would show.
    link->ComPort.SetBaud(19200);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sim.count(SimKind::Exit) < 2) return;   // the exit command that comes before the auto-connect
        watch.stop();
        unplug();
    });
    watch.start(2);
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    ASSERT_FALSE(driver);
    expectNotConnected();
    EXPECT_EQ(ui.warnings(), std::vector<std::string> {lostError()});
    EXPECT_EQ(link->ComPort.Baud(), 19200);
}

TEST_F(CommFormTest, AfterTheDeviceIsPluggedInAgainConnectReadsTheConfigurationWithoutARestart)
{
    // The port names its device by a link, as the stable names of serial devices do; the device comes back as
    // another node behind the same name.
    const std::string name = dir.file("ttyReader");
    // The device is reached through a link in the temporary folder, and SERIAL_COM1 points COM1 at
    // it, so the loss line names the link.
    std::filesystem::create_symlink(pty.devicePath(), name);
    setenv("SERIAL_COM1", name.c_str(), 1);
    openWindow();
    form->ConnBtnClick();
    ASSERT_TRUE(link->Connected);
    unplug();
    ASSERT_TRUE(PumpUntil([&] { return link->ComPort.PortState() == TPortState::PortClosed; }, 2s));
    EXPECT_TRUE(logLines(*form).contains(lostLine(name))) << logLines(*form).join('|').toStdString();

    // Not back yet: the open fails, and the port stays lost for the next try.
    std::filesystem::remove(name);
    ui.clear();
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    expectNotConnected();
    EXPECT_EQ(ui.warnings().size(), 1u);
    EXPECT_EQ(link->ComPort.LostDevice(), "COM1, " + name);

    // A new pty behind the same link name, with its own simulator driver on the new master.
    testsupport::Pty pluggedIn;
    std::filesystem::create_symlink(pluggedIn.devicePath(), name);
    testsupport::ReaderSimGuiDriver reader(sim, pluggedIn.masterFd());
    ui.clear();
    QMetaObject::invokeMethod(form->ConnBtn, "click");
    EXPECT_TRUE(ui.log().empty());
    EXPECT_TRUE(link->Connected);
    // Two dumps: one from the first connect and one from this connect after the replug.
    EXPECT_EQ(sim.count(SimKind::Dump), 2);   // the configuration read again
    EXPECT_EQ(tpl.GetConfiguration(), (ConfigRecords {readerRecord("AB", 0), readerRecord("AC", 1)}));
    EXPECT_EQ(form->DisplayPanel->text(), " M100 V1.2");
    EXPECT_TRUE(form->PortLed->Lit());
    EXPECT_TRUE(link->ComPort.LostDevice().empty());
    // The port is closed here, while the local pty and its driver still exist.
    link->ClosePort();
}
