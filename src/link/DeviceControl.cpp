/*
 * Builds and runs the device control MDI window that connects to the reader and sends it commands.
 * The constructor builds the controls and the menu, and sends each button and its menu item
 * through Guarded to the same handler. It then registers the window in CommForm and
 * CommDM->CommView. Each handler that talks to the reader first takes a TLinkOperation and beeps
 * if it can't get one. Most of them run their work through RunInHostMode, which disables the
 * window, enters host mode, runs the work and leaves host mode; on an exception it also re-enables
 * the window and rethrows. The link reports back through ShowStatus, AddLog and UpdatePort, and
 * the window refuses to close while an operation runs.
 */
#include "DeviceControl.h"

#include "ReaderLink.h"
#include "TerminalWindow.h"
#include "common/BsTypes.h"
#include "common/ByteDisplay.h"
#include "common/IncidentalStep.h"
#include "common/Wrn.h"
#include "model/ConfigDump.h"
#include "model/Edition.h"
#include "model/HostCommands.h"
#include "model/Settings.h"
#include "model/Template.h"
#include "platform/qt/Cp1252.h"
#include "platform/qt/DesignSize.h"
#include "platform/qt/Guarded.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set only as the last step of the constructor, and cleared by the destructor only while it still
// points at that window.
TCommForm *CommForm = nullptr;
int ClientRight = 0;

namespace {

// Shown by ConnBtnClick after a successful connect whenever the port runs with 7 data bits.
const char *const kSevenBitWarning =
    "A 7-bit data size has been detected for the serial interface connection\r\n"
    "between Corvane and the scanner.\r\n"
    "This could cause some configuration parameters to be incorrectly set.\r\n"
    "To assure proper configuration, select an 8-bit data size for the serial\r\n"
    "interface connection between Corvane and the scanner.";

// The log widget keeps at most this many blocks; once the limit is reached, each appended line
// drops the oldest one from the top.
constexpr int kLogLines = 200;
constexpr QSize kClientSize(205, 328);

// Qt order is left, top, right, bottom: 4 pixels at the sides and bottom, only 2 under the group
// title.
void compactGroup(QLayout *layout) { layout->setContentsMargins(4, 2, 4, 4); }

// Buttons start disabled; SetCommandsEnabled turns them on after a connect. The expanding policy
// lets the three buttons of a grid row share its width.
QToolButton *commandButton(const char *caption, const char *hint, bool checkable = false)
{
    auto *b = new QToolButton;
    b->setText(caption);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(false);
    b->setEnabled(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Autofill is needed for the black Window colour to be painted behind a label; Base covers the
// text area of the log.
void setLabelColours(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
    p.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

TCommForm::TCommForm(QWidget *parent) : QMdiSubWindow(parent)
{
    // Closing destroys the window, so the destructor runs and clears CommForm and
    // CommDM->CommView.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(EditionCode == 2 ? "Reader Control" : "Device Control");
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildMenu();
    // Single-shot, 1000 ms after start: it runs ConnTimerTimer, which is a plain Connect.
    ConnTimer = new QTimer(this);
    ConnTimer->setSingleShot(true);
    ConnTimer->setInterval(1000);
    connect(ConnTimer, &QTimer::timeout, this, Guarded([this] { ConnTimerTimer(); }));
    // Each activation rewrites the port caption, so the title shows settings changed while another
    // window was active.
    connect(this, &QMdiSubWindow::aboutToActivate, this, Guarded([this] { ShowPortCaption(); }));

    // The TX and RX lights follow the link's port; UpdatePort switches their monitoring on only
    // while the port is open.
    Lights.SetComPort(&CommDM->ComPort);
    Lights.Lights().TXDLight = TxLed;
    Lights.Lights().RXDLight = RxLed;

    UpdatePort();
    // The log starts off: AddLog writes only forced lines until the user turns it on.
    LogBtn->setChecked(false);
    DisableCommands();
    // Needs CustItem and Sep3 from buildMenu, so it must follow it.
    SetupCustomButtons();
    // Registered last: a window whose creation failed is never reached through the link.
    CommForm = this;
    CommDM->CommView = this;
    if (CommDM->MainView) CommDM->MainView->CommViewCreated();
}

TCommForm::~TCommForm()
{
    // CommDM is checked because it may already be gone; interactive mode ends with the window.
    if (CommDM) {
        CommDM->Interactive = false;
        if (CommDM->CommView == this) CommDM->CommView = nullptr;
    }
    if (CommForm == this) CommForm = nullptr;
}

void TCommForm::buildControls()
{
    body_ = new QWidget;
    auto *layout = new QVBoxLayout(body_);
    layout->setContentsMargins(3, 2, 3, 3);
    layout->setSpacing(2);

    HostGroup = new QGroupBox(EditionCode == 2 ? "Reader" : "Device");
    // Same text that ShowNotConnected sets through ShowIdentification.
    DisplayPanel = new QLabel(" NOT CONNECTED");
    DisplayPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLabelColours(DisplayPanel);
    auto *host = new QVBoxLayout(HostGroup);
    compactGroup(host);
    // Kept at the bottom of a group of constant height: clearing the title moves nothing.
    host->addWidget(DisplayPanel, 0, Qt::AlignBottom);
    HostGroup->setFixedHeight(HostGroup->sizeHint().height());
    layout->addWidget(HostGroup);

    PortGroup = new QGroupBox("Port");
    auto *port = new QHBoxLayout(PortGroup);
    compactGroup(port);
    port->setSpacing(4);   // the light stands 4 pixels right of its label
    PortLabel = new QLabel("Status");
    PortLed = new TSerStatusLight;
    TxLed = new TSerStatusLight;
    RxLed = new TSerStatusLight;
    // Unlit lights take the button face colour, so they blend into the group.
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (TSerStatusLight *light : {PortLed, TxLed, RxLed}) light->SetNotLitColor(face);
    port->addWidget(PortLabel);
    port->addWidget(PortLed);
    port->addWidget(new QLabel("TX"));
    port->addWidget(TxLed);
    port->addWidget(new QLabel("RX"));
    port->addWidget(RxLed);
    port->addStretch();
    ConnBtn = new QPushButton("Connect");
    ConnBtn->setToolTip("Connect to device");
    ShrinkableToText(*ConnBtn);
    port->addWidget(ConnBtn);
    layout->addWidget(PortGroup);

    CmdGroup = new QGroupBox("Commands");
    auto *cmds = new QGridLayout(CmdGroup);
    compactGroup(cmds);
    cmds->setSpacing(2);
    // Captions and hints depend on EditionCode; the handlers are the same.
    GetCfgBtn = EditionCode == 2 ? commandButton("Upload", "Upload configuration") : commandButton("Get", "Get configuration");
    SendCfgBtn = EditionCode == 2 ? commandButton("Dwnld", "Download configuration") : commandButton("Send", "Send Configuration");
    DefaultBtn = commandButton("Default", "Default configuration");
    // Placeholders; SetupCustomButtons replaces the text and hides buttons without a command.
    for (QToolButton *&b : CustBtn) b = commandButton("...", "...");
    InterBtn = commandButton("Inter.", "Interactive mode On/Off", true);
    LogBtn = commandButton("Log", "Log On/Off", true);
    EEPROMBtn = commandButton("RAM", "RAM/EEPROM", true);
    // Index i goes to row i / 3, column i % 3: the custom buttons (3 to 5) fill row 1, and
    // InterBtn at 6 lands in row 2, column 0.
    const std::array<QToolButton *, 9> grid {GetCfgBtn, SendCfgBtn, DefaultBtn, CustBtn[0], CustBtn[1], CustBtn[2],
                                             InterBtn, LogBtn, EEPROMBtn};
    for (std::size_t i = 0; i < grid.size(); ++i) cmds->addWidget(grid[i], int(i / 3), int(i % 3));
    layout->addWidget(CmdGroup);

    LogGroup = new QGroupBox("Log");
    LogMemo = new QPlainTextEdit;
    LogMemo->setReadOnly(true);
    LogMemo->setMaximumBlockCount(kLogLines);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    setLabelColours(LogMemo);
    // A log shown to its end keeps its newest line in view, also when the room for lines changes after it came (the
    // horizontal scroll bar that a wide line brings takes a line's room); one scrolled back stays where it is.
    QScrollBar *logBar = LogMemo->verticalScrollBar();
    // Example: with the bar at its end, an appended line first raises the maximum; rangeChanged
    // then moves the value to it, and valueChanged keeps logFollows_ true.
    connect(logBar, &QScrollBar::valueChanged, logBar, [this, logBar](int value) {
        logFollows_ = value >= logBar->maximum();
    });
    connect(logBar, &QScrollBar::rangeChanged, logBar, [this, logBar](int, int max) {
        if (logFollows_)
            logBar->setValue(max);
    });
    auto *log = new QVBoxLayout(LogGroup);
    compactGroup(log);
    log->addWidget(LogMemo);
    // Stretch 1: the log group takes all the height the other groups leave.
    layout->addWidget(LogGroup, 1);
    FixDialogSize(*body_, kClientSize);

    setWidget(body_);
    QMdiSubWindow::layout()->setSizeConstraint(QLayout::SetFixedSize);   // a single border: the user cannot resize it

    connect(ConnBtn, &QPushButton::clicked, this, Guarded([this] { ConnBtnClick(); }));
    connect(GetCfgBtn, &QToolButton::clicked, this, Guarded([this] { GetCfgBtnClick(); }));
    connect(SendCfgBtn, &QToolButton::clicked, this, Guarded([this] { SendCfgBtnClick(); }));
    connect(DefaultBtn, &QToolButton::clicked, this, Guarded([this] { DefaultBtnClick(); }));
    // n is captured by value and is 1-based; CustBtn is indexed by n - 1.
    for (int n = 1; n <= 3; ++n)
        connect(CustBtn[std::size_t(n - 1)], &QToolButton::clicked, this, Guarded([this, n] { CustBtnClick(n); }));
    connect(InterBtn, &QToolButton::clicked, this, Guarded([this] { InterBtnClick(); }));
    connect(LogBtn, &QToolButton::clicked, this, Guarded([this] { LogBtnClick(); }));
    connect(EEPROMBtn, &QToolButton::clicked, this, Guarded([this] { EEPROMBtnClick(); }));
}

void TCommForm::buildMenu()
{
    CommandsMenu = new QMenu("Co&mmands", this);
    ConnectItem = CommandsMenu->addAction("&Connect", this, Guarded([this] { ConnBtnClick(); }));
    CommandsMenu->addSeparator();
    GetItem = CommandsMenu->addAction("&Get configuration", this, Guarded([this] { GetCfgBtnClick(); }));
    SendItem = CommandsMenu->addAction("&Send configuration", this, Guarded([this] { SendCfgBtnClick(); }));
    RestoreItem = CommandsMenu->addAction("Restore &Defaults", this, Guarded([this] { DefaultBtnClick(); }));
    CommandsMenu->addSeparator();
    for (int n = 1; n <= 3; ++n)
        CustItem[std::size_t(n - 1)] = CommandsMenu->addAction("...", this, Guarded([this, n] { CustBtnClick(n); }));
    Sep3 = CommandsMenu->addSeparator();
    // Toggling the button by code does not emit clicked, so the handler is called directly; it
    // copies the button state back to the menu item.
    InterItem = CommandsMenu->addAction("&Interactive mode", this, Guarded([this] {
        InterBtn->toggle();
        InterBtnClick();
    }));
    LogItem = CommandsMenu->addAction("&Log On/Off", this, Guarded([this] {
        LogBtn->toggle();
        LogBtnClick();
    }));
    EEPROMItem = CommandsMenu->addAction("&RAM/EEPROM", this, Guarded([this] {
        // Under EEPROMOnly the button stays checked; otherwise the item flips it, so a checked
        // button becomes unchecked.
        EEPROMBtn->setChecked(Settings.EEPROMOnly || !EEPROMBtn->isChecked());
        EEPROMBtnClick();
    }));
    // Qt flips a checkable item on trigger, but each handler then sets it to the button's state,
    // and the button state is the one that counts.
    for (QAction *a : {InterItem, LogItem, EEPROMItem}) a->setCheckable(true);
    CommandsMenu->addSeparator();
    ExitItem = CommandsMenu->addAction("E&xit", this, Guarded([this] { close(); }));
}

void TCommForm::showEvent(QShowEvent *event)
{
    QMdiSubWindow::showEvent(event);
    // Right edge 2 pixels left of ClientRight: with ClientRight 800 and a width of 211 the window
    // sits at x 587, y 0.
    move(ClientRight - width() - 2, 0);
}

void TCommForm::closeEvent(QCloseEvent *event)
{
    // The window's own code may be waiting further up the stack: it closes once the operation is over.
    if (CommDM->OperationRunning) {
        // Ignoring the event keeps the window open, and the beep tells the user why nothing
        // happened.
        event->ignore();
        QApplication::beep();
        return;
    }
    // Leaves host mode and refreshes the editor before the base class lets the window close.
    ReportErrors([] {
        CommDM->ExitHostMode();
        CommDM->RefreshEditView();
    });
    QMdiSubWindow::closeEvent(event);
}

void TCommForm::ShowStatus(const std::string &msg)
{
    // The message is shown with BytesToDisplay using a space separator, after one leading space,
    // as in ShowIdentification.
    DisplayPanel->setText(FromCp1252(" " + BytesToDisplay(msg, " ")));
}

void TCommForm::AddLog(const std::string &line, bool force)
{
    // A line that starts with ESC 'W' is a device error: the text after those two bytes, up to the
    // first "\r", is displayed and warned about.
    const bool deviceError = line.size() >= 2 && line[0] == '\x1B' && line[1] == 'W';
    const std::string errorText = deviceError ? BytesToDisplay(StrBefore(line.substr(2), "\r"), " ") : std::string();
    // The warning below is still shown while the log is off; force writes a line regardless of the
    // Log button.
    if (LogBtn->isChecked() || force)
        LogMemo->appendPlainText(FromCp1252(deviceError ? errorText : BytesToDisplay(line, "")));
    // Lines sent with the "TX: " prefix also go to an open terminal view, with the prefix removed.
    if (CommDM->HasTermView() && line.rfind("TX: ", 0) == 0) TermForm->ShowSentLine(line.substr(4));
    if (deviceError) ShowWarning("Error " + errorText);
}

void TCommForm::UpdatePort()
{
    const bool open = CommDM->ComPort.PortState() == TPortState::PortOpen;
    PortLed->SetLit(open);
    Lights.SetMonitoring(open);
    ShowPortCaption();
}

void TCommForm::ShowPortCaption()
{
    const TSerComPort &port = CommDM->ComPort;
    // Example: port 3 at 9600 baud with 8 data bits and 1 stop bit gives "Port: COM3,9600,x81",
    // where x is ParityLetter's letter, or '?' as its fallback.
    PortGroup->setTitle(QStringLiteral("Port: COM%1,%2,%3%4%5")
                            .arg(port.ComNumber())
                            .arg(port.Baud())
                            .arg(QChar(ParityLetter(port.Parity(), '?')))
                            .arg(port.DataBits())
                            .arg(port.StopBits()));
}

void TCommForm::ShowIdentification()
{
    DisplayPanel->setText(FromCp1252(" " + BytesToDisplay(CommDM->DeviceId, " ")));
}

void TCommForm::SetupCustomButtons()
{
    bool any = false;
    for (std::size_t i = 0; i < CustBtn.size(); ++i) {
        CustBtn[i]->setText(FromCp1252(Settings.CustomBtnLabel[i].str()));
        CustBtn[i]->setToolTip(FromCp1252(Settings.CustomBtnCaption[i].str()));
        CustItem[i]->setText(FromCp1252(Settings.CustomBtnCaption[i].str()));
        // A custom command shows its button and menu item only when its command text is non-empty;
        // Sep3 is shown only if one of them is visible.
        const bool visible = !Settings.CustomBtnCommand[i].empty();
        CustBtn[i]->setVisible(visible);
        CustItem[i]->setVisible(visible);
        any = any || visible;
    }
    Sep3->setVisible(any);
}

void TCommForm::SetCommandsEnabled(bool enabled)
{
    // ConnBtn is not touched, so Connect stays available while disconnected.
    for (QToolButton *b : {GetCfgBtn, SendCfgBtn, DefaultBtn, InterBtn, LogBtn, EEPROMBtn}) b->setEnabled(enabled);
    for (QToolButton *b : CustBtn) b->setEnabled(enabled);
    const QList<QAction *> items = CommandsMenu->actions();
    for (QAction *a : items)
        if (a != ConnectItem && a != ExitItem) a->setEnabled(enabled);
}

void TCommForm::EnableCommands()
{
    SetCommandsEnabled(true);
    // Reapplies EEPROMOnly and syncs the button text and menu check after the buttons are enabled.
    EEPROMBtnClick();
}

void TCommForm::DisableCommands() { SetCommandsEnabled(false); }

void TCommForm::ShowNotConnected()
{
    CommDM->DeviceId = "NOT CONNECTED";
    Settings.ModelName = "";
    HostGroup->setTitle("");
    DisableCommands();
    ShowIdentification();
}

void TCommForm::SetWindowEnabled(bool enabled)
{
    body_->setEnabled(enabled);
    // Disables the whole merged Commands menu, not just its items.
    CommandsMenu->menuAction()->setEnabled(enabled);
}

void TCommForm::ConnBtnClick()
{
    TLinkOperation operation(*CommDM);
    // Another operation holds the link: nothing is done.
    if (!operation) return QApplication::beep();

    // Runs on both the normal and the error path: the window comes back, and an editor opens only
    // when connected.
    auto always = [this] {
        SetWindowEnabled(true);
        CommDM->EnableSpecialMenu(true);
        if (CommDM->Connected) CommDM->OpenEditView();
    };
    SetWindowEnabled(false);
    CommDM->EnableSpecialMenu(false);
    // Reset first so that a failure at any later step leaves Connected false.
    CommDM->Connected = false;
    try {
        CommDM->ReopenLostPort();
        CommDM->InHostMode = false;
        CommDM->Connected = CommDM->EnterHostMode();
        const bool connected = CommDM->Connected;
        if (connected) {
            CommDM->Identify();
            // With a template, GetConfiguration runs its own host mode cycle; without one, host
            // mode is left here and monitoring starts.
            if (!Template->IsEmpty()) {
                GetConfiguration();
            } else {
                CommDM->ExitHostCmd(Settings.DefTimeout);
                CommDM->InHostMode = false;
                CommDM->Monitoring = true;
            }
            HostGroup->setTitle(FromCp1252(std::string(DeviceWord()) + ": " + Settings.ModelName.str() +
                                           (IsRemoted() ? " (Remoted)" : "")));
            SetupCustomButtons();
            CommDM->UpdateMultiMenu(false);
            SaveSettings();
            EnableCommands();
            // The 7-bit warning comes after the commands are enabled, so a connect still completes
            // with that setting.
            if (CommDM->ComPort.DataBits() == 7) ShowWarning(kSevenBitWarning);
            ShowIdentification();
        } else {
            ShowNotConnected();
        }
        ShowPortCaption();
    } catch (...) {
        // Leaves host mode, shows the not-connected state only if Connected never became true,
        // restores the window and rethrows.
        CommDM->LeaveHostModeAfterError();
        if (!CommDM->Connected) ShowNotConnected();   // not "Entering Host Mode..." after a port error
        always();
        throw;
    }
    always();
}

void TCommForm::GetCfgBtnClick()
{
    TLinkOperation operation(*CommDM);
    if (!operation) return QApplication::beep();
    GetConfiguration();
}

void TCommForm::GetConfiguration()
{
    if (Template->IsEmpty()) return ShowWarning("No template available!");
    // The dump is written while the reader is held; a report of its failure waits until it is let go.
    std::string dumpFailure;
    bool ok = false;
    // dumpFailure is reported on both paths only after RunInHostMode has returned, so after the
    // reader has left host mode.
    try {
        ok = RunInHostMode(
            [&dumpFailure] {
                std::vector<std::string> list;
                // A failed read makes the work return false, so the status becomes "Transfer
                // failed!" and the template is untouched.
                if (!CommDM->ReadConfig(list)) return false;
                // The dump is written only in debug mode; its failure is caught here and does not
                // stop the configuration from being applied.
                if (Settings.Debug)
                    dumpFailure = RunIncidentalStepQuietly("The configuration dump was not written.",
                                                           [&] { DumpConfiguration(list, CommDM->DeviceId); });
                Template->ApplyConfiguration(list);
                CommDM->RefreshEditView();
                return true;
            },
            "Transfer failed!");
    } catch (...) {
        ReportIncidentalFailure(dumpFailure);
        throw;
    }
    ShowStatus(ok ? "Configuration received" : "Transfer failed!");
    ReportIncidentalFailure(dumpFailure);
}

void TCommForm::SendCfgBtnClick()
{
    // The template check comes before the operation guard: with no template only the warning is
    // shown.
    if (Template->IsEmpty()) return ShowWarning("No template available!");
    TLinkOperation operation(*CommDM);
    if (!operation) return QApplication::beep();

    ShowStatus("Sending configuration...");
    const bool ok = RunInHostMode(
        [this] {
            const ConfigRecords list = Template->GetConfiguration();
            // Set again inside the work, after host mode has been entered.
            ShowStatus("Sending configuration...");
            // The records are not logged one by one; the log is back on for leaving host mode.
            struct LogPause {
                QToolButton *button;
                bool wasOn;
                ~LogPause() { button->setChecked(wasOn); }
            } pause {LogBtn, LogBtn->isChecked()};
            LogBtn->setChecked(false);
            return CommDM->SendConfig(list, EEPROMBtn->isChecked());
        },
        "Transfer failed!");
    ShowStatus(ok ? "Configuration sent" : "Transfer failed!");
}

void TCommForm::DefaultBtnClick()
{
    TLinkOperation operation(*CommDM);
    if (!operation) return QApplication::beep();

    const bool ok = RunInHostMode(
        [this] {
            ShowStatus("Restoring defaults...");
            return CommDM->RestoreDefaults(EEPROMBtn->isChecked());
        },
        "Command failed!");
    ShowStatus(ok ? "Defaults restored" : "Command failed!");
    // Asked only after a successful restore; yes reads the reader's configuration back into the
    // template, replacing the edited values.
    if (ok && AskYesNo("Update edit window?\rWarning: the current configuration will be overwritten!"))
        GetConfiguration();
}

void TCommForm::CustBtnClick(int n)
{
    TLinkOperation operation(*CommDM);
    if (!operation) return QApplication::beep();

    // Copied before the work runs, since n is 1-based and used again for the final status.
    const std::string caption = Settings.CustomBtnCaption[std::size_t(n - 1)];
    const bool ok = RunInHostMode(
        [&] {
            ShowStatus(caption + "...");
            return CommDM->CustomCommand(n);
        },
        "Command failed!");
    ShowStatus(ok ? caption + " OK" : "Command failed!");
}

bool TCommForm::RunInHostMode(const std::function<bool()> &work, const std::string &failure)
{
    SetWindowEnabled(false);
    bool ok = false;
    try {
        // If host mode can't be entered the work is skipped and false is returned; ExitHostMode
        // runs only after the work returned.
        if (CommDM->EnterHostMode()) {
            ok = work();
            CommDM->ExitHostMode();
        }
    } catch (...) {
        // The error path restores the window and shows `failure` before the exception goes on.
        CommDM->LeaveHostModeAfterError();
        SetWindowEnabled(true);
        ShowStatus(failure);
        throw;
    }
    SetWindowEnabled(true);
    return ok;
}

void TCommForm::InterBtnClick()
{
    // The button is the source of the state: the menu item and CommDM->Interactive follow it.
    InterItem->setChecked(InterBtn->isChecked());
    CommDM->Interactive = InterBtn->isChecked();
    // The editor shows its values in red while interactive mode is on.
    if (auto *editor = dynamic_cast<QWidget *>(CommDM->EditView))
        for (QWidget *control : editor->findChildren<QWidget *>()) control->update();
}

void TCommForm::LogBtnClick() { LogItem->setChecked(LogBtn->isChecked()); }

void TCommForm::EEPROMBtnClick()
{
    // EEPROMOnly forces EEPROM, whatever state the click left the button in.
    if (Settings.EEPROMOnly) EEPROMBtn->setChecked(true);
    EEPROMBtn->setText(EEPROMBtn->isChecked() ? "EEPROM" : "RAM");
    EEPROMItem->setChecked(EEPROMBtn->isChecked());
}

// A timed connect takes the same path as the Connect button, guard included.
void TCommForm::ConnTimerTimer() { ConnBtnClick(); }
