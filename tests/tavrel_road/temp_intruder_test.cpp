// A temp folder that another user can change (no sticky bit), root's real Tavrel offered a signed
// newer version by a local server, and user nobody watching the folder: nobody links root's private
// folder to its own, takes the download folder over and moves its own program over the installer
// the moment the signature is deleted. What runs is root's verified installer, never nobody's.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "../web/HttpServer.h"
#include "../web/TestPki.h"
#include "TestFolder.h"
#include "net/Settings.h"
#include "support/DrivenProgram.h"
#include "tavrel/WebUpdate.h"
#include "ui/Dialogs.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

const passwd* Nobody() {
    const passwd* pw = ::getpwnam("nobody");
    return pw && pw->pw_uid != 0 ? pw : nullptr;
}

std::string CannotSwitchUsers() {
    if (::geteuid() != 0) return "switching users needs root";
    if (!Nobody()) return "there is no user nobody";
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) return "setpriv is missing";
    for (fs::path p = fs::path(INTRUDER_EXE).parent_path();; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return "nobody cannot reach " + p.string();
        if (p == p.root_path()) break;
    }
    return "";
}

std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct OpenTemp {
    const char* name;
    bool nobodyOwns;
    mode_t mode;
};
void PrintTo(const OpenTemp& t, std::ostream* os) { *os << t.name; }

// A local server offering a signed newer version, and the two words of who ran: the installer's and
// that of nobody's program.
struct SignedUpdate {
    std::string ran, payloadRan, payload;
    TestFolder served;
    std::unique_ptr<HttpServer> server;

    SignedUpdate(const std::string& dir, const std::string& config)
        : ran(dir + "installer-ran"), payloadRan(dir + "payload-ran"), payload(dir + "payload.sh") {
        const std::string installer = "#!/bin/sh\necho \"installer ran as uid $(id -u)\" > '" + ran + "'\n";
        testpki::WriteFile(payload, "#!/bin/sh\necho \"payload of nobody ran as uid $(id -u)\" > '" + payloadRan + "'\n");
        ::chmod(payload.c_str(), 0755);
        const testpki::Identity ca = testpki::MakeCa("Update Test Root");
        const testpki::Identity signer = testpki::MakeSigner(ca, "Zorcab Acoustics");
        testpki::WriteFile(served.path + "setup.sh", installer);
        testpki::WriteFile(served.path + "setup.sh.p7s", testpki::SignDetached(signer, installer));
        testpki::WriteFile(served.path + tavrel::WebUpdate::VersionInfoFile, "5311\nsetup.sh\n");
        testpki::WriteFile(served.path + "trust.pem", ca.certPem);
        server = std::make_unique<HttpServer>(served.path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config));
        net::UpdateSettings s;
        s.UpdateBaseUrl = server->Base();
        s.Publisher = "Zorcab Acoustics";
        s.TrustStore = served.path + "trust.pem";
        net::SaveUpdateSettings("Tavrel", s);
    }
};

// Nobody's intruder on the temp folder, started and watching (or not running: see its output).
void StartIntruder(QProcess& intruder, const passwd& nobody, const QString& temp, const std::string& own,
                   const std::string& payload) {
    intruder.start("setpriv", {"--reuid=" + QString::number(nobody.pw_uid), "--regid=" + QString::number(nobody.pw_gid),
                               "--clear-groups", INTRUDER_EXE, temp, "0", QString::fromStdString(own),
                               QString::fromStdString(payload)});
    WaitFor([&] {
        intruder.waitForReadyRead(100);
        return intruder.peek(4096).contains("watching") || intruder.state() == QProcess::NotRunning;
    });
}

class InstallerUnderAnIntruder : public ::testing::TestWithParam<OpenTemp> {};

}  // namespace

TEST_P(InstallerUnderAnIntruder, OnlyTheVerifiedInstallerRuns) {
    if (const std::string why = CannotSwitchUsers(); !why.empty()) GTEST_SKIP() << "cannot run as nobody: " << why;
    const OpenTemp& kind = GetParam();
    const passwd& nobody = *Nobody();
    TestFolder dir, served;
    ::chmod(dir.path.c_str(), 0711);  // nobody passes through to what it is given
    const std::string temp = dir.path + "open/", own = dir.path + "nobody-own";
    fs::create_directory(temp);
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
    if (kind.nobodyOwns) {
        ASSERT_EQ(::chown(temp.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
    }
    ::chmod(temp.c_str(), kind.mode);
    ::chmod(own.c_str(), 0755);

    SignedUpdate update(dir.path, temp + "config");
    ASSERT_NE(update.server->Port(), 0);
    const std::string &ran = update.ran, &payloadRan = update.payloadRan;
    QProcess intruder;
    StartIntruder(intruder, nobody, QString::fromStdString(temp).chopped(1), own, update.payload);
    ASSERT_EQ(intruder.state(), QProcess::Running) << intruder.readAll().toStdString();

    // root's own home and cache, never the machine's.
    ::setenv("HOME", (dir.path + "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir.path + "home/cache").c_str(), 1);
    testsupport::DrivenProgram tavrel(TAVREL_EXE, "steps", temp, "",
                                      {"Dazezad Ezedadu", "activate", "box=There is a newer version", "answer=Yes"});
    ASSERT_TRUE(tavrel.Started());
    WaitFor([&] { return fs::exists(ran) || fs::exists(payloadRan) || !tavrel.Driving(); }, std::chrono::seconds(180));
    WaitFor([&] { return fs::exists(ran) || fs::exists(payloadRan); }, std::chrono::seconds(10));
    intruder.kill();
    intruder.waitForFinished(5000);
    const std::string said = intruder.readAll().toStdString();
    EXPECT_FALSE(fs::exists(payloadRan)) << Read(payloadRan) << "nobody's intruder:\n" << said;
    EXPECT_EQ(Read(ran), "installer ran as uid 0\n") << "nobody's intruder:\n" << said << tavrel.Output();
}

INSTANTIATE_TEST_SUITE_P(TempFolders, InstallerUnderAnIntruder,
                         ::testing::Values(OpenTemp{"RootsEveryoneMayWrite", false, 0777},
                                           OpenTemp{"NobodysOwn", true, 0755}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct QuietView : tavrel::WebUpdateView {
    int closes = 0;
    void SetInfoText(const std::string&) override {}
    void RepaintInfo() override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void SetSpeedText(const std::string&) override {}
    void SetDownloadControlsVisible(bool) override {}
    void CloseAppImageClick() override { ++closes; }
};

}  // namespace

// The check itself handed a folder that nobody owns: what it starts is the file it verified,
// through the descriptor it verified it by, whatever nobody moves over its name afterwards.
TEST(InstallerUnderAnIntruder, TheCheckStartsTheFileItVerifiedNotWhatItsNameNamesLater) {
    if (const std::string why = CannotSwitchUsers(); !why.empty()) GTEST_SKIP() << "cannot run as nobody: " << why;
    const passwd& nobody = *Nobody();
    TestFolder dir, served;
    ::chmod(dir.path.c_str(), 0711);
    const std::string own = dir.path + "nobody-own", unused = dir.path + "unused";
    fs::create_directory(own);
    fs::create_directory(unused);
    ASSERT_EQ(::chown(own.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
    ::chmod(own.c_str(), 0755);
    SignedUpdate update(dir.path, dir.path + "config");
    ASSERT_NE(update.server->Port(), 0);
    const std::string &ran = update.ran, &payloadRan = update.payloadRan;
    QProcess intruder;
    StartIntruder(intruder, nobody, QString::fromStdString(unused), own, update.payload);
    ASSERT_EQ(intruder.state(), QProcess::Running) << intruder.readAll().toStdString();

    ui::ScopedResponder dialogs;
    dialogs.answers = {ui::Answer::Yes};
    QuietView view;
    tavrel::WebUpdate(view, own + "/").ActualizaSoftware({5, 3, 1, 0});
    WaitFor([&] { return fs::exists(ran) || fs::exists(payloadRan); }, std::chrono::seconds(10));
    intruder.kill();
    intruder.waitForFinished(5000);
    const std::string said = intruder.readAll().toStdString();
    EXPECT_FALSE(fs::exists(payloadRan)) << Read(payloadRan) << "nobody's intruder:\n" << said;
    if (view.closes == 1) {
        EXPECT_EQ(Read(ran), "installer ran as uid 0\n") << "nobody's intruder:\n" << said;
    } else {
        // The intruder can move a download folder while a download writes into it (the version
        // file's or the installer's): that download fails and nothing at all is started.
        EXPECT_EQ(view.closes, 0);
        EXPECT_FALSE(fs::exists(ran)) << "started without closing: " << Read(ran);
        EXPECT_NE(said.find("took " + own + "/Zorcabupdate-"), std::string::npos)
            << "nothing was started, yet no download folder was taken:\n" << said;
    }
}
