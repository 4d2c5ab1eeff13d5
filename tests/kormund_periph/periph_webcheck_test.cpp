// The handlers of the link-choice window's web update check, against a local server process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include "ui/Widgets.h"
#include <QSettings>
#include <QTemporaryDir>

#include "HttpServer.h"
#include "TestPki.h"
#include "kormund/Actualizaciones.h"
#include "kormund/WebUpdateCheck.h"
#include "net/Settings.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"

namespace {

using kormund::WebUpdateCheck;

// Stands in for the window that owns the check. It counts CloseConnectForm calls and records how
// many shell calls had already been made at that moment. shellCalls must be set before any close,
// since the count reads through it. The starting 99 cannot be mistaken for the 0 that a close
// before any start leaves.
struct Host : kormund::WebUpdateHost {
    std::string temp;
    int closes = 0;
    size_t startsWhenClosed = 99;
    shell::Recorder* shellCalls = nullptr;
    std::string TempFolderPath() const override { return temp; }
    void CloseConnectForm() override {
        ++closes;
        startsWhenClosed = shellCalls->calls.size();
    }
};

TEST(WebUpdateCheck, VersionTexts) {
    struct Case {
        const char* text;
        bool offers;
    };
    const Case cases[] = {
        {"1.9.0.1", true},        {"2.0.0.0", true},        {"1.9.0.0", false},        {"1.8.9.9", false},
        {"1.10.0.0", true},       {"1.9.1", false},         {"a.b.c.d", false},        {"1.9.0.x", false},
        {"", false},              {"1..0.1", false},        {"1.9.0.123456789", true},
        {"1.9.0.0000001", false},  // read to character 12 only: build "000000"
        {"1.9.0.1\r\n", true},    {"-1.9.0.1", false},
    };
    for (const Case& c : cases) {
        ui::ScopedResponder dialogs;
        dialogs.answers = {ui::Answer::No};
        Host host;
        WebUpdateCheck check(host);
        check.VerHTTPSuccess(c.text);
        ASSERT_EQ(dialogs.calls.size(), c.offers ? 1u : 0u) << c.text;
        if (c.offers) {
            EXPECT_EQ(dialogs.calls[0].text, "There is a newer version. Do you wish to install it?");
            EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Information);
            EXPECT_EQ(dialogs.calls[0].buttons, ui::Buttons::YesNo);
        }
        // No leaves everything as it was.
        EXPECT_FALSE(check.Downloading());
        EXPECT_FALSE(check.ProgressWindow()->isVisible());
    }
}

// The bar takes raw byte counts for its maximum and value. The label texts are fixed exactly as
// shown for these counts, down to the double spaces around the arrow.
TEST(WebUpdateCheck, PacketTexts) {
    Host host;
    WebUpdateCheck check(host);
    kormund::TActualizacionesForm* w = check.ProgressWindow();
    EXPECT_EQ(w->InfoLabel->text(), "No Connected");
    EXPECT_EQ(w->size(), QSize(441, 63));
    check.NMHTTP1PacketRecvd(1500000, 3000000);
    EXPECT_EQ(w->InfoLabel->text(), "Downloading Update:  2.00Mb  -->  3.00Mb");
    EXPECT_EQ(w->ProgressBar->maximum(), 3000000);
    EXPECT_EQ(w->ProgressBar->value(), 1500000);
    check.NMHTTP1PacketRecvd(250000, 9400000);
    EXPECT_EQ(w->InfoLabel->text(), "Downloading Update:  0.30Mb  -->  9.00Mb");
}

class WebCheckDownload : public ::testing::Test {
protected:
    // Three folders are used: srv is served by the local server, tmp is the host's download
    // folder, and cfg holds the user-scope INI settings and the CA certificate as trust.pem.
    // Redirecting QSettings keeps the saved update settings out of the real user configuration.
    // srv ends in a slash because paths are appended to it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* d : {"srv/updates", "tmp", "cfg"}) QDir(dir.path()).mkpath(d);
        srv = dir.filePath("srv").toStdString() + "/";
        host.temp = dir.filePath("tmp").toStdString() + "/";
        host.shellCalls = &shellCalls;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("cfg"));
        testpki::WriteFile(dir.filePath("cfg/trust.pem").toStdString(), ca.certPem);
    }
    // A port of 0 means the server did not start. The saved Publisher is the name that a signature
    // must carry to pass.
    void UseServer(const HttpServer& server) {
        ASSERT_NE(server.Port(), 0);
        net::UpdateSettings s;
        s.VersionUrl = server.Base() + "updates/version.txt";
        s.DownloadUrl = server.Base() + "updates/KORMUND.EXE";
        s.Publisher = "Zorcab Acoustics";
        s.TrustStore = dir.filePath("cfg/trust.pem").toStdString();
        net::SaveUpdateSettings("Kormund", s);
    }
    void ServeProgram(const testpki::Identity* signer) {
        testpki::WriteFile(srv + "updates/KORMUND.EXE", program);
        // The old signature is removed first, so a null signer really serves an unsigned program
        // when cases run in a row.
        QFile::remove(QString::fromStdString(srv + "updates/KORMUND.EXE.p7s"));
        if (signer) testpki::WriteFile(srv + "updates/KORMUND.EXE.p7s", testpki::SignDetached(*signer, program));
    }
    void RunOffer(WebUpdateCheck& check) {
        dialogs.answers = {ui::Answer::Yes};
        check.VerHTTPSuccess("1.9.0.1");
        // Bounded wait for the download's end (not a timing check).
        QDeadlineTimer deadline(120000);
        while (check.Downloading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_FALSE(check.Downloading());
    }
    QStringList TempFiles() const {
        // Hidden files are listed too, so a leftover partial download is caught.
        return QDir(QString::fromStdString(host.temp)).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    std::string srv;
    Host host;
    ui::ScopedResponder dialogs;
    shell::ScopedRecorder shellCalls;
    testpki::Identity ca = testpki::MakeCa("Board Test Root");
    // 17 bytes of header plus 70000 bytes give 70017 bytes, which the label shows as 0.07Mb. The
    // file is larger than the 8192-byte chunks, so it arrives in several packets.
    std::string program = std::string("\x7F" "ELF fake program", 17) + std::string(70000, 'k');
};

// The signer carries the saved Publisher name, so verification passes. startsWhenClosed being 0
// shows that the form was closed before the downloaded program was started from the temp folder.
TEST_F(WebCheckDownload, VerifiedProgramStartsAfterTheWindowCloses) {
    const auto signer = testpki::MakeSigner(ca, "Zorcab Acoustics");
    ServeProgram(&signer);
    HttpServer server(srv, {"--chunk", "8192", "--chunk-delay", "2"});
    UseServer(server);
    WebUpdateCheck check(host);
    RunOffer(check);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.startsWhenClosed, 0u);  // closed first, then started
    ASSERT_EQ(shellCalls.calls.size(), 1u);
    EXPECT_EQ(shellCalls.calls[0].kind, shell::ShellCall::Start);
    EXPECT_EQ(shellCalls.calls[0].target, host.temp + "Kormund.exe");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(host.temp + "Kormund.exe")));
    EXPECT_FALSE(check.ProgressWindow()->isVisible());
    EXPECT_EQ(check.ProgressWindow()->ProgressBar->value(), static_cast<int>(program.size()));
    EXPECT_EQ(check.ProgressWindow()->InfoLabel->text(), "Downloading Update:  0.07Mb  -->  0.07Mb");
}

// Three cases fail verification: no signature, the wrong publisher and an expired certificate.
// Each ends with an error dialog after the offer, no close, no start and an empty temp folder. The
// host is shared, so closes must stay 0 across all three passes.
TEST_F(WebCheckDownload, ProgramsThatFailVerificationAreDeleted) {
    const auto other = testpki::MakeSigner(ca, "Another Maker");
    const auto expired = testpki::MakeSigner(ca, "Zorcab Acoustics", testpki::Validity::Expired);
    HttpServer server(srv);
    UseServer(server);
    for (const testpki::Identity* signer : {static_cast<const testpki::Identity*>(nullptr), &other, &expired}) {
        ServeProgram(signer);
        dialogs.Clear();
        WebUpdateCheck check(host);
        RunOffer(check);
        ASSERT_EQ(dialogs.calls.size(), 2u);
        EXPECT_EQ(dialogs.calls[1].type, ui::MsgType::Error);
        EXPECT_EQ(host.closes, 0);
        EXPECT_TRUE(shellCalls.calls.empty());
        EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(",").toStdString();
    }
}

// A 404 brings only the offer dialog and no error dialog, and it leaves no file behind.
TEST_F(WebCheckDownload, DownloadErrorsAreSwallowed) {
    HttpServer server(srv);  // no program on the server: 404
    UseServer(server);
    WebUpdateCheck check(host);
    RunOffer(check);
    EXPECT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(host.closes, 0);
    EXPECT_TRUE(shellCalls.calls.empty());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(WebCheckDownload, VersionRequestFromTheSetting) {
    testpki::WriteFile(srv + "updates/version.txt", "2.0.0.0\n");
    HttpServer server(srv);
    UseServer(server);
    WebUpdateCheck check(host);
    dialogs.answers = {ui::Answer::No};
    // The dialog is already counted when the call returns, so the request is answered before
    // RequestVersionText returns.
    check.RequestVersionText();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // With an empty VersionUrl, no request is made, so no offer appears.
    net::SaveUpdateSettings("Kormund", {});  // no address: nothing is asked
    dialogs.Clear();
    check.RequestVersionText();
    EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
