/*
 * Generates sample data for the cabinet models: the model list, two firmware images as Intel HEX,
 * one preset library and one PDF manual per model, and optionally libraries in three older
 * layouts. Every random value comes from a seeded splitmix64 generator, so each file depends only
 * on its seed and on the order of the draws. The Put helpers write every field little-endian.
 * WriteAll ties these together and stops at the first write error.
 */
#include "sampledata/SampleData.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sampledata/Manual.h"
#include "xelb24/FirmwareLayout.h"

namespace sampledata {

namespace {

// A library is a 32-byte header and 20 records of RecordSize bytes, 608352 bytes in all.
constexpr size_t HeaderSize = 32;
constexpr size_t RecordSize = 30416;
constexpr size_t Presets = 20;

// splitmix64: the same numbers on every machine and compiler.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t Next() {
        // Adds the fixed increment to the state and scrambles the result.
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double Unit() { return double(Next() >> 11) / 9007199254740992.0; }
    // Uniform in [lo, hi).
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Inclusive on both ends: Int(0, 9) takes Next() modulo 10.
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    // A value with one decimal, as a technician would type it.
    double Tenths(double lo, double hi) { return std::round(Range(lo, hi) * 10.0) / 10.0; }

private:
    uint64_t s_;
};

const char* const Words[] = {"LOW", "MID", "HIGH", "SUB", "FULL", "VOC", "FILL", "MAIN", "DELAY", "MON"};

// A 32-byte group: a type byte 0..12 first, bytes 1..7 untouched, then gain, frequency and Q as
// doubles at 8, 16 and 24.
void FillGroup32(uint8_t* p, Rng& r) {
    p[0] = uint8_t(r.Int(0, 12));
    PutDouble(p + 8, r.Tenths(-15.0, 12.0));     // gain
    PutDouble(p + 16, std::round(r.Range(20.0, 20000.0)));  // frequency
    PutDouble(p + 24, r.Tenths(0.3, 12.0));      // Q
}

// A 24-byte group: a byte 0..8, a frequency double at 8 and an int 0..3 at 16.
void FillGroup24(uint8_t* p, Rng& r) {
    p[0] = uint8_t(r.Int(0, 8));
    PutDouble(p + 8, std::round(r.Range(20.0, 20000.0)));
    PutInt32(p + 16, r.Int(0, 3));
}

// to is included: 380..408 step 4 writes eight ints.
void FillSmallInts(uint8_t* p, size_t from, size_t to, size_t step, Rng& r) {
    for (size_t x = from; x <= to; x += step) PutInt32(p + x, r.Int(0, 120));
}

// Writes fixed byte offsets; bytes not written keep what the caller left, zero from MakeLibrary.
// Presets 17 to 20 are muted: text 1 reads "MUTE", ints 688..696 are 0 and byte 30380 is 'M'
// instead of 'S'.
void FillRecord(uint8_t* p, const std::string& model, int preset, Rng& r) {
    const bool muted = preset > 16;  // the last four presets mute one output
    char name[32];
    // snprintf cuts the name to 31 characters, PutShortString then to 22.
    std::snprintf(name, sizeof name, "%s P%02d", model.c_str(), preset);
    PutShortString(p + 315, name, 22);
    // Five texts of a length byte plus up to 6 characters, 7 bytes apart.
    const size_t texts[] = {338, 345, 352, 359, 366};
    for (size_t i = 0; i < 5; ++i) {
        const std::string w = (i == 1 && muted) ? "MUTE" : Words[r.Int(0, 9)];
        PutShortString(p + texts[i], w, 6);
    }
    FillSmallInts(p, 380, 408, 4, r);
    for (size_t k = 0; k < 6; ++k) FillGroup32(p + 416 + 32 * k, r);
    FillGroup32(p + 624, r);
    FillGroup32(p + 656, r);
    PutInt32(p + 608, r.Int(0, 9));
    PutSingle(p + 612, float(r.Int(0, 400)) / 4.0f);
    PutInt32(p + 616, r.Int(0, 9));
    PutSingle(p + 620, float(r.Int(0, 80)) / 2.0f);
    // A muted preset makes no draws here, which shifts every later value in this and the following
    // records.
    for (size_t x : {688, 692, 696}) PutInt32(p + x, muted ? 0 : r.Int(1, 3));
    PutInt32(p + 700, 0);
    for (size_t k = 0; k < 6; ++k) PutInt32(p + 704 + 4 * k, r.Int(0, 60));
    for (size_t k = 0; k < 6; ++k) FillGroup24(p + 736 + 24 * k, r);
    for (size_t k = 0; k < 12; ++k) FillGroup32(p + 928 + 32 * k, r);
    for (size_t a : {1440, 1464, 1536, 1560, 1584, 1608}) FillGroup24(p + a, r);
    for (size_t k = 0; k < 20; ++k) FillGroup32(p + 1728 + 32 * k, r);
    for (size_t k = 0; k < 20; ++k) FillGroup32(p + 2368 + 32 * k, r);
    // Two FIR blocks: a decaying pulse with a little ripple.
    for (size_t a : {4288, 6328})
        for (size_t k = 0; k < 255; ++k) {
            // Each tap is a ripple scaled by e^(-k/40), plus 0.5 on tap 0; the blocks abut,
            // 4288..6327 and 6328..8367.
            const double v = (k == 0 ? 0.5 : 0.0) + r.Range(-0.25, 0.25) * std::exp(-double(k) / 40.0);
            PutDouble(p + a + 8 * k, v);
        }
    for (size_t k = 0; k < 24; ++k) FillGroup32(p + 12448 + 32 * k, r);
    FillSmallInts(p, 13472, 13480, 4, r);
    FillSmallInts(p, 13488, 13520, 4, r);
    FillSmallInts(p, 13536, 13652, 4, r);
    FillSmallInts(p, 13696, 13776, 4, r);
    FillSmallInts(p, 13808, 13876, 4, r);
    p[30380] = muted ? 'M' : 'S';
}

// Closing before the check makes a failed flush count too; error is set only on failure.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) {
        error = "can't write " + path;
        return false;
    }
    return true;
}

// One Intel HEX line whose checksum makes all bytes sum to zero modulo 256: the end record (type
// 1, no data) sums to 1, giving ":00000001FF".
void HexRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
    char buf[16];
    unsigned sum = unsigned(count) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(count), unsigned(address), unsigned(type));
    out += buf;
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(data[i]));
        out += buf;
        sum += data[i];
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", unsigned(-sum & 0xFF));
    out += buf;
}

}  // namespace

// A length byte, then at most capacity bytes with no terminator; p needs capacity + 1 bytes.
void PutShortString(uint8_t* p, const std::string& text, size_t capacity) {
    const size_t n = std::min(text.size(), capacity);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, text.data(), n);
}

// Two's-complement bits, low byte first; PutDouble and PutSingle store the IEEE bit patterns the
// same way.
void PutInt32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

void PutDouble(uint8_t* p, double v) {
    const uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}

void PutSingle(uint8_t* p, float v) { PutInt32(p, int32_t(std::bit_cast<uint32_t>(v))); }

// Built once, on the first call: the first line is skipped, a trailing CR is dropped and empty
// lines are left out.
const std::vector<std::string>& ModelNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        std::istringstream in(ModelListText());
        std::string line;
        std::getline(in, line);  // the placeholder
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) v.push_back(line);
        }
        return v;
    }();
    return names;
}

// One word per entry, the pc being twice the index; all start erased. Words 0 and 1 jump to the
// application start and the vector words below BootLoaderStartPc point up to 800 past it in steps
// of 4.
std::vector<uint32_t> MakeFirmware(uint32_t seed, uint8_t major, uint8_t minor) {
    using namespace xelb24;
    std::vector<uint32_t> w(ProgramWords, ErasedWord);
    Rng r(seed);
    // Reset vector and the interrupt vectors (pc 0x04..0xFF) into the application.
    w[0] = GotoWord0(ApplicationStartPc);
    w[1] = GotoWord1(ApplicationStartPc);
    for (uint32_t i = 2; i < BootLoaderStartPc / 2; ++i) w[i] = ApplicationStartPc + 4 * uint32_t(r.Int(0, 200));
    // Code from the application start, then a constant table, then the version word.
    const uint32_t codeWords = 20000 + uint32_t(r.Int(0, 4000));
    for (uint32_t i = 0; i < codeWords; ++i) w[ApplicationStartPc / 2 + i] = uint32_t(r.Next() & 0xFFFFFF);
    for (uint32_t i = 40000; i < 41000; ++i) w[i] = uint32_t(r.Next() & 0xFFFF);
    w[VersionWord] = VersionWordValue(major, minor);
    return w;
}

// Words go in groups of four, 16 bytes per data record, each word low byte first with a zero top
// byte, so word i lands at byte 4·i. Groups that are all erased are skipped.
std::string FirmwareHex(const std::vector<uint32_t>& words) {
    std::string out;
    uint32_t extended = 0;
    for (size_t first = 0; first < words.size(); first += 4) {
        bool any = false;
        for (size_t i = first; i < first + 4 && i < words.size(); ++i) any |= words[i] != xelb24::ErasedWord;
        if (!any) continue;
        const uint32_t byteAddress = uint32_t(first) * 4;
        // A type 4 record carries the upper 16 address bits whenever they change: word 16384 is
        // byte 65536, so 0x0001 precedes a data record at address 0.
        if (byteAddress >> 16 != extended) {
            extended = byteAddress >> 16;
            const uint8_t ext[2] = {uint8_t(extended >> 8), uint8_t(extended)};
            HexRecord(out, 0x04, 0, ext, 2);
        }
        uint8_t data[16] = {};
        for (size_t k = 0; k < 4; ++k) {
            // A partial last group is padded with erased words.
            const uint32_t v = first + k < words.size() ? words[first + k] : xelb24::ErasedWord;
            data[4 * k] = uint8_t(v);
            data[4 * k + 1] = uint8_t(v >> 8);
            data[4 * k + 2] = uint8_t(v >> 16);
            data[4 * k + 3] = 0;
        }
        HexRecord(out, 0x00, uint16_t(byteAddress), data, 16);
    }
    HexRecord(out, 0x01, 0, nullptr, 0);
    return out;
}

// A null version means Current. The header holds "Xelb24" as a short string in bytes 0..20, the
// version at 21..24 and the preset count at 28; all presets draw from one generator in order.
Bytes MakeLibrary(uint32_t seed, const std::string& modelName, const uint8_t version[4]) {
    static constexpr uint8_t Current[4] = {5, 3, 1, 0};
    if (!version) version = Current;
    Bytes file(HeaderSize + Presets * RecordSize, 0);
    PutShortString(file.data(), "Xelb24", 20);
    std::memcpy(file.data() + 21, version, 4);
    PutInt32(file.data() + 28, int32_t(Presets));
    Rng r(seed);
    for (size_t k = 0; k < Presets; ++k) FillRecord(file.data() + HeaderSize + RecordSize * k, modelName, int(k) + 1, r);
    return file;
}

// Code 22 uses 30392-byte records with three blocks moved earlier, 30 uses 30400-byte records with
// only the block from 704 moved, 40 copies records whole. Otherwise only the four ranges below are
// copied, so other bytes, such as 30380, stay zero. Version bytes become the code's digits and two
// zeros: 22 gives 2, 2, 0, 0.
Bytes ToOlderLayout(const Bytes& current, int versionCode) {
    size_t oldSize = RecordSize;
    size_t src388 = 388, src416 = 416, src704 = 704;
    if (versionCode == 22) {
        oldSize = 30392;
        src388 = 380;
        src416 = 408;
        src704 = 680;
    } else if (versionCode == 30) {
        oldSize = 30400;
        src704 = 688;
    }
    Bytes file(HeaderSize + Presets * oldSize, 0);
    std::memcpy(file.data(), current.data(), HeaderSize);
    file[21] = uint8_t(versionCode / 10);
    file[22] = uint8_t(versionCode % 10);
    file[23] = 0;
    file[24] = 0;
    for (size_t k = 0; k < Presets; ++k) {
        const uint8_t* p = current.data() + HeaderSize + RecordSize * k;
        uint8_t* o = file.data() + HeaderSize + oldSize * k;
        if (versionCode == 40) {
            std::memcpy(o, p, RecordSize);
            continue;
        }
        std::memcpy(o + 315, p + 315, 372 - 315 + 1);
        std::memcpy(o + src388, p + 388, 12);
        std::memcpy(o + src416, p + 416, 687 - 416 + 1);
        // For code 22 this block lands at 680..13855.
        std::memcpy(o + src704, p + 704, 13879 - 704 + 1);
    }
    return file;
}

// Both folders are prefixed directly, so they need their trailing separator; an empty legacyFolder
// skips the older layouts. Model i's library uses seed 1000 + i + 1.
bool WriteAll(const std::string& folder, const std::string& legacyFolder, std::string& error) {
    const std::string list = ModelListText();
    if (!WriteFile(folder + "zkcab.dat", list.data(), list.size(), error)) return false;
    const struct {
        const char* name;
        uint32_t seed;
    } firmware[] = {{"soxelb24.fw", 2401}, {"zover24.fw", 2402}};
    for (const auto& f : firmware) {
        const std::string hex = FirmwareHex(MakeFirmware(f.seed, 5, 3));
        if (!WriteFile(folder + f.name, hex.data(), hex.size(), error)) return false;
    }
    const auto& names = ModelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const Bytes lib = MakeLibrary(1000 + uint32_t(i) + 1, names[i]);
        if (!WriteFile(folder + names[i] + ".cablibzor", lib.data(), lib.size(), error)) return false;
        const std::string manual = ModelManualPdf(names[i], "Tavrel");
        if (!WriteFile(folder + names[i] + ".pdf", manual.data(), manual.size(), error)) return false;
    }
    if (!legacyFolder.empty()) {
        const Bytes base = MakeLibrary(77, "LEGACY");
        for (int code : {22, 30, 40}) {
            const Bytes old = ToOlderLayout(base, code);
            const std::string name = legacyFolder + "LEGACY-V" + std::to_string(code) + ".cablibzor";
            if (!WriteFile(name, old.data(), old.size(), error)) return false;
        }
    }
    return true;
}

}  // namespace sampledata
