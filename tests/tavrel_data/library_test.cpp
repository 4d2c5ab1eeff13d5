// Preset library files: header checks, the messages, the whole-file read and the three converters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "Fixtures.h"
#include "sampledata/SampleData.h"
#include "tavrel/Flashing.h"
#include "tavrel/PresetLibrary.h"
#include "xelb24/FirmwareLayout.h"
#include "ui/Dialogs.h"

using namespace tavrel;
using sampledata::Bytes;

namespace {

// The default version bytes; the log calls this version 5.3.
constexpr uint8_t V5310[4] = {5, 3, 1, 0};

// Raw file records follow the 32-byte header. Older layouts are read with their own record sizes:
// 30392 for 2.2, 30400 for 3.0 and 30416 for 4.0.
uint8_t* Rec(Bytes& file, size_t recordSize, size_t n) { return file.data() + 32 + recordSize * n; }
// Image records use the library code's PresetRecordOffset for the current layout.
const uint8_t* Rec(const LibraryImageArray& image, size_t n) { return image.data() + PresetRecordOffset(n); }

// Reads a little-endian signed 32-bit value.
int32_t Int32At(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Members are built in declaration order, so the folder exists before the log that lives in it,
// and the log before the library unit that is given it.
class LibraryTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    UpdateLog log{dir.Path()};
    std::unique_ptr<PresetLibraryUnit> lib = std::make_unique<PresetLibraryUnit>(log);
    ui::ScopedResponder responder;

    // Set per test so bare file names resolve inside the temporary folder.
    void SetUp() override { lib->LibraryFolder = dir.Path(); }

    // LoadPresetLibrary returns true when the load fails, so a successful load is checked with
    // EXPECT_FALSE.
    bool Load(const std::string& name, const Bytes& content) {
        fixtures::WriteFile(dir / name, content);
        return lib->LoadPresetLibrary(name);
    }
    std::vector<std::string> Log() const { return fixtures::LogTexts(log.Path()); }
};

Bytes Library(const uint8_t version[4] = V5310) { return sampledata::MakeLibrary(5, "TEST", version); }

}  // namespace

TEST_F(LibraryTest, CurrentVersionLoadsWithoutWarning) {
    const Bytes file = Library();
    EXPECT_FALSE(Load("ORB-8.cablibzor", file));
    EXPECT_EQ(Log(), std::vector<std::string>{"ORB-8.cablibzor open correctly"});
    EXPECT_TRUE(responder.calls.empty());
    EXPECT_TRUE(lib->LibraryReady);
    EXPECT_EQ(lib->PresetCount(), 20);
    // A current-layout file is copied into the image byte for byte.
    EXPECT_EQ(0, std::memcmp(lib->LibraryImage.data(), file.data(), file.size()));
}

// Version 5.0 logs the version warning, but its bytes still go into the image unchanged.
TEST_F(LibraryTest, Version50WarnsAndReadsStraight) {
    const uint8_t v50[4] = {5, 0, 0, 0};
    const Bytes file = Library(v50);
    EXPECT_FALSE(Load("L.cablibzor", file));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "WARNING : L.cablibzor has diferent file version. [File Version = 5.0 | Actual Version = 5.3]",
                         "L.cablibzor open correctly"}));
    EXPECT_EQ(0, std::memcmp(lib->LibraryImage.data(), file.data(), file.size()));
}

// The cases show the checks run as signature, then version, then preset count, and the last one
// that fails decides. A bad signature with another version only warns and loads. A bad signature
// with the same version is an error. A count other than 20 is an error whatever came before. A
// differing release digit (5.3.2) still warns, though both sides print 5.3.
TEST_F(LibraryTest, HeaderOutcomesLastFailingCheckDecides) {
    struct Case {
        const char* what;
        const char* signature;
        uint8_t version[4];
        int32_t count;
        bool ends;
        std::vector<std::string> log;
        std::vector<std::string> boxes;
    } cases[] = {
        {"wrong signature, other version: warning only", "Xelb25", {5, 0, 0, 0}, 20, false,
         {"WARNING : X.cablibzor has diferent file version. [File Version = 5.0 | Actual Version = 5.3]",
          "X.cablibzor open correctly"},
         {}},
        {"wrong signature, same version", "Xelb25", {5, 3, 1, 0}, 20, true, {"ERROR : X.cablibzor is not a valid file"},
         {"ERROR : X.cablibzor is not a valid file"}},
        {"signature case matters", "xelb24", {5, 3, 1, 0}, 20, true, {"ERROR : X.cablibzor is not a valid file"},
         {"ERROR : X.cablibzor is not a valid file"}},
        {"count 19 with a wrong signature", "Nope", {5, 3, 1, 0}, 19, true,
         {"ERROR : X.cablibzor has invalid number of presets"}, {"ERROR : X.cablibzor has invalid number of presets"}},
        {"count 21 with another version", "Xelb24", {5, 2, 0, 0}, 21, true,
         {"ERROR : X.cablibzor has invalid number of presets"}, {"ERROR : X.cablibzor has invalid number of presets"}},
        {"release digit differs", "Xelb24", {5, 3, 2, 0}, 20, false,
         {"WARNING : X.cablibzor has diferent file version. [File Version = 5.3 | Actual Version = 5.3]",
          "X.cablibzor open correctly"},
         {}},
    };
    for (auto& c : cases) {
        std::filesystem::remove(log.Path());
        responder.Clear();
        Bytes file = Library(c.version);
        // This clears the 21-byte signature field, a length byte plus up to 20 characters, before
        // the new signature is written. The version bytes from 21 on stay.
        std::memset(file.data(), 0, 21);
        sampledata::PutShortString(file.data(), c.signature, 20);
        // The preset count is a 32-bit value at byte 28.
        sampledata::PutInt32(file.data() + 28, c.count);
        EXPECT_EQ(Load("X.cablibzor", file), c.ends) << c.what;
        EXPECT_EQ(Log(), c.log) << c.what;
        EXPECT_EQ(responder.MessageTexts(), c.boxes) << c.what;
        // Every message box raised by a header failure is of the error type.
        for (const auto& call : responder.calls) EXPECT_EQ(call.type, ui::MsgType::Error) << c.what;
        EXPECT_EQ(lib->LibraryReady, !c.ends) << c.what;
    }
}

// A missing file, a file shorter than the 32-byte header, and a name with a folder part all take
// the same path. The log line has no ERROR prefix, and the box says the file can't be opened.
TEST_F(LibraryTest, MissingShortOrUnnamedFileCannotBeOpened) {
    struct Case {
        const char* what;
        std::string name;
        std::optional<Bytes> content;
    } cases[] = {
        {"missing", "GONE.cablibzor", std::nullopt},
        {"shorter than the header", "SHORT.cablibzor", Bytes(31, 0)},
        {"a name with a folder", "../GONE.cablibzor", std::nullopt},
    };
    for (auto& c : cases) {
        std::filesystem::remove(log.Path());
        responder.Clear();
        if (c.content) fixtures::WriteFile(dir / c.name, *c.content);
        EXPECT_TRUE(lib->LoadPresetLibrary(c.name)) << c.what;
        EXPECT_EQ(Log(), std::vector<std::string>{c.name + " is not a valid file"}) << c.what;
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"ERROR : Can't open library file " + c.name})
            << c.what;
    }
}

TEST_F(LibraryTest, ReadOnlyFileIsRead) {
    const Bytes file = Library();
    fixtures::WriteFile(dir / "RO.cablibzor", file);
    // With write permission removed the load still succeeds, so reading needs only read access.
    chmod((dir / "RO.cablibzor").c_str(), 0444);
    EXPECT_FALSE(lib->LoadPresetLibrary("RO.cablibzor"));
    EXPECT_TRUE(lib->LibraryReady);
}

TEST_F(LibraryTest, CutWholeFileAndUnknownLayoutAreNotValid) {
    const uint8_t v60[4] = {6, 0, 0, 0};
    const uint8_t v22[4] = {2, 2, 0, 0};
    Bytes cut = Library();
    cut.resize(cut.size() - 1);
    Bytes cutOld = sampledata::ToOlderLayout(Library(v22), 22);
    cutOld.resize(100000);
    struct Case {
        const char* what;
        Bytes file;
        // This is the count of version warnings logged before the final error: zero for the
        // current layout, one for the others.
        size_t warnings;
    } cases[] = {
        {"current layout one byte short", cut, 0},
        {"2.2 layout cut", cutOld, 1},
        {"unknown layout 6.0", Library(v60), 1},
    };
    for (auto& c : cases) {
        std::filesystem::remove(log.Path());
        responder.Clear();
        EXPECT_TRUE(Load("C.cablibzor", c.file)) << c.what;
        EXPECT_FALSE(lib->LibraryReady) << c.what;
        const auto lines = Log();
        ASSERT_EQ(lines.size(), c.warnings + 1) << c.what;
        EXPECT_EQ(lines.back(), "ERROR : C.cablibzor is not a valid file") << c.what;
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"ERROR : C.cablibzor is not a valid file"});
    }
}

// The 2.2 map works like this. Bytes 315 to 344 and 352 to 372 stay in place. The text at 345
// becomes "MUTE". Old 380 to 391 move to 388. Old 408 to 679 move to 416. Old 680 to 13855 move to
// 704. The gaps 380 to 387, 400 to 411 and 688 to 703 are zero, and the mode byte is 'M'.
TEST_F(LibraryTest, Version22ConvertsByItsMap) {
    const uint8_t v22[4] = {2, 2, 0, 0};
    const Bytes current = Library(v22);
    Bytes old = sampledata::ToOlderLayout(current, 22);
    // 32 + 20 × 30392 = 607872.
    ASSERT_EQ(old.size(), 607872u);
    // Marks at the edges of the ranges the map moves.
    Rec(old, 30392, 3)[680] = 0xA1;
    Rec(old, 30392, 3)[13855] = 0xA2;
    Rec(old, 30392, 3)[380] = 0xA3;
    Rec(old, 30392, 3)[408] = 0xA4;
    // Header bytes 0..27 of the image stay as they were.
    lib->LibraryImage[1] = 'Q';
    EXPECT_FALSE(Load("V22.cablibzor", old));
    EXPECT_EQ(Log().front(),
              "WARNING : V22.cablibzor has diferent file version. [File Version = 2.2 | Actual Version = 5.3]");
    EXPECT_EQ(lib->LibraryImage[1], 'Q');
    EXPECT_EQ(lib->PresetCount(), 20);
    for (size_t k = 0; k < 20; ++k) {
        const uint8_t* p = Rec(lib->LibraryImage, k);
        const uint8_t* o = Rec(old, 30392, k);
        EXPECT_EQ(0, std::memcmp(p + 315, o + 315, 30)) << k;
        EXPECT_EQ(p[345], 4);
        EXPECT_EQ(0, std::memcmp(p + 346, "MUTE", 4));
        EXPECT_EQ(0, std::memcmp(p + 352, o + 352, 21)) << k;
        for (size_t x = 380; x <= 387; ++x) ASSERT_EQ(p[x], 0) << x;
        EXPECT_EQ(0, std::memcmp(p + 388, o + 380, 12)) << k;
        for (size_t x = 400; x <= 411; ++x) ASSERT_EQ(p[x], 0) << x;
        EXPECT_EQ(0, std::memcmp(p + 416, o + 408, 272)) << k;
        for (size_t x = 688; x <= 703; ++x) ASSERT_EQ(p[x], 0) << x;
        EXPECT_EQ(0, std::memcmp(p + 704, o + 680, 13176)) << k;
        EXPECT_EQ(p[ModeByteOffset], 'M');
    }
    EXPECT_EQ(Rec(lib->LibraryImage, 3)[704], 0xA1);
    EXPECT_EQ(Rec(lib->LibraryImage, 3)[13879], 0xA2);
    EXPECT_EQ(Rec(lib->LibraryImage, 3)[388], 0xA3);
    EXPECT_EQ(Rec(lib->LibraryImage, 3)[416], 0xA4);
}

TEST_F(LibraryTest, Version30ConvertsByItsMap) {
    const uint8_t v30[4] = {3, 0, 0, 0};
    Bytes old = sampledata::ToOlderLayout(Library(v30), 30);
    // 32 + 20 × 30400 = 608032. From 3.0, only the block from 688 moves, to 704. The 32-bit field
    // at 404 is cleared.
    ASSERT_EQ(old.size(), 608032u);
    Rec(old, 30400, 0)[688] = 0xB1;
    Rec(old, 30400, 0)[13863] = 0xB2;
    EXPECT_FALSE(Load("V30.cablibzor", old));
    for (size_t k = 0; k < 20; ++k) {
        const uint8_t* p = Rec(lib->LibraryImage, k);
        const uint8_t* o = Rec(old, 30400, k);
        EXPECT_EQ(0, std::memcmp(p + 315, o + 315, 30));
        EXPECT_EQ(0, std::memcmp(p + 346, "MUTE", 4));
        EXPECT_EQ(0, std::memcmp(p + 388, o + 388, 12));
        EXPECT_EQ(0, std::memcmp(p + 416, o + 416, 272));
        EXPECT_EQ(0, std::memcmp(p + 704, o + 688, 13176));
        EXPECT_EQ(Int32At(p + 404), 0);
        EXPECT_EQ(p[ModeByteOffset], 'M');
    }
    EXPECT_EQ(Rec(lib->LibraryImage, 0)[704], 0xB1);
    EXPECT_EQ(Rec(lib->LibraryImage, 0)[13879], 0xB2);
}

// A 4.0 preset is muted when its text at 345 is exactly "MUTE", case-sensitive and whole word, or
// when the 32-bit fields at 688, 692 and 696 are all zero. A muted preset gets mode 'M', the text
// "MUTE", field 404 cleared and 688 to 703 zeroed. Any other preset gets mode 'S' and keeps those
// fields.
TEST_F(LibraryTest, Version40MuteCondition) {
    const uint8_t v40[4] = {4, 0, 0, 0};
    Bytes old = sampledata::ToOlderLayout(Library(v40), 40);
    auto setFields = [&](size_t k, const std::string& text2, int32_t f688, int32_t f692, int32_t f696) {
        uint8_t* o = Rec(old, 30416, k);
        sampledata::PutShortString(o + 345, text2, 6);
        sampledata::PutInt32(o + 688, f688);
        sampledata::PutInt32(o + 692, f692);
        sampledata::PutInt32(o + 696, f696);
        sampledata::PutInt32(o + 700, 9);
        sampledata::PutInt32(o + 404, 7);
        // Byte 30380 of the old record is set to 'X', yet the new mode byte is always 'M' or 'S'.
        // So this old byte does not carry over.
        o[30380] = 'X';
    };
    setFields(0, "MUTE", 1, 2, 3);  // the word: muted, fields cleared
    setFields(1, "mute", 0, 5, 0);  // lower case and a field: not muted
    setFields(2, "LOW", 0, 0, 0);   // all three zero: muted
    setFields(3, "MUTED", 1, 0, 0); // not the word: not muted
    Rec(old, 30416, 0)[375] = 0xEE; // outside every range: not copied
    EXPECT_FALSE(Load("V40.cablibzor", old));
    struct Want {
        bool muted;
    } want[] = {{true}, {false}, {true}, {false}};
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t* p = Rec(lib->LibraryImage, k);
        if (want[k].muted) {
            EXPECT_EQ(p[ModeByteOffset], 'M') << k;
            EXPECT_EQ(p[345], 4) << k;
            EXPECT_EQ(0, std::memcmp(p + 346, "MUTE", 4)) << k;
            EXPECT_EQ(Int32At(p + 404), 0) << k;
            for (size_t x = 688; x <= 703; ++x) EXPECT_EQ(p[x], 0) << k << " " << x;
        } else {
            EXPECT_EQ(p[ModeByteOffset], 'S') << k;
            EXPECT_EQ(Int32At(p + 404), 7) << k;
            EXPECT_EQ(0, std::memcmp(p + 688, Rec(old, 30416, k) + 688, 16)) << k;
        }
        for (size_t x = 380; x <= 387; ++x) EXPECT_EQ(p[x], 0) << k;
    }
    EXPECT_EQ(0, std::memcmp(Rec(lib->LibraryImage, 1) + 346, "mute", 4));
    EXPECT_EQ(Rec(lib->LibraryImage, 0)[375], 0);
}

TEST_F(LibraryTest, VersionDigitsOneAndTwelveReadAsVersion22) {
    const uint8_t v22[4] = {2, 2, 0, 0};
    Bytes old = sampledata::ToOlderLayout(Library(v22), 22);
    old[21] = 1;
    old[22] = 12;
    // Both (1, 12) and (2, 2) fit ten times the first digit plus the second: 1 × 10 + 12 = 2 × 10
    // + 2 = 22. Both are read with the 2.2 map, while the log prints the digits as they stand.
    EXPECT_EQ(FileVersionCode(old.data()), 22);
    EXPECT_FALSE(Load("V112.cablibzor", old));
    EXPECT_EQ(Log().front(),
              "WARNING : V112.cablibzor has diferent file version. [File Version = 1.12 | Actual Version = 5.3]");
    EXPECT_EQ(Rec(lib->LibraryImage, 0)[ModeByteOffset], 'M');
    EXPECT_EQ(0, std::memcmp(Rec(lib->LibraryImage, 5) + 704, Rec(old, 30392, 5) + 680, 13176));
}

TEST_F(LibraryTest, SampleLibrariesBesideTheProgramLoad) {
    lib->LibraryFolder = SAMPLE_FOLDER;
    const auto& names = sampledata::ModelNames();
    ASSERT_GE(names.size(), 42u);
    // The checks sample the first, middle and last model libraries shipped in the sample folder.
    for (size_t i : {size_t(0), size_t(15), size_t(39), size_t(40), names.size() - 1}) {
        EXPECT_FALSE(lib->LoadPresetLibrary(names[i] + ".cablibzor")) << names[i];
        EXPECT_TRUE(lib->LibraryReady);
    }
    lib->LibraryFolder = LEGACY_FOLDER;
    for (const char* n : {"LEGACY-V22.cablibzor", "LEGACY-V30.cablibzor", "LEGACY-V40.cablibzor"})
        EXPECT_FALSE(lib->LoadPresetLibrary(n)) << n;
    EXPECT_TRUE(responder.calls.empty());
}

TEST(SampleData, ModelListAndFirmwareFilesBesideTheProgram) {
    const auto lines = fixtures::LogTexts(std::string(SAMPLE_FOLDER) + "zkcab.dat");  // no stamps to strip
    ASSERT_EQ(lines.size(), 43u);  // placeholder + 42 models: items 16, 40 and 41 exist
    EXPECT_EQ(lines[1], sampledata::ModelNames()[0]);
    // Every line in the model list, the placeholder included, is at most 20 characters.
    for (const auto& l : lines) EXPECT_LE(l.size(), 20u) << l;

    std::vector<std::unique_ptr<FirmwareImageArray>> images;
    for (const char* name : {"soxelb24.fw", "zover24.fw"}) {
        const std::string path = std::string(SAMPLE_FOLDER) + name;
        const std::string text = fixtures::ReadText(path);
        // Both firmware files carry type 04 records for 0001 and 0002, so they give data above the
        // first 64 KiB of byte addresses.
        EXPECT_NE(text.find(":020000040001F9"), std::string::npos) << name;
        EXPECT_NE(text.find(":020000040002F8"), std::string::npos) << name;
        auto img = std::make_unique<FirmwareImageArray>();
        std::string error;
        ASSERT_TRUE(ReadHexFile(path, *img, error)) << name << ": " << error;
        EXPECT_EQ((*img)[0], xelb24::GotoWord0(xelb24::ApplicationStartPc)) << name;
        EXPECT_EQ((*img)[1], 0u) << name;
        EXPECT_EQ((*img)[xelb24::VersionWord], xelb24::VersionWordValue(5, 3)) << name;
        // ApplicationStartPc / 2 is used as the word index of the start address, and that word
        // must not be blank.
        EXPECT_NE((*img)[xelb24::ApplicationStartPc / 2], 0xFFFFFFFFu) << name;
        // The generator's words come back as they were made.
        const auto words = sampledata::MakeFirmware(std::string(name) == "soxelb24.fw" ? 2401 : 2402, 5, 3);
        for (size_t w = 0; w < words.size(); ++w)
            ASSERT_EQ((*img)[w] & 0xFFFFFF, words[w]) << name << " word " << w;
        images.push_back(std::move(img));
    }
    EXPECT_NE(*images[0], *images[1]);
}
