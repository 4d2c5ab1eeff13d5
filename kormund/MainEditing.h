#pragma once
// Editing commands of the hidden main form: new configuration, open and save setup files, routes,
// the real-time switch, "Display ON", the target spin and the signal generator.
#include <cstdint>
#include <string>

#include "kormund/dsp/EditorControls.h"

namespace kormund {

struct Program;

struct MainEditingUnit {
    ctl::SpinEdit SpinEdit1{"SpinEdit1", 0, 1, 2, 1};
    ctl::RealEdit FrecToneEdit{"FrecToneEdit", 0, "0", 10, 22000, true, "1000"};
    int32_t SignalKind = 1;  // Tag of ToneB (1), WhiteB (2) or PinkB (3)
    int32_t GeneratorConfigured = 0;  // times ConfiguraGenerador ran
    // Windows of the editing session that have no model of their own: the final-response window
    // and the modal copy-outputs window (with nothing on it to keep it open, it closes at once).
    bool FinalResponseVisible = false;
    int32_t CopyOutsShown = 0;
    std::string ErrorText;  // last fault a command reported
};

// Every editor to its defaults with the stages of the new configuration on the progress window.
// `newCommand` also resets the link-choice buttons as the New command does.
void InitialiseEditors(Program& p, bool newCommand);

void NewButtonClick(Program& p);
void OpenButtonClick(Program& p);
void SaveButtonClick(Program& p);
void RealTimeBClick(Program& p);
// n: the sender's Tag, the output 1 or 2.
void Route1BClick(Program& p, int32_t n);
void SpinEdit1Change(Program& p);
void SpeedButton1Click(Program& p);
void ToneBClick(Program& p, int32_t tag);
void FrecToneEditKeyDown(Program& p, int key);
void ConfiguraGenerador(Program& p);
// sender: the name of the crossover button ("Xover1Btn", ...); its sixth character is the output.
// Then the crossover editor window is shown.
void Xover1Btnclick(Program& p, const std::string& senderName);
// The editor windows are not created in this program; showing one marks its model visible, which
// the routines that act on a shown window read.
void Peq1Btnclick(Program& p);
void Gain1Btnclick(Program& p);
void Delay1Btnclick(Program& p);
void Dynamic1Btnclick(Program& p);
void DynPeak1BtnClick(Program& p);
void LoudnessB1click(Program& p);
void FinalResponseClick(Program& p);
void ShowCoeffButtonClick(Program& p);
void CopyOutsBClick(Program& p);

}  // namespace kormund
