// Design of 16 peaking bands and two order-8 crossovers, then the 401-point cascade response of
// each output (8 bands + both sides). Prints the median time of one full pass.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "kormund/dsp/FreqGrid.h"
#include "kormund/dsp/SOS.h"
#include "kormund/dsp/XOVER.h"

using namespace kormund;

namespace {
double CpuNow() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

int main() {
    constexpr int32_t Fs = 48000;
    TFreqGrid grid;
    BuildFrequencyGrid(grid, Fs, grid.GridPoints, grid.GridMinFreq, grid.GridMaxFreq);
    TSOS bands[2][8];
    TXOVER xo[2];
    TResponseCurve mag[2], ph[2];
    std::vector<double> times;
    float sink = 0;
    for (int rep = 0; rep < 2000; ++rep) {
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
    std::printf("design + 401-point response, 16 bands + 2 crossovers of order 8 (32 sections)\n");
    std::printf("median %.3f ms, best %.3f ms, 90%% %.3f ms (cpu time; goal well under 1 ms)\n",
                times[times.size() / 2] * 1e3, times.front() * 1e3, times[times.size() * 9 / 10] * 1e3);
    return sink == 12345.0f;  // keeps the work
}
