// File names that are not ASCII, through the library window's real file dialogs and boxes: a name
// the dialog returns opens the file of those bytes, and a box or a field names it as the dialog
// shows it, beside the program's own Latin-1 text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/LoadAllMemfr.h"
#include "kormund/MainEditing.h"
#include "kormund/MainMenuForm.h"
#include "kormund/OpenSave.h"
#include "kormund/Progresion.h"
#include "kormund/SystemInfo.h"
#include "support/FileDialogs.h"
#include "support/RealBoxes.h"
#include "ui/Dialogs.h"

using namespace kormund;

namespace {

const QString Folder = QString::fromUtf8("ñandú-Łódź");
const QString SetupName = QString::fromUtf8("señal-Ł.x22");

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

using testsupport::AnswerFileDialog;

// The program's windows with a folder of a non-ASCII name that holds one setup file of the
// program's own, saved under a non-ASCII name.
struct NamesTest : ::testing::Test {
    QTemporaryDir top;
    QString folder = top.path() + "/" + Folder;
    Program p;
    KormundWindows w{p};

    void SetUp() override {
        ASSERT_EQ(ui::Responder(), nullptr);
        ASSERT_TRUE(QDir().mkpath(folder));
        w.CreateAll();
        InitialiseEditors(p, false);
        CloseProgresion(p);
        p.Main.SystemName = "Preset 1";
        p.Setup.SaveDialog1FileName = Bytes(folder + "/" + SetupName);
        ASSERT_TRUE(SaveSetupFile(p));
        ASSERT_TRUE(QFile::exists(folder + "/" + SetupName));
        p.Library.Visible = true;
        p.Refresh();
    }

    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// "Load files": the chosen file opens, and a file that is no setup file is named in its box as
// the dialog shows it.
TEST_F(NamesTest, LoadFilesOpensAndNamesANonAsciiFile) {
    SetupWindows setup(p, w.MainMenu.get(), w.SystemInfoForm.get(), w.LoadAllMemForm.get());
    WriteFile("x.x22", "XYZ");
    struct Case {
        QString name;
        size_t memories;
        QStringList boxes;
        QString opening;  // the progress window's title line: a refused file is never named there
    } cases[] = {
        {SetupName, 1, {}, "Opening " + SetupName},
        {"x.x22", 0, {folder + "/x.x22 is not a Xelb 22File"}, "Opening "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        testsupport::RealBoxes boxes("load-files");
        AnswerFileDialog(folder, c.name);
        w.LoadAllMemForm->LoadDirectoryB->click();
        EXPECT_EQ(boxes.texts, c.boxes);
        EXPECT_EQ(p.Library.MemoryCount(), c.memories);
        EXPECT_EQ(setup.ProgresionForm->Label1->text(), c.opening);
    }
}

// "Make library" saves under the name typed in the real dialog; the library opens from there and
// its file name shows in the window; a damaged library in the same folder is named in its box.
TEST_F(NamesTest, ALibrarySavedUnderANonAsciiNameOpens) {
    SetupWindows setup(p, w.MainMenu.get(), w.SystemInfoForm.get(), w.LoadAllMemForm.get());
    AnswerFileDialog(folder, SetupName);
    w.LoadAllMemForm->LoadDirectoryB->click();
    ASSERT_EQ(p.Library.MemoryCount(), 1u);
    const QString library = QString::fromUtf8("biblioteca-Ł.m22");
    {
        testsupport::RealBoxes boxes("make-library");
        AnswerFileDialog(folder, library);
        w.LoadAllMemForm->MakeLibraryB->click();
        EXPECT_EQ(boxes.texts, QStringList{});
    }
    ASSERT_TRUE(QFile::exists(folder + "/" + library));

    auto* edit = w.LoadAllMemForm->findChild<QLineEdit*>("Edit40");
    ASSERT_NE(edit, nullptr);
    QFile damaged(folder + "/" + library);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    QByteArray bytes = damaged.readAll();
    bytes[1] = 0;  // the first memory's length word
    bytes[2] = 0;
    WriteFile("rota.m22", bytes);
    struct Case {
        QString name;
        size_t memories;
        QString field;
        QStringList boxes;
    } cases[] = {
        {library, 1, library, {}},
        {"rota.m22", 0, "", {"Memory 1 of the library file " + folder + "/rota.m22 is damaged. The library was not loaded."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        testsupport::RealBoxes boxes("open-library");
        p.Library.OpenDialog2FileName = Bytes(folder + "/" + c.name);
        w.LoadAllMemForm->OpenLibraryB->click();
        EXPECT_EQ(boxes.texts, c.boxes);
        EXPECT_EQ(p.Library.MemoryCount(), c.memories);
        EXPECT_EQ(edit->text(), c.field);
    }
}

}  // namespace
