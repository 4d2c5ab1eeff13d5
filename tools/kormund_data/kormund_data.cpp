// kormund-data FOLDER: writes Kormund's installation data into FOLDER, always the same bytes:
// one library and one manual per model (model base name + ".m22", ".pdf") and the DSP program
// listing "xelb22dsp.lst".
// The DSP program is a placeholder of the right form and size, not a working program.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "kormund/DATAfr.h"
#include "kormund/LoadAllMemfr.h"
#include "kormund/ModelTable.h"
#include "sampledata/Manual.h"

using namespace kormund;

namespace {

constexpr long double Pi = 3.14159265358979323846264338327950288L;
// Sample rate in Hz for every filter design below; the normalised angle is 2πf/Fs.
constexpr long double Fs = 48000.0L;

// Second-order section with coefficients already divided by a0, so a0 is 1 and not stored; the
// default is a pass-through.
struct Biquad {
    long double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Peaking band: A is the amplitude ratio from half the dB value and al the bandwidth term from q;
// b1 and a1 are equal.
Biquad Peaking(long double f, long double gainDb, long double q) {
    const long double A = std::pow(10.0L, gainDb / 40), w = 2 * Pi * f / Fs, al = std::sin(w) / (2 * q);
    const long double a0 = 1 + al / A;
    return {(1 + al * A) / a0, -2 * std::cos(w) / a0, (1 - al * A) / a0, -2 * std::cos(w) / a0, (1 - al / A) / a0};
}

// Second-order high-pass or low-pass with Q = 1/√2; k sets both b0 and b2, and b1 is -2k for
// high-pass or +2k for low-pass.
Biquad Pass(long double f, bool high) {
    const long double w = 2 * Pi * f / Fs, al = std::sin(w) / (2 * 0.70710678118654752L), c = std::cos(w);
    const long double a0 = 1 + al;
    const long double k = high ? (1 + c) / 2 : (1 - c) / 2;
    return {k / a0, (high ? -2 * k : 2 * k) / a0, k / a0, -2 * c / a0, (1 - al) / a0};
}

// word indexes 4-byte slots, so word 7 starts 28 bytes after CoefficientAreaOffset.
void Put(std::span<uint8_t> img, size_t word, const std::array<uint8_t, 4>& v) {
    std::copy(v.begin(), v.end(), img.begin() + long(CoefficientAreaOffset + 4 * word));
}

// A section takes five consecutive words in the order b0, b1, b2, a1, a2.
void PutBiquad(std::span<uint8_t> img, size_t word, const Biquad& b) {
    Put(img, word, CoefWord(b.b0));
    Put(img, word + 1, CoefWord(b.b1));
    Put(img, word + 2, CoefWord(b.b2));
    Put(img, word + 3, CoefWord(b.a1));
    Put(img, word + 4, CoefWord(b.a2));
}

// High byte first at a byte offset within the parameter area; only the low 16 bits of v are kept.
void PutWord16(std::span<uint8_t> img, size_t off, long v) {
    img[ParameterAreaOffset + off] = uint8_t((v >> 8) & 0xFF);
    img[ParameterAreaOffset + off + 1] = uint8_t(v & 0xFF);
}

// The rng is shared by all memories of a model and takes three draws per band, so the loop order
// fixes every value. Coefficient words used: 0..10, bands 11..90, crossovers 91..170, then
// 171..769.
void MakeImage(std::span<uint8_t> img, int model, int memory, std::mt19937& rng) {
    // Only the first MemoryImageSize bytes are cleared; anything not written afterwards stays
    // zero.
    std::fill(img.begin(), img.begin() + MemoryImageSize, 0);
    const std::string name = std::string(ModelTable[size_t(model)].ListText).substr(0, 28) + " Preset " +
                             std::to_string(memory);
    WriteImageHeader(img, name);
    img[ModelCodeOffset] = uint8_t(model + 2);
    const int fixed[6] = {5258, 0, 182, 5258, 0, 182};
    for (size_t w = 0; w < 6; ++w) Put(img, w, IntegerWord(fixed[w]));
    Put(img, 6, IntegerWord(1));
    Put(img, 7, CoefWord(1.0L));
    Put(img, 8, CoefWord(0.0L));
    Put(img, 9, CoefWord(1.0L));
    Put(img, 10, CoefWord(0.0L));
    std::uniform_real_distribution<double> gain(-6, 6), octave(0, 9.5), q(0.7, 4.0);
    for (int out = 0; out < 2; ++out)
        for (int band = 1; band <= 8; ++band) {
            // Frequency is 20·2^octave rounded to whole hertz, 20 to about 14482 Hz; gain and Q
            // are rounded to one decimal.
            const double f = std::nearbyint(20 * std::pow(2.0, octave(rng))), g = std::nearbyint(gain(rng) * 10) / 10,
                         qq = std::nearbyint(q(rng) * 10) / 10;
            // Output 0 uses words 11, 16, ... 46, output 1 words 51, 56, ... 86, five words per
            // band.
            PutBiquad(img, size_t(5 * band + (out ? 46 : 6)), Peaking(f, g, qq));
            // Six parameter bytes per band, 48 per output: a type byte, frequency, gain code and Q
            // code.
            const size_t po = size_t(out * 48 + 6 * (band - 1));
            img[ParameterAreaOffset + po] = 17;
            PutWord16(img, po + 1, long(f));
            // g = -6.0 gives (6 - 15)/0.1 + 273 = 183 and g = 6.0 gives 63, so a higher gain gives
            // a lower code.
            PutWord16(img, po + 3, long(std::nearbyint((-g - 15) / 0.1 + 273)));
            // Q 0.7 gives 193, Q 4.0 gives 160.
            img[ParameterAreaOffset + po + 5] = uint8_t(long(std::nearbyint(-qq * 10 + 200)));
        }
    // 800 Hz plus 100 per model index modulo 12: 800 to 1900 Hz.
    const double split = 800 + 100 * (model % 12);
    for (int out = 0; out < 2; ++out) {
        // Four stages of two sections (ten words) per output, together words 91..170.
        const size_t base = out ? 131 : 91;
        for (int k = 0; k < 4; ++k) {
            // Only the first two stages carry filters, two identical sections per edge; stages 2
            // and 3 pass through. Output 0 runs 60 Hz to the split, output 1 the split to 18 kHz.
            PutBiquad(img, base + 10 * size_t(k), k < 2 ? Pass(out ? split : 60, true) : Biquad{});
            PutBiquad(img, base + 10 * size_t(k) + 5, k < 2 ? Pass(out ? 18000 : split, false) : Biquad{});
        }
        const size_t po = 96 + 10 * size_t(out);
        img[ParameterAreaOffset + po] = 1;
        PutWord16(img, po + 1, long(out ? split : 60));
        img[ParameterAreaOffset + po + 3] = 4;
        img[ParameterAreaOffset + po + 5] = 1;
        PutWord16(img, po + 6, long(out ? 18000 : split));
        img[ParameterAreaOffset + po + 8] = 4;
    }
    Put(img, 171, IntegerWord(1));
    Put(img, 172, IntegerWord(1));
    for (size_t g = 0; g < 33; ++g) {
        // The first 24 entries are 1.0, then each step is 1 dB lower: entry 24 is about 0.891,
        // entry 32 about 0.355.
        const long double v = g < 24 ? 1.0L : std::pow(10.0L, -(long double)(g - 23) / 20);
        Put(img, 173 + g, CoefWord(v));
        Put(img, 211 + g, CoefWord(v));
        Put(img, 249 + g, CoefWord(v));
        Put(img, 284 + g, CoefWord(v));
    }
    for (size_t base : {206u, 244u}) {
        Put(img, base, CoefWord(4381.0L));
        Put(img, base + 1, CoefWord(0.000208L));
        Put(img, base + 2, CoefWord(1.033L));
        Put(img, base + 3, IntegerWord(2400));
        Put(img, base + 4, IntegerWord(120));
    }
    for (size_t base : {282u, 317u}) {
        Put(img, base, IntegerWord(480));
        Put(img, base + 1, IntegerWord(60));
    }
    // 449 words, each 13.0.
    for (size_t w = 319; w <= 767; ++w) Put(img, w, CoefWord(13.0L));
    Put(img, 768, CoefWord(0.891L));
    Put(img, 769, CoefWord(0.891L));
    img[ParameterAreaOffset + 126] = 20;
    img[ParameterAreaOffset + 165] = 0xAD;
    img[ParameterAreaOffset + 166] = 0xAD;
    WriteImageFill(img);
}

// False if the file cannot be opened, fewer than n bytes are written or closing fails; an opened
// file is always closed.
bool WriteFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kormund-data FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    for (int m = 0; m < ModelCount; ++m) {
        // Seeded per model, so each library is the same on every run whatever models precede it.
        std::mt19937 rng(2200u + unsigned(m));
        std::array<uint8_t, LibraryFileSize> lib{};
        // m = 0 gives 4, m = 9 gives 13, m = 10 gives 4 again.
        const int count = 4 + m % 10;  // 4 .. 13 memories
        lib[0] = uint8_t(count);
        // Images follow byte 0 from byte 1, one every MemoryImageSize bytes; unused slots stay
        // zero.
        for (int i = 0; i < count; ++i)
            MakeImage(std::span<uint8_t>(lib).subspan(1 + size_t(i) * MemoryImageSize, MemoryImageSize), m, i + 1,
                      rng);
        if (!WriteFile(dir + ModelLibraryFileName(m), lib.data(), lib.size())) {
            std::fprintf(stderr, "cannot write %s\n", (dir + ModelLibraryFileName(m)).c_str());
            return 1;
        }
        // A model whose manual name is not its base name plus ".pdf" gets no manual file here.
        if (ModelManualFileName(m) != ModelBaseName(m) + ".pdf") continue;  // opens another model's manual
        const std::string manual = sampledata::ModelManualPdf(ModelTable[size_t(m)].ListText, "Kormund");
        if (!WriteFile(dir + ModelManualFileName(m), manual.data(), manual.size())) {
            std::fprintf(stderr, "cannot write %s\n", (dir + ModelManualFileName(m)).c_str());
            return 1;
        }
    }
    std::mt19937 rng(22);
    // 1536 lines of five bytes, the first fixed and the rest drawn from rng, five draws per line.
    std::string listing = "0x00, 0x00, 0x00, 0x00, 0x01, \n";
    char buf[64];
    for (int i = 1; i < 1536; ++i) {
        unsigned v[5];
        for (unsigned& x : v) x = unsigned(rng() & 0xFF);
        std::snprintf(buf, sizeof buf, "0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, \n", v[0], v[1], v[2], v[3], v[4]);
        listing += buf;
    }
    if (!WriteFile(dir + "xelb22dsp.lst", listing.data(), listing.size())) {
        std::fprintf(stderr, "cannot write the DSP listing\n");
        return 1;
    }
    return 0;
}
