// Logout, shutdown or Ctrl+C with no update running: the real program, started as a process and
// driven from outside as a user drives it, gets a real signal while one of its boxes is open, or while
// the installer comes in from a slow server. It ends by itself within a few seconds with exit status 0:
// the box closes as cancelled, the download stops and leaves nothing, and nothing that the box or the
// download led to (the installer, the hand-over to Kormund) starts.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../web/HttpServer.h"
#include "../web/TestPki.h"
#include "TestFolder.h"
#include "harness/PtyBoard.h"
#include "net/Settings.h"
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

enum class Setting { NoDevice, OlderBoard, WebServer, SlowWebServer };

struct Case {
    const char* name;
    int signal;
    const char* signalName;
    Setting setting;
    std::vector<std::string> steps;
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
    std::unique_ptr<sim::PtyBoard> line;
    if (c.setting == Setting::OlderBoard)
        line = std::make_unique<sim::PtyBoard>([&](sim::BoardLink& l) { older.Serve(l); });

    std::vector<std::string> steps{"Dazezad Ezedadu"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    DrivenProgram tavrel(TAVREL_EXE, "steps", dir.path, line ? line->SlavePath() : "", steps);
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
             {"press=Connect to CABINET", "box=This is an older DSP model"}}),
    [](const auto& info) { return std::string(info.param.name); });
