// kormund-library FOLDER: Kormund's sample libraries, made the way a technician makes them: one setup
// file per preset (FOLDER/setups/), the batch import of the library window, and the saved ".m22"
// (FOLDER/<model>.m22). Fixed seeds: always the same bytes. Beside them, FOLDER/measured/ holds a
// measured response as a measurement system exports it and a setup file that names it, for trying
// the measured-response import.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "kormund/LoadAllMemfr.h"
#include "kormund/MainEditing.h"
#include "kormund/ModelTable.h"
#include "kormund/OpenSave.h"
#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"
#include "ui/Dialogs.h"

using namespace kormund;

namespace {

constexpr const char* MeasuredFileName = "woofer-clio.txt";
constexpr const char* MeasuredSetupName = "woofer-measured.x22";

// One preset of model m into the model: parametric bands, a two-way split, levels and delays.
void MakePreset(Program& p, int model, int memory, std::mt19937& rng) {
    auto& m = Editors(p).Model;
    EditorContext c = Editors(p).Context();
    const std::string name = std::string(ModelTable[size_t(model)].ListText).substr(0, 28) + " Preset " +
                             std::to_string(memory);
    p.Main.SystemName = name;
    p.Setup.SystemInfo = {ModelTable[size_t(model)].ListText, "Factory", "Sample preset " + std::to_string(memory)};
    std::uniform_real_distribution<double> gain(-6, 6), octave(0, 9.5), q(0.7, 4.0);
    for (int o = 1; o <= 2; ++o)
        for (int b = 1; b <= 8; ++b) {
            TSOS& s = m.PeqBands[o][b];
            s.FilterType = ftPeakingConstQ;
            s.Freq = std::nearbyint(20 * std::pow(2.0, octave(rng)));
            s.Gain = std::nearbyint(gain(rng) * 10) / 10;
            s.Q = std::nearbyint(q(rng) * 10) / 10;
        }
    const double split = 800 + 100 * (model % 12);
    for (int n = 1; n <= 2; ++n) {
        TXOVER& x = m.XoverOutputs[n];
        x.LowEdge.XoverType = xtButterworthHP;
        x.LowEdge.Fc = n == 1 ? 60 : split;
        x.LowEdge.Order = 4;
        x.HighEdge.XoverType = xtButterworthLP;
        x.HighEdge.Fc = n == 1 ? split : 18000;
        x.HighEdge.Order = 4;
    }
    XoverSelectOutput(c, m.XOVERForm.ModXover1);
    XoverSelectOutput(c, m.XOVERForm.ModXover2);
    auto& dl = m.DelayFinoForm;
    dl.TemperaturaSpin.SetValue(20);
    dl.Del2track.SetValue(139 - (memory % 5));
    DelayTrackChange(c, dl.Del2track);
    for (int n = 1; n <= 2; ++n) {
        m.GainsForm.Track(n)->SetValue(61 + 10 * (memory % 3));
        GainTrackChange(c, *m.GainsForm.Track(n));
    }
}

// A number right-aligned in `width` characters with two decimals and a point whatever the locale.
std::string Column(double v, size_t width) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string text(buf, r.ptr);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// A woofer's measured response in the CLIO export layout (frequency, dB SPL, phase in degrees in
// columns 1-8, 10-17 and 19-26), 1/12 octave from 25 Hz to 16 kHz: a fourth-order roll-off below
// 55 Hz, a second-order one above 2.2 kHz, a 2 dB rise at 120 Hz, 90 dB in the band.
std::string MeasuredResponse() {
    std::string text = "    Freq\t      dB\t   Phase\n";
    for (int i = 0; i <= 112; ++i) {
        const double f = 25 * std::pow(2.0, i / 12.0);
        const double lo = f / 55, hi = f / 2200, bump = std::log2(f / 120);
        const double db = 90 - 10 * std::log10(1 + std::pow(lo, -8)) - 10 * std::log10(1 + std::pow(hi, 4)) +
                          2 * std::exp(-bump * bump);
        const double phase = 4 * std::atan(1 / lo) * 180 / M_PI - 2 * std::atan(hi) * 180 / M_PI;
        text += Column(f, 8) + " " + Column(db, 8) + " " + Column(std::remainder(phase, 360.0), 8) + "\n";
    }
    return text;
}

// FOLDER/measured/: the response and a setup file that names it by the path it had on the
// measuring machine. That path does not exist here, so the import finds the file by its name in the
// setup file's folder.
bool WriteMeasuredSample(Program& p, const std::string& folder) {
    if (!QDir().mkpath(QString::fromStdString(folder))) return false;
    std::ofstream(folder + MeasuredFileName, std::ios::binary) << MeasuredResponse();
    InitialiseEditors(p, false);
    std::mt19937 rng(2300u);
    MakePreset(p, 0, 1, rng);
    p.Setup.Imp.ImportFormat = ifClio;
    p.Setup.Imp.ImpDataForm.Edit1 = std::string("C:\\Measurements\\") + MeasuredFileName;
    // Saved from inside the folder: the record's header then carries the bare name, the same bytes
    // wherever the build is.
    const QString here = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder));
    p.Setup.SaveDialog1FileName = MeasuredSetupName;
    const bool saved = SaveSetupFile(p);
    QDir::setCurrent(here);
    return saved && QFileInfo(QString::fromStdString(folder + MeasuredFileName)).size() > 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kormund-library FOLDER\n");
        return 2;
    }
    ui::ScopedResponder dialogs;  // no window: any message is a failure
    const std::string dir = std::string(argv[1]) + "/";
    const std::string setups = dir + "setups/";
    if (!QDir().mkpath(QString::fromStdString(setups))) {
        std::fprintf(stderr, "cannot make %s\n", setups.c_str());
        return 1;
    }
    Program p;
    InitialiseEditors(p, false);
    for (int model = 0; model < ModelCount; ++model) {
        std::mt19937 rng(2200u + unsigned(model));
        const int count = 4 + model % 10;  // 4 .. 13 memories
        p.Library.OpenDialog1Files.clear();
        for (int i = 1; i <= count; ++i) {
            InitialiseEditors(p, false);
            MakePreset(p, model, i, rng);
            p.Setup.SaveDialog1FileName = setups + std::to_string(model + 1) + "-" + std::to_string(i) + ".x22";
            if (!SaveSetupFile(p)) break;
            p.Library.OpenDialog1Files.push_back(p.Setup.SaveDialog1FileName);
        }
        ImportSetupFiles(p);
        auto& lib = p.Library.LibraryBuffer;
        if (!dialogs.calls.empty() || lib[0] != count) {
            std::fprintf(stderr, "model %d: %s\n", model + 1,
                         dialogs.calls.empty() ? "short library" : dialogs.calls.front().text.c_str());
            return 1;
        }
        // The library names its model, so that a board updated with it is recognised at the next
        // connection.
        for (size_t i = 0, at = 1; i < size_t(count); ++i, at += MemoryImageSize) lib[at + ModelCodeOffset] = uint8_t(model + 2);
        const std::string err = WriteLibraryFileTo(dir + ModelLibraryFileName(model), lib);
        if (!err.empty()) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
    }
    if (!WriteMeasuredSample(p, dir + "measured/") || !dialogs.calls.empty()) {
        std::fprintf(stderr, "cannot write the measured sample in %smeasured/\n", dir.c_str());
        return 1;
    }
    return 0;
}
