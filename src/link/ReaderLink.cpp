/*
 * Owns the reader's serial port and routes its incoming bytes. While Monitoring is on, trigger
 * events gather unsolicited bytes into lines for the log; during WaitReply, the port's wait-char
 * callback fills ReplyBuffer. Each send is recorded in wire_ so that a reply time-out starts once
 * the bytes can have left the line. Line-setting changes first let queued output drain. The view
 * forwarders do nothing while their view is null.
 */
#include "ReaderLink.h"

#include "model/Settings.h"
#include "platform/ErrorReport.h"
#include "platform/ScopedFlag.h"
#include "serial/SerExcept.h"
#include "serial/SerMisc.h"
#include "serial/SerPortList.h"

// Null until the main window creates the link.
TCommDM *CommDM = nullptr;

namespace {

constexpr char CR = '\r', LF = '\n';
// The check runs before a byte is appended, so a line is logged once it holds 17 bytes and another
// byte that is neither CR nor LF arrives; that byte starts the next line.
constexpr std::size_t kMaxUnsolicitedLine = 16;   // a longer line is logged when the next byte comes

// Indexes 0 to 4 map straight to TParity; any other value gives pNone.
TParity parityOf(int32_t index)
{
    return index >= 0 && index <= 4 ? TParity(index) : TParity::pNone;
}

// How the user chooses a port that has a device: where, and among which ports.
std::string PortChoiceHint()
{
    std::string present;
    // Builds a list such as "COM3, COM5".
    for (int n : SerPresentPorts()) present += (present.empty() ? "" : ", ") + ("COM" + std::to_string(n));
    // Both texts begin with ". " because they are appended to the open error's message.
    if (present.empty()) return ". No serial port is present: plug in the reader's adapter, then choose its port in Setup";
    return ". Ports present: " + present + ". Choose the reader's port in Setup, or type 0 as the port there to be "
           "asked for it in the \"Select Port\" dialog each time the port opens";
}

} // namespace

TCommDM::TCommDM()
{
    // With auto-open off, the port opens only through OpenPort.
    ComPort.SetAutoOpen(false);
    ComPort.SetUseEventWord(false);
    ComPort.SetOnTriggerAvail([this](TSerCustomComPort &, uint16_t count) { ComPortTriggerAvail(count); });
    ComPort.SetOnWaitChar([this](TSerCustomComPort &, char c) { ComPortWaitChar(c); });
    // A close (opening false) while a lost device is recorded means the device vanished.
    ComPort.RegisterUserCallback(this, [this](TSerCustomComPort &port, bool opening) {
        if (!opening && !port.LostDevice().empty()) ComPortDeviceLost();
    });
    // A port that cannot be opened is reported once; the link goes on with the port closed.
    ReportErrors([this] { ApplyPortSettings(); });
}

TCommDM::~TCommDM()
{
    // The port is closed before the callback is deregistered; an error while closing is reported,
    // not thrown out of the destructor.
    ReportErrors([this] { ClosePort(); });
    ComPort.DeregisterUserCallback(this);
}

void TCommDM::ComPortDeviceLost()
{
    // The port has closed itself; an operation under way ends with the port's error at its next call.
    Connected = false;
    AddLog("Device lost: " + ComPort.LostDevice() + ". Plug the device in and press Connect", true);
    ShowStatus("Device lost!");
    UpdatePort();
}

void TCommDM::ShowStatus(const std::string &msg)
{
    if (CommView) CommView->ShowStatus(msg);
}

void TCommDM::AddLog(const std::string &line, bool force)
{
    if (CommView) CommView->AddLog(line, force);
}

void TCommDM::UpdatePort()
{
    if (CommView) CommView->UpdatePort();
}

void TCommDM::ShowRxChar(uint8_t ch)
{
    if (TermView) TermView->ShowRxChar(ch);
}

void TCommDM::RefreshEditView()
{
    if (EditView) EditView->RefreshAll();
}

void TCommDM::UpdateMultiMenu(bool useDefault)
{
    if (MainView) MainView->UpdateMultiMenu(useDefault);
}

void TCommDM::OpenEditView()
{
    if (MainView) MainView->OpenEditView();
}

void TCommDM::EnableSpecialMenu(bool enabled)
{
    if (MainView) MainView->EnableSpecialMenu(enabled);
}

void TCommDM::OpenPort()
{
    try {
        ComPort.SetOpen(true);
    } catch (const EBadId &e) {
        // Rethrown with the same error code, with the port-choice hint added to the message.
        throw EBadId(e.ErrorCode(), e.what() + PortChoiceHint());
    }
    DeviceId = "";
    DeviceInfo = "";
    UpdatePort();
    // A trigger length of 1 lets ComPortTriggerAvail run for a single received byte.
    ComPort.SetTriggerLength(1);
    Monitoring = true;
}

void TCommDM::ClosePort()
{
    ComPort.SetOpen(false);
    DeviceId = "";
    DeviceInfo = "";
    UpdatePort();
}

void TCommDM::ReopenLostPort()
{
    // Acts only when a device was lost and the port is closed; otherwise it does nothing.
    if (!ComPort.LostDevice().empty() && ComPort.PortState() == TPortState::PortClosed) OpenPort();
}

void TCommDM::ApplyPortSettings()
{
    ClosePort();
    ComPort.SetComNumber(uint16_t(Settings.Port));
    ComPort.SetBaud(Settings.Baud);
    ComPort.SetParity(parityOf(Settings.Parity));
    ComPort.SetDataBits(uint16_t(Settings.Data));
    ComPort.SetStopBits(uint16_t(Settings.Stop));
    OpenPort();
}

void TCommDM::SetLine(int32_t baud, TParity parity, uint16_t dataBits, uint16_t stopBits)
{
    // Queued bytes leave at the old line settings before the new ones apply.
    LetOutputLeave();
    ComPort.SetBaud(baud);
    ComPort.SetParity(parity);
    ComPort.SetDataBits(dataBits);
    ComPort.SetStopBits(stopBits);
}

uint8_t TCommDM::ReadChar()
{
    const auto b = static_cast<uint8_t>(ComPort.GetChar());
    ShowRxChar(b);
    return b;
}

void TCommDM::ComPortWaitChar(char c)
{
    ReplyBuffer += c;
    ShowRxChar(static_cast<uint8_t>(c));
}

void TCommDM::ComPortTriggerAvail(uint16_t count)
{
    if (!Monitoring) return;
    // The count may be stale when a wait has read some of the bytes meanwhile: read only what is there.
    for (uint16_t i = 0; i < count && ComPort.CharReady(); ++i) {
        const char b = char(ReadChar());
        // CR or LF ends a line. The empty line between the CR and LF of a pair is not logged.
        if (b == CR || b == LF) {
            if (!LineBuffer.empty()) AddLog("RX: " + LineBuffer, false);
            LineBuffer.clear();
            continue;
        }
        if (LineBuffer.size() > kMaxUnsolicitedLine) {
            AddLog("RX: " + LineBuffer, false);
            LineBuffer.clear();
        }
        LineBuffer += b;
    }
}

bool TCommDM::SlowLine() const { return ComPort.Baud() <= 300; }

void TCommDM::DrainOutput()
{
    uint32_t left = ComPort.OutBuffUsed();
    int32_t stalled = 0;
    // stalled counts ticks without progress and resets whenever the queue shrinks. With DefTimeout
    // 18, the wait gives up after 18 ticks with no byte leaving, or earlier when the port closes
    // or a quit is requested.
    while (left > 0 && ComPort.PortState() == TPortState::PortOpen && !QuitRequested() &&
           stalled < Settings.DefTimeout) {
        DelayTicks(1, true);
        const uint32_t now = ComPort.OutBuffUsed();
        stalled = now < left ? 0 : stalled + 1;
        left = now;
    }
}

void TCommDM::LetOutputLeave()
{
    if (ComPort.PortState() != TPortState::PortOpen) return;
    DrainOutput();
    const uint32_t held = ComPort.OutBuffUsed();
    if (held == 0) return;
    // Whatever is still queued after draining is discarded.
    ComPort.FlushOutBuffer();
    // A quit ends the wait early: what is left then need not be held.
    if (!QuitRequested())
        AddLog("Output stalled: the reader holds the line (" + std::to_string(held) + " bytes not sent)", true);
}

void TCommDM::SendString(const std::string &data, bool log)
{
    ComPort.PutString(data);
    // The wire time is recorded before any drain, so a later WaitReply extends its time-out by it.
    wire_.Sent(data.size(), ComPort.Baud(), BitsPerChar(ComPort.DataBits(), ComPort.Parity(), ComPort.StopBits()));
    if (log) AddLog("TX: " + data, false);
    // At 1200 baud or less, the send waits here until the queue has gone out.
    if (ComPort.Baud() <= 1200) DrainOutput();
}

bool TCommDM::WaitReply(const std::string &expected, int32_t timeout, const std::string &errorText)
{
    // The error text is cut to 20 characters and the expected reply to 255.
    const std::string error = errorText.substr(0, 20);
    ScopedFlag busy(Busy);
    // Busy holds for the whole wait. ReplyBuffer is emptied so it gathers only this reply's bytes.
    ReplyBuffer.clear();
    // Example: 10 bytes at 9600 baud with 10 bits per character is about 10.4 ms, so one tick is
    // added to the time-out.
    const bool ok = ComPort.WaitForString(expected.substr(0, 255), timeout + wire_.RemainingTicks(), true, true);
    if (ok) {
        AddLog("RX: " + ReplyBuffer, false);
    } else {
        if (!error.empty()) AddLog(error, true);
        // On failure, the error line is logged first, then whatever partial reply arrived.
        AddLog(ReplyBuffer, true);
    }
    return ok;
}
