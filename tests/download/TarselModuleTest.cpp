// The real TARSEL.DLL, loaded and called the way the host does it.

#include "LoaderSim.h"
#include "LoaderSimDriver.h"
#include "Pty.h"
#include "Pump.h"
#include "SerialThreads.h"
#include "common/AddonContract.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// Runs the command through the shell and returns everything it printed on standard output, read in
// pieces of at most 255 characters. If the pipe cannot be opened, the result is empty. The
// command's exit status is not looked at.
std::string Output(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, pipe))
            out += buf;
        pclose(pipe);
    }
    return out;
}

// Returns the application's active modal widget only when its run-time class name is className,
// and null otherwise. The timers poll this to find the module's window while Execute is blocked in
// the window's modal loop.
QWidget *ModalWindow(const char *className)
{
    QWidget *w = QApplication::activeModalWidget();
    return w && QString(w->metaObject()->className()) == className ? w : nullptr;
}

// Holds one dlopen of a module for the object's lifetime. RTLD_NOW resolves every undefined symbol
// at load, so an unbound symbol makes loaded() false instead of failing at a later call.
// RTLD_LOCAL keeps the module's symbols out of later lookups. The destructor closes the handle
// only if it opened.
class Module {
public:
    explicit Module(const char *path = TARSEL_MODULE) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module()
    {
        if (handle_)
            dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    CvAddonExecute execute() const { return reinterpret_cast<CvAddonExecute>(dlsym(handle_, CV_ADDON_ENTRY_NAME)); }
    void *symbol(const char *name) const { return dlsym(handle_, name); }

private:
    void *handle_;
};

} // namespace

TEST(TarselModule, LoadsWithAllSymbolsBoundAndExportsOnlyExecute)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << dlerror();
    EXPECT_NE(module.execute(), nullptr);
    // Each line of nm's list of defined dynamic symbols ends with the symbol's name after its last
    // space. Taking that word gives the exported names, and the only one allowed is Execute.
    const std::string symbols = Output(std::string("nm -D --defined-only ") + TARSEL_MODULE);
    std::vector<std::string> names;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, std::vector<std::string> {"Execute"}) << symbols;
}

TEST(TarselModule, ExecuteRunsTheWindowOnTheCallersPortAndLeavesNoThreadBehind)
{
    testsupport::Pty pty;
    testsupport::LoaderSim sim;
    sim.setVersionCommand("???", "LOADER 2.1");   // the device's section in the host's TARSEL.INI is empty
    testsupport::LoaderSimDriver driver(sim, pty.masterFd());
    // These are set before the module loads, so that COM5 names the pseudo-terminal the simulator
    // answers on.
    setenv("SERIAL_NO_DEFAULT_PORTS", "1", 1);
    setenv("SERIAL_COM5", pty.devicePath().c_str(), 1);

    QWidget host;
    host.show();
    std::string seen;
    int threadsWhileOpen = 0;
    auto *timer = new QTimer(&host);
    // Execute does not return while its window is open, so the checks run from this timer inside
    // the window's modal loop. The timer stops at its first sight of the window, so each call is
    // checked once: the labels, whether the window's parent is the host widget, the display after
    // Connect, and the serial threads while connected. Exit then ends the call.
    QObject::connect(timer, &QTimer::timeout, [&] {
        QWidget *window = ModalWindow("TTRSForm");
        if (!window)
            return;
        timer->stop();
        seen = window->findChild<QLabel *>("PortLabel")->text().toStdString() + "|" +
               window->findChild<QLabel *>("DevLabel")->text().toStdString() + "|" +
               (window->parentWidget() == &host ? "owned" : "not owned");
        window->findChild<QPushButton *>("ConnBtn")->click();
        seen += "|" + window->findChild<QLabel *>("Display")->text().toStdString();
        threadsWhileOpen = testsupport::CountSerialThreads();
        window->findChild<QPushButton *>("ExitBtn")->click();
    });
    // Each pass creates a new Module, so the library is loaded and unloaded again. The simulator
    // is put back out of its loader, and the timer is restarted because the lambda stopped it.
    for (int call = 0; call < 2; ++call) {   // loaded, called and unloaded twice, as the host does
        seen.clear();
        sim.setStartInLoader(false);   // the reader runs its resident program again
        timer->start(5);
        Module module;
        ASSERT_TRUE(module.loaded()) << dlerror();
        module.execute()(uintptr_t(host.winId()), "Reader,COM5,9600,N,8,1");
        EXPECT_EQ(seen, "COM5|Reader|owned| CONNECTED - LOADER 2.1") << call;
        EXPECT_EQ(threadsWhileOpen, 3) << call;
        EXPECT_TRUE(testsupport::SerialThreadsComeTo(0)) << call;
    }
    unsetenv("SERIAL_COM5");
}

TEST(TarselModule, AReportPostedDuringExecuteIsShownBeforeItReturnsAndNothingOfItOutlivesTheModule)
{
    testsupport::Pty pty;
    testsupport::LoaderSim sim;
    testsupport::LoaderSimDriver driver(sim, pty.masterFd());
    setenv("SERIAL_NO_DEFAULT_PORTS", "1", 1);
    setenv("SERIAL_COM5", pty.devicePath().c_str(), 1);
    QWidget host;
    host.show();
    std::string reported;
    {
        Module module(REPORTING_MODULE);
        ASSERT_TRUE(module.loaded()) << dlerror();
        const auto post = reinterpret_cast<void (*)(const char *)>(module.symbol("PostReportFromThread"));
        ASSERT_NE(post, nullptr);
        bool posted = false;
        QTimer timer;
        // A message box is answered first. Otherwise, on the window's first appearance only, the
        // report is posted and Exit is clicked, so the report arrives while the window closes. The
        // module's block ends before the check, so the text must have been shown before the module
        // was unloaded.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                reported = box->text().toStdString();
                box->accept();
            } else if (QWidget *window = ModalWindow("TTRSForm"); window && !posted) {
                posted = true;
                post("Port thread failed");   // queued for the GUI thread as the window closes
                window->findChild<QPushButton *>("ExitBtn")->click();
            }
        });
        timer.start(5);
        module.execute()(uintptr_t(host.winId()), "Reader,COM5,9600,N,8,1");
        EXPECT_TRUE(posted);
    }
    EXPECT_EQ(reported, "Port thread failed");
    // The host goes on without the module: nothing of it is left to receive an event, and the host quits cleanly.
    PumpFor(100ms);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(qApp->exec(), 0);
    unsetenv("SERIAL_COM5");
}
