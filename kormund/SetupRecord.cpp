/*
 * Converts a setup record to and from its fixed 2620-byte little-endian image. Writer fills a
 * zeroed array and Reader reads only within the given size, leaving any field that does not fit
 * untouched. Strings are handled field by field at fixed offsets, each as a length byte followed
 * by its characters. Every numeric field goes through the one Numbers template, so encoding and
 * decoding share a single offset table.
 */
#include "kormund/SetupRecord.h"

#include <algorithm>
#include <cstring>

namespace kormund {
namespace {

// Stores every value least significant byte first, whatever the host byte order, and never checks
// bounds: each offset it is given must lie inside the array.
class Writer {
public:
    explicit Writer(std::array<uint8_t, SetupRecordSize>& b) : b_(b) {}
    // The length byte holds the count actually copied. For example "ABCDEFG" into a cap of 5
    // writes 5 and then "ABCDE", and the rest of the field keeps the zeros it started with.
    void Str(size_t off, const std::string& s, size_t cap) {
        size_t n = std::min(s.size(), cap);
        b_[off] = uint8_t(n);
        std::memcpy(&b_[off + 1], s.data(), n);
    }
    void U8(size_t off, uint8_t v) { b_[off] = v; }
    // The signed value keeps its two's-complement bit pattern through the unsigned cast.
    void I32(size_t off, int32_t v) { U32(off, uint32_t(v)); }
    // 0x01020304 becomes the bytes 04 03 02 01 at off..off+3.
    void U32(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[off + size_t(i)] = uint8_t(v >> (8 * i));
    }
    // Copies the float's bit pattern rather than converting its value, so the decoder gets back
    // exactly the same float.
    void F32(size_t off, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(off, u);
    }
    void F64(size_t off, double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) b_[off + size_t(i)] = uint8_t(u >> (8 * i));
    }
private:
    std::array<uint8_t, SetupRecordSize>& b_;
};

// Reads only what lies below `size`; a field that does not fit keeps its value.
class Reader {
public:
    Reader(const uint8_t* b, size_t size) : b_(b), size_(size) {}
    // A 2616-byte record fails Has(2616, 4), so InputDelay keeps the caller's value.
    bool Has(size_t off, size_t n) const { return off + n <= size_; }
    void Str(size_t off, size_t cap, std::string& out) const {
        if (!Has(off, 1)) return;
        size_t n = std::min<size_t>(b_[off], cap);
        // A truncated buffer shortens the string instead of reading past size.
        n = std::min(n, size_ - off - 1);
        out.assign(reinterpret_cast<const char*>(b_ + off + 1), n);
    }
    // Unlike Str, the stored length byte is kept as read, even above cap, and up to cap following
    // bytes are read whatever that length says, so SetupMagicValid can check both exactly.
    void Short(size_t off, size_t cap, ShortString& out) const {
        if (!Has(off, 1)) return;
        out.Length = b_[off];
        size_t n = std::min(cap, size_ - off - 1);
        out.Chars.assign(reinterpret_cast<const char*>(b_ + off + 1), n);
    }
    void U8(size_t off, uint8_t& v) const {
        if (Has(off, 1)) v = b_[off];
    }
    void I32(size_t off, int32_t& v) const {
        if (Has(off, 4)) v = int32_t(Raw32(off));
    }
    void F32(size_t off, float& v) const {
        if (!Has(off, 4)) return;
        uint32_t u = Raw32(off);
        std::memcpy(&v, &u, 4);
    }
    void F64(size_t off, double& v) const {
        if (!Has(off, 8)) return;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= uint64_t(b_[off + size_t(i)]) << (8 * i);
        std::memcpy(&v, &u, 8);
    }
private:
    uint32_t Raw32(size_t off) const {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(b_[off + size_t(i)]) << (8 * i);
        return u;
    }
    const uint8_t* b_;
    size_t size_;
};

// PEQ bands take 28 bytes each and kPeq1 + 8 × 28 = 728 = kPeq2. Crossovers take 28 bytes and end
// at 1924. Dynamics blocks take 64 bytes and kRms + 3 × 64 = 2120 = kPeak.
constexpr size_t kPeq1 = 504, kPeq2 = 728, kBand = 28;
constexpr size_t kXovers = 1868, kXover = 28;
constexpr size_t kRms = 1928, kPeak = 2120, kDyn = 64;

// Bytes 25..27 of each band are never written, so they stay zero.
template <typename IO, typename Band>
void PeqBand(IO& io, size_t off, Band& b) {
    io.F64(off + 0, b.Gain);
    io.F64(off + 8, b.Freq);
    io.F64(off + 16, b.Q);
    io.U8(off + 24, b.FilterType);
}

// Bytes 16..23 and 26..27 of each crossover slot are left untouched.
template <typename IO, typename X>
void Xover(IO& io, size_t off, X& x) {
    io.F32(off + 0, x.LowEdgeFc);
    io.F32(off + 4, x.HighEdgeFc);
    io.I32(off + 8, x.HighEdgeOrder);
    io.I32(off + 12, x.LowEdgeOrder);
    io.U8(off + 24, x.HighEdgeXoverType);
    io.U8(off + 25, x.LowEdgeXoverType);
}

template <typename IO, typename D>
void Dyn(IO& io, size_t off, D& d) {
    io.F32(off + 0, d.Threshold);
    io.F32(off + 4, d.Ratio);
    io.F32(off + 8, d.MakeupGain);
    io.F32(off + 12, d.RmsAverageCoef);
    io.I32(off + 16, d.HoldSamples);
    io.I32(off + 20, d.DecayCount);
    io.I32(off + 24, d.AuxSamples);
    io.U8(off + 28, d.ExtraFlag);
    io.U8(off + 29, d.Mode);
    io.F32(off + 32, d.Knee);
    io.U8(off + 36, d.FullVoltage);
    io.U8(off + 37, d.HalfRate);
    io.U8(off + 38, d.Bypass);
    io.F32(off + 40, d.XdBmax);
    io.F32(off + 44, d.AmpGain);
    io.F32(off + 48, d.LoadOhms);
    io.F32(off + 52, d.BoxPower);
    io.F32(off + 56, d.AmpAux);
    io.I32(off + 60, d.AuxInt);
}

// The numeric fields, shared by both directions; R is const for writing.
template <typename IO, typename R>
void Numbers(IO& io, R& r) {
    io.I32(420, r.SampleRate);
    io.I32(424, r.Temperature);
    for (size_t i = 0; i < 2; ++i) {
        io.I32(472 + 4 * i, r.DelaySamples[i]);
        io.I32(480 + 4 * i, r.PeqSetupInts[i]);
    }
    for (size_t i = 0; i < 8; ++i) {
        PeqBand(io, kPeq1 + kBand * i, r.PeqBands1[i]);
        PeqBand(io, kPeq2 + kBand * i, r.PeqBands2[i]);
    }
    io.F64(1848, r.OutputGain[0]);
    io.F64(1856, r.OutputGain[1]);
    io.U8(1864, r.Polarity1);
    io.U8(1865, r.Polarity2);
    io.U8(1866, r.Mute1);
    io.U8(1867, r.Mute2);
    for (size_t i = 0; i < 2; ++i) Xover(io, kXovers + kXover * i, r.Xovers[i]);
    for (size_t i = 0; i < 2; ++i) {
        io.U8(1924 + i, r.LowEdgeOnly[i]);
        io.U8(1926 + i, r.HighEdgeOnly[i]);
    }
    for (size_t i = 0; i < 3; ++i) {
        Dyn(io, kRms + kDyn * i, r.RmsDynamics[i]);
        Dyn(io, kPeak + kDyn * i, r.PeakDynamics[i]);
    }
    for (size_t i = 0; i < 2; ++i) {
        io.I32(2312 + 4 * i, r.RouteState[i]);
        io.I32(2320 + 4 * i, r.RouteLevelA10[i]);
        io.I32(2328 + 4 * i, r.RouteLevelB10[i]);
    }
    io.I32(2576, r.ImportFormat);
    io.F32(2580, r.ReferenceLevel);
    for (size_t i = 0; i < 2; ++i) io.I32(2584 + 4 * i, r.RelativeDistance[i]);
    for (size_t i = 0; i < 3; ++i) {
        io.I32(2592 + 4 * i, r.RmsGateTop[i]);
        io.I32(2604 + 4 * i, r.RmsGateRamp[i]);
    }
    io.I32(2616, r.InputDelay);
}

// Writer takes values; adapt the const record to the reference-taking helpers.
struct ConstWriter {
    Writer& w;
    void U8(size_t o, const uint8_t& v) { w.U8(o, v); }
    void I32(size_t o, const int32_t& v) { w.I32(o, v); }
    void F32(size_t o, const float& v) { w.F32(o, v); }
    void F64(size_t o, const double& v) { w.F64(o, v); }
};

}  // namespace

std::array<uint8_t, SetupRecordSize> EncodeSetupRecord(const TSetupFileRecord& r) {
    // Value-initialised, so gaps such as bytes 6..9 and 2575 encode as zero.
    std::array<uint8_t, SetupRecordSize> b{};
    Writer w(b);
    w.Str(0, r.Magic.Text(), 5);
    w.Str(10, r.Version, 4);
    w.Str(15, r.Header, 100);
    w.Str(116, r.SystemName, 40);
    w.Str(157, r.ProjectName, 30);
    w.Str(188, r.Engineer, 30);
    w.Str(219, r.Comments, 200);
    w.Str(2373, r.ImportFile1, ImportFileField);
    w.Str(2474, r.ImportFile2, ImportFileField);
    ConstWriter cw{w};
    Numbers(cw, r);
    return b;
}

void DecodeSetupRecord(const uint8_t* bytes, size_t size, TSetupFileRecord& r) {
    // Bytes past 2620 are ignored. With size 0 every Has check fails and rec comes back unchanged.
    Reader rd(bytes, std::min(size, SetupRecordSize));
    rd.Short(0, 5, r.Magic);
    rd.Str(10, 4, r.Version);
    rd.Str(15, 100, r.Header);
    rd.Str(116, 40, r.SystemName);
    rd.Str(157, 30, r.ProjectName);
    rd.Str(188, 30, r.Engineer);
    rd.Str(219, 200, r.Comments);
    rd.Str(2373, ImportFileField, r.ImportFile1);
    rd.Str(2474, ImportFileField, r.ImportFile2);
    Numbers(rd, r);
}

// substr never throws at position 0. If fewer than 5 characters were read, the comparison simply
// fails.
bool SetupMagicValid(const TSetupFileRecord& rec) {
    return rec.Magic.Length == 5 && rec.Magic.Chars.substr(0, 5) == "QUENF";
}

}  // namespace kormund
