#include "LoaderProtocol.h"

#include "common/Wrn.h"
#include "platform/Text.h"
#include "serial/SerExcept.h"
#include "serial/SerMisc.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int32_t HostModeTicks = 18;
const std::string CrLf = "\r\n";

constexpr int64_t LongestFrameBits = 11;   // start, 8 data, parity and stop bit: the longest usual frame
constexpr int64_t MinStallMs = 2000;
constexpr int64_t StallWireTimes = 4;
constexpr int64_t MinStillAfterAbortMs = 500;
// The least step of the output count taken after an abort: a USB adapter counts a write of 256 bytes whole until it
// has left, and the download may not have shown a whole one yet.
constexpr uint32_t MinOutputStep = 256;

// The time the bytes take on the line at the baud rate.
int64_t WireMicros(int64_t bytes, int32_t baud, int64_t bitsPerChar = LongestFrameBits)
{
    return bytes * bitsPerChar * 1000000 / (baud > 0 ? baud : 115200);
}

// After an abort, output that has not moved for this long stands still: a driver that counts its queue in steps
// shows no progress for the wire time of one step, so twice that of the largest step, and never less than half a
// second.
int64_t StillAfterAbortMs(const TSerCustomComPort &port, uint32_t largestStep)
{
    const int bits = BitsPerChar(port.DataBits(), port.Parity(), port.StopBits());
    const int64_t step = std::max(largestStep, MinOutputStep);
    return std::max(MinStillAfterAbortMs, 2 * WireMicros(step, port.Baud(), bits) / 1000);
}

} // namespace

TLoaderProtocol::TLoaderProtocol(TSerCustomComPort &port, ILoaderView &view)
    : ComPort(port), Setup(std::make_unique<TTRSSetup>()), view_(view)
{
    ComPort.SetOutSize(16384);
    ComPort.SetUseEventWord(false);
    ComPort.SetCommNotificationLevel(1);
    ComPort.SetOnWaitChar([this](TSerCustomComPort &, char c) { ComPortWaitChar(c); });
    ComPort.RegisterUserCallback(this, [this](TSerCustomComPort &p, bool opening) {
        if (!opening && !p.LostDevice().empty())
            ComPortDeviceLost();
    });
}

TLoaderProtocol::~TLoaderProtocol()
{
    ComPort.DeregisterUserCallback(this);
    ComPort.SetOnWaitChar(nullptr);
}

void TLoaderProtocol::ComPortDeviceLost()
{
    // The port has closed itself; a step under way ends with the port's error at its next call.
    Connected = false;
    view_.ShowDeviceLost();
    view_.Log("Device lost: " + ComPort.LostDevice());
    view_.ShowStatus("DEVICE LOST!");
}

// ---- Device and port ----

bool TLoaderProtocol::SelectDevice(const std::string &name)
{
    if (name == Setup->DeviceName.str())
        return false;
    Setup->LoadDevice(name);
    return true;
}

void TLoaderProtocol::SetPort(int32_t number, const std::string &settings)
{
    PortNumber = number;
    const TLineSettings caller = TTRSSetup::ParseSettings(Cut(settings, 50));
    CallerBaud = caller.Baud;
    CallerParity = caller.Parity;
    CallerDataBits = caller.DataBits;
    CallerStopBits = caller.StopBits;
}

void TLoaderProtocol::OpenPort()
{
    if (ComPort.Open())
        LetOutputLeave();
    ComPort.SetComNumber(uint16_t(PortNumber));
    ComPort.SetBaud(CallerBaud);
    ComPort.SetParity(TParity(CallerParity));
    ComPort.SetDataBits(CallerDataBits);
    ComPort.SetStopBits(CallerStopBits);
    try {
        ComPort.SetOpen(true);
    } catch (...) {
        view_.ShowStatus("UNABLE TO OPEN COM" + std::to_string(PortNumber) + "!");
        throw;
    }
    view_.ShowPortOpen(ComPort.Open());
}

void TLoaderProtocol::ClosePort()
{
    Connected = false;
    view_.ShowPortOpen(false);
    CloseAfterOutput();
}

bool TLoaderProtocol::LetOutputLeave(int64_t patientUntil)
{
    // Nothing is on its way after the device was lost.
    if (ComPort.PortState() != TPortState::PortOpen)
        return true;
    if (!lineHeld_) {
        try {
            WaitOutputSent(false, patientUntil);
        } catch (const ELineHeld &) {
            // logged, and the output discarded
        }
    }
    if (lineHeld_)
        ComPort.FlushOutBuffer();
    return !lineHeld_;
}

void TLoaderProtocol::CloseAfterOutput()
{
    // The device may still hold the last characters when the queue is empty: the time of 18 more.
    if (LetOutputLeave() && ComPort.PortState() == TPortState::PortOpen)
        std::this_thread::sleep_for(std::chrono::microseconds(WireMicros(18, ComPort.Baud()) + 1000));
    ComPort.SetOpen(false);
}

void TLoaderProtocol::ApplyDefSettings()
{
    ComPort.SetBaud(Setup->LoaderBaud);
    ComPort.SetParity(TParity(Setup->LoaderParity));
    ComPort.SetDataBits(Setup->LoaderDataBits);
    ComPort.SetStopBits(Setup->LoaderStopBits);
}

// ---- Sending and waiting ----

bool TLoaderProtocol::WaitOutputSent(bool tickSteps, int64_t patientUntil)
{
    if (!tickSteps)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    uint32_t queued = ComPort.OutBuffUsed();
    if (Aborting() && lineHeld_)
        return queued == 0;   // no second wait on a line already found standing still
    int64_t progressAt = SerMsCount();
    while (queued != 0 && !QuitRequested()) {
        if (tickSteps) {
            DelayTicks(1, true);
        } else {
            std::this_thread::sleep_for(1ms);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const uint32_t now = ComPort.OutBuffUsed();
        if (now < queued) {
            largestStep_ = std::max(largestStep_, queued - now);
            queued = now;
            progressAt = SerMsCount();
            lineHeld_ = false;
            continue;
        }
        const int64_t still = SerMsCount() - progressAt;
        const int64_t stall = std::max(MinStallMs, StallWireTimes * WireMicros(queued, ComPort.Baud()) / 1000);
        if (Aborting() && still >= std::min(stall, StillAfterAbortMs(ComPort, largestStep_))) {
            lineHeld_ = true;
            return false;
        }
        if (still >= stall && SerMsCount() >= patientUntil) {
            ComPort.FlushOutBuffer();
            lineHeld_ = true;
            const std::string message =
                "Output stalled: the reader holds the line (" + std::to_string(queued) + " bytes not sent)";
            view_.Log(message);
            throw ELineHeld(message);
        }
    }
    return true;
}

void TLoaderProtocol::SendString(const std::string &bytes, int64_t patientUntil)
{
    ComPort.PutString(bytes);
    view_.Log("  TX: " + bytes);
    if (ComPort.Baud() <= 1200)
        WaitOutputSent(true, patientUntil);
}

void TLoaderProtocol::ComPortWaitChar(char c)
{
    if (RxText.size() < RxText.capacity)
        RxText = RxText.str() + c;
}

bool TLoaderProtocol::WaitAnswer(const std::string &expected, int32_t ticks, std::size_t maxLength,
                                 std::string *reply)
{
    RxText = "";
    const bool matched = ComPort.WaitForString(Cut(expected, 80), ticks, true, true, [this] { return Aborting(); });
    if (matched) {
        lineHeld_ = false;   // the reader took what was sent
        view_.Log("  RX: " + RxText.str());
    }
    if (reply)
        *reply = Cut(RxText.str(), maxLength);
    return matched;
}

// ---- Connect procedure ----

bool TLoaderProtocol::EnterHostMode(int32_t ticks)
{
    SendString("\x1B[C");
    return WaitAnswer("\x1BH\r\n", ComPort.Baud() <= 300 ? 2 * ticks : ticks);
}

bool TLoaderProtocol::LeaveHostMode(int32_t ticks)
{
    SendString("\x1B[A");
    return WaitAnswer("\x1BX\r\n", ticks);
}

bool TLoaderProtocol::TryHostMode()
{
    bool entered = EnterHostMode(HostModeTicks);
    if (AbortRequested)
        return entered;
    if (!entered) {
        const bool left = LeaveHostMode(HostModeTicks);
        if (AbortRequested)
            return entered;
        if (left) {
            entered = EnterHostMode(HostModeTicks);
            if (AbortRequested)
                return entered;
        }
    }
    for (int retry = 0; retry < 2 && !entered; ++retry) {
        entered = EnterHostMode(HostModeTicks);
        if (AbortRequested)
            return entered;
    }
    if (entered)
        DelayTicks(9, true);
    else
        LeaveHostMode(HostModeTicks);
    return entered;
}

bool TLoaderProtocol::SendCRs()
{
    if (Trim(Setup->CRAnswer).empty())
        return true;
    view_.Log("Sending <CR>");
    bool answered = false;
    int passes = 0;
    do {
        ComPort.PutChar('\r');
        view_.AppendToLogLine(" .");
        RxText = "";
        const auto aborting = [this] { return Aborting(); };
        if (Setup->Echo)
            ComPort.WaitForString(CrLf, Setup->CRTicks, true, true, aborting);
        answered = ComPort.WaitForString(Setup->CRAnswer, Setup->CRTicks, true, true, aborting);
        if (answered) {
            lineHeld_ = false;
            view_.Log("  RX: " + RxText.str());
        }
        ++passes;
    } while (!answered && passes < Setup->CRMax && !AbortRequested);
    return answered;
}

void TLoaderProtocol::Connect()
{
    AbortRequested = false;
    const TAbortScope abortable(*this, AbortRequested);
    view_.ShowConnecting(true);
    struct ConnectOver {   // whichever way the procedure ends
        ILoaderView &view;
        ~ConnectOver() { view.ShowConnecting(false); }
    } over {view_};
    view_.ShowStatus("CONNECTING...");
    OpenPort();
    Connected = false;
    view_.Log("Trying to enter host mode...");
    bool answered = false;
    bool held = false;
    try {
        answered = ReachLoader();
    } catch (const ELineHeld &) {
        held = true;
    }
    if (answered) {
        view_.ShowStatus("CONNECTED!");
        Connected = true;
    } else {
        view_.Log("");
        view_.Log(AbortRequested ? "CONNECTION ABORTED!" : "CONNECTION FAILED!");
        view_.ShowStatus(held ? "NOT CONNECTED - LINE HELD!" : "NOT CONNECTED");
    }
    ComPort.FlushInBuffer();
}

bool TLoaderProtocol::ReachLoader()
{
    if (TryHostMode()) {
        view_.Log("Quitting resident application...");
        SendString("\x1B[Q");
        WaitOutputSent(false);
        DelayTicks(4, true);
    }
    // The rate change would wait for the output without handling events, and up to 10 s on a held line.
    if (WaitOutputSent(false) && !AbortRequested) {
        view_.Log("Setting port to " + Setup->DefSettings.str() + "...");
        ApplyDefSettings();
    }
    bool answered = false;
    for (int attempt = 1; attempt <= 2 && !AbortRequested && !answered; ++attempt) {
        answered = SendCRs();
        if (answered) {
            view_.ShowDeviceAnswered();
        } else if (!AbortRequested) {
            const std::string &message = attempt == 1 ? Setup->ErrMsg1.str() : Setup->ErrMsg2.str();
            ShowWarning(message);
            view_.LogLines(attempt == 1 ? message + "." : message);
        }
    }
    return answered;
}

void TLoaderProtocol::AssumeConnected()
{
    OpenPort();
    ApplyDefSettings();
    view_.Log("Setting port to " + Setup->DefSettings.str() + "...");
    Connected = true;
}

void TLoaderProtocol::GetVersion()
{
    if (Trim(Setup->VerCmd).empty())
        return;
    view_.Log("Getting resident program version...");
    VersionText = LoaderCommand(Setup->VerCmd);
    view_.ShowStatus("CONNECTED - " + UpperCase(VersionText.str()));
    view_.ShowVersion(VersionText);
}

void TLoaderProtocol::EraseEEPROM()
{
    view_.Log("Erasing EEPROM...");
    view_.ShowStatus("ERASING EEPROM...");
    view_.ShowStatus(UpperCase(LoaderCommand(Setup->EraseCmd)));
}

std::string TLoaderProtocol::LoaderCommand(const std::string &command)
{
    SendString(command);
    if (Setup->Echo)
        WaitAnswer(CrLf, HostModeTicks);
    std::string reply;
    WaitAnswer(CrLf, HostModeTicks, 255, &reply);
    return reply;
}

void TLoaderProtocol::Terminate()
{
    view_.ShowStatus("TERMINATING...");
    if (Connected && !lineHeld_) {
        // The run answer is awaited for RunTimeout from the send, and the command waits as long on a line that
        // stands still.
        TTickTimer runTime;
        NewTimer(runTime, Setup->RunTimeout);
        const int64_t patientUntil = SerMsCount() + TimerRemainingMs(runTime);
        try {
            SendString(Setup->RunCmd, patientUntil);
            // The answer comes once the command has left, and never when the line holds it.
            if (LetOutputLeave(patientUntil) && !Trim(Setup->RunAnswer).empty()) {
                view_.Log("Waiting for \"" + Setup->RunAnswer.str() + "\"...");
                WaitAnswer(Setup->RunAnswer, int32_t(std::max<int64_t>(0, runTime.ExpireTicks - SerTickCount())));
            }
        } catch (const ELineHeld &) {
            // Logged, and the output discarded.
        } catch (const ECommNotOpen &) {
            if (ComPort.LostDevice().empty())
                throw;   // a lost device is logged already, and the window closes without it
        }
    }
    // Nothing goes through a held line: the port closes, and keeps the settings for its next open.
    if (!LetOutputLeave())
        ClosePort();
    if (ComPort.Open())
        ComPort.FlushInBuffer();
    ComPort.SetBaud(CallerBaud);
    ComPort.SetParity(TParity(CallerParity));
    ComPort.SetDataBits(CallerDataBits);
    ComPort.SetStopBits(CallerStopBits);
}
