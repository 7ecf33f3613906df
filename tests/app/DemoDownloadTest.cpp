// The demo's folder (the files of examples/) and its simulated reader, put together as scripts/demo does: Corvane
// reads the reader, the Special menu's line hands its port to the download library, which takes the reader into
// its loader, erases, downloads the demo's program file, has a second download aborted and starts the program at
// Exit; then Corvane connects again.

#include "ExampleReader.h"
#include "FakeTtyDriver.h"
#include "ModalDriver.h"
#include "Pty.h"
#include "ReaderSimThreadDriver.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/AddOns.h"
#include "app/MainWindow.h"
#include "common/BsTypes.h"
#include "download/DownloadWindow.h"
#include "download/ExecuteParameters.h"
#include "download/ProgressWindow.h"
#include "download/TarselSettings.h"
#include "link/DeviceControl.h"
#include "link/ReaderLink.h"
#include "model/Settings.h"
#include "model/SettingsModule.h"
#include "platform/Text.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testsupport::LoaderKind;

namespace {

// Corvane started in the folder, connected to the reader on COM1, as the demo starts it.
struct Corvane {
    explicit Corvane(const testsupport::TempDir &dir)
    {
        StartSettingsModule(dir.file("corvane"), "");
        main = new TMainForm;
        main->show();
        main->CommBtnClick();
    }
    ~Corvane()
    {
        delete main;
        EndSettingsModule();
    }
    bool connect()
    {
        CommForm->ConnBtnClick();
        return CommDM->Connected;
    }
    TMainForm *main;
};

// Block n of the block protocol's image: the file's bytes from n x 16384.
std::string FileBlock(const std::string &file, int n)
{
    return file.substr(std::size_t(n) * testsupport::LoaderSim::BlockSize, testsupport::LoaderSim::BlockSize);
}

} // namespace

TEST(DemoDownload, TarselReachesTheLoaderDownloadsAbortsAndRunsTheProgramAndCorvaneConnectsAgain)
{
    testsupport::TempDir dir;
    for (const fs::directory_entry &file : fs::directory_iterator(testsupport::ExampleFile(".")))
        fs::copy_file(file.path(), dir.path() / file.path().filename());
    const testsupport::ScopedCwd cwd(dir.path());
    testsupport::ScriptedUi ui;
    testsupport::Pty pty;
    testsupport::FakeTtyDriver tty;
    tty.addFarEnd(pty.devicePath(), pty.masterFd());
    testsupport::ReaderSim sim;
    const std::shared_ptr<testsupport::LoaderSim> loader = testsupport::MakeExampleReader(sim);
    sim.setLineProbe([fd = pty.masterFd()] { return testsupport::HostLine(fd); });
    testsupport::ReaderSimThreadDriver driver(sim, pty.masterFd());
    setenv("SERIAL_NO_DEFAULT_PORTS", "1", 1);
    setenv("SERIAL_COM1", pty.devicePath().c_str(), 1);

    Corvane corvane(dir);
    ASSERT_TRUE(corvane.connect());
    ASSERT_EQ(Settings.SpecialList.size(), 1u);
    const AddOnCommand addOn = SplitAddOnValue(LongStrAfter(Settings.SpecialList[0], "="));
    EXPECT_EQ(UpperCase(addOn.File), "TARSEL.DLL");

    std::vector<std::string> statuses;
    QStringList log;
    testsupport::OnModal<TTRSForm> session([&](TTRSForm &form) {
        QObject::connect(&form, &QDialog::finished, [&] { log = form.LogMemo->toPlainText().split('\n'); });
        auto status = [&] { statuses.push_back(form.Display->text().toStdString()); };
        form.ConnBtn->click();
        status();
        ui.answer(true);
        form.EraseBtn->click();
        status();
        for (bool abort : {false, true}) {
            testsupport::WhenReady pressAbort([abort] { return abort && ProgForm && ProgForm->Bar->value() > 0; },
                                              [] { ProgForm->AbortBtn->click(); });
            ui.chooseFile(dir.file("DEMO.BIN"));
            ui.answer(true);
            form.DownLoadBtn->click();
            status();
        }
        form.ExitBtn->click();
    });
    // What the Special menu does with an add-on library, with the library's code linked in here: the port is
    // released, Execute runs with the expanded parameters and the folder of the program, the port is opened again.
    CommDM->ClosePort();
    TarselDir = dir.path().string();
    ExecuteDownload(corvane.main, ExpandParams(addOn.Params).c_str());
    TarselDir.clear();
    CommDM->OpenPort();

    EXPECT_TRUE(session.ran());
    EXPECT_EQ(statuses, (std::vector<std::string> {" CONNECTED - M100 V1.2", " EEPROM ERASED",
                                                    " DOWNLOAD SUCCESSFUL", " DOWNLOAD FAILED!"}));
    EXPECT_TRUE(log.contains("  ERR: 5.Aborted by user")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("  RX: RUN")) << log.join('\n').toStdString();

    // The loader took the whole file once, the start of it a second time, and then the run command.
    EXPECT_EQ(loader->count(LoaderKind::End), 1);
    EXPECT_EQ(loader->count(LoaderKind::Abandon), 1);
    EXPECT_EQ(loader->count(LoaderKind::Run), 1);
    const std::string program = dir.read("DEMO.BIN");
    const std::vector<std::string> blocks = loader->blocks();
    ASSERT_GT(blocks.size(), 7u);
    int sent = 0;
    for (int n : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(blocks[std::size_t(sent++)], FileBlock(program, n)) << n;
    EXPECT_EQ(sim.state(), testsupport::ReaderState::Normal);

    EXPECT_TRUE(corvane.connect());
    unsetenv("SERIAL_COM1");
}
