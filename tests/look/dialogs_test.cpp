// Message boxes and input queries shown for real over each window of both programs, rendered and
// measured: their text must stand out from their own background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kormund/Acercade.h"
#include "kormund/ConnectForm.h"
#include "kormund/DATAForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/Progresion.h"
#include "kormund/RO100fr.h"
#include "kormund/SystemInfo.h"
#include "kormund/WSerialInfoForm.h"
#include "tavrel/About.h"
#include "kormund/Program.h"
#include "SampleTavrel.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"

namespace {

double Luminance(QRgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The contrast of a label's text against the background it is drawn on: the most common colour of
// its area is the background, the colour furthest from it is the text.
double TextContrast(const QImage& shot) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = 0;
    for (auto [c, n] : counts)
        if (n > most) most = n, background = c;
    double best = 1;
    for (auto [c, n] : counts) best = std::max(best, Contrast(c, background));
    return best;
}

struct Measured {
    bool shown = false;
    std::vector<std::pair<std::string, double>> labels;  // each text label of the dialog and its contrast
};

// Runs show (which opens a modal dialog and waits), measures the dialog once it is up, and closes it.
Measured ShowAndMeasure(const std::function<void()>& show) {
    Measured m;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer.stop();
        m.shown = true;
        const QImage shot = dialog->grab().toImage();
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (l->text().isEmpty() || !l->isVisible()) continue;
            const QRect r(l->mapTo(dialog, QPoint(0, 0)), l->size());
            m.labels.push_back({l->text().toStdString(), TextContrast(shot.copy(r))});
        }
        dialog->reject();
    });
    timer.start();
    show();
    return m;
}

struct Kind {
    const char* name;
    std::function<void()> show;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"warning", [] { ui::MessageDlg("The Xelb 22 was closed. You need to Reconnect.", ui::MsgType::Warning, ui::Buttons::OK); }},
        {"error", [] { ui::MessageDlg("Cannot open the library file x.m22.", ui::MsgType::Error, ui::Buttons::OK); }},
        {"information", [] { ui::MessageDlg("Turn Off and ON the cabinet.", ui::MsgType::Information, ui::Buttons::OK); }},
        {"confirmation", [] { ui::MessageDlg("Do you want to RESET the DSP?", ui::MsgType::Confirmation, ui::Buttons::YesNo); }},
        {"plain", [] { ui::ShowMessage("This is not a Xelb 22 processor, It cannot communicate."); }},
        {"input", [] {
             std::string v;
             ui::InputQuery("Backdoor", "Backdoor", v);
         }},
    };
    return kinds;
}

void Activate(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    testsupport::WaitFor([&] { return QApplication::activeWindow() == w; });
    ASSERT_EQ(QApplication::activeWindow(), w);
}

// Each dialog shown over the window, each of its labels at 4.5:1 or more.
void CheckKinds(QWidget* window, const std::vector<Kind>& kinds) {
    SCOPED_TRACE(window->objectName().toStdString());
    Activate(window);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const Measured m = ShowAndMeasure(k.show);
        ASSERT_TRUE(m.shown);
        ASSERT_FALSE(m.labels.empty());
        for (const auto& [text, contrast] : m.labels) EXPECT_GE(contrast, 4.5) << text;
    }
}

// Every kind of box over every window.
void CheckOver(std::initializer_list<QWidget*> windows) {
    ASSERT_EQ(ui::Responder(), nullptr);
    for (QWidget* w : windows) CheckKinds(w, Kinds());
}

// The labels of a file dialog as the program opens it.
std::vector<std::string> FileDialogLabels(const std::function<void()>& show) {
    std::vector<std::string> texts;
    const Measured m = ShowAndMeasure(show);
    for (const auto& l : m.labels) texts.push_back(QString::fromStdString(l.first).remove('&').toStdString());
    return texts;
}

}  // namespace

TEST(Dialogs, ReadableOverEveryKormundWindow) {
    kormund::Program p;
    kormund::KormundWindows windows(p);
    windows.CreateAll();
    // Each window as the program shows it (their state keeps them shown when they are synced).
    p.Connect.Visible = p.Library.Visible = p.Serial.Visible = true;
    windows.EM100Form->Unit().Visible = true;
    p.Refresh();
    CheckOver({windows.ConnectForm.get(), windows.LoadAllMemForm.get(), windows.EM100Form.get(),
               windows.MainMenu.get(), windows.AcercadeForm.get(), windows.DATAForm.get(),
               windows.W_Serial_Info_Form.get(), windows.SystemInfoForm.get()});
}

// The file dialogs of Kormund, each over the window that opens it: the library window's and the
// hidden editor form's.
TEST(Dialogs, KormundFileDialogsAreReadable) {
    ASSERT_EQ(ui::Responder(), nullptr);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    kormund::Program p;
    kormund::KormundWindows windows(p);
    windows.CreateAll();
    kormund::SetupWindows setup(p, windows.MainMenu.get(), windows.SystemInfoForm.get());
    p.Library.Visible = true;
    p.Refresh();
    const std::vector<Kind> library = {
        {"Load Files", [&] {
             std::vector<std::string> files;
             windows.RunOpenSetupFilesDialog(folder, files);
         }},
        {"Save Library", [&] {
             std::string name = "NoName";
             windows.RunSaveLibraryDialog(folder, name);
         }},
    };
    const std::vector<Kind> editor = {
        {"Open Xelb22 File", [&] {
             std::string name;
             setup.RunOpenSetupDialog(name);
         }},
        {"Save Xelb22 FIle", [&] {
             std::string name = "NoName";
             setup.RunSaveSetupDialog(name);
         }},
    };
    // The dialogs measured are the widget dialogs with their three captions.
    Activate(windows.LoadAllMemForm.get());
    const auto labels = FileDialogLabels(library[0].show);
    for (const char* caption : {"Look in:", "File name:", "Files of type:"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), caption), labels.end()) << caption;
    CheckKinds(windows.LoadAllMemForm.get(), library);
    CheckKinds(windows.MainMenu.get(), editor);
}

TEST(Dialogs, ReadableOverEveryTavrelWindow) {
    SampleTavrel t;
    CheckOver({t.program->MainForm.get(), t.program->AboutForm.get()});
}
