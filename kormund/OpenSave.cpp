/*
 * Moves the editor model to and from one fixed-size setup record. A save builds the record from
 * the model, the system-info texts and the route state, then writes the encoded bytes. An open
 * reads at most one byte past a record, checks its size and magic and decodes it; ApplySetupRecord
 * then writes the fields into the model and drives the editor controls stage by stage, updating
 * the progress state and pumping events. Every message box first closes the progress window, and
 * OpenedSetupFile reads a closed window as the sign that a warning was shown. The batch import
 * repeats read, apply and memory-image build for each file, appending each image to the library
 * buffer after a count byte.
 */
#include "kormund/OpenSave.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "kormund/DATAfr_Builder.h"
#include "kormund/MainEditing.h"
#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"
#include "shell/FileText.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Text.h"

namespace kormund {
namespace {

// Every model read and write in this file goes through this shared editor model.
EditorModel& Model(Program& p) { return Editors(p).Model; }

// Keeps the trailing separator, and both '/' and '\\' count: "a/b.x22" gives "a/". A bare name
// gives an empty string.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "a\\b.x22" gives "b.x22"; a path with no separator comes back whole.
std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Without a view, the progress state still changes but nobody is told.
void Changed(Program& p) {
    if (p.Setup.View) p.Setup.View->ProgressChanged(p.Setup.Progresion);
}

// A field-by-field copy; RmsAverageCoef is narrowed to float, so precision beyond float does not
// survive a save.
TSetupDynamics FromDynamic(const TDYNAMIC& d) {
    TSetupDynamics s;
    s.Threshold = d.Threshold;
    s.Ratio = d.Ratio;
    s.MakeupGain = d.MakeupGain;
    s.RmsAverageCoef = static_cast<float>(d.RmsAverageCoef);
    s.HoldSamples = d.HoldSamples;
    s.DecayCount = d.DecayCount;
    s.AuxSamples = d.AuxSamples;
    s.ExtraFlag = d.ExtraFlag;
    s.Mode = d.Mode;
    s.Knee = d.Knee;
    s.FullVoltage = d.FullVoltage;
    s.HalfRate = d.HalfRate;
    s.Bypass = d.Bypass;
    s.XdBmax = d.XdBmax;
    s.AmpGain = d.AmpGain;
    s.LoadOhms = d.LoadOhms;
    s.BoxPower = d.BoxPower;
    s.AmpAux = d.AmpAux;
    s.AuxInt = d.AuxInt;
    return s;
}

// The inverse of FromDynamic; the stored numeric Mode is cast back to TDynamicsMode as it stands.
void ToDynamic(const TSetupDynamics& s, TDYNAMIC& d) {
    d.Threshold = s.Threshold;
    d.Ratio = s.Ratio;
    d.MakeupGain = s.MakeupGain;
    d.RmsAverageCoef = s.RmsAverageCoef;
    d.HoldSamples = s.HoldSamples;
    d.DecayCount = s.DecayCount;
    d.AuxSamples = s.AuxSamples;
    d.ExtraFlag = s.ExtraFlag;
    d.Mode = TDynamicsMode(s.Mode);
    d.Knee = s.Knee;
    d.FullVoltage = s.FullVoltage;
    d.HalfRate = s.HalfRate;
    d.Bypass = s.Bypass;
    d.XdBmax = s.XdBmax;
    d.AmpGain = s.AmpGain;
    d.LoadOhms = s.LoadOhms;
    d.BoxPower = s.BoxPower;
    d.AmpAux = s.AmpAux;
    d.AuxInt = s.AuxInt;
}

// Rounds with Nearest, then clamps to the int32 range, so 3e9 becomes INT32_MAX instead of
// wrapping.
int32_t Round32(long double x) {
    const int64_t v = Nearest(x);
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rejected is returned only after a message box has already been shown.
enum class ReadResult { Loaded, Rejected };

// A message of the setup file: the progress window closes first, so that no stage of another file
// stands behind the box.
void SetupFileBox(Program& p, const std::string& text, ui::MsgType type) {
    // Closing the window first also matters to OpenedSetupFile, which takes a hidden window to
    // mean a box appeared.
    CloseProgresion(p);
    ui::MessageDlg(text, type, ui::Buttons::OK);
}

// Checks and decodes the bytes of one setup file with the messages of the format; each message closes
// the progress window.
ReadResult DecodeSetupFile(Program& p, const std::string& path, std::string_view bytes, TSetupFileRecord& rec) {
    // Only the exact current or exact old record size passes. Because ReadSetupFile reads at most
    // SetupRecordSize + 1 bytes, a longer file arrives with that size and is refused here.
    if (bytes.size() != SetupRecordSize && bytes.size() != OldSetupRecordSize) {
        SetupFileBox(p, NotASetupFileText(ui::FileName(path)), ui::MsgType::Error);
        return ReadResult::Rejected;
    }
    // The record is reset, then the current input delay is preset so that an old-size record,
    // which lacks that field, leaves it unchanged.
    rec = TSetupFileRecord{};
    rec.InputDelay = Model(p).InputDelaySamples;  // a shorter record keeps the current input delay
    // An old-size file gets a warning but is still decoded. The warning hides the progress window,
    // so the open later reports false even though the record is applied.
    if (bytes.size() < SetupRecordSize) SetupFileBox(p, OlderSetupFileText(ui::FileName(path)), ui::MsgType::Warning);
    // The decoder is given the real length, so it knows which layout to read.
    DecodeSetupRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rec);
    // The magic can only be checked once the bytes are decoded; a bad magic is refused with the
    // same error as a wrong size.
    if (!SetupMagicValid(rec)) {
        SetupFileBox(p, NotASetupFileText(ui::FileName(path)), ui::MsgType::Error);
        return ReadResult::Rejected;
    }
    return ReadResult::Loaded;
}

// Opens, checks and reads one setup file; the progress window is shown while it works.
ReadResult ReadSetupFile(Program& p, const std::string& path, TSetupFileRecord& rec) {
    // The window is shown before reading, so any box below hides it and marks the open as warned.
    ShowProgresion(p);
    // One byte more than a record shows a longer file without reading it whole.
    const shell::RegularFile file = shell::ReadRegularFile(path, SetupRecordSize + 1);
    switch (file.Status) {
        case shell::RegularFile::Read: break;
        case shell::RegularFile::NotRegular:  // a FIFO or a device: refused as a file of the wrong size
            SetupFileBox(p, NotASetupFileText(ui::FileName(path)), ui::MsgType::Error);
            return ReadResult::Rejected;
        case shell::RegularFile::CannotOpen:
            SetupFileBox(p, OlderSetupFileText(ui::FileName(path)), ui::MsgType::Warning);
            ui::MessageDlg("I/O error: cannot open " + ui::FileName(path) + " (" + ui::SystemReason(file.Error) + ")",
                           ui::MsgType::Error, ui::Buttons::OK);
            return ReadResult::Rejected;
    }
    // Only the Read status gets here, carrying the bytes actually read.
    return DecodeSetupFile(p, path, file.Bytes, rec);
}

// A fault met while a file was loaded or built, in an error box that names the file.
void ReportFileFault(Program& p, const std::string& path, const std::string& text) {
    // The progress window is hidden so the box does not sit behind it.
    CloseProgresion(p);
    ui::MessageDlg(ui::FileName(path) + ": " + text, ui::MsgType::Error, ui::Buttons::OK);
}

// Runs a step on the file; a fault of the model, of the measured import or of memory ends in an error
// box that names the file, and the step counts as failed.
template <class Step>
bool Reported(Program& p, const std::string& path, Step&& step) {
    // The step's own bool passes through. bad_alloc must be caught before std::exception because
    // it derives from it; in the other order the out-of-memory text would never be used.
    try {
        return step();
    } catch (const std::bad_alloc&) {
        ReportFileFault(p, path, OutOfMemoryText);
    } catch (const std::exception& e) {  // FloatingPointError, EConvertError, a range or I/O error
        ReportFileFault(p, path, e.what());
    }
    // Reached only after a caught exception, whose box has already been shown.
    return false;
}

bool ApplyReported(Program& p, const TSetupFileRecord& rec, const std::string& path) {
    // Applying can fail only by throwing, so the step returns true whenever it finishes.
    return Reported(p, path, [&] {
        ApplySetupRecord(p, rec, path);
        return true;
    });
}

// The end of an open: a record that was read is applied; false when nothing or not all was loaded.
bool OpenedSetupFile(Program& p, const std::string& path, ReadResult res, const TSetupFileRecord& rec) {
    // Any box shown while reading hides the window; that covers the older-version warning on a
    // record that still loaded.
    const bool warned = !p.Setup.Progresion.Visible;  // a message closed the window
    if (warned) p.Setup.OpenDialog1FileName.clear();
    if (res != ReadResult::Loaded) return false;
    // For example, an old-size record gives Loaded with warned set, so the record is applied and
    // the result is false. Rejected returns false without applying anything.
    return ApplyReported(p, rec, path) && !warned;
}

}  // namespace

std::string NotASetupFileText(const std::string& name) { return name + " is not a " + "Xelb 22" + "File"; }

std::string OlderSetupFileText(const std::string& name) {
    return name + " is not a " + "Xelb 22" +
           " File or is an older version (then re-save the file to translate it to VERSION " + "2.0.0.0";
}

// Stages is not cleared here, so it keeps collecting entries across showings, while ShowCount
// counts the showings.
void ShowProgresion(Program& p) {
    auto& s = p.Setup.Progresion;
    s.Visible = true;
    s.BarVisible = true;
    // Each showing starts blank: nothing of the file or stage shown before.
    s.Label1 = "Opening ";
    s.Position = 0;
    s.InfoL.clear();
    ++s.ShowCount;
    Changed(p);
}

// Only hides the window; the label, position and stages stay as they were.
void CloseProgresion(Program& p) {
    p.Setup.Progresion.Visible = false;
    Changed(p);
}

// A negative position keeps the current one, and the stage is logged with the position that
// results. The view is notified, then p.Pump is called with the given count.
void ProgresionStage(Program& p, int position, const std::string& text, int pumps) {
    auto& s = p.Setup.Progresion;
    if (position >= 0) s.Position = position;
    s.InfoL = text;
    s.Stages.emplace_back(s.Position, text);
    Changed(p);
    p.Pump(pumps);
}

// Model arrays are indexed from 1 for outputs, bands and dynamics, while record arrays start at 0,
// hence every "- 1" below.
TSetupFileRecord BuildSetupRecord(Program& p, const std::string& fileName) {
    auto& m = Model(p);
    auto& u = p.Setup;
    TSetupFileRecord r;
    r.Magic.Length = 5;
    r.Magic.Chars = SetupMagic;
    // Up to 255 characters of the name are appended; the record field keeps fewer.
    r.Header = std::string(SetupHeader) + fileName.substr(0, 255);  // the field keeps 100
    r.SampleRate = p.Main.SampleRate;
    r.Version = SetupVersion;
    // The window's current texts are pulled in first. Without a view, the texts last stored in
    // SystemInfo are saved.
    if (u.View) u.View->ReadSystemInfo(u.SystemInfo);
    r.SystemName = p.Main.SystemName;
    r.ProjectName = u.SystemInfo.ProjectName;
    r.Engineer = u.SystemInfo.Engineer;
    r.Comments = u.SystemInfo.Comments;
    r.Temperature = m.DelayFinoForm.TemperaturaSpin.Value;
    r.DelaySamples = {m.DelaySamples[1], m.DelaySamples[2]};
    r.PeqSetupInts = {m.PeqSetupInt1, m.PeqSetupInt2};
    for (int b = 1; b <= PeqBandCount; ++b)
        for (int o = 1; o <= PeqOutputCount; ++o) {
            const TSOS& s = m.PeqBands[o][b];
            // Output 1 fills PeqBands1 and output 2 fills PeqBands2, one entry per band.
            TSetupPeqBand& d = (o == 1 ? r.PeqBands1 : r.PeqBands2)[size_t(b - 1)];
            d.FilterType = s.FilterType;
            d.Gain = s.Gain;
            d.Freq = s.Freq;
            d.Q = s.Q;
        }
    const auto& g = m.GainsForm;
    r.Polarity1 = FlagToByte(g.PolOutput1.On);
    r.Polarity2 = FlagToByte(g.PolOutput2.On);
    r.Mute1 = FlagToByte(g.MuteOutput1.On);
    r.Mute2 = FlagToByte(g.MuteOutput2.On);
    r.OutputGain = {m.OutputGain[1], m.OutputGain[2]};
    for (int n = 1; n <= 2; ++n) {
        const TXOVER& x = m.XoverOutputs[n];
        TSetupXover& s = r.Xovers[size_t(n - 1)];
        // Crossover frequencies are narrowed to float in the record.
        s.LowEdgeFc = static_cast<float>(x.LowEdge.Fc);
        s.HighEdgeFc = static_cast<float>(x.HighEdge.Fc);
        s.HighEdgeOrder = x.HighEdge.Order;
        s.LowEdgeOrder = x.LowEdge.Order;
        s.HighEdgeXoverType = x.HighEdge.XoverType;
        s.LowEdgeXoverType = x.LowEdge.XoverType;
        r.LowEdgeOnly[size_t(n - 1)] = m.LowEdgeOnly[n];
        r.HighEdgeOnly[size_t(n - 1)] = m.HighEdgeOnly[n];
    }
    for (int k = 1; k <= 3; ++k) r.RmsDynamics[size_t(k - 1)] = FromDynamic(m.RmsDynamics[k]);
    for (int n = 1; n <= 2; ++n) {
        r.RouteState[size_t(n - 1)] = p.Main.RouteState[size_t(n)];
        // Levels are kept to one decimal: 3.14 × 10 = 31.4 is stored as 31, and a load divides
        // back to 3.1.
        r.RouteLevelA10[size_t(n - 1)] = Round32(static_cast<long double>(p.Main.RouteLevelA[size_t(n)]) * 10);
        r.RouteLevelB10[size_t(n - 1)] = Round32(static_cast<long double>(p.Main.RouteLevelB[size_t(n)]) * 10);
    }
    r.ImportFile1 = u.Imp.ImpDataForm.Edit1;
    r.ImportFile2 = u.Imp.ImpDataForm.Edit2;
    r.ImportFormat = u.Imp.ImportFormat;
    // The reference level is narrowed to float.
    r.ReferenceLevel = static_cast<float>(u.Imp.ImpDataForm.dBspl.Value());
    r.RelativeDistance = {m.RelativeDistanceSamples[1], m.RelativeDistanceSamples[2]};
    for (int k = 1; k <= 3; ++k) {
        // Gate values are rounded to whole numbers, so any fractional part is lost on save.
        r.RmsGateTop[size_t(k - 1)] = Round32(m.RmsDynamics[k].GateTop);
        r.RmsGateRamp[size_t(k - 1)] = Round32(m.RmsDynamics[k].GateRamp);
    }
    for (int k = 1; k <= 3; ++k) r.PeakDynamics[size_t(k - 1)] = FromDynamic(m.PeakDynamics[k]);
    r.InputDelay = m.InputDelaySamples;
    return r;
}

bool SaveSetupFile(Program& p) {
    const std::string path = p.Setup.SaveDialog1FileName;
    // A cut path would name another file, or a folder, at the next load.
    for (const std::string* measured : {&p.Setup.Imp.ImpDataForm.Edit1, &p.Setup.Imp.ImpDataForm.Edit2})
        if (measured->size() > MeasuredPathMax) {
            ui::MessageDlg(path + " was not saved: the path of the measured file " + *measured + " is longer than the " +
                               std::to_string(MeasuredPathMax) + " characters that a setup file keeps.",
                           ui::MsgType::Error, ui::Buttons::OK);
            return false;
        }
    const TSetupFileRecord r = BuildSetupRecord(p, path);
    // The caption changes before the write is tried and stays changed if the write fails.
    p.Setup.MainCaption = MainCaptionPrefix + p.Main.SystemName;
    if (p.Setup.View) p.Setup.View->MainCaptionChanged(p.Setup.MainCaption);
    const auto bytes = EncodeSetupRecord(r);
    std::string reason;
    // On failure, reason receives the text that goes into the box.
    if (!shell::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               &reason)) {
        ui::MessageDlg("I/O error: cannot write " + ui::FileName(path) + " (" + reason + ")", ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    return true;
}

bool OpenSetupFile(Program& p) {
    const std::string path = p.Setup.OpenDialog1FileName;
    TSetupFileRecord rec;
    // rec is filled by ReadSetupFile before OpenedSetupFile runs, since arguments are evaluated
    // before the call.
    return OpenedSetupFile(p, path, ReadSetupFile(p, path, rec), rec);
}

bool OpenSetupBytes(Program& p, const std::string& path, std::string_view bytes) {
    // Bytes already in memory skip the reading step, so the window is shown here; otherwise a box
    // could not mark the open as warned.
    ShowProgresion(p);
    TSetupFileRecord rec;
    return OpenedSetupFile(p, path, DecodeSetupFile(p, path, bytes, rec), rec);
}


// Raw fields go into the model first (stages 0–28); then the controls are driven from the model
// (stages 30–100), so each control handler sees fully loaded values.
void ApplySetupRecord(Program& p, const TSetupFileRecord& r, const std::string& fileName) {
    auto& m = Model(p);
    auto& u = p.Setup;
    EditorContext c = Editors(p).Context();
    auto& dl = m.DelayFinoForm;
    auto& g = m.GainsForm;

    // Only the file name, without its folder, goes on the label.
    u.Progresion.Label1 = "Opening " + ui::FileName(NameOf(fileName));
    Changed(p);
    p.Pump(10);
    ProgresionStage(p, 0, "Reading VERSION and HEADER...", 10);
    u.SystemInfo.ProjectName = r.ProjectName;
    u.SystemInfo.Engineer = r.Engineer;
    u.SystemInfo.Comments = r.Comments;
    p.Main.SystemName = r.SystemName;
    if (u.View) u.View->WriteSystemInfo(u.SystemInfo);
    // The temperature is set early because the distance stage reads it back from this spin.
    dl.TemperaturaSpin.SetValue(r.Temperature);
    m.DelaySamples[1] = r.DelaySamples[0];
    m.DelaySamples[2] = r.DelaySamples[1];

    ProgresionStage(p, 5, "Reading PEQs...", 10);
    for (int b = 1; b <= PeqBandCount; ++b)
        for (int o = 1; o <= PeqOutputCount; ++o) {
            const TSetupPeqBand& s = (o == 1 ? r.PeqBands1 : r.PeqBands2)[size_t(b - 1)];
            TSOS& d = m.PeqBands[o][b];
            d.FilterType = TFilterType(s.FilterType);
            d.Gain = s.Gain;
            d.Freq = s.Freq;
            d.Q = s.Q;
        }

    ProgresionStage(p, 10, "Reading Gains, and Polarity...", 10);
    g.PolOutput1.On = r.Polarity1 != 0;
    g.PolOutput2.On = r.Polarity2 != 0;
    g.MuteOutput1.On = r.Mute1 != 0;
    g.MuteOutput2.On = r.Mute2 != 0;
    m.OutputGain[1] = r.OutputGain[0];
    m.OutputGain[2] = r.OutputGain[1];

    ProgresionStage(p, 15, "Reading CrossOvers...", 10);
    for (int n = 1; n <= 2; ++n) {
        const TSetupXover& s = r.Xovers[size_t(n - 1)];
        TXOVER& x = m.XoverOutputs[n];
        x.LowEdge.Fc = s.LowEdgeFc;
        x.HighEdge.Fc = s.HighEdgeFc;
        x.HighEdge.Order = s.HighEdgeOrder;
        x.LowEdge.Order = s.LowEdgeOrder;
        x.HighEdge.XoverType = TXoverType(s.HighEdgeXoverType);
        x.LowEdge.XoverType = TXoverType(s.LowEdgeXoverType);
    }
    for (int n = 1; n <= 2; ++n) {
        m.LowEdgeOnly[n] = r.LowEdgeOnly[size_t(n - 1)];
        m.HighEdgeOnly[n] = r.HighEdgeOnly[size_t(n - 1)];
    }

    // Only the RMS dynamics are loaded here; the peak dynamics follow with the import fields.
    ProgresionStage(p, 20, "Reading Dinamics...", 10);
    for (int k = 1; k <= 3; ++k) ToDynamic(r.RmsDynamics[size_t(k - 1)], m.RmsDynamics[k]);

    ProgresionStage(p, 25, "Reading Sub Route...", 10);
    for (int n = 1; n <= 2; ++n) {
        // 32-bit wrap as the stored value allows any int32 (no overflow at the lowest).
        p.Main.RouteState[size_t(n)] = int32_t(uint32_t(r.RouteState[size_t(n - 1)]) - 1u);
        // Divides back what the save multiplied: 31 becomes 3.1.
        p.Main.RouteLevelA[size_t(n)] = r.RouteLevelA10[size_t(n - 1)] / 10.0;
        p.Main.RouteLevelB[size_t(n)] = r.RouteLevelB10[size_t(n - 1)] / 10.0;
    }

    ProgresionStage(p, 28, "Reading Import File Route...", 10);
    u.Imp.ImpDataForm.Edit1 = r.ImportFile1;
    u.Imp.ImpDataForm.Edit2 = r.ImportFile2;
    u.Imp.ImportFormat = r.ImportFormat;
    u.Imp.ImpDataForm.dBspl.SetValue(r.ReferenceLevel);
    m.RelativeDistanceSamples[1] = r.RelativeDistance[0];
    m.RelativeDistanceSamples[2] = r.RelativeDistance[1];
    for (int k = 1; k <= 3; ++k) {
        m.RmsDynamics[k].GateTop = float(r.RmsGateTop[size_t(k - 1)]);
        m.RmsDynamics[k].GateRamp = float(r.RmsGateRamp[size_t(k - 1)]);
    }
    for (int k = 1; k <= 3; ++k) ToDynamic(r.PeakDynamics[size_t(k - 1)], m.PeakDynamics[k]);
    m.InputDelaySamples = r.InputDelay;

    ProgresionStage(p, 30, "Updating Delays...", 10);
    // The slider holds 139 minus the delay: a delay of 20 samples puts it at 119. DelayTrackChange
    // then updates everything from the slider.
    dl.Del1track.SetValue(Round32(139.0L - m.DelaySamples[1]));
    DelayTrackChange(c, dl.Del1track);
    dl.Del2track.SetValue(Round32(139.0L - m.DelaySamples[2]));
    DelayTrackChange(c, dl.Del2track);
    // The input slider holds 4159 minus the delay: a delay of 100 puts it at 4059.
    dl.InDeltrack.SetValue(Round32(4159.0L - m.InputDelaySamples));
    m.InputDelaySamples = 4159 - dl.InDeltrack.Value;  // the slider keeps the input delay in its range

    ProgresionStage(p, 35, "Updating relative distance between speakers...", 10);
    // The speed of sound in m/s from °C: at 20 °C, 20.06 × √293 ≈ 343.4. At 48000 Hz, 48 samples
    // give 0.001 s × 343.4 × 100 ≈ 34.3 cm.
    const double sound = 20.06 * std::sqrt(dl.TemperaturaSpin.Value + 273.0);
    dl.DistOut1Edit.SetValue(double(m.RelativeDistanceSamples[1]) / p.Main.SampleRate * sound * 100);
    dl.DistOut2Edit.SetValue(double(m.RelativeDistanceSamples[2]) / p.Main.SampleRate * sound * 100);

    ProgresionStage(p, 45, "Updating Gains...", 10);
    // Controls are set from the model first, then each output's gain track is processed as if
    // moved.
    GainsModelToControls(c);
    GainTrackChange(c, g.Output1Track);
    GainTrackChange(c, g.Output2Track);

    ProgresionStage(p, 65, "Updating Xover...", 10);
    // Each output is selected in turn so its controls are rebuilt; output 2 ends up selected.
    XoverSelectOutput(c, m.XOVERForm.ModXover1);
    XoverSelectOutput(c, m.XOVERForm.ModXover2);

    ProgresionStage(p, 75, "Updating Dinamics...", 10);
    DynamicSelectOutput(c, m.Dynamicform.Output2B);
    // Output 2 comes first here, so output 1 is left selected.
    DynamicSelectOutput(c, m.Dynamicform.Output1B);
    // The peak tables too: an image built next carries the gains of these settings, not stale ones.
    DynPeakSelectOutput(c, m.DynPeakform.Output2B);
    DynPeakSelectOutput(c, m.DynPeakform.Output1B);
    ImportContext ictx;
    ictx.Grid = &m.Grid;
    // The import gets the grid, the setup file's folder and the width of the stored name field.
    ictx.SetupFolder = FolderOf(fileName);
    ictx.NameField = ImportFileField;
    ImportMeasurementFiles(u.Imp, ictx);

    ProgresionStage(p, 85, "Updating Equalization...", 10);
    PEQSelectOutput(c, m.PEQForm.ModPEQ2);
    // Each band's filter controls are set for the selected output, last band first. Doing output 2
    // and then output 1 leaves output 1 showing.
    for (int b = PeqBandCount; b >= 1; --b) SetSpinFiltro(c, b);
    PEQSelectOutput(c, m.PEQForm.ModPEQ1);
    for (int b = PeqBandCount; b >= 1; --b) SetSpinFiltro(c, b);

    ProgresionStage(p, 100, "DONE", 10);
}

// The buffer layout is a count byte at 0, then memory images back to back from byte 1, each
// RecordImageLength + 2 bytes long. Device buttons stay disabled until every exit path re-enables
// them.
void ImportSetupFiles(Program& p) {
    auto& lib = p.Library;
    DisableDeviceButtons(p);
    lib.LibraryBuffer.fill(0);
    lib.LibraryPath.clear();
    size_t n = lib.OpenDialog1Files.size();
    // More than 13 files are cut to the first 13, with a beep and a message.
    if (n > size_t(ImportMaxFiles)) {
        n = ImportMaxFiles;
        ui::Beep(ui::BeepKind::Default);
        ui::ShowMessage("You are selecting more than " + std::to_string(ImportMaxFiles) + " memories. Only the first " +
                        std::to_string(ImportMaxFiles) + " memories will be read.");
    }
    // The planned count is written now; an early end overwrites it with the number actually built.
    lib.LibraryBuffer[0] = uint8_t(n);
    if (n == 0) {
        EnableDeviceButtons(p);
        return;
    }
    // The model and the editor controls must be in place before the first record is applied.
    if (!p.Setup.ModelInitialised) {
        try {
            InitialiseEditors(p, false);
        } catch (const std::exception& e) {
            CloseProgresion(p);
            ui::MessageDlg(e.what(), ui::MsgType::Error, ui::Buttons::OK);
            lib.LibraryBuffer[0] = 0;
            EnableDeviceButtons(p);
            return;
        }
        CloseProgresion(p);
    }
    size_t pos = 1;
    uint8_t built = 0;
    // An early end keeps only complete images, so the count byte matches what pos covered.
    auto endEarly = [&] {
        lib.LibraryBuffer[0] = built;
        EnableDeviceButtons(p);
    };
    for (size_t i = 0; i < n; ++i) {
        // Returns as soon as the program is ending, keeping the images built so far.
        if (ui::Ending()) return endEarly();  // the program ends: no further file is read
        const std::string& path = lib.OpenDialog1Files[i];
        // The file into the next record; the import ends at a file that fails (its fault reported).
        size_t len = 0;
        const bool imported = Reported(p, path, [&] {
            TSetupFileRecord rec;
            if (ReadSetupFile(p, path, rec) != ReadResult::Loaded) return false;
            ApplySetupRecord(p, rec, path);
            CloseProgresion(p);
            if (!BuildMemoryImage(p, path)) return false;  // GeneraBClick
            // For example, a RecordImageLength of 500 gives 502 bytes copied into the buffer.
            len = size_t(RecordImageLength(p.Serial.ImageBuffer, 0)) + 2;
            // An image that would run past the buffer fails the step. Reported shows boxes only
            // for exceptions, so no error box comes from this check.
            if (pos + len > lib.LibraryBuffer.size()) return false;
            std::copy_n(p.Serial.ImageBuffer.begin(), len, lib.LibraryBuffer.begin() + std::ptrdiff_t(pos));
            return true;
        });
        if (!imported) return endEarly();
        // pos and the count advance only after a successful copy.
        pos += len;
        ++built;
    }
    // When every file succeeds, the count byte already holds n.
    EnableDeviceButtons(p);
    p.Refresh();
}

}  // namespace kormund
