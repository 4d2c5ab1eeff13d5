// The progress window and the system-info window as the setup-file routines see them.
#include "LibFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "kormund/Progresion.h"
#include "kormund/SystemInfo.h"

using namespace kormund;
using namespace klib;

namespace {

// Typed texts from the system-info window go into the saved setup file. After FormCreate clears
// the window, opening that file fills it again, and the progress window is left visible at 100
// with "DONE".
TEST_F(LibTest, WindowsFollowTheSetupFile) {
    QLineEdit mainName;
    QWidget mainForm;
    TSystemInfoForm info(&mainName);
    SetupWindows view(p, &mainForm, &info);
    info.ProjectName->setText("Typed project");
    info.EngineerLabel->setText("Typed engineer");
    info.Comments->setPlainText("Typed\ncomment");
    p.Setup.SaveDialog1FileName = Path("w.x22");
    ASSERT_TRUE(SaveSetupFile(p));
    // The caption ends in "NoName" because the fixture's system name was left untouched.
    EXPECT_EQ(mainForm.windowTitle(), "Xelb 22 - Quendo - Ruvo : NoName");

    // Clears the fields, so the texts checked below can only have come from the file.
    info.FormCreate();
    EXPECT_EQ(info.ProjectName->text(), "");
    p.Setup.OpenDialog1FileName = Path("w.x22");
    ASSERT_TRUE(OpenSetupFile(p));
    EXPECT_EQ(info.ProjectName->text(), "Typed project");
    EXPECT_EQ(info.EngineerLabel->text(), "Typed engineer");
    EXPECT_EQ(info.Comments->toPlainText(), "Typed\ncomment");
    auto& form = *view.ProgresionForm;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.objectName(), "ProgresionForm");
    EXPECT_EQ(form.ProgressBar1->value(), 100);
    EXPECT_EQ(form.InfoL->text(), "DONE");
    EXPECT_EQ(form.Label1->text(), "Opening w.x22");
    EXPECT_FALSE(form.Label2->isVisible());
    // CloseProgresion hides the window that the load left open.
    CloseProgresion(p);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
