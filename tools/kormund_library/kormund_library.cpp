// kormund-library FOLDER: Kormund's sample libraries, made the way a technician makes them: one setup
// file per preset (FOLDER/setups/), the batch import of the library window, and the saved ".m22"
// (FOLDER/<model>.m22). Fixed seeds: always the same bytes.
#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>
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
    return 0;
}
