// Logout, shutdown or Ctrl+C with no update running: the real program, started as a process and
// driven from outside as a user drives it, gets a real signal while one of its boxes or dialogs is
// open, or while the installer comes in from a slow server. It ends by itself within a few seconds
// with exit status 0: the box closes as cancelled, the download stops and leaves nothing, and nothing
// that the box or the download led to (the installer, the hand-over to Kormund, a firmware rewrite)
// starts. The service buttons' boxes and the update's boxes before its first byte count among them.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../web/HttpServer.h"
#include "../web/TestPki.h"
#include "TestFolder.h"
#include "harness/PtyBoard.h"
#include "net/Settings.h"
#include "sampledata/SampleData.h"
#include "support/DrivenProgram.h"
#include "tavrel/UpdateLog.h"
#include "tavrel/WebUpdate.h"
#include "xelb24/Xelb24Board.h"

using testsupport::DrivenProgram;
using testsupport::WaitFor;

namespace {

// Generous for a program that ends at once; the old one held its box or download for minutes.
constexpr int EndBoundMs = 20000;
const std::string InstallerName = "setup.sh";

enum class Setting { NoDevice, OlderBoard, WebServer, SlowWebServer, Cabinet };

// The program's folder: the installed one, or one of the test's own with the program and the model
// list, and with the service switch, or with the library of the cabinet's model (ModelItem) and a
// damaged firmware file, or with no library.
enum class Folder { Installed, Service, DamagedFirmware, NoLibrary };
constexpr int ModelItem = 3;  // the simulated cabinet's model id 20003

struct Case {
    const char* name;
    int signal;
    const char* signalName;
    Setting setting;
    std::vector<std::string> steps;
    Folder folder = Folder::Installed;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The paths under folder whose file names start with prefix (the log wherever the program keeps it,
// an installer or its partial download).
QStringList FilesNamed(const std::string& folder, const std::string& prefix) {
    QStringList found;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QString::fromStdString(prefix))) found << path;
    }
    return found;
}

std::string ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Live processes that carry the program's own environment: what it started (an installer, Kormund).
std::vector<pid_t> StartedBy(const std::string& folder, pid_t program) {
    const std::string mark = "TMPDIR=" + folder.substr(0, folder.size() - 1);
    std::vector<pid_t> pids;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == program) continue;
        std::ifstream in("/proc/" + entry.toStdString() + "/environ", std::ios::binary);
        const std::string env = '\0' + std::string(std::istreambuf_iterator<char>(in), {});
        if (env.find('\0' + mark + '\0') != std::string::npos) pids.push_back(pid);
    }
    return pids;
}

const std::string Installed = QFileInfo(TAVREL_EXE).absolutePath().toStdString() + "/";

// The program in a folder of its own (it finds its data beside itself); its path.
std::string OwnProgramFolder(const TestFolder& dir, Folder folder) {
    namespace fs = std::filesystem;
    const std::string at = dir.path + "program/";
    fs::create_directory(at);
    std::error_code linked;
    fs::create_hard_link(TAVREL_EXE, at + "tavrel", linked);
    if (linked) fs::copy_file(TAVREL_EXE, at + "tavrel");
    fs::copy_file(Installed + "zkcab.dat", at + "zkcab.dat");
    if (folder == Folder::Service) dir.Write("program/backdoor.txt", "1\r\n");
    if (folder == Folder::DamagedFirmware) {
        const std::string library = sampledata::ModelNames()[size_t(ModelItem) - 1] + ".cablibzor";
        fs::copy_file(Installed + library, at + library);
        dir.Write("program/soxelb24.fw", ":10000000FFFF\n");  // cut short
    }
    return at + "tavrel";
}

class EndSignalWithNoUpdate : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(EndSignalWithNoUpdate, TavrelEndsAtOnceAndTakesNoNextStep) {
    const Case& c = GetParam();
    TestFolder dir, served;  // the program's folder; the server's, apart from it
    const std::string marker = dir.path + "installer-ran";

    // The update server: a newer version whose installer, signed by the publisher, would run.
    std::unique_ptr<HttpServer> server;
    if (c.setting == Setting::WebServer || c.setting == Setting::SlowWebServer) {
        const testpki::Identity ca = testpki::MakeCa("Update Test Root");
        const testpki::Identity signer = testpki::MakeSigner(ca, "Zorcab Acoustics");
        // Long enough that the slow server takes minutes over it.
        const std::string installer = "#!/bin/sh\ntouch '" + marker + "'\n" + std::string(20000, '#') + "\n";
        testpki::WriteFile(served.path + InstallerName, installer);
        testpki::WriteFile(served.path + InstallerName + ".p7s", testpki::SignDetached(signer, installer));
        testpki::WriteFile(served.path + tavrel::WebUpdate::VersionInfoFile, "5311\n" + InstallerName + "\n");
        testpki::WriteFile(served.path + "trust.pem", ca.certPem);
        QStringList pace;
        if (c.setting == Setting::SlowWebServer) pace = {"--chunk", "64", "--chunk-delay", "200"};
        server = std::make_unique<HttpServer>(served.path, pace);
        ASSERT_NE(server->Port(), 0);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.path + "config"));
        net::UpdateSettings s;
        s.UpdateBaseUrl = server->Base();
        s.Publisher = "Zorcab Acoustics";
        s.TrustStore = served.path + "trust.pem";
        net::SaveUpdateSettings("Tavrel", s);
    }
    xelb24::Xelb22ProbeBoard older;
    xelb24::Xelb24Board cabinet;  // firmware 5.2, model id 20003
    std::unique_ptr<sim::PtyBoard> line;
    if (c.setting == Setting::OlderBoard)
        line = std::make_unique<sim::PtyBoard>([&](sim::BoardLink& l) { older.Serve(l); });
    if (c.setting == Setting::Cabinet)
        line = std::make_unique<sim::PtyBoard>([&](sim::BoardLink& l) { cabinet.Serve(l); });
    const std::string exe = c.folder == Folder::Installed ? TAVREL_EXE : OwnProgramFolder(dir, c.folder);

    std::vector<std::string> steps{"Dazezad Ezedadu"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    DrivenProgram tavrel(exe, "steps", dir.path, line ? line->SlavePath() : "", steps);
    ASSERT_TRUE(tavrel.Started());
    ASSERT_TRUE(WaitFor([&] { return tavrel.DriverSaid("READY") || !tavrel.Running() || !tavrel.Driving(); },
                        std::chrono::seconds(180)))
        << tavrel.Output();
    ASSERT_TRUE(tavrel.DriverSaid("READY")) << tavrel.Output();
    ASSERT_TRUE(tavrel.Running()) << tavrel.Output();
    const pid_t pid = pid_t(tavrel.Pid());
    ASSERT_EQ(kill(pid, c.signal), 0);

    const bool ended = tavrel.EndedCleanly(EndBoundMs);
    const std::vector<pid_t> started = StartedBy(dir.path, pid);
    for (pid_t other : started) kill(other, SIGKILL);  // a Kormund or an installer that should not have come
    EXPECT_TRUE(ended) << tavrel.ExitText() << " " << EndBoundMs << " ms after the signal\n" << tavrel.Output();
    EXPECT_TRUE(started.empty()) << "the program started another one before it ended";

    // Its log says that it ended at once.
    const QStringList logs = FilesNamed(dir.path, "Zorcabupdate.log");
    ASSERT_EQ(logs.size(), 1) << logs.join(", ").toStdString();
    EXPECT_NE(ReadAll(logs.front()).find(tavrel::EndAskedLine(c.signalName, false)), std::string::npos)
        << ReadAll(logs.front());
    // No installer, whole or in part, and no download folder stay; none ran.
    EXPECT_TRUE(FilesNamed(dir.path, InstallerName).isEmpty())
        << FilesNamed(dir.path, InstallerName).join(", ").toStdString();
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path)).entryList({"Zorcabupdate-*"}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    // The cabinet's program is as it was.
    EXPECT_FALSE(cabinet.InBootLoader());
    EXPECT_EQ(cabinet.Count().erases, 0);
    EXPECT_EQ(cabinet.Count().writes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EndSignalWithNoUpdate,
    ::testing::Values(
        Case{"WebQuestion", SIGTERM, "SIGTERM", Setting::WebServer, {"activate", "box=There is a newer version"}},
        Case{"SlowInstallerDownload", SIGINT, "SIGINT", Setting::SlowWebServer,
             {"activate", "box=There is a newer version", "answer=Yes", "label=Downloading"}},
        Case{"ConnectErrorBox", SIGHUP, "SIGHUP", Setting::NoDevice,
             {"press=Connect to CABINET", "box=Cabinet nor detected"}},
        Case{"OlderBoardBoxBeforeKormund", SIGTERM, "SIGTERM", Setting::OlderBoard,
             {"press=Connect to CABINET", "box=This is an older DSP model"}},
        Case{"ServiceUsbOkBox", SIGTERM, "SIGTERM", Setting::Cabinet, {"press=Test USB", "box=USB OK"},
             Folder::Service},
        Case{"ServiceUsbOkBoxHangUp", SIGHUP, "SIGHUP", Setting::Cabinet, {"press=Test USB", "box=USB OK"},
             Folder::Service},
        Case{"ServiceEnableDspEngineBox", SIGTERM, "SIGTERM", Setting::Cabinet,
             {"press=Enable DSP Engine", "box=Please disconnect (main supply)"}, Folder::Service},
        Case{"ServiceEnableDspEngineBoxHangUp", SIGHUP, "SIGHUP", Setting::Cabinet,
             {"press=Enable DSP Engine", "box=Please disconnect (main supply)"}, Folder::Service},
        Case{"ServiceTestUsbNoCabinetBox", SIGINT, "SIGINT", Setting::NoDevice,
             {"press=Test USB", "box=Cabinet nor detected"}, Folder::Service},
        Case{"ServiceEnableDspEngineNoDeviceBox", SIGTERM, "SIGTERM", Setting::NoDevice,
             {"press=Enable DSP Engine", "box=No USB Devices Detected"}, Folder::Service},
        Case{"FirmwareFileRefusedBox", SIGHUP, "SIGHUP", Setting::Cabinet,
             {"press=Connect to CABINET", "press=UPDATE!!!", "box=refused"}, Folder::DamagedFirmware},
        Case{"MissingLibraryBox", SIGTERM, "SIGTERM", Setting::Cabinet,
             {"press=Connect to CABINET", "box=Can't open library file"}, Folder::NoLibrary},
        Case{"AboutBox", SIGINT, "SIGINT", Setting::NoDevice, {"press=About", "box=Updater for ZELK"}},
        Case{"BackdoorPrompt", SIGTERM, "SIGTERM", Setting::NoDevice,
             {"press=Logo*20", "box=Backdoor"}}),
    [](const auto& info) { return std::string(info.param.name); });
