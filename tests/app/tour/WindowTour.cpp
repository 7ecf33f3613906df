/*
 * Builds a test session of the application around a simulated reader on a pseudo-terminal: a
 * temporary folder holding the example files, with COM1 pointing to the terminal's slave side. The
 * constructor writes that folder, starts the settings module and the main window, and connects, so
 * connected() can be checked before visiting. visit() then shows the windows in a fixed order,
 * each first put into a populated state, hands each one to the callback with its name, and deletes
 * the windows it created. Modal dialogs are reached through OnModal and WhenReady handlers that
 * run while the dialog's own loop is running. The destructor tears down the main window and the
 * settings module before the reader driver.
 */
#include "WindowTour.h"

#include "ExampleReader.h"
#include "ModalDriver.h"
#include "Pump.h"
#include "ReaderConfigStore.h"
#include "app/About.h"
#include "app/MainWindow.h"
#include "app/Setup.h"
#include "app/Splash.h"
#include "download/TarselSettings.h"
#include "download/DownloadWindow.h"
#include "download/ProgressWindow.h"
#include "download/DevicePicker.h"
#include "editor/CompareDialog.h"
#include "editor/DatabaseRecordDialog.h"
#include "editor/ConfigDatabase.h"
#include "editor/DatabaseWindow.h"
#include "editor/EditForm.h"
#include "editor/FileBrowser.h"
#include "editor/LoadConfigDialog.h"
#include "editor/OleDate.h"
#include "editor/OverflowCalculator.h"
#include "editor/StringDialog.h"
#include "editor/LoadTemplateDialog.h"
#include "editor/Value16Dialog.h"
#include "link/AutoScan.h"
#include "link/ReaderLink.h"
#include "link/DeviceControl.h"
#include "link/MacroEditor.h"
#include "link/TerminalWindow.h"
#include "model/Settings.h"
#include "model/SettingsModule.h"
#include "model/Template.h"
#include "platform/FileContents.h"
#include "platform/IniFile.h"
#include "link/SevenSegmentDigit.h"
#include "serial/SerPortSelectDialog.h"
#include "serial/SerStatusLight.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QTreeWidget>
#include <QTableWidget>

#include <cstdlib>

using namespace std::chrono_literals;

namespace testsupport {

namespace {

// A file of the examples folder; empty when it cannot be read, which the tour then shows.
std::string ExampleBytes(const std::string &name) { return ReadFileContents(ExampleFile(name)).value_or(""); }

// Shows the window, lets it settle and hands it on; deletes it afterwards.
template <class Window>
void Tour(const std::function<void(const std::string &, QWidget &)> &visit, const std::string &name, Window *window)
{
    // Takes ownership of the window: it is shown, events are pumped for 50 ms so that layout and
    // deferred work settle, and it is deleted after the callback.
    window->show();
    PumpFor(50ms);
    visit(name, *window);
    delete window;
}

} // namespace

WindowTour::WindowTour()
{
    // Set before the main window starts, so that the only port offered is COM1, pointing to the
    // pseudo-terminal.
    setenv("SERIAL_NO_DEFAULT_PORTS", "1", 1);
    setenv("SERIAL_COM1", pty.devicePath().c_str(), 1);
    const std::string dev = dir.path().string() + "/dev";
    dir.write("dev/M100.TPL", ExampleBytes("M100.TPL"));
    dir.write("dev/BENCH.CFG", ExampleBytes("BENCH.CFG"));
    // The example INI with the device folder of this tour, and without the dump into the current folder.
    IniFile ini(dir.write("CORVANE.INI", ExampleBytes("CORVANE.INI")));
    // The device path is pointed at the tour's own dev folder, which holds the template and
    // configuration copied above.
    ini.WriteString("M100", "DevPath", dev);
    ini.WriteBool("Misc", "Debug", false);
    dir.write("TARSEL.INI", ExampleBytes("TARSEL.INI"));
    dir.write("DEMO.BIN", ExampleBytes("DEMO.BIN"));
    TarselDir = dir.path().string();
    MakeExampleReader(sim);
    // The driver plays the reader on the master side of the pseudo-terminal.
    driver = std::make_unique<ReaderSimGuiDriver>(sim, pty.masterFd());

    // The settings module must be started in the temporary folder before the main form is
    // constructed.
    StartSettingsModule(dir.file("corvane"), "");
    main = new TMainForm;
    main->show();
    main->CommBtnClick();
    // The connect button is clicked only if the device-control window exists; connected() later
    // reports whether the connection worked.
    if (CommForm) CommForm->ConnBtnClick();
    PumpFor(50ms);
}

WindowTour::~WindowTour()
{
    delete main;
    EndSettingsModule();
    TarselDir.clear();
    driver.reset();
}

bool WindowTour::connected() const { return CommDM && CommDM->Connected && EditForm; }

void WindowTour::visit(const std::function<void(const std::string &name, QWidget &window)> &visit)
{
    // Nothing is visited without a connection, so a test that counts its visits fails.
    if (!connected()) return;
    EditForm->TabSet->setCurrentIndex(1);
    main->TermBtnClick();
    // Traffic in the Terminal: host mode, two macros, then a code that the reader reads on its own after host mode.
    TermForm->EnterBtnClick();
    // Macros are chosen by name prefix; choosing one sends it to the reader.
    for (const char *macro : {"Identify", "Version"})
        TermForm->MacroComboChange(TermForm->MacroCombo->findText(macro, Qt::MatchStartsWith));
    TermForm->ExitBtnClick();
    // The simulated reader sends this code after host mode has ended.
    driver->send("4006381333931\r\n");
    PumpFor(50ms);
    visit("main-window", *main);
    visit("device-control", *CommForm);
    visit("editor", *EditForm);
    visit("terminal", *TermForm);
    {
        // Runs once the macro dialog opens modally; rejecting it lets MacroBtnClick return.
        OnModal<TMacroForm> macros([&](TMacroForm &dialog) {
            PumpFor(50ms);
            visit("macro-editor", dialog);
            dialog.reject();
        });
        TermForm->MacroBtnClick();
    }

    auto *decimal = new TXSBForm(EditForm);
    decimal->SetValue(1000);
    Tour(visit, "decimal-value", decimal);
    auto *text = new TStrForm(EditForm);
    // The text holds a carriage return, so the grid shows a control character, with column 1
    // marked.
    text->SetText("To \r");
    text->SetMarkedColumn(1);
    text->show();
    PumpFor(50ms);
    visit("string-value", *text);
    // The character menu is a window of its own: it is visited separately and hidden before its
    // parent dialog is deleted.
    text->CharMenu->popup(text->Grid->mapToGlobal(QPoint(10, 10)));
    PumpFor(50ms);
    visit("character-menu", *text->CharMenu);
    text->CharMenu->hide();
    delete text;

    auto *loadCfg = new TLoadCfgForm(EditForm);
    loadCfg->Browser->SetDirectory(Settings.DevPath);
    loadCfg->Browser->FileList->setCurrentRow(0);
    loadCfg->ViewBtnClick();
    Tour(visit, "load-configuration", loadCfg);
    auto *loadTpl = new TTplForm(EditForm);
    loadTpl->Browser->SetMask("*.TPL");
    loadTpl->Browser->SetDirectory(Settings.DevPath);
    loadTpl->PreviewFile(Settings.DevPath + "M100.TPL");
    loadTpl->TplTree->expandAll();
    Tour(visit, "load-template", loadTpl);
    {
        // The record is stored before the database window is created, so the window lists it; the
        // TDBFile goes out of scope at the end of this block.
        TDBFile db;
        CfgDbRecord record;
        record.Set(DbField::Device, "M100");
        record.Set(DbField::SerialNo, "A1027");
        record.SetDateTime(EncodeOleDate({2026, 12, 28, 19, 48, 58, 0}));
        record.Set(DbField::Author, "Bench");
        record.Set(DbField::Description, "Line 3, slow conveyor");
        record.Set(DbField::TemplateName, "M100.TPL");
        TDBFile::ListToData(record, {readerRecord("AA", 0), readerRecord("AB", 0x15)});
        TDBFile::MakeKey(record);
        db.Store(record);
    }
    auto *database = new TDBForm(EditForm, *Template);
    Tour(visit, "database", database);
    Tour(visit, "database-record", new TDBEditForm(EditForm));
    auto *compare = new TCompForm(EditForm);
    compare->CurBtnClick(TCompForm::LeftSide);
    compare->DefBtnClick(TCompForm::RightSide);
    Tour(visit, "compare", compare);
    auto *overflow = new TOverForm(EditForm);
    // Entry 3 of page 0, with the first scan type, a range of 50 to 300 and an X of 0.3, is
    // recalculated so that the window shows results.
    overflow->PageIndex = 0;
    overflow->EntryIndex = 3;
    overflow->ScanCombo->setCurrentIndex(0);
    overflow->ScanComboChange();
    overflow->MinCDEdit->setText("50");
    overflow->MaxCDEdit->setText("300");
    overflow->XEdit->setText("0.3");
    overflow->Recalc();
    Tour(visit, "overflow-calculator", overflow);

    Tour(visit, "setup", new TSetupForm(main));
    Tour(visit, "about", new TAboutBox(main, 0));
    // Shown without the event loop running: its scan starts from the loop.
    auto *scan = new TAutoForm(*CommDM, main);
    // It is visited directly rather than through Tour, so no events are pumped.
    scan->show();
    // Leds 1 to 5 get the digits of "19200": i=1 gives 1, and i=5 gives 0; Led 0 is left as it is.
    for (int i = 1; i < 6; ++i) scan->Leds[std::size_t(i)]->SetValue("19200"[i - 1] - '0');
    for (TSerStatusLight *light : {scan->ParEven, scan->Data8, scan->Stop1}) light->SetLit(true);
    visit("auto-connect", *scan);
    delete scan;
    Tour(visit, "port-selection", new TComSelectForm(main));

    // The download library as the Special menu starts it, with the port handed over: connected to the reader's
    // loader, the EEPROM erased, and a download whose progress window is pictured in its second block, then aborted.
    CommDM->ClosePort();
    auto *download = new TTRSForm(main);
    download->SelectDevice(Settings.ModelName.str());
    download->SetPort(1, "9600,N,8,1");
    download->show();
    download->ConnBtnClick();
    ui.answer(true);
    download->EraseBtnClick();
    {
        // When the progress bar passes 12, the progress window is visited and then aborted; the
        // watcher ends with this block.
        WhenReady underWay([] { return ProgForm && ProgForm->Bar->value() > 12; }, [&] {
            visit("download-progress", *ProgForm);
            ProgForm->AbortBtnClick();
        });
        // The yes answer is queued before the call, for the confirmation it asks.
        ui.answer(true);
        download->DownloadFile(dir.file("DEMO.BIN"));
    }
    PumpFor(50ms);
    visit("download", *download);
    download->ExitBtnClick();   // the run command takes the reader back to its program
    delete download;
    CommDM->OpenPort();
    auto *notSetUp = new TTRSForm(main);
    // A device with no settings is selected, so this window is shown without a setup.
    notSetUp->SelectDevice("Hand reader");   // TARSEL.INI lists no such device
    notSetUp->SetPort(1, "9600,N,8,1");
    Tour(visit, "download-not-set-up", notSetUp);
    Tour(visit, "device-picker", new TDevForm(main));
}

} // namespace testsupport
