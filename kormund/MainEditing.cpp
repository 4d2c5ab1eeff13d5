/*
 * Runs the editing commands of the hidden main form. New resets every editor through
 * InitialiseEditors while the progress window shows each stage. Open runs New first and then reads
 * a setup file; Save writes one. Route, display, generator and target commands change the model at
 * once, but they send values only when real-time mode is on and no real-time transfer is busy
 * (RealTimeFree). The window buttons only mark an editor model visible.
 */
#include "kormund/MainEditing.h"

#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace kormund {
namespace {

// Returns the part after the last '/' or '\'. For example, "dir\a.x22" gives "a.x22", and a path
// with neither separator is returned whole.
std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// While a job runs the frames wait for its end (RealTime.h).
bool RealTimeFree(Program& p) { return p.RealTime.RealTimeMode == 1 && p.RealTime.RealTimeBusy == 0; }

// Stores the caption and tells the view when one exists; without a view only the setup model
// changes.
void SetCaption(Program& p, const std::string& caption) {
    p.Setup.MainCaption = caption;
    if (p.Setup.View) p.Setup.View->MainCaptionChanged(caption);
}

// Hides the seven editor windows listed here; ShowCoeffForm is not among them.
void CloseEditorWindows(EditorModel& m) {
    m.PEQForm.Visible = false;
    m.GainsForm.Visible = false;
    m.XOVERForm.Visible = false;
    m.Dynamicform.Visible = false;
    m.DynPeakform.Visible = false;
    m.DelayFinoForm.Visible = false;
    m.LoudnessForm.Visible = false;
}

// The link-choice window's buttons that the measured-import reset brings back.
class LinkButtons : public LinkButtonsView {
public:
    explicit LinkButtons(Program& p) : p_(p) {}
    // Those buttons have no disabled state in this program's link-choice window.
    void EnableOfflineAndComButtons() override {}
    // Makes the USB and Ethernet choices visible again.
    void ShowUsbAndEthernetButtons() override {
        p_.Connect.USBButton.Visible = true;
        p_.Connect.EtherButton.Visible = true;
    }

private:
    Program& p_;
};

// Keeps the message in ErrorText and closes the progress window before the error dialog opens.
void ReportFault(Program& p, const std::exception& e) {
    p.Editing.ErrorText = e.what();
    CloseProgresion(p);
    ui::MessageDlg(e.what(), ui::MsgType::Error, ui::Buttons::OK);
}

}  // namespace

void InitialiseEditors(Program& p, bool newCommand) {
    auto& m = Editors(p).Model;
    EditorContext c = Editors(p).Context();
    ShowProgresion(p);
    p.Setup.Progresion.Label1 = "Initializing " + ui::FileName(p.Setup.OpenDialog1FileName);

    ProgresionStage(p, 10, "Gains...", 4);
    // Clearing NewCancelled lets ReadButtonClick read again after a New command that went through.
    p.Main.NewCancelled = 0;
    CloseEditorWindows(m);
    XoverShowOutput(c);
    p.RealTime.RealTimeMode = 0;
    p.Main.RealTimeGlyphOn = false;

    ProgresionStage(p, -1, "Main...", 4);
    // MainMenuFormCreate puts routes on level A with state 0. The Names stage below then sets the
    // state to -1, so the first Route1BClick turns it into 0.
    MainMenuFormCreate(p);
    p.Pump(4);
    GainsInit(c);

    ProgresionStage(p, 20, "Crossover...", 4);
    XoverFormInit(c);
    ProgresionStage(p, 30, "Equalization...", 4);
    PEQFormInit(c);
    ProgresionStage(p, 40, "Dynamics...", 4);
    DynamicFormInit(c);
    DynPeakFormInit(c);
    ProgresionStage(p, 50, "Delays...", 4);
    DelayDefaults(c);
    ProgresionStage(p, 60, "Loudness...", 4);
    SubReinforcementInit(c);

    ProgresionStage(p, 70, "System Info...", 4);
    p.Setup.SystemInfo = SystemInfoTexts{};
    if (p.Setup.View) p.Setup.View->WriteSystemInfo(p.Setup.SystemInfo);

    ProgresionStage(p, 80, "Names...", 4);
    p.Main.SystemName = "NoName";
    p.Main.RouteState[1] = -1;
    p.Main.RouteState[2] = -1;

    ProgresionStage(p, 90, "Import Data...", 4);
    LinkButtons buttons(p);
    // Only the New command passes the buttons; other callers pass nullptr.
    ImpDataReset(p.Setup.Imp, newCommand ? &buttons : nullptr);
    p.Setup.Imp.MicSensitivity = LoadMicSensitivity();
    ImportContext ictx;
    ictx.Grid = &m.Grid;
    ImportMeasurementFiles(p.Setup.Imp, ictx);

    ProgresionStage(p, 100, "DONE...", 4);
    m.DelayFinoForm.DistOut1Edit.SetValue(0);
    m.DelayFinoForm.DistOut2Edit.SetValue(0);
    m.RelativeDistanceSamples[1] = 0;
    m.RelativeDistanceSamples[2] = 0;
    // Set last, after every stage has run.
    p.Setup.ModelInitialised = true;
    p.Refresh();
}

void NewButtonClick(Program& p) {
    const ui::Answer a =
        ui::MessageDlg("Do you want to save the present configuration?", ui::MsgType::Warning, ui::Buttons::YesNoCancel);
    // Cancel sets NewCancelled and leaves the editors untouched. Yes saves first, and a cancelled
    // save dialog still goes on to the reset. Only FloatingPointError and EConvertError are caught
    // here.
    if (a == ui::Answer::Cancel) {
        p.Main.NewCancelled = 1;
        return;
    }
    if (a == ui::Answer::Yes) SaveButtonClick(p);
    try {
        InitialiseEditors(p, true);
    } catch (const FloatingPointError& e) {
        ReportFault(p, e);
    } catch (const EConvertError& e) {
        ReportFault(p, e);
    }
    CloseProgresion(p);
}

void OpenButtonClick(Program& p) {
    // The whole New command runs first, including its save question. If the open dialog is absent
    // or cancelled, the freshly reset editors remain. The caption gets only the file's name.
    NewButtonClick(p);
    std::string name = p.Setup.OpenDialog1FileName;
    if (p.Setup.View && p.Setup.View->RunOpenSetupDialog(name)) {
        p.Setup.OpenDialog1FileName = name;
        CloseEditorWindows(Editors(p).Model);
        p.RealTime.RealTimeMode = 0;
        p.Main.RealTimeGlyphOn = false;
        OpenSetupFile(p);
        SetCaption(p, MainCaptionPrefix + ui::FileName(NameOf(name)));
    }
    CloseProgresion(p);
    p.Refresh();
}

void SaveButtonClick(Program& p) {
    // The save dialog always starts from "NoName". With no view, or if the dialog is cancelled,
    // nothing is written and SaveDialog1FileName stays "NoName".
    std::string name = "NoName";
    p.Setup.SaveDialog1FileName = name;
    if (!p.Setup.View || !p.Setup.View->RunSaveSetupDialog(name)) return;
    p.Setup.SaveDialog1FileName = name;
    SaveSetupFile(p);
    SetCaption(p, MainCaptionPrefix + ui::FileName(NameOf(name)));
}

void RealTimeBClick(Program& p) {
    auto& rt = p.RealTime;
    // Toggles the mode. When offline (LinkMode 0) the mode is forced off, whatever it was, and a
    // message is shown. The glyph follows the resulting mode.
    rt.RealTimeMode = rt.RealTimeMode == 1 ? 0 : 1;
    if (p.Connect.LinkMode == 0) {
        rt.RealTimeMode = 0;
        ui::MessageDlg("You are Offline, Real Time Mode is not posible", ui::MsgType::Information, ui::Buttons::OK);
    }
    if (rt.RealTimeMode == 1) {
        ui::MessageDlg("You are in Real Time Mode!. Xelb 22 is going to read the present configuration for security",
                       ui::MsgType::Information, ui::Buttons::OK);
        p.Main.RealTimeGlyphOn = true;
    } else {
        p.Main.RealTimeGlyphOn = false;
    }
    p.Refresh();
}

void Route1BClick(Program& p, int32_t n) {
    if (n != 1 && n != 2) return;
    auto& m = p.Main;
    const size_t i = size_t(n);
    // Counting through uint32 keeps the step defined even at the largest int32. The steps are -1
    // to 0, 0 to 1, and 1 to 2, which wraps to 0.
    m.RouteState[i] = int32_t(uint32_t(m.RouteState[i]) + 1u);  // a setup file may leave any int32 here
    if (m.RouteState[i] == 2) m.RouteState[i] = 0;
    // Levels of the route states 0, 1 and 2 (A, B, C).
    if (m.RouteState[i] >= 0 && m.RouteState[i] <= 2) {
        // A state outside 0 to 2 leaves the three levels as they were.
        m.RouteLevelA[i] = m.RouteState[i] == 0 ? 1.0 : 0.0;
        m.RouteLevelB[i] = m.RouteState[i] == 1 ? 1.0 : 0.0;
        m.RouteLevelC[i] = m.RouteState[i] == 2 ? 1.0 : 0.0;
    }
    p.RealTime.RealTimeTarget = 0;
    if (RealTimeFree(p)) {
        EditorContext c = Editors(p).Context();
        // Output n sends parameters 2n+5 and 2n+6: 7 and 8 for output 1, and 9 and 10 for output
        // 2.
        SendRealTimeValue(c, 2 * n + 5, m.RouteLevelA[i]);
        if (!p.Jobs.Running()) p.Pump(20000);  // no pause inside a job: its frames go out later
        SendRealTimeValue(c, 2 * n + 6, m.RouteLevelB[i]);
    }
}

// The target is SpinEdit1's value, 1 or 2 within its range.
void SpinEdit1Change(Program& p) { p.RealTime.RealTimeTarget = uint8_t(p.Editing.SpinEdit1.Value); }

void SpeedButton1Click(Program& p) {
    if (!RealTimeFree(p)) return;
    p.RealTime.RealTimeTarget = 0;
    EditorContext c = Editors(p).Context();
    static constexpr int32_t values[6] = {65792, 0, 65792, 21928, 441, 1981};
    // Sends the six fixed values to parameters 0 to 5 with target 0.
    for (int32_t a = 0; a < 6; ++a) WriteRealtimeParameter(c, values[a], a);
}

void ToneBClick(Program& p, int32_t tag) {
    // The kind is stored even when real-time is not free; only the configuring step waits for
    // that.
    p.Editing.SignalKind = tag;
    if (RealTimeFree(p)) ConfiguraGenerador(p);
}

void FrecToneEditKeyDown(Program& p, int key) {
    // Only Enter (13) acts. SetValue(Value()) passes the typed value back through the edit's own
    // setter before the generator is configured.
    if (key != 13) return;
    auto& e = p.Editing.FrecToneEdit;
    e.SetValue(e.Value());
    if (RealTimeFree(p)) ConfiguraGenerador(p);
}

// The generator's settings are not sent to the board.
void ConfiguraGenerador(Program& p) { ++p.Editing.GeneratorConfigured; }

void Xover1Btnclick(Program& p, const std::string& senderName) {
    auto& m = Editors(p).Model;
    // For "Xover1Btn", character 5 is '1', which is stored as a character. Shorter names leave
    // CurrentXoverDigit unchanged, and the window is still shown.
    if (senderName.size() >= 6) m.CurrentXoverDigit = senderName[5];
    m.XOVERForm.Visible = true;
}

void Peq1Btnclick(Program& p) { Editors(p).Model.PEQForm.Visible = true; }
void Gain1Btnclick(Program& p) { Editors(p).Model.GainsForm.Visible = true; }
void Delay1Btnclick(Program& p) { Editors(p).Model.DelayFinoForm.Visible = true; }
void Dynamic1Btnclick(Program& p) { Editors(p).Model.Dynamicform.Visible = true; }
void DynPeak1BtnClick(Program& p) { Editors(p).Model.DynPeakform.Visible = true; }
void LoudnessB1click(Program& p) { Editors(p).Model.LoudnessForm.Visible = true; }
void FinalResponseClick(Program& p) { p.Editing.FinalResponseVisible = true; }
void ShowCoeffButtonClick(Program& p) { Editors(p).Model.ShowCoeffForm.Visible = true; }
void CopyOutsBClick(Program& p) { ++p.Editing.CopyOutsShown; }

}  // namespace kormund
