// The main window on the offscreen platform: start-up, model list, service mode, small handlers.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QCheckBox>
#include <QDate>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "TavrelFixture.h"
#include "sampledata/SampleData.h"
#include "shell/Shell.h"
#include "support/Eventually.h"
#include "tavrel/MainUnit.h"
#include "tavrel/RkPanel.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

using namespace tavrel;

namespace {

// Builds the code the backdoor prompt should accept from the current year and month, the only
// inputs ServiceCodeFor takes, so the test needs no fixed code.
std::string TodayCode() {
    const QDate d = QDate::currentDate();
    return ServiceCodeFor(d.year(), d.month());
}

// Service mode counts as shown only when all three hold: the maroon title panel and both service
// buttons not hidden. NormalLook needs the exact opposite, so a half-switched form matches
// neither.
bool ServiceLook(TMainForm& f) {
    return f.Panel1->Color() == TColorToQColor(clMaroon) && !f.TestUSBButton->isHidden() &&
           !f.EnableDSPEngineButton->isHidden();
}

bool NormalLook(TMainForm& f) {
    return f.Panel1->Color() == TColorToQColor(TitleColour) && f.TestUSBButton->isHidden() &&
           f.EnableDSPEngineButton->isHidden();
}

}  // namespace

// Starts with an old log and an old Zorcabupdate.log.1 in the folder. Afterwards the log holds
// only the version line and .1 keeps its own text, so the earlier run's line is in neither file.
TEST(MainForm, StartUp) {
    ui::ScopedResponder responder;
    TavrelFixture t;
    t.CopyModelList();
    t.dir.Write("Zorcabupdate.log", "earlier run\r\n");
    t.dir.Write("Zorcabupdate.log.1", "older\r\n");
    TMainForm& f = t.Start();

    // The version text comes from the executable, and OwnVersion is the same four numbers split at
    // the dots.
    EXPECT_EQ(f.OwnVersionText, "5.3.1.0");
    EXPECT_EQ(f.OwnVersion, (std::array<int32_t, 4>{5, 3, 1, 0}));
    EXPECT_EQ(Text(f.Label1), "Dazezad Ezedadu v5.3.1.0");
    EXPECT_EQ(t.LogLines(), std::vector<std::string>{"Dazezad Ezedadu v5.3.1.0"});
    EXPECT_EQ(t.dir.Read("Zorcabupdate.log.1"), "older\r\n");
    EXPECT_EQ(f.windowTitle(), "Redoviz Uvoviz 2012");
    EXPECT_EQ(f.size(), QSize(435, 660));
    EXPECT_FALSE(f.ServiceMode);
    EXPECT_FALSE(f.RecoveryMode);
    EXPECT_EQ(f.ServiceClickCount, 0);
    EXPECT_TRUE(responder.calls.empty());

    // Link defaults.
    EXPECT_EQ(t.program->Usb->UsbBaudRate, 115200u);
    // With the baud rate above, these are the link settings the program starts with, before any
    // connect.
    EXPECT_EQ(t.program->Usb->UsbDataBits, 8);
    EXPECT_EQ(t.program->Usb->UsbStopBits, 0);
    EXPECT_EQ(t.program->Usb->UsbParity, 0);
    EXPECT_EQ(t.program->Usb->UsbFlowControl, 0);

    // Model list: 43 lines, the first replaced.
    EXPECT_EQ(f.ModelLineCount, 43);
    const auto items = Items(f.ModelComboBox);
    ASSERT_EQ(items.size(), 43u);
    EXPECT_EQ(items[0], "Select Cabinet");
    EXPECT_EQ(items[1], "ORB-5");
    EXPECT_EQ(items[16], "DRAVA-M12");
    EXPECT_EQ(items[40], "ZOVER-12");
    EXPECT_EQ(items[41], "ZOVER-15");
    EXPECT_EQ(f.ModelNames[1], "MODELS");  // element k is line k
    EXPECT_EQ(f.ModelNames[17], "DRAVA-M12");
    EXPECT_EQ(f.ModelNames[0], "");
    EXPECT_EQ(f.ModelComboBox->currentIndex(), 0);
    // Caps the drop-down at 20 rows; the style test at the end checks what the popup really shows.
    EXPECT_EQ(f.ModelComboBox->maxVisibleItems(), 20);

    // Initial states of the controls.
    struct Ctl {
        QWidget* w;
        const char* name;
        bool visible;
    };
    // isHidden reads each widget's own hidden flag, so the check holds even though the form itself
    // is never shown here. The name check makes sure each pointer is the control it is said to be.
    for (Ctl c : {Ctl{f.ConnectButton, "ConnectButton", true}, Ctl{f.ConnectImage, "ConnectImage", true},
                  Ctl{f.InstruccionesMemo, "InstruccionesMemo", true}, Ctl{f.ModelComboBox, "ModelComboBox", false},
                  Ctl{f.SelectCabinetImage, "SelectCabinetImage", false}, Ctl{f.UpdateImage, "UpdateImage", false},
                  Ctl{f.PDFImage, "PDFImage", false}, Ctl{f.WarningMemo, "WarningMemo", false},
                  Ctl{f.OverWriteCheckBox, "OverWriteCheckBox", false}, Ctl{f.UpdateButton, "UpdateButton", false},
                  Ctl{f.UpdateFWLabel, "UpdateFWLabel", false}, Ctl{f.WaitLabel, "WaitLabel", false},
                  Ctl{f.UpdateMemLabel, "UpdateMemLabel", false}, Ctl{f.InfoLabel, "InfoLabel", false},
                  Ctl{f.ProgressBarGauge, "ProgressBarGauge", false}, Ctl{f.SpeedDLLabel, "SpeedDLLabel", false},
                  Ctl{f.TestUSBButton, "TestUSBButton", false},
                  Ctl{f.EnableDSPEngineButton, "EnableDSPEngineButton", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.w->objectName().toStdString(), c.name);
        EXPECT_EQ(!c.w->isHidden(), c.visible);
    }
    EXPECT_TRUE(f.ConnectButton->isEnabled());
    EXPECT_EQ(f.ConnectButton->text().toStdString(), "Connect to CABINET");
    EXPECT_EQ(f.UpdateButton->text().toStdString(), "UPDATE!!!");
    EXPECT_EQ(f.TestUSBButton->text().toStdString(), "Test USB");
    EXPECT_EQ(f.EnableDSPEngineButton->text().toStdString(), "Enable DSP Engine");
    EXPECT_EQ(f.OverWriteCheckBox->text().toStdString(), "Overwrite Firmware");
    EXPECT_TRUE(f.OverWriteCheckBox->isChecked());
    EXPECT_EQ(Text(f.UpdateFWLabel), "Updating Firmware...");
    EXPECT_EQ(Text(f.WaitLabel), "Waiting for initialization...");
    EXPECT_EQ(Text(f.UpdateMemLabel), "Updating memories...");
    // Silver is the colour of the step label that has not begun yet.
    EXPECT_EQ(TMainForm::FontColour(f.UpdateFWLabel), clSilver);
    EXPECT_EQ(f.PDFImage->toolTip().toStdString(), "Press to view information about presets");
    EXPECT_EQ(f.ProgressBarGauge->value(), 0);
    EXPECT_EQ(f.InstruccionesMemo->toPlainText().toStdString(),
              "This software updates FIRMWARE, memory PRESETS and \n"
              "DSP  program with the latest version\n\n"
              "     1.- Power On your cabinet\n"
              "     2.- Wait at least 5 seconds until the soft start has finished\n"
              "     3.- Connect your USB.\n"
              "     4.- Wait for the USB Drivers Auto-Installation.\n"
              "     5.- Press USB button to connect.\n"
              "     6.- Carry out the following instructions.");
    EXPECT_EQ(f.WarningMemo->toPlainText().toStdString(),
              "WARNING!!! Updating FIRMWARE may damage \nyour cabinet if not finished correctly ");
    EXPECT_TRUE(f.InstruccionesMemo->isReadOnly());
    // Status icons: step open on all three.
    for (TImage* i : {f.ConnectImage, f.SelectCabinetImage, f.UpdateImage})
        EXPECT_EQ(i->pixmap().toImage(), f.ImageList.Image(1).toImage());
    // Every panel listed carries RoundedTag, which marks it for rounded drawing.
    for (TPanel* p : {f.Panel1, f.Panel89, f.Panel6, f.Panel2}) EXPECT_EQ(p->Tag(), RoundedTag);
    EXPECT_EQ(f.Panel6->Color(), TColorToQColor(BodyColour));
    EXPECT_EQ(f.Panel89->Color(), TColorToQColor(TitleColour));
}

// Copies the installed list and compares it with the sample data, so the sample libraries and the
// list come from one set of names.
TEST(MainForm, InstalledModelListNamesTheSampleLibraries) {
    // The libraries are named after the list's lines: both must come from the same names.
    TestFolder dir;
    std::filesystem::copy_file(MODEL_LIST, dir.path + "zkcab.dat");
    EXPECT_EQ(dir.Read("zkcab.dat"), sampledata::ModelListText());
    EXPECT_GE(sampledata::ModelNames().size(), 42u);
}

TEST(MainForm, ModelListOfThreeLinesAndOfMoreThanAHundred) {
    ui::ScopedResponder responder;
    {
        TavrelFixture t;
        t.dir.Write("zkcab.dat", "placeholder\r\nALPHA-1\r\nBETA-2\r\n");
        TMainForm& f = t.Start();
        EXPECT_EQ(f.ModelLineCount, 3);
        EXPECT_EQ(Items(f.ModelComboBox), (std::vector<std::string>{"Select Cabinet", "ALPHA-1", "BETA-2"}));
    }
    {
        TavrelFixture t;
        std::string text;
        for (int i = 0; i < 130; ++i) text += "M" + std::to_string(i) + "\n";
        t.dir.Write("zkcab.dat", text);
        TMainForm& f = t.Start();
        EXPECT_EQ(f.ModelLineCount, 100);
        EXPECT_EQ(f.ModelComboBox->count(), 100);
        EXPECT_EQ(f.ModelComboBox->itemText(99).toStdString(), "M99");
    }
    EXPECT_TRUE(responder.calls.empty());
}

// Without zkcab.dat, one error box names the file, terminate is asked once and Terminating is set.
// A later Connect click must add no second box.
TEST(MainForm, MissingModelListIsReportedAndEndsTheProgram) {
    ui::ScopedResponder responder;
    TavrelFixture t;
    TMainForm& f = t.Start();
    ASSERT_EQ(responder.MessageTexts().size(), 1u);
    EXPECT_NE(responder.MessageTexts()[0].find("zkcab.dat"), std::string::npos);
    EXPECT_EQ(responder.calls[0].type, ui::MsgType::Error);
    EXPECT_EQ(t.terminated, 1);
    EXPECT_TRUE(f.Terminating);
    // Handlers do nothing more once the program is ending.
    f.ConnectButtonClick();
    EXPECT_EQ(responder.calls.size(), 1u);
}

// The answer is queued before the clicks. Clicks 1 to 19 ask nothing, and the 20th opens the input
// box and disables the logo. The code is compared as typed, so a trailing blank fails, and Cancel
// also leaves service mode off.
TEST(MainForm, ServiceModeByLogoClicks) {
    struct Case {
        const char* name;
        std::optional<std::string> answer;  // nullopt: Cancel
        bool on;
    };
    const std::string code = TodayCode();
    for (const Case& c : {Case{"right code", code, true}, Case{"wrong code", std::string("1234"), false},
                          Case{"code with a blank", code + " ", false}, Case{"cancel", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        TavrelFixture t;
        t.CopyModelList();
        TMainForm& f = t.Start();
        responder.inputs.push_back(c.answer);
        for (int i = 0; i < 19; ++i) f.Image1Click();
        EXPECT_TRUE(responder.calls.empty());
        EXPECT_TRUE(f.Image1->isEnabled());
        f.Image1Click();
        ASSERT_EQ(responder.calls.size(), 1u);
        EXPECT_EQ(responder.calls[0].kind, ui::Call::Input);
        EXPECT_EQ(responder.calls[0].caption, "Backdoor");
        EXPECT_EQ(responder.calls[0].text, "Backdoor");
        EXPECT_FALSE(f.Image1->isEnabled());
        EXPECT_EQ(f.ServiceMode, c.on);
        EXPECT_TRUE(c.on ? ServiceLook(f) : NormalLook(f));
        // Later clicks ask nothing more.
        for (int i = 0; i < 25; ++i) f.Image1Click();
        EXPECT_EQ(responder.calls.size(), 1u);
        EXPECT_EQ(f.ServiceMode, c.on);
        // The code never reaches the log.
        EXPECT_EQ(t.dir.Read("Zorcabupdate.log").find(code), std::string::npos);
    }
}

// The first line must be exactly "1": "1\r\nanything" and "1\n" switch it on, while a trailing or
// leading blank, "01", "0", an empty file or no file leave it off.
TEST(MainForm, ServiceModeBySwitchFile) {
    struct Case {
        const char* content;  // nullptr: no file
        bool on;
    };
    for (Case c : {Case{"1", true}, Case{"1\r\nanything", true}, Case{"1\n", true}, Case{"1 ", false},
                   Case{"01", false}, Case{"0", false}, Case{"", false}, Case{" 1", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        ui::ScopedResponder responder;
        TavrelFixture t;
        t.CopyModelList();
        if (c.content) t.dir.Write("backdoor.txt", c.content);
        TMainForm& f = t.Start();
        // Unlike the logo route, the switch file never prompts. Service mode disables the logo so
        // it cannot ask again.
        EXPECT_TRUE(responder.calls.empty());  // never a prompt
        EXPECT_EQ(f.ServiceMode, c.on);
        EXPECT_TRUE(c.on ? ServiceLook(f) : NormalLook(f));
        EXPECT_EQ(f.Image1->isEnabled(), !c.on);  // the logo no longer reacts in service mode
    }
}

// Across 3 years of 12 months, all 36 codes must differ, and asking twice for the same month must
// give the same code.
TEST(MainForm, AccessCodeRule) {
    // Decimal digits only, from year and month alone, different from month to month.
    std::set<std::string> seen;
    for (int year : {2025, 2026, 2031})
        for (int month = 1; month <= 12; ++month) {
            const std::string code = ServiceCodeFor(year, month);
            EXPECT_FALSE(code.empty());
            EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
            EXPECT_EQ(code, ServiceCodeFor(year, month));
            seen.insert(code);
        }
    EXPECT_EQ(seen.size(), 36u);
}

// Each FormActivate runs the web check, so two activations count 2. The PDF click opens the folder
// path plus PdfFileName through the shell.
TEST(MainForm, SmallHandlers) {
    ui::ScopedResponder responder;
    shell::ScopedRecorder recorder;
    TavrelFixture t;
    t.CopyModelList();
    TMainForm& f = t.Start();
    f.FormActivate();
    f.FormActivate();
    EXPECT_EQ(t.webChecks, 2);
    f.HelpImageClick();
    EXPECT_EQ(t.aboutShown, 1);
    f.PdfFileName = "ORB-8.pdf";
    f.PDFImageClick();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].kind, shell::ShellCall::Open);
    EXPECT_EQ(recorder.calls[0].target, t.dir.path + "ORB-8.pdf");
    EXPECT_EQ(t.terminated, 0);
    // Emitting the image's clicked signal must reach the same close path as a real click:
    // terminate once and Terminating set.
    emit f.CloseAppImage->clicked();
    EXPECT_EQ(t.terminated, 1);
    EXPECT_TRUE(f.Terminating);
    EXPECT_TRUE(responder.calls.empty());
}

// Images without their own button role must still be exposed to accessibility as buttons with
// these names, and pressing them must run their handlers.
TEST(MainForm, ImagesActAsButtonsForScreenReaders) {
    ui::ScopedResponder responder;
    shell::ScopedRecorder recorder;
    TavrelFixture t;
    t.CopyModelList();
    TMainForm& f = t.Start();
    struct Case {
        QWidget* image;
        const char* name;
    };
    for (Case c : {Case{f.HelpImage, "About"}, Case{f.PDFImage, "Press to view information about presets"},
                   Case{f.CloseAppImage, "Close"}}) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.image);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
        ASSERT_NE(a->actionInterface(), nullptr);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // The logo's press is counted right away, so ServiceClickCount is checked before the wait,
    // unlike the three images above.
    QAccessibleInterface* logo = QAccessible::queryAccessibleInterface(f.Image1);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->role(), QAccessible::Button);
    EXPECT_EQ(logo->text(QAccessible::Name).toStdString(), "Logo");
    logo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.ServiceClickCount, 1);
    // A button's press action clicks it from the event loop: wait for it, with a bound.
    testsupport::WaitFor([&] { return t.terminated != 0; });
    // Checked only after the wait, once the queued presses have had a chance to run: one About
    // box, one shell open and one terminate.
    EXPECT_EQ(t.aboutShown, 1);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(t.terminated, 1);
}

// An empty string gives four zeros. GetExeVersion returns an empty string both for a missing file
// and for a file with no version block.
TEST(MainForm, VersionDigitsAndExeVersion) {
    EXPECT_EQ(VersionDigits("5.3.1.0"), (std::array<int32_t, 4>{5, 3, 1, 0}));
    EXPECT_EQ(VersionDigits("1.12.0.7"), (std::array<int32_t, 4>{1, 12, 0, 7}));
    EXPECT_EQ(VersionDigits(""), (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(GetExeVersion(TAVREL_EXE), "5.3.1.0");
    EXPECT_EQ(GetExeVersion("/nonexistent/tavrel"), "");
    EXPECT_EQ(GetExeVersion(MODEL_LIST), "");  // a file without a version block
    EXPECT_EQ(GetTempFolder().back(), '/');
}

// Runs once per installed style and puts the starting style back at the end, so later tests see it
// unchanged.
TEST(Form, ModelListShowsAtMostTwentyRowsInEveryStyle) {
    const QString before = QApplication::style()->name();
    for (const QString& key : QStyleFactory::keys()) {
        SCOPED_TRACE(key.toStdString());
        QApplication::setStyle(key);
        TavrelFixture w;
        w.CopyModelList();
        TMainForm& f = w.Start();
        // More than 20 models are needed, or the 20-row cap would not show.
        ASSERT_GT(f.ModelComboBox->count(), 20);
        f.show();
        f.ModelComboBox->show();
        f.ModelComboBox->showPopup();
        QAbstractItemView* view = f.ModelComboBox->view();
        ASSERT_TRUE(view->isVisible());
        // Counts the rows whose rectangle touches the viewport. A row cut off at the edge still
        // counts, so 19 or 20 both pass.
        int rows = 0;
        for (int i = 0; i < f.ModelComboBox->count(); ++i)
            if (view->visualRect(view->model()->index(i, 0)).intersects(view->viewport()->rect())) ++rows;
        EXPECT_GE(rows, 19);
        EXPECT_LE(rows, 20);
        f.ModelComboBox->hidePopup();
    }
    QApplication::setStyle(before);
}
