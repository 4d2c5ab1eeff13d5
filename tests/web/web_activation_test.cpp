// The web check of the main window's activation, through real windows under a window manager: the
// window gets its turn back when one of the program's boxes closes, and that is no new visit.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <fstream>

#include "../tavrel_road/TavrelFixture.h"
#include "../tavrel_road/X11Session.h"
#include "HttpServer.h"
#include "net/Settings.h"
#include "tavrel/WebUpdate.h"

using tavrel::WebUpdate;
using x11session::WaitFor;

namespace {

class WebActivation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cfg.isValid());
        QDir(cfg.path()).mkpath("srv");
        srv = cfg.filePath("srv").toStdString() + "/";
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, cfg.path());
    }
    void Serve(const std::string& name, const std::string& data) {
        std::ofstream(srv + name, std::ios::binary) << data;
    }
    void UseServer(const HttpServer& server) {
        ASSERT_NE(server.Port(), 0);
        net::UpdateSettings s;
        s.UpdateBaseUrl = server.Base();
        s.Publisher = "Zorcab Acoustics";
        s.TrustStore = cfg.filePath("trust.pem").toStdString();  // none: nothing verifies
        net::SaveUpdateSettings("Tavrel", s);
    }
    // The program with its own web check, its window shown and activated by the window manager.
    tavrel::TMainForm& Show() {
        program.ownWebCheck = true;
        program.CopyModelList();
        tavrel::TMainForm& f = program.Start();
        boxes.mainWindow = &f;
        f.show();
        return f;
    }
    // Once the boxes so far are answered and the window has its turn back, nothing more comes.
    void Settle(tavrel::TMainForm& f) {
        EXPECT_TRUE(WaitFor([&] { return f.isActiveWindow() && !QApplication::activeModalWidget(); }));
        ui::Delay(1500);  // room for a check that would start now: its fetch is local
    }

    QTemporaryDir cfg;
    std::string srv;
    TavrelFixture program;
    x11session::BoxAnswerer boxes;
};

const std::string HtmlPage = "<!DOCTYPE html>\n<html><body>Sign in to the network</body></html>\n";

}  // namespace

TEST_F(WebActivation, TheAnswerEndsTheCheck) {
    struct Case {
        const char* what;
        std::string versionFile;
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"No to a newer version", "5400\nsetup.bin\n", {QMessageBox::No}, {WebUpdate::NewerVersionQuestion}},
        {"Yes to an installer that fails verification", "5400\nsetup.bin\n", {QMessageBox::Yes, QMessageBox::Ok},
         {WebUpdate::NewerVersionQuestion, WebUpdate::NotVerifiedText}},
        {"a captive portal's page as the version file", HtmlPage, {QMessageBox::Ok},
         {"'<!DOCTYPE html>' is not a valid integer value"}},
    };
    Serve("setup.bin", "MZ an installer without a signature");
    HttpServer server(srv);
    UseServer(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(WebUpdate::VersionInfoFile, c.versionFile);
        boxes.texts.clear();
        for (auto a : c.answers) boxes.next.push_back(x11session::BoxAnswerer::Press(a));
        tavrel::TMainForm& f = Show();
        ASSERT_TRUE(WaitFor([&] { return boxes.texts.size() >= c.boxes.size(); })) << "the check did not ask";
        Settle(f);
        EXPECT_EQ(boxes.texts, c.boxes);
        program.program.reset();
    }
}

TEST_F(WebActivation, ComingBackFromAnotherProgramChecksAgain) {
    Serve(WebUpdate::VersionInfoFile, "5400\nsetup.bin\n");
    HttpServer server(srv);
    UseServer(server);
    boxes.next.push_back(x11session::BoxAnswerer::Press(QMessageBox::No));
    tavrel::TMainForm& f = Show();
    ASSERT_TRUE(WaitFor([&] { return boxes.texts.size() == 1; }));
    Settle(f);
    ASSERT_EQ(boxes.texts.size(), 1u);

    boxes.next.push_back(x11session::BoxAnswerer::Press(QMessageBox::No));
    x11session::OtherProgramWindow other;
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.Close(f));
    ASSERT_TRUE(WaitFor([&] { return boxes.texts.size() == 2; })) << "coming back did not check";
    Settle(f);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{WebUpdate::NewerVersionQuestion, WebUpdate::NewerVersionQuestion}));
}
