// Writes pictures of the windows of both programs into a folder, for people to look at:
//   window-shots <folder>
// Under QT_QPA_PLATFORM=offscreen the windows are drawn off screen; under a real display (xcb) the
// Tavrel about box is also taken from the screen, its shape cut to its rounded panels.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

#include "kormund/Acercade.h"
#include "kormund/ConnectForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/SystemInfo.h"
#include "kormund/WSerialInfoForm.h"
#include "tavrel/About.h"
#include "tavrel/Program.h"
#include "tavrel/Xelb24Update.h"
#include "ui/Dialogs.h"

namespace {

// Builds windows of Kormund and Tavrel filled with sample content and saves a PNG grab of each
// into the folder named on the command line. Save joins this shared folder with a file name, so
// both shot functions must run only after main has set and created it. Each picture that cannot be
// written is counted, and the exit code reports any such failure. The Tavrel main form runs on a
// temporary program folder holding a copied model list and a service-mode file.
QString folder;
// Number of pictures not written; main returns 1 when it is not zero.
int failures = 0;

void Save(const QPixmap& shot, const char* name) {
    const QString path = folder + "/" + name;
    // A null pixmap, meaning nothing was grabbed, counts as a failure just like a failed write.
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "window-shots: %s was not written\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Keeps events flowing for about ms milliseconds in 10 ms steps so shown windows can be placed and
// painted; 300 gives 30 rounds, and any value below 10 gives none.
void Pause(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void KormundWindowsShots() {
    kormund::Program p;
    kormund::KormundWindows w(p);
    w.CreateAll();
    Save(w.ConnectForm->grab(), "kormund_link.png");
    p.Library.SetInfo("Communication OK...");
    p.Refresh();
    Save(w.LoadAllMemForm->grab(), "kormund_library.png");
    w.W_Serial_Info_Form->Info->setText("Sending DATA... to Memory 3");
    Save(w.W_Serial_Info_Form->grab(), "kormund_status.png");
    kormund::TAppVerInfo info;
    kormund::TAcercadeForm about(&info);
    about.FormActivate();
    Save(about.grab(), "kormund_acercade.png");
    QLineEdit mainName("NoName");
    kormund::TSystemInfoForm sys(&mainName);
    Save(sys.grab(), "kormund_systeminfo.png");
}

void TavrelShots() {
    QTemporaryDir dir;
    const std::string programFolder = dir.path().toStdString() + "/";
    // The model list goes in under the name zkcab.dat, the file name the sample data gives it.
    QFile::copy(MODEL_LIST, dir.path() + "/zkcab.dat");
    QFile backdoor(dir.path() + "/backdoor.txt");  // the service mode shows every control
    if (backdoor.open(QIODevice::WriteOnly)) backdoor.write("1");
    backdoor.close();
    tavrel::TavrelEnvironment env;
    env.ProgramFolder = programFolder;
    env.ExePath = TAVREL_EXE;
    env.TempFolder = programFolder;
    // The environment's callbacks are filled with empty functions, so nothing they would trigger
    // happens while the shots are taken.
    env.Terminate = [] {};
    env.ActualizaSoftware = [] {};
    env.ShowAbout = [] {};
    tavrel::TavrelProgram program(env);
    tavrel::TMainForm& f = *program.MainForm;
    // Each of these controls is shown explicitly so that it appears in the picture whatever its
    // starting visibility.
    const std::vector<QWidget*> shown{f.ModelComboBox, f.SelectCabinetImage, f.UpdateButton, f.UpdateImage,
                                      f.WarningMemo, f.OverWriteCheckBox, f.PDFImage, f.UpdateFWLabel,
                                      f.WaitLabel, f.InfoLabel, f.ProgressBarGauge};
    for (QWidget* c : shown) c->show();
    f.UpdateFWLabel->setText("Updating Firmware... OK");
    tavrel::TMainForm::SetFontColour(f.UpdateFWLabel, tavrel::clTeal);
    f.ImageList.Draw(f.ConnectImage, 0);
    f.ImageList.Draw(f.SelectCabinetImage, 0);
    f.ModelComboBox->setCurrentIndex(3);
    f.InfoLabel->setText("Writing Firmware 1234");
    f.ProgressBarGauge->SetProgress(40);
    Save(f.grab(), "tavrel_main.png");

    // This grab needs no display; under the offscreen platform the function ends after it, because
    // the screen capture below needs a real one.
    tavrel::TAboutForm about("5.3.1.0", {});
    Save(about.grab(), "tavrel_about.png");
    if (QGuiApplication::platformName() == "offscreen") return;
    // A plain green backdrop at the screen's top-left gives the rounded panels of the about box a
    // known colour around them.
    QWidget desk;
    desk.setGeometry(0, 0, 560, 300);
    QPalette pal = desk.palette();
    pal.setColor(QPalette::Window, QColor(90, 140, 110));
    desk.setPalette(pal);
    desk.setAutoFillBackground(true);
    desk.show();
    tavrel::TAboutForm onScreen("5.3.1.0", {}, &desk);
    onScreen.show();
    onScreen.move(desk.geometry().topLeft() + QPoint(38, 42));
    Pause(300);
    // The 560 by 300 region read from the screen's top-left corner matches the backdrop's
    // geometry, so the capture holds the backdrop and the about box placed 38,42 inside it.
    Save(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 560, 300), "tavrel_about_screen.png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-shots <folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "window-shots: cannot make %s\n", argv[1]);
        return 1;
    }
    ui::ScopedResponder quiet;  // no message box stops the pictures
    KormundWindowsShots();
    TavrelShots();
    return failures ? 1 : 0;
}
