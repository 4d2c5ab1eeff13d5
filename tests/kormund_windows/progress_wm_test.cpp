// The progress window of the setup-file import ("Opening Sarvik File") under a window manager
// (openbox): while the library window's "Load files" imports, the window manager stacks it above the
// library window, on every file of every import; a box about a setup file never stands in front of
// it, and each showing begins blank.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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
#include "kormund/SetupRecord.h"
#include "kormund/SystemInfo.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"
#include "support/FileDialogs.h"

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
    testsupport::AnswerFileDialog(folder, "\"" + names.join("\" \"") + "\"");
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

// The progress window as each showing begins, and each box as it comes (answered with its first
// button) beside what the progress window showed behind it.
class BoxWatch : public SetupWindows {
public:
    BoxWatch(Program& p, KormundWindows& w)
        : SetupWindows(p, w.MainMenu.get(), w.SystemInfoForm.get(), w.LoadAllMemForm.get()) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerBoxes(); });
        timer_.start();
    }

    struct Box {
        std::string text;
        bool progressShown;
        std::string progressTitle;
    };
    std::vector<Box> boxes;
    std::vector<std::string> showings;  // "title|stage|position" of the window as each showing begins

    void ProgressChanged(const ProgresionState& s) override {
        const bool begins = s.Visible && !ProgresionForm->isVisible();
        SetupWindows::ProgressChanged(s);
        if (begins)
            showings.push_back(Text(ProgresionForm->Label1) + "|" + Text(ProgresionForm->InfoL) + "|" +
                               std::to_string(ProgresionForm->ProgressBar1->value()));
    }

private:
    static std::string Text(const QLabel* l) { return l->text().toStdString(); }

    void AnswerBoxes() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            boxes.push_back({box->text().toStdString(), ProgresionForm->isVisible(), Text(ProgresionForm->Label1)});
            QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        }
    }

    QTimer timer_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ProgressWindow, ABoxAboutASetupFileIsNeverInFrontOfItsStages) {
    ASSERT_EQ(ui::Responder(), nullptr);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Setup files saved by a program of their own: this one's first import initialises its editors.
    {
        Program q;
        InitialiseEditors(q, false);
        for (const char* n : {"one.x22", "two.x22"}) {
            q.Main.SystemName = n;
            q.Setup.SaveDialog1FileName = folder + n;
            ASSERT_TRUE(SaveSetupFile(q));
        }
    }
    const std::string good = ReadFile(folder + "one.x22");
    WriteFile(folder + "long.x22", good + '\0');
    std::string magic = good;
    magic[1] = 'q';
    WriteFile(folder + "magic.x22", magic);
    WriteFile(folder + "old.x22", good.substr(0, OldSetupRecordSize));
    auto spoiled = [&](const char* name, auto spoil) {
        TSetupFileRecord r;
        DecodeSetupRecord(reinterpret_cast<const uint8_t*>(good.data()), good.size(), r);
        spoil(r);
        const auto b = EncodeSetupRecord(r);
        WriteFile(folder + name, std::string(b.begin(), b.end()));
    };
    spoiled("fault.x22", [](TSetupFileRecord& r) { r.PeqBands1[0] = {0.0, 0.0, 0.0, 1}; });  // peaking, 0 Hz, Q 0
    spoiled("lost.x22", [](TSetupFileRecord& r) { r.ImportFile1 = "C:\\Measurements\\lost.txt"; });

    Program p;
    KormundWindows w(p);
    w.CreateAll();
    BoxWatch setup(p, w);
    TLoadAllMemForm& lib = *w.LoadAllMemForm;
    p.Library.Visible = true;
    p.Refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lib, testsupport::GenerousBoundMs));

    const std::string lost = std::string("C:\\Measurements\\lost.txt cannot be read (") + std::strerror(ENOENT) +
                             "), nor " + folder + "lost.txt (" + std::strerror(ENOENT) + ").";
    struct Case {
        const char* what;
        QStringList names;
        std::string box;
        bool progressShown;  // behind the box
        int memories;
    };
    const Case cases[] = {
        // first: the import initialises the editors, the window's last stage "DONE..."
        {"a first file of the wrong size", {"long.x22"}, NotASetupFileText(folder + "long.x22"), false, 0},
        {"a file of the wrong size after a good one", {"one.x22", "long.x22"}, NotASetupFileText(folder + "long.x22"),
         false, 1},
        {"a wrong magic after a good one", {"one.x22", "magic.x22"}, NotASetupFileText(folder + "magic.x22"), false, 1},
        {"an older file after a good one", {"one.x22", "old.x22", "two.x22"}, OlderSetupFileText(folder + "old.x22"),
         false, 3},
        {"a model fault after a good one", {"one.x22", "fault.x22"},
         folder + "fault.x22: Invalid floating point operation", false, 1},
        // the measured import's box, over the stage of the file that names it
        {"a measured file found nowhere", {"one.x22", "lost.x22"}, lost, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup.boxes.clear();
        setup.showings.clear();
        lib.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lib, testsupport::GenerousBoundMs));
        AnswerLoadFiles(dir.path(), c.names);
        lib.LoadDirectoryB->click();
        ASSERT_EQ(setup.boxes.size(), 1u);
        EXPECT_EQ(setup.boxes[0].text, c.box);
        EXPECT_EQ(setup.boxes[0].progressShown, c.progressShown);
        if (c.progressShown) {
            EXPECT_EQ(setup.boxes[0].progressTitle, "Opening lost.x22");
        }
        for (const std::string& s : setup.showings) EXPECT_EQ(s, "Opening ||0");
        EXPECT_FALSE(setup.showings.empty());
        EXPECT_EQ(p.Library.MemoryCount(), c.memories);
        EXPECT_FALSE(setup.ProgresionForm->isVisible());
    }
}

}  // namespace
