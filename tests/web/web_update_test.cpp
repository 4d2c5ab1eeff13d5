// The web version check and the verified installer download against a local server process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "../tavrel_road/TavrelFixture.h"
#include "HttpServer.h"
#include "TestPki.h"
#include "net/Settings.h"
#include "numbers/Numbers.h"
#include "shell/Shell.h"
#include "support/Locale.h"
#include "support/RunLoop.h"
#include "tavrel/WebUpdate.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"

namespace {

using tavrel::WebUpdate;

// Recording view: it keeps every text, gauge value and visibility change, and onInfo lets a test
// run code from inside a progress event.
struct View : tavrel::WebUpdateView {
    std::vector<std::string> info, speed;
    bool visible = false;
    bool everVisible = false;
    int gaugeMax = -1, gaugeProgress = -1, repaints = 0, closes = 0;
    std::function<void()> onInfo;  // runs inside the progress event
    void SetInfoText(const std::string& t) override {
        info.push_back(t);
        if (onInfo) onInfo();
    }
    void SetGaugeMax(int m) override { gaugeMax = m; }
    std::vector<int> progressSeen;
    void SetGaugeProgress(int p) override {
        gaugeProgress = p;
        progressSeen.push_back(p);
    }
    void RepaintInfo() override { ++repaints; }
    void SetSpeedText(const std::string& t) override { speed.push_back(t); }
    void SetDownloadControlsVisible(bool v) override {
        visible = v;
        // everVisible remembers that the controls were shown at some point, since some failures
        // hide them again at the end.
        everVisible = everVisible || v;
    }
    // Only counted; a count of 1 means the check asked the program to end.
    void CloseAppImageClick() override { ++closes; }
};

// The same shape as the signature test's identities, created once through Certs().
struct Pki {
    testpki::Identity ca = testpki::MakeCa("Update Test Root");
    testpki::Identity rogueCa = testpki::MakeCa("Update Test Root");
    testpki::Identity good = testpki::MakeSigner(ca, "Zorcab Acoustics");
    testpki::Identity other = testpki::MakeSigner(ca, "Another Maker");
    testpki::Identity rogue = testpki::MakeSigner(rogueCa, "Zorcab Acoustics");
    testpki::Identity expired = testpki::MakeSigner(ca, "Zorcab Acoustics", testpki::Validity::Expired);
};
const Pki& Certs() {
    static const Pki pki;
    return pki;
}

// The running program's version. The cases below show it compares as 5310: a first line of "5311"
// is newer and "5310" is not.
const std::array<int32_t, 4> Own{5, 3, 1, 0};
// 19 bytes, including a NUL and 0x7F, then 3000 'i', which makes 3019 bytes in all.
const std::string Installer = std::string("MZ fake installer\x00\x7F", 19) + std::string(3000, 'i');

// The total that a progress text names ("Downloading 1 kb of 3 kb" gives "3 kb").
std::string TotalOf(const std::string& progressText) {
    // Takes the text after the last " of "; a text without it is returned whole.
    const auto at = progressText.rfind(" of ");
    return at == std::string::npos ? progressText : progressText.substr(at + 4);
}
// 3019/1024 is about 2.95, and the "#,### kb" format rounds it to "3 kb".
std::string InstallerTotal() { return num::FormatFloat("#,### kb", Installer.size() / 1024.0); }

class WebUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Separate folders: "srv" is served, "tmp" is the check's temp folder, and "cfg" holds the
        // settings and the trust store. Keeping "tmp" apart lets TempFiles see only what the check
        // leaves behind.
        for (const char* d : {"srv", "tmp", "cfg"}) QDir(dir.path()).mkpath(d);
        srv = dir.filePath("srv").toStdString() + "/";
        tmp = dir.filePath("tmp").toStdString() + "/";
        // Settings saved by SaveUpdateSettings land in the temporary "cfg" folder instead of the
        // user's own settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("cfg"));
        testpki::WriteFile(dir.filePath("cfg/trust.pem").toStdString(), Certs().ca.certPem);
    }
    // Points the saved update settings at this server, with the test publisher and the trust store
    // that holds the test CA.
    void UseServer(const HttpServer& server) {
        ASSERT_NE(server.Port(), 0);
        net::UpdateSettings s;
        s.UpdateBaseUrl = server.Base();
        s.Publisher = "Zorcab Acoustics";
        s.TrustStore = dir.filePath("cfg/trust.pem").toStdString();
        net::SaveUpdateSettings("Tavrel", s);
    }
    void Serve(const std::string& name, const std::string& data) { testpki::WriteFile(srv + name, data); }
    void ServeVersion(const std::string& text) { Serve(WebUpdate::VersionInfoFile, text); }
    // Serves the full installer but signs signedBytes, so passing different bytes produces a
    // signature that does not match.
    void ServeSigned(const std::string& name, const testpki::Identity& signer, const std::string& signedBytes) {
        Serve(name, Installer);
        Serve(name + ".p7s", testpki::SignDetached(signer, signedBytes));
    }
    // Files and folders: a download's own folder goes with it.
    QStringList TempFiles() const {
        // Hidden entries and folders count too, so any leftover temp file or download folder shows
        // up.
        return QDir(QString::fromStdString(tmp)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The started installer lies in a fresh folder of its own inside the temp folder, under its own name.
    void ExpectStartedFromItsOwnFolder(const std::string& target, const std::string& name) {
        // Expected layout: tmp/<fresh folder>/<name>, where "tmp" holds only that folder and the
        // folder holds only the installer.
        const std::filesystem::path t(target);
        EXPECT_EQ(t.filename().string(), name);
        EXPECT_EQ(t.parent_path().parent_path().string() + "/", tmp);
        EXPECT_EQ(TempFiles(), QStringList{QString::fromStdString(t.parent_path().filename().string())});
        EXPECT_EQ(QDir(QString::fromStdString(t.parent_path().string())).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QString::fromStdString(name)});  // its signature is gone
    }
    // A fresh WebUpdate per run over the shared view and temp folder. Tests read their results
    // right after this returns.
    void Run() {
        WebUpdate web(view, tmp);
        web.ActualizaSoftware(Own);
    }

    QTemporaryDir dir;
    std::string srv, tmp;
    View view;
    // Records message boxes and answers them from `answers` in order.
    ui::ScopedResponder dialogs;
    // Records start requests instead of running anything.
    shell::ScopedRecorder shellCalls;
};

TEST_F(WebUpdateTest, NoBaseAddressSendsNothing) {
    ServeVersion("9999\nsetup.bin\n");
    HttpServer server(srv);
    // Empty settings have no base address, so the check must not fetch even the version file.
    net::SaveUpdateSettings("Tavrel", {});
    Run();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(view.info.empty());  // not even the version file was fetched
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(WebUpdateTest, AsksOnlyForANewerVersion) {
    HttpServer server(srv);
    UseServer(server);
    struct Case {
        const char* line1;
        bool asks;
    };
    // Versions equal to or below 5310 ask nothing, and anything higher asks once. CRLF line ends
    // must be read too.
    for (const Case& c : {Case{"5310", false}, Case{"5311", true}, Case{"5309", false}, Case{"5400", true}}) {
        ServeVersion(std::string(c.line1) + "\r\nsetup.bin\r\n");
        // Recorded calls, answers and the view persist across iterations, so each case resets
        // them.
        dialogs.Clear();
        dialogs.answers = {ui::Answer::No};
        view = View{};
        Run();
        ASSERT_EQ(dialogs.calls.size(), c.asks ? 1u : 0u) << c.line1;
        if (c.asks) {
            EXPECT_EQ(dialogs.calls[0].text, WebUpdate::NewerVersionQuestion);
            EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Information);
            EXPECT_EQ(dialogs.calls[0].buttons, ui::Buttons::YesNo);
        }
        EXPECT_FALSE(view.everVisible) << c.line1;
        EXPECT_TRUE(TempFiles().isEmpty()) << c.line1;  // the version file is deleted after reading
        EXPECT_TRUE(shellCalls.calls.empty());
    }
}

TEST_F(WebUpdateTest, VerifiedInstallerIsStartedAndTheProgramEnds) {
    ServeVersion("5311\nsetup.bin\n");
    ServeSigned("setup.bin", Certs().good, Installer);
    // 1024-byte pieces make the 3019-byte installer arrive in three parts, so progress comes in
    // steps.
    HttpServer server(srv, {"--chunk", "1024", "--chunk-delay", "5"});
    UseServer(server);
    dialogs.answers = {ui::Answer::Yes};
    Run();
    // Only the newer-version question may appear; on failure the message shows the last text to
    // tell what went wrong.
    ASSERT_EQ(dialogs.calls.size(), 1u) << dialogs.MessageTexts().back();
    ASSERT_EQ(shellCalls.calls.size(), 1u);
    EXPECT_EQ(shellCalls.calls[0].kind, shell::ShellCall::Start);
    ExpectStartedFromItsOwnFolder(shellCalls.calls[0].target, "setup.bin");
    // Exactly one close request follows the start, and the download controls stay shown.
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(view.visible);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tmp + WebUpdate::VersionInfoFile)));
    std::ifstream in(shellCalls.calls[0].target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Installer);
    // Progress reached the whole installer (its signature comes after it).
    EXPECT_NE(std::find(view.progressSeen.begin(), view.progressSeen.end(), static_cast<int>(Installer.size())),
              view.progressSeen.end());
    // The full progress text: done and total both round to 3 kb.
    EXPECT_NE(std::find(view.info.begin(), view.info.end(), "Downloading 3 kb of 3 kb"), view.info.end());
}

TEST_F(WebUpdateTest, AQuitDuringTheDownloadWaitsForTheCheckToEnd) {
    // The window is closed while the installer comes in: the check still verifies and starts it,
    // and the program ends after the check has returned.
    ServeVersion("5311\nsetup.bin\n");
    ServeSigned("setup.bin", Certs().good, Installer);
    HttpServer server(srv, {"--chunk", "1024", "--chunk-delay", "5"});
    UseServer(server);
    dialogs.answers = {ui::Answer::Yes};
    bool closed = false;
    // On the first progress text, asks the program to quit when idle; later texts do nothing.
    view.onInfo = [&] {
        if (closed) return;
        closed = true;
        ui::QuitWhenIdle();
    };
    bool checkReturned = false;
    // Runs the check from the event loop, so the quit request and the running check share one
    // loop.
    QTimer::singleShot(0, [&] {
        Run();
        checkReturned = true;
    });
    // Runs the loop until the program ends, within 60000 ms. It must end, and only after Run has
    // returned.
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(60000));
    EXPECT_TRUE(checkReturned);
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialogs.calls.size(), 1u) << dialogs.MessageTexts().back();
    ASSERT_EQ(shellCalls.calls.size(), 1u);
    ExpectStartedFromItsOwnFolder(shellCalls.calls[0].target, "setup.bin");
    EXPECT_EQ(view.closes, 1);
}

TEST_F(WebUpdateTest, NamesWithAFolderPartAreRefusedBeforeDownload) {
    // The version file comes in pieces far apart, so its progress shows in several events, as on a slow line.
    HttpServer server(srv, {"--chunk", "4", "--chunk-delay", "200"});
    UseServer(server);
    ServeSigned("x", Certs().good, Installer);
    // Each name has a folder part, is empty, is a parent reference or has a drive prefix. Each
    // must be refused with the not-verified message after the Yes, before any installer is
    // fetched.
    for (const char* name : {"..\\x", "a/b", "/abs", "", "..", "c:x"}) {
        ServeVersion(std::string("5311\n") + name + "\n");
        dialogs.Clear();
        dialogs.answers = {ui::Answer::Yes};
        view = View{};
        Run();
        ASSERT_EQ(dialogs.calls.size(), 2u) << name;
        EXPECT_EQ(dialogs.calls[1].text, WebUpdate::NotVerifiedText) << name;
        EXPECT_EQ(dialogs.calls[1].type, ui::MsgType::Error);
        EXPECT_FALSE(view.visible) << name;
        EXPECT_EQ(view.closes, 0);
        EXPECT_TRUE(shellCalls.calls.empty());
        // Only the version file was fetched (its progress may come in one event or several, each
        // naming the same total); nothing is written anywhere.
        ASSERT_FALSE(view.info.empty()) << name;
        // Every progress text names one total, the version file's, and it differs from the
        // installer's, so the installer was never requested.
        for (const std::string& t : view.info) EXPECT_EQ(TotalOf(t), TotalOf(view.info.front())) << name;
        EXPECT_NE(TotalOf(view.info.front()), InstallerTotal()) << name;
        EXPECT_TRUE(TempFiles().isEmpty()) << name;
        // Nothing appears in the parent of "tmp", where a name that climbs out of it would point.
        EXPECT_FALSE(QFile::exists(dir.filePath("x")));
    }
}

TEST_F(WebUpdateTest, InstallersThatFailTheCheckAreDeletedAndNotStarted) {
    HttpServer server(srv);
    UseServer(server);
    struct Case {
        const char* what;
        const testpki::Identity* signer;  // null: no signature on the server
        std::string signedBytes;
    };
    // The cases are: no signature, a signature over different bytes, a wrong subject, a wrong CA
    // and an expired signer.
    const Case cases[] = {
        {"no signature", nullptr, Installer},
        {"other bytes", &Certs().good, Installer + "tampered"},
        {"other publisher", &Certs().other, Installer},
        {"not chained to the trust store", &Certs().rogue, Installer},
        {"expired certificate", &Certs().expired, Installer},
    };
    for (const Case& c : cases) {
        // Removes the previous case's signature, so the unsigned case really has none.
        QFile::remove(QString::fromStdString(srv + "setup.bin.p7s"));
        ServeVersion("5311\nsetup.bin\n");
        if (c.signer) ServeSigned("setup.bin", *c.signer, c.signedBytes);
        else Serve("setup.bin", Installer);
        dialogs.Clear();
        dialogs.answers = {ui::Answer::Yes};
        view = View{};
        Run();
        ASSERT_EQ(dialogs.calls.size(), 2u) << c.what;
        EXPECT_EQ(dialogs.calls[1].text, WebUpdate::NotVerifiedText) << c.what;
        // The download did run, since the controls were shown. Afterwards the controls are hidden
        // again, and the file and its folder are gone.
        EXPECT_TRUE(view.everVisible) << c.what;
        EXPECT_FALSE(view.visible) << c.what;
        EXPECT_EQ(view.closes, 0) << c.what;
        EXPECT_TRUE(shellCalls.calls.empty()) << c.what;
        EXPECT_TRUE(TempFiles().isEmpty()) << c.what << ": " << TempFiles().join(",").toStdString();
    }
}

TEST_F(WebUpdateTest, AnInstallerNamedAsTheProgramsOwnFilesLeavesThemAlone) {
    // A running Tavrel's log, its older generation and its instance lock, named by the version file.
    TavrelFixture t;
    t.ownWebCheck = true;
    t.CopyModelList();
    t.Start();
    tavrel::TavrelProgram& running = *t.program;
    ASSERT_TRUE(running.MainForm && running.Web);
    const std::string log = running.Log->Path();
    const std::string lock = running.InstanceLock->fileName().toStdString();
    running.Log->WriteLog("Searching devices");
    // An older log generation beside the log.
    testpki::WriteFile(log + ".1", "[Mon 14 Dec, 11:45] an earlier run\r\n");
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Snapshots taken before any check; every check must leave all three unchanged byte for byte.
    const std::string logBefore = read(log), olderBefore = read(log + ".1"), lockBefore = read(lock);
    ASSERT_NE(logBefore.find("Searching devices"), std::string::npos);

    HttpServer server(srv);
    UseServer(server);
    // Each of the program's own file names becomes the installer name, first unsigned and then
    // signed. Unsigned is refused; signed is started from its own fresh folder.
    for (const std::string& own : {log, log + ".1", lock}) {
        for (const bool signedByUs : {false, true}) {
            const std::string name = std::filesystem::path(own).filename().string();
            SCOPED_TRACE(name + (signedByUs ? ", signed" : ", not signed"));
            QFile::remove(QString::fromStdString(srv + name + ".p7s"));
            if (signedByUs) ServeSigned(name, Certs().good, Installer);
            else Serve(name, Installer);
            ServeVersion("5311\n" + name + "\n");
            dialogs.Clear();
            dialogs.answers = {ui::Answer::Yes};
            shellCalls.calls.clear();
            // Uses the running program's own WebUpdate and version, not a fresh one.
            running.Web->ActualizaSoftware(running.MainForm->OwnVersion);

            EXPECT_EQ(read(log), logBefore);
            EXPECT_EQ(read(log + ".1"), olderBefore);
            EXPECT_EQ(read(lock), lockBefore);
            if (signedByUs) {
                ASSERT_EQ(shellCalls.calls.size(), 1u);
                EXPECT_EQ(std::filesystem::path(shellCalls.calls[0].target).filename(), name);
                EXPECT_EQ(read(shellCalls.calls[0].target), Installer);
                // Deletes the started installer's folder, so the next case begins with an empty
                // temp folder.
                QDir(QString::fromStdString(std::filesystem::path(shellCalls.calls[0].target).parent_path().string()))
                    .removeRecursively();
            } else {
                EXPECT_TRUE(shellCalls.calls.empty());
                EXPECT_EQ(dialogs.MessageTexts().back(), WebUpdate::NotVerifiedText);
            }
        }
    }
    // The lock still keeps a second Tavrel out.
    dialogs.Clear();
    // A second program with the same environment must be kept out by the lock and show the
    // already-running message.
    tavrel::TavrelProgram second(t.Environment());
    EXPECT_FALSE(second.MainForm);
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{tavrel::AlreadyRunningText});
}

TEST_F(WebUpdateTest, ActivationDuringACheckStartsNoSecondOne) {
    ServeVersion("5311\nsetup.bin\n");
    HttpServer server(srv);
    UseServer(server);
    // One WebUpdate whose progress callback calls ActualizaSoftware again while the check runs.
    WebUpdate web(view, tmp);
    int nested = 0;
    view.onInfo = [&] {
        ++nested;
        web.ActualizaSoftware(Own);  // the window is activated again while the check runs
    };
    dialogs.answers = {ui::Answer::No};
    web.ActualizaSoftware(Own);
    // The nested calls happened, yet only one question was asked, so a request made during a
    // running check starts nothing.
    EXPECT_GT(nested, 0);
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

TEST_F(WebUpdateTest, ServerDownOrMissingVersionFileShowsNothing) {
    {
        // Each block's server stops when its block ends.
        HttpServer empty(srv);  // no version file: 404
        UseServer(empty);
        Run();
        EXPECT_TRUE(dialogs.calls.empty());
    }
    {
        HttpServer failing(srv, {"--status", "503"});
        UseServer(failing);
        Run();
        EXPECT_TRUE(dialogs.calls.empty());
    }
    {
        HttpServer gone(srv);
        UseServer(gone);
        // The saved port now has no listener, so the connection is refused.
        gone.Stop();  // nobody listens on the port any more
        Run();
        EXPECT_TRUE(dialogs.calls.empty());
    }
    // None of the three failures showed progress or left files.
    EXPECT_FALSE(view.everVisible);
    EXPECT_TRUE(TempFiles().isEmpty());
}

// The installer is missing on the server: the download starts and shows the controls, then hides
// them, with no message beyond the question.
TEST_F(WebUpdateTest, MissingInstallerHidesProgressWithoutMessage) {
    ServeVersion("5311\nsetup.bin\n");
    HttpServer server(srv);
    UseServer(server);
    dialogs.answers = {ui::Answer::Yes};
    Run();
    EXPECT_EQ(dialogs.calls.size(), 1u);
    EXPECT_TRUE(view.everVisible);
    EXPECT_FALSE(view.visible);
    EXPECT_TRUE(shellCalls.calls.empty());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(WebUpdateTest, BadVersionFileShowsTheConversionError) {
    HttpServer server(srv);
    UseServer(server);
    struct Case {
        const char* file;
        const char* error;
    };
    for (const Case& c : {Case{"abc\nsetup.bin\n", "'abc' is not a valid integer value"},
                          Case{"", "List index out of bounds (0)"},
                          Case{"53 11\n", "'53 11' is not a valid integer value"}}) {
        ServeVersion(c.file);
        dialogs.Clear();
        Run();
        ASSERT_EQ(dialogs.calls.size(), 1u) << c.file;
        EXPECT_EQ(dialogs.calls[0].text, c.error);
        EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
    }
    // A missing line 2 is found once it is needed; the controls stay as they were made.
    ServeVersion("5311\n");
    dialogs.Clear();
    dialogs.answers = {ui::Answer::Yes};
    Run();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].text, "List index out of bounds (1)");
    EXPECT_TRUE(view.visible);
    EXPECT_TRUE(shellCalls.calls.empty());
}

// The version file read from memory (as its fuzz target reads it) and the same bytes fetched from the
// server: the same questions and messages for every seed of the target, nothing started, nothing left.
TEST_F(WebUpdateTest, FetchedVersionFilesReadAsTheirBytes) {
    HttpServer server(srv);
    UseServer(server);
    net::UpdateSettings offline;  // no web address: an installer named is never fetched
    offline.UpdateBaseUrl = "fuzz:/";
    // FUZZ_CORPUS is a build-time macro naming the corpus root; the test fails if the seed folder
    // is missing.
    const std::filesystem::path seeds = FUZZ_CORPUS "/tavrel_version";
    ASSERT_TRUE(std::filesystem::is_directory(seeds));
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(seed.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ServeVersion(bytes);
        dialogs.Clear();
        Run();
        const std::vector<std::string> fetched = dialogs.MessageTexts();
        dialogs.Clear();
        // The same bytes are read from memory with the offline settings, and the message texts
        // must match the fetched run's in order.
        WebUpdate(view, tmp).OfferNewerVersion(bytes, Own, offline);
        EXPECT_EQ(dialogs.MessageTexts(), fetched) << seed.path();
        EXPECT_TRUE(shellCalls.calls.empty()) << seed.path();
        EXPECT_TRUE(TempFiles().isEmpty()) << seed.path();
    }
}

TEST(DownloadProgress, TextsGaugeAndSpeed) {
    View view;
    // The temp path is never used, because only DownloadProgress is called.
    WebUpdate web(view, "/nonexistent/");
    // Decimal '.' and thousands ',' for the first part, as the expected texts show.
    testsupport::ScopedSeparators separators('.', ',');
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = t0;
    // Time comes from the injected clock, so the elapsed time is exact.
    web.Clock = [&] { return now; };
    web.DownloadStartTime = t0;
    // First event: no time has passed, so no speed.
    web.DownloadProgress(0, 2048000);
    // A done count of 0 prints as empty under "#,###". The total of 2048000/1024 = 2000 prints as
    // "2,000".
    EXPECT_EQ(view.info.back(), "Downloading  kb of 2,000 kb");
    EXPECT_EQ(view.speed.back(), "");
    EXPECT_EQ(view.gaugeMax, 2048000);
    EXPECT_EQ(view.gaugeProgress, 0);
    now = t0 + std::chrono::milliseconds(1000);
    web.DownloadProgress(1536, 2048000);
    EXPECT_EQ(view.info.back(), "Downloading 2 kb of 2,000 kb");
    // 1536 bytes after 1000 ms is 1.5 kb per second, shown with two decimals.
    EXPECT_EQ(view.speed.back(), "1.50  kbytes/sec");
    EXPECT_EQ(view.gaugeProgress, 1536);
    // One repaint per progress event.
    EXPECT_EQ(view.repaints, 2);
    // Another locale's separators.
    num::Settings() = num::FormatSettings{'.', ','};
    now = t0 + std::chrono::milliseconds(500);
    // Done is 1264196 bytes, about 1234.57 kb, which prints as "1.235". The total is 5120000 kb.
    // The speed is 1234.57 kb in 0.5 s, which prints as "2.469,13".
    web.DownloadProgress(1234567 * 1024LL / 1000, 5000 * 1024LL * 1024);
    EXPECT_EQ(view.info.back(), "Downloading 1.235 kb of 5.120.000 kb");
    EXPECT_EQ(view.speed.back(), "2.469,13  kbytes/sec");
}

// Plain names may hold spaces, dots, dashes and underscores. Refused are the empty name, ".",
// "..", names with a slash, backslash or colon, a ".." anywhere, and control characters such as
// tab.
TEST(InstallerName, PlainNamesOnly) {
    for (const char* ok : {"setup.bin", "Tavrel Setup 5.4.exe", "a.b-c_d"}) EXPECT_TRUE(WebUpdate::IsPlainFileName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "..\\x", "a/b", "/abs", "c:x", "a..b", "x\ty"})
        EXPECT_FALSE(WebUpdate::IsPlainFileName(bad)) << bad;
}

}  // namespace
