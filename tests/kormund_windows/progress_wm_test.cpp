// The progress window of the setup-file import ("Opening Sarvik File") under a window manager
// (openbox): while the library window's "Load files" imports, the window manager stacks it above the
// library window, on every file of every import.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainEditing.h"
#include "kormund/MainMenuForm.h"
#include "kormund/OpenSave.h"
#include "kormund/Progresion.h"
#include "kormund/SystemInfo.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"

using namespace kormund;

namespace {

// The client windows as the window manager stacks them, bottom first (_NET_CLIENT_LIST_STACKING).
class Stacking {
public:
    Stacking() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const char name[] = "_NET_CLIENT_LIST_STACKING";
        if (auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr)) {
            atom_ = a->atom;
            free(a);
        }
    }
    ~Stacking() { xcb_disconnect(c_); }
    bool Ok() const { return xcb_connection_has_error(c_) == 0 && atom_ != XCB_ATOM_NONE; }

    std::vector<xcb_window_t> Windows() const {
        std::vector<xcb_window_t> out;
        auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom_, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!r) return out;
        const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        out.assign(w, w + xcb_get_property_value_length(r) / int(sizeof(xcb_window_t)));
        free(r);
        return out;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
};

// The program's setup windows, looking at the stacking at every stage the progress window shows.
class WatchedSetup : public SetupWindows {
public:
    WatchedSetup(Program& p, KormundWindows& w)
        : SetupWindows(p, w.MainMenu.get(), w.SystemInfoForm.get(), w.LoadAllMemForm.get()),
          library_(*w.LoadAllMemForm) {}

    std::set<int> shows;             // the showings (one a file) seen stacked at their last stage
    std::vector<std::string> below;  // stages at which the progress window was under the library window

    void ProgressChanged(const ProgresionState& s) override {
        SetupWindows::ProgressChanged(s);
        const bool done = s.Stages.size() != stages_ && s.InfoL == "DONE";
        stages_ = s.Stages.size();
        if (!s.Visible) return;
        const auto progress = xcb_window_t(ProgresionForm->winId()), library = xcb_window_t(library_.winId());
        auto order = stacking_.Windows();
        if (done) {  // the window manager has had its time with this file's window
            for (int i = 0; i < 500 && std::find(order.begin(), order.end(), progress) == order.end(); ++i) {
                QTest::qWait(10);
                order = stacking_.Windows();
            }
        }
        const auto p = std::find(order.begin(), order.end(), progress);
        const auto l = std::find(order.begin(), order.end(), library);
        if (p == order.end() || l == order.end()) return;  // not managed yet
        if (p < l) below.push_back(std::to_string(s.Position) + " " + s.InfoL);
        if (done) shows.insert(s.ShowCount);
    }

    Stacking stacking_;

private:
    QWidget& library_;
    size_t stages_ = 0;
};

// Answers the "Load Files" dialog with the given files of a folder, as a user types their names.
void AnswerLoadFiles(const QString& folder, const QStringList& names) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, folder, names] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            d->setDirectory(folder);
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText("\"" + names.join("\" \"") + "\"");
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            return;
        }
    });
    timer->start();
}

TEST(ProgressWindow, StaysAboveTheLibraryWindowThroughEveryImport) {
    ASSERT_EQ(ui::Responder(), nullptr);
    QTemporaryDir dir;
    Program p;
    KormundWindows w(p);
    w.CreateAll();
    // Setup files to import, saved by the program itself.
    InitialiseEditors(p, false);
    CloseProgresion(p);
    const QStringList names = {"one.x22", "two.x22"};
    for (const QString& n : names) {
        p.Main.SystemName = n.toStdString();
        p.Setup.SaveDialog1FileName = (dir.path() + "/" + n).toStdString();
        ASSERT_TRUE(SaveSetupFile(p));
    }
    WatchedSetup setup(p, w);
    ASSERT_TRUE(setup.stacking_.Ok()) << "no window manager's stacking list";
    TLoadAllMemForm& lib = *w.LoadAllMemForm;
    p.Library.Visible = true;
    p.Refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lib, testsupport::GenerousBoundMs));
    constexpr int Imports = 4;
    for (int i = 0; i < Imports; ++i) {
        SCOPED_TRACE("import " + std::to_string(i + 1));
        lib.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lib, testsupport::GenerousBoundMs));
        AnswerLoadFiles(dir.path(), names);
        lib.LoadDirectoryB->click();
        EXPECT_EQ(p.Library.MemoryCount(), names.size());
        EXPECT_FALSE(setup.ProgresionForm->isVisible());
    }
    EXPECT_EQ(setup.shows.size(), Imports * names.size()) << "the progress window was not seen stacked";
    EXPECT_EQ(setup.below, std::vector<std::string>{}) << "the progress window went under the library window";
}

}  // namespace
