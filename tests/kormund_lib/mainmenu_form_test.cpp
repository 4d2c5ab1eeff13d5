// The hidden main form as a window: its controls as the form describes them, and every slot reaching
// its routine.
#include "LibFixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "kormund/KormundWindows.h"
#include "kormund/MainMenuForm.h"
#include "kormund/controls/RZNEdit.h"
#include "ui/Widgets.h"

using namespace kormund;
using namespace klib;

namespace {

// Counts the calls to CloseMainForm, so a click on the close icon can be checked without the test
// process ending; Sync has nothing to bring up to date.
struct CloseWatch : FormHost {
    int closes = 0;
    void Sync() override {}
    void CloseMainForm() override { ++closes; }
};

// Each test gets a new TMainMenu built over the fixture's program p, and the unique_ptr destroys
// it once the test ends.
class MainMenuFormTest : public LibTest {
protected:
    std::unique_ptr<TMainMenu> form;
    void SetUp() override {
        LibTest::SetUp();
        form = std::make_unique<TMainMenu>(p);
    }
    // Looks up a descendant by object name and type. A missing or wrongly typed child records a
    // failure but still returns null, so each caller follows with ASSERT_NE before it dereferences
    // the result.
    template <class T>
    T* Child(const char* name) {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(MainMenuFormTest, HiddenRealNumberEdits) {
    struct Edit {
        const char* name;
        const char* format;
        long double min, max;
        const char* text;
        int maxLength;
        bool readOnly, hidden;
    };
    // The two RealEdits are hidden, read-only and limited to 0..2 with one decimal. FrecToneEdit
    // is visible and editable, ranges over 10..22000 and takes at most 5 characters.
    for (const Edit& e : {Edit{"RealEdit1", "0.0", 0, 2, "0.5", 2, true, true},
                          Edit{"RealEdit2", "0.0", 0, 2, "0.5", 2, true, true},
                          Edit{"FrecToneEdit", "0", 10, 22000, "1000", 5, false, false}}) {
        SCOPED_TRACE(e.name);
        auto* w = Child<TRealEdit>(e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->FormatString, e.format);
        EXPECT_EQ(w->MinValue, e.min);
        EXPECT_EQ(w->MaxValue, e.max);
        EXPECT_TRUE(w->Validate);
        EXPECT_EQ(w->Text(), e.text);
        EXPECT_EQ(w->MaxLength, e.maxLength);
        EXPECT_EQ(w->isReadOnly(), e.readOnly);
        EXPECT_EQ(w->isHidden(), e.hidden);
    }
    // Typing stops at the length limit.
    auto* tone = Child<TRealEdit>("FrecToneEdit");
    ASSERT_NE(tone, nullptr);
    // The form is shown and the edit focused so that QTest's key events reach it. selectAll makes
    // the typed digits replace "1000", and MaxLength drops the sixth digit: "123456" becomes
    // "12345".
    form->show();
    tone->setFocus();
    tone->selectAll();
    QTest::keyClicks(tone, "123456");
    EXPECT_EQ(tone->Text(), "12345");
}

TEST_F(MainMenuFormTest, ControlsOfTheForm) {
    for (const char* name : {"CerrarIcon", "MinimizarIcon"}) EXPECT_NE(form->findChild<ui::ClickImage*>(name), nullptr) << name;
    auto* spin = Child<QSpinBox>("SpinEdit1");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 2);
    EXPECT_EQ(spin->value(), 1);
    EXPECT_TRUE(spin->isHidden());
    // Each pair is the object name of a hidden button and its caption.
    const std::pair<const char*, const char*> hiddenButtons[] = {{"SpeedButton1", "Display ON"},
                                                                 {"ShowCoeffButton", "Show Coeff"}};
    for (auto [name, text] : hiddenButtons) {
        auto* b = Child<QPushButton>(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), text);
        EXPECT_TRUE(b->isHidden()) << name;
    }
    for (const char* name : {"ReportButton", "edit1", "Panel5", "Panel6"}) {
        auto* w = Child<QWidget>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isHidden()) << name;
    }
    // Panel4 is hidden with its four buttons on it.
    auto* panel4 = Child<QWidget>("Panel4");
    ASSERT_NE(panel4, nullptr);
    EXPECT_TRUE(panel4->isHidden());
    // The buttons are searched for under panel4, not the whole form, so a match proves they sit on
    // the hidden panel.
    for (const char* name : {"BlockB", "UnblockB", "PasswordB", "OnlyChangeProgB"})
        EXPECT_NE(panel4->findChild<QPushButton*>(name), nullptr) << name;
    // The generator panel.
    auto* gen = Child<QWidget>("Generator");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->findChild<QLabel*>("Label19")->text(), "SIGNAL GENERATOR");
    EXPECT_EQ(gen->findChild<QLabel*>("Label18")->text(), "Hz ");
    EXPECT_NE(gen->findChild<TRealEdit*>("FrecToneEdit"), nullptr);
    // Each radio button's Tag is the signal kind it selects. Only Tone, with tag 1, starts
    // checked.
    const std::tuple<const char*, const char*, int> kinds[] = {
        {"ToneB", "Tone", 1}, {"WhiteB", "White Noise", 2}, {"PinkB", "Pink Noise", 3}};
    for (auto [name, text, tag] : kinds) {
        auto* b = gen->findChild<QRadioButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), text);
        EXPECT_EQ(b->property("Tag").toInt(), tag);
        EXPECT_EQ(b->isChecked(), tag == 1);
    }
    // ImageList1 holds the two real-time glyphs that the close-icon test compares against, at
    // index 0 and index 1.
    EXPECT_EQ(form->ImageList1.size(), 2u);
    EXPECT_EQ(form->ImageList2.size(), 3u);
    // The setup-file dialogs.
    auto* open = Child<QFileDialog>("OpenDialog1");
    auto* save = Child<QFileDialog>("SaveDialog1");
    ASSERT_TRUE(open && save);
    EXPECT_EQ(open->windowTitle(), "Open Xelb22 File");
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(save->windowTitle(), "Save Xelb22 FIle");
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));
    // Both dialogs share the default suffix and the two name filters.
    for (QFileDialog* d : {open, save}) {
        EXPECT_EQ(d->defaultSuffix(), "x22");
        EXPECT_EQ(d->nameFilters(), (QStringList{"Xelb 22 Files *.x22 (*.x22)", "All Files *.* (*)"}));
    }
}

TEST_F(MainMenuFormTest, GeneratorAndTargetSlots) {
    auto* spin = Child<QSpinBox>("SpinEdit1");
    ASSERT_NE(spin, nullptr);
    // The target is set to 7 first, so the spin change has to overwrite it with 2.
    p.RealTime.RealTimeTarget = 7;
    spin->setValue(2);
    EXPECT_EQ(p.RealTime.RealTimeTarget, 2);

    // The buttons are clicked in the order Pink, White, Tone, so each click changes the kind. The
    // sequence ends back at tone, 1.
    for (auto [name, tag] : {std::pair{"PinkB", 3}, std::pair{"WhiteB", 2}, std::pair{"ToneB", 1}}) {
        auto* b = Child<QRadioButton>(name);
        ASSERT_NE(b, nullptr);
        b->click();
        EXPECT_EQ(p.Editing.SignalKind, tag) << name;
    }

    // Enter reformats and clamps the frequency; other keys leave it.
    auto* tone = Child<TRealEdit>("FrecToneEdit");
    ASSERT_NE(tone, nullptr);
    form->show();
    // 30000 is above the 22000 maximum. A Left key leaves the text as typed, while Return clamps
    // it and also updates the model's value.
    tone->setText("30000");
    QTest::keyClick(tone, Qt::Key_Left);
    EXPECT_EQ(tone->Text(), "30000");
    QTest::keyClick(tone, Qt::Key_Return);
    EXPECT_EQ(tone->Text(), "22000");
    EXPECT_EQ(p.Editing.FrecToneEdit.Value(), 22000);
}

// The handlers bound to no control of the form run their routine for any sender.
TEST_F(MainMenuFormTest, HandlersWithoutAControl) {
    // Builds a throwaway button with the given object name and Tag, connects its clicked signal to
    // the slot and clicks it, so the handler sees that button as its sender. The connection ends
    // when the button is destroyed at the end of the lambda.
    auto fire = [&](const char* senderName, int tag, void (TMainMenu::*slot)()) {
        QPushButton sender;
        sender.setObjectName(senderName);
        sender.setProperty("Tag", tag);
        QObject::connect(&sender, &QPushButton::clicked, form.get(), slot);
        sender.click();
    };
    EXPECT_EQ(p.Main.RouteState[2], 0);  // the form's creation
    // The handler picks the route from the sender. The first click sets state 1 with level A 0 and
    // level B 1, and the second click restores state 0 with level A 1. RouteState[1] staying 0
    // shows that only index 2 was touched.
    fire("B2Route", 2, &TMainMenu::Route1BClick);
    EXPECT_EQ(p.Main.RouteState[2], 1);
    EXPECT_EQ(p.Main.RouteLevelA[2], 0.0);
    EXPECT_EQ(p.Main.RouteLevelB[2], 1.0);
    EXPECT_EQ(p.RealTime.RealTimeTarget, 0);
    fire("B2Route", 2, &TMainMenu::Route1BClick);
    EXPECT_EQ(p.Main.RouteState[2], 0);
    EXPECT_EQ(p.Main.RouteLevelA[2], 1.0);
    EXPECT_EQ(p.Main.RouteState[1], 0);

    // The digit is reset to '1' so that the change to '2' can only come from the sender named
    // "Xover2Btn".
    M().CurrentXoverDigit = '1';
    fire("Xover2Btn", 0, &TMainMenu::Xover1Btnclick);
    EXPECT_EQ(M().CurrentXoverDigit, '2');
    EXPECT_TRUE(M().XOVERForm.Visible);

    // Each entry holds a sender name, the slot it fires and a check that the slot's window or flag
    // is showing. Each entry must be hidden before its slot is fired and shown after.
    const std::vector<std::tuple<const char*, void (TMainMenu::*)(), std::function<bool()>>> windows{
        {"Peq1Btn", &TMainMenu::Peq1Btnclick, [&] { return M().PEQForm.Visible; }},
        {"Gain1Btn", &TMainMenu::Gain1Btnclick, [&] { return M().GainsForm.Visible; }},
        {"Delay1Btn", &TMainMenu::Delay1Btnclick, [&] { return M().DelayFinoForm.Visible; }},
        {"Dynamic1Btn", &TMainMenu::Dynamic1Btnclick, [&] { return M().Dynamicform.Visible; }},
        {"DynPeak1Btn", &TMainMenu::DynPeak1BtnClick, [&] { return M().DynPeakform.Visible; }},
        {"LoudnessB1", &TMainMenu::LoudnessB1click, [&] { return M().LoudnessForm.Visible; }},
        {"ShowCoeffButton", &TMainMenu::ShowCoeffButtonClick, [&] { return M().ShowCoeffForm.Visible; }},
        {"FinalResponse", &TMainMenu::FinalResponseClick, [&] { return p.Editing.FinalResponseVisible; }},
        {"CopyOutsB", &TMainMenu::CopyOutsBClick, [&] { return p.Editing.CopyOutsShown == 1; }},
    };
    for (const auto& [name, slot, shown] : windows) {
        EXPECT_FALSE(shown()) << name;
        fire(name, 0, slot);
        EXPECT_TRUE(shown()) << name;
    }
    // A new configuration closes the editor windows again.
    dialogs.answers = {ui::Answer::No};
    form->findChild<QPushButton*>("NewButton")->click();
    EXPECT_FALSE(M().PEQForm.Visible);
    EXPECT_FALSE(M().XOVERForm.Visible);
}

TEST_F(MainMenuFormTest, CloseIconEndsTheProgramAndTheRealTimeGlyphFollows) {
    CloseWatch host;
    p.Host = &host;
    auto* close = form->findChild<ui::ClickImage*>("CerrarIcon");
    ASSERT_NE(close, nullptr);
    // The click must reach the host exactly once. The host is detached before the real-time part
    // so no later call lands on this local object.
    close->click();
    EXPECT_EQ(host.closes, 1);
    p.Host = nullptr;

    // With a USB link, the first RealTimeBClick turns real-time mode on and shows glyph 1, and the
    // second click shows glyph 0 again. The pixmaps are compared through toImage, which compares
    // their pixel contents.
    p.Connect.LinkMode = LinkUsb;
    form->RealTimeBClick();
    EXPECT_EQ(p.RealTime.RealTimeMode, 1);
    EXPECT_EQ(form->RealTimeGlyph.toImage(), form->ImageList1[1].toImage());
    form->RealTimeBClick();
    EXPECT_EQ(form->RealTimeGlyph.toImage(), form->ImageList1[0].toImage());
}

// The PEQ editor's initialisation makes its status bar the application's hint handler.
TEST_F(MainMenuFormTest, TheHintUnderTheMouseReachesThePeqStatusBar) {
    // CreateAll builds every window, the PEQ editor among them, so its status bar is in place to
    // receive the hints.
    KormundWindows windows(p);
    windows.CreateAll();
    auto enter = [](QWidget* w) {
        // The enter event is sent straight to the widget with its position mapped to screen
        // coordinates. That makes the widget's hint text reach StatusBar1.Caption without any real
        // mouse movement.
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    };
    enter(windows.MainMenu->ReadButton);
    EXPECT_EQ(M().PEQForm.StatusBar1.Caption, "Read From Xelb 22");
    enter(windows.MainMenu->NProgramSpin);
    EXPECT_EQ(M().PEQForm.StatusBar1.Caption, "Select Memory to Load / Store");
}

}  // namespace
