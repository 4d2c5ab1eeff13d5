// Design of 16 peaking bands and two order-8 crossovers, then the 401-point cascade response of
// each output (8 bands + both sides). The pass runs first in a bare process, then again once a
// QApplication exists and a window is shown, as inside Kormund; prints the median time of one full
// pass for both and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <QApplication>
#include <QLabel>

#include "kormund/dsp/FreqGrid.h"
#include "kormund/dsp/SOS.h"
#include "kormund/dsp/XOVER.h"

using namespace kormund;

namespace {

double CpuNow() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Figures {
    double median, best, p90;
};

float sink = 0;

Figures Pass(int reps, const std::function<void()>& between) {
    constexpr int32_t Fs = 48000;
    TFreqGrid grid;
    BuildFrequencyGrid(grid, Fs, grid.GridPoints, grid.GridMinFreq, grid.GridMaxFreq);
    TSOS bands[2][8];
    TXOVER xo[2];
    TResponseCurve mag[2], ph[2];
    std::vector<double> times;
    for (int rep = 0; rep < reps; ++rep) {
        if (between) between();
        grid.SectionCache.Points = -1;  // every pass evaluates its sections: none is taken from memory
        const double t0 = CpuNow();
        for (int o = 0; o < 2; ++o) {
            for (int b = 0; b < 8; ++b) {
                TSOS& s = bands[o][b];
                s.Freq = 40.0 * (b + 1) * (b + 1) + o;
                s.Gain = (b % 2 ? -4.5 : 3.0) + rep % 3;
                s.Q = 0.5 + b * 0.5;
                s.DesignPeaking(Fs);
            }
            TXOVERPB* sides[] = {&xo[o].LowEdge, &xo[o].HighEdge};
            const double fc[] = {100.0 + o, 5000.0 + o};
            const TXoverType type[] = {xtButterworthHP, xtButterworthLP};
            for (int k = 0; k < 2; ++k) {
                sides[k]->XoverType = type[k];
                sides[k]->Order = 8;
                sides[k]->Fc = fc[k];
                for (int n = 1; n <= 4; ++n) sides[k]->Sections[n].Freq = fc[k];
                sides[k]->Design(Fs);
            }
            std::vector<const TSOS*> cascade;
            for (int b = 0; b < 8; ++b) cascade.push_back(&bands[o][b]);
            for (TXOVERPB* side : sides)
                for (int n = 1; n <= side->UsedSections; ++n) cascade.push_back(&side->Sections[n]);
            CascadeResponse(grid, cascade, int32_t(cascade.size()), mag[o], ph[o]);
        }
        times.push_back(CpuNow() - t0);
        sink += mag[0][200] + ph[1][300];
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2] * 1e3, times.front() * 1e3, times[times.size() * 9 / 10] * 1e3};
}

void Print(const char* where, const Figures& f) {
    std::printf("%-34s median %.3f ms, best %.3f ms, 90%% %.3f ms\n", where, f.median, f.best, f.p90);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("design + 401-point response, 16 bands + 2 crossovers of order 8 (32 sections), cpu time\n");
    const Figures bare = Pass(2000, nullptr);
    Print("bare process:", bare);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QLabel window("Kormund");
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    // The window is repainted between passes, as the editors' curves are inside the program.
    const Figures inProgram = Pass(2000, [&] {
        window.update();
        QApplication::processEvents();
    });
    Print("QApplication and a shown window:", inProgram);
    std::printf("in-program / bare (median): ratio %.2f\n", inProgram.median / bare.median);
    return sink == 12345.0f;  // keeps the work
}
