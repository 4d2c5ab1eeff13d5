// The version reader, the about window and the system-info window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include "ui/Widgets.h"
#include <QTest>

#include <cstdlib>
#include <string>

#include "kormund/Acercade.h"
#include "kormund/SystemInfo.h"
#include "kormund/controls/AppVerInfo.h"
#include "shell/Shell.h"
#include "verinfo/VerInfo.h"

namespace {

using kormund::TAppVerInfo;

// Sets LC_ALL for one scope and restores the earlier value, or unsets it if there was none. Scopes
// nest, and the inner one is undone first.
class Locale {
public:
    explicit Locale(const char* value) {
        const char* old = std::getenv("LC_ALL");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("LC_ALL", value, 1);
    }
    ~Locale() {
        if (had_) setenv("LC_ALL", old_.c_str(), 1);
        else unsetenv("LC_ALL");
    }

private:
    bool had_ = false;
    std::string old_;
};

// The string table read follows LC_ALL. Under es_ES the fixture gives its version and company, and
// under en_US the same file reads empty throughout. Keys missing from the chosen table read as
// empty.
TEST(AppVerInfo, ReadsTheStringTableOfTheDefaultLanguage) {
    {
        Locale es("es_ES.UTF-8");
        TAppVerInfo info(nullptr, VERINFO_FIXTURE);
        EXPECT_EQ(info.FileVersion(), "1.9.0.0");
        EXPECT_EQ(info.CompanyName(), "Zorcab Acoustics");
        EXPECT_EQ(info.FileDescription(), "");
        EXPECT_EQ(info.LegalCopyright(), "");
        EXPECT_EQ(info.OriginalFilename(), "");
        EXPECT_EQ(info.Comments(), "");
        // The block is released once the six are read: a later query finds nothing, even for a
        // key the block holds.
        EXPECT_EQ(info.QueryVersionString("CompanyName"), "");
    }
    {
        // Keys the block lacks read as empty.
        Locale es("es_ES.UTF-8");
        TAppVerInfo info(nullptr, VERINFO_SPARSE);
        EXPECT_EQ(info.FileVersion(), "1.9.0.0");
        for (const std::string& v : {info.CompanyName(), info.FileDescription(), info.LegalCopyright(),
                                     info.OriginalFilename(), info.Comments()})
            EXPECT_EQ(v, "");
    }
    {
        Locale en("en_US.UTF-8");
        TAppVerInfo info(nullptr, VERINFO_FIXTURE);
        for (const std::string& v : {info.CompanyName(), info.FileDescription(), info.FileVersion(),
                                     info.LegalCopyright(), info.OriginalFilename(), info.Comments()})
            EXPECT_EQ(v, "");
    }
}

TEST(AppVerInfo, FileWithoutABlockGivesEmptyValues) {
    Locale es("es_ES.UTF-8");
    // A missing file gives empty values instead of an error. The default constructor reads the
    // running program's own path.
    TAppVerInfo info(nullptr, "/nonexistent/program");
    EXPECT_EQ(info.FileVersion(), "");
    TAppVerInfo own;  // the test program itself has no block
    EXPECT_EQ(own.FileName(), verinfo::OwnExecutablePath());
    EXPECT_EQ(own.CompanyName(), "");
}

// The window is 409×297 and frameless, and FormActivate fills the title and labels from the
// version reader. Under en_US the version reads empty, so the build label keeps only "Build ".
TEST(AcercadeForm, ActivationFillsTheTexts) {
    Locale es("es_ES.UTF-8");
    TAppVerInfo info(nullptr, VERINFO_FIXTURE);
    kormund::TAcercadeForm about(&info);
    EXPECT_EQ(about.size(), QSize(409, 297));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    about.FormActivate();
    EXPECT_EQ(about.windowTitle(), "About Xelb 22 V 2.0  -  Zelk");
    EXPECT_EQ(about.VersionLabel->text(), "Xelb 22 V 2.0");
    EXPECT_EQ(about.BuildLabel->text(), "Build 1.9.0.0");
    EXPECT_FALSE(about.Copyright_Label->text().isEmpty());
    EXPECT_FALSE(about.All_rigths_Label->text().isEmpty());
    EXPECT_TRUE(about.InfoMemo->isReadOnly());
    EXPECT_FALSE(about.Boton_OK->isVisibleTo(&about));
    EXPECT_EQ(about.WebCaption->text(), "web : ");
    EXPECT_EQ(about.MailCaption->text(), "mail :");

    Locale en("en_US.UTF-8");
    TAppVerInfo english(nullptr, VERINFO_FIXTURE);
    kormund::TAcercadeForm plain(&english);
    plain.FormActivate();
    EXPECT_EQ(plain.BuildLabel->text(), "Build ");
}

// Clicking web or mail opens its address through the shell, with mailto: added for the mail. The
// hover cursor is an application override: a point 4 pixels from the left or top edge gets the
// hand, while one 3 pixels from the left or bottom edge removes it.
TEST(AcercadeForm, LinksAndClose) {
    shell::ScopedRecorder shellCalls;
    kormund::TAcercadeForm about;
    about.show();
    QTest::mouseClick(about.web, Qt::LeftButton);
    QTest::mouseClick(about.mail, Qt::LeftButton);
    ASSERT_EQ(shellCalls.calls.size(), 2u);
    EXPECT_EQ(shellCalls.calls[0].kind, shell::ShellCall::Open);
    EXPECT_EQ(shellCalls.calls[0].target, kormund::TAcercadeForm::WebAddress);
    EXPECT_EQ(shellCalls.calls[1].target, std::string("mailto:") + kormund::TAcercadeForm::MailAddress);
    // The hand cursor only inside the margin.
    about.webMouseMove(10, 8);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    about.webMouseMove(3, 8);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    about.mailMouseMove(4, 4);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    about.mailMouseMove(4, about.mail->height() - 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(about.CerrarIcon, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

// The preset name is copied from the main form's line edit when the window is built. The name
// allows 40 characters, and the project and engineer fields allow 30 each.
TEST(SystemInfoForm, CreatedWithTheMainPresetNameAndEmptyFields) {
    QLineEdit mainName("NoName");
    kormund::TSystemInfoForm info(&mainName);
    EXPECT_EQ(info.windowTitle(), "System Info");
    EXPECT_EQ(info.size(), QSize(464, 297));
    EXPECT_EQ(info.SystemName->text(), "NoName");
    EXPECT_EQ(info.SystemName->maxLength(), 40);
    EXPECT_EQ(info.ProjectName->maxLength(), 30);
    EXPECT_EQ(info.EngineerLabel->maxLength(), 30);
    EXPECT_TRUE(info.ProjectName->text().isEmpty());
    EXPECT_TRUE(info.EngineerLabel->text().isEmpty());
    EXPECT_TRUE(info.Comments->toPlainText().isEmpty());
    EXPECT_EQ(info.Label8->text(), "PRESET NAME");
    EXPECT_EQ(info.Label1->text(), "PROJECT NAME");
    EXPECT_EQ(info.Label2->text(), "ENGINEER");
    EXPECT_EQ(info.Label3->text(), "COMMENTS");
}

// Typing here writes through to the main form, whose handler writes the same text back. The counts
// of one each show that this echo adds no second change, so the two edits do not loop.
TEST(SystemInfoForm, PresetNameMirrorsBothWays) {
    QLineEdit mainName("NoName");
    kormund::TSystemInfoForm info(&mainName);
    int mainChanges = 0, infoChanges = 0;
    // The main form's own handler: copy into the system-info window.
    QObject::connect(&mainName, &QLineEdit::textChanged, [&] {
        ++mainChanges;
        info.SystemName->setText(mainName.text());
    });
    QObject::connect(info.SystemName, &QLineEdit::textChanged, [&] { ++infoChanges; });
    info.show();
    QTest::keyClicks(info.SystemName, "X");  // typing in this window
    EXPECT_EQ(mainName.text(), "NoNameX");
    EXPECT_EQ(mainChanges, 1);
    EXPECT_EQ(infoChanges, 1);
    mainName.setText("Stage left");  // and the other way round
    EXPECT_EQ(info.SystemName->text(), "Stage left");
    EXPECT_EQ(mainChanges, 2);
    EXPECT_EQ(infoChanges, 2);
}

// The press at (130, 60) with the window at (100, 50) keeps the offset (30, 10), so a move to
// (200, 10) places the window at (170, 0). The Dragging flag lives in the shared state, and once
// released, moves are ignored.
TEST(SystemInfoForm, DragHandlersKeepTheOffset) {
    kormund::FormDragState shared;
    kormund::TSystemInfoForm info;
    info.SetDragState(&shared);
    info.move(100, 50);
    info.Image1MouseDown(130, 60);
    EXPECT_TRUE(shared.Dragging);
    info.Image1MouseMove(200, 10);
    EXPECT_EQ(info.pos(), QPoint(170, 0));
    info.Image1MouseUp();
    info.Image1MouseMove(300, 300);
    EXPECT_EQ(info.pos(), QPoint(170, 0));
}

TEST(SystemInfoForm, CommentsHoldAtMost200Characters) {
    kormund::TSystemInfoForm info;
    // 250 characters are cut to 200.
    info.Comments->setPlainText(QString(250, 'c'));
    EXPECT_EQ(info.Comments->toPlainText().size(), 200);
    info.show();
    QTest::mouseClick(info.CerrarIcon, Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
}

}  // namespace
