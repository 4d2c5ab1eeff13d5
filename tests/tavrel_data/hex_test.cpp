// The Intel HEX reader, the write packet and the hardware names.
#include <gtest/gtest.h>

#include <cstdio>

#include "Fixtures.h"
#include "tavrel/Flashing.h"

using namespace tavrel;

namespace {

// One record line with its checksum.
std::string Line(int type, uint16_t address, const std::vector<uint8_t>& data) {
    // Line builds one Intel HEX record: a colon, the byte count, the 16-bit address and the record
    // type as hex, then the data bytes and the checksum. The 16-byte buffer is reused for the
    // 9-character header, each two-digit byte, and the checksum with CRLF.
    char buf[16];
    // The checksum covers the count, both address bytes and the type, and each data byte is added
    // in the loop. Taking the negated low byte makes the whole record sum to zero modulo 256. For
    // EndLine the sum is 0 + 0 + 0 + 1 = 1, and -1 & 0xFF gives FF.
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + unsigned(type);
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
    std::string s = buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        s += buf;
        sum += b;
    }
    // Negating an unsigned value wraps modulo 2^32, so only the mask is needed to get the low
    // byte.
    std::snprintf(buf, sizeof buf, "%02X\r\n", unsigned(-sum & 0xFF));
    return s + buf;
}

// The end-of-file record (type 01, no data), with the same checksum Line(1, 0, {}) would produce.
const std::string EndLine = ":00000001FF\r\n";

// The values count up from `from` and wrap past 0xFF through the uint8_t conversion.
std::vector<uint8_t> Seq(uint8_t from, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(from + i);
    return v;
}

// Holds ReadHexFile's result, its message and the image. The image is heap allocated. The tests
// index up to word 49152, so it holds at least 49153 words.
struct Loaded {
    bool ok;
    std::string error;
    std::unique_ptr<FirmwareImageArray> image;
};

// Each call writes the text to fw.hex in a fresh temporary folder and reads it into a newly made
// image. Words a file does not give are expected back as 0xFFFFFFFF.
Loaded Load(const std::string& text) {
    fixtures::TempDir dir;
    fixtures::WriteFile(dir / "fw.hex", text);
    Loaded r{false, {}, std::make_unique<FirmwareImageArray>()};
    r.ok = ReadHexFile(dir / "fw.hex", *r.image, r.error);
    return r;
}

}  // namespace

// Only 0-9, A-F and a-f map to values. Every other character, including the next letters, space,
// the record colon and NUL, gives -1.
TEST(HexDigitValue, DigitsOfBothCasesAndNothingElse) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                                          {'f', 15}, {'G', -1}, {'g', -1}, {' ', -1}, {':', -1}, {'\0', -1}};
    // The character is printed as its code, so a failing NUL case still shows which input it was.
    for (auto [c, v] : cases) EXPECT_EQ(HexDigitValue(c), v) << int(c);
}

// Each listed id must have a non-empty name other than the not-detected text. Ids between and
// outside those (0, 5, 25, 99, 249, -1) must give exactly that text.
TEST(HardwareName, TableAndUnknownIds) {
    EXPECT_EQ(HardwareName(4), "Xelb-24 Cabinet DSP");
    for (int id : {1, 2, 3, 24, 26, 44, 48, 124, 126, 148, 224, 226, 244, 248}) {
        EXPECT_NE(HardwareName(id), "ERROR : Not Detected") << id;
        EXPECT_FALSE(HardwareName(id).empty()) << id;
    }
    for (int id : {0, 5, 25, 99, 249, -1}) EXPECT_EQ(HardwareName(id), "ERROR : Not Detected") << id;
}

TEST(ReadHexFile, WordsLandAtByteAddressOverFour) {
    // Byte address 0x000100 with 16 bytes: words 64 to 67, each byte 0 + byte 1 x 256 + ...
    auto r = Load(Line(0, 0x0100, Seq(0x10, 16)) + EndLine);
    ASSERT_TRUE(r.ok) << r.error;
    const auto& img = *r.image;
    // Words 63 and 68 border the record and stay at the blank value, so a record sets only the
    // words its bytes cover.
    EXPECT_EQ(img[63], 0xFFFFFFFFu);
    EXPECT_EQ(img[64], 0x13121110u);
    EXPECT_EQ(img[65], 0x17161514u);
    EXPECT_EQ(img[66], 0x1B1A1918u);
    EXPECT_EQ(img[67], 0x1F1E1D1Cu);
    EXPECT_EQ(img[68], 0xFFFFFFFFu);
}

// A type 04 record gives the upper 16 bits of the byte address. For 0002 + FFF0 the address is
// 0x2FFF0, and /4 gives word 0xBFFC. For 0001 + 0000 it is 0x10000, giving word 0x4000. Lower-case
// digits at 0x0010 give word 4. Thirty-two bytes at 0x20 fill words 8 to 15. Six bytes at 0x40
// fill only word 16.
TEST(ReadHexFile, ExtendedAddressesAndTheEndOfTheImage) {
    struct Case {
        const char* what;
        std::string text;
        size_t word;
        uint32_t value;
    } cases[] = {
        {"extended 0002 + FFF0", Line(4, 0, {0x00, 0x02}) + Line(0, 0xFFF0, {1, 2, 3, 0}) + EndLine, 0xBFFC, 0x00030201},
        {"extended 0001 + 0000", Line(4, 0, {0x00, 0x01}) + Line(0, 0x0000, {9, 8, 7, 0}) + EndLine, 0x4000, 0x00070809},
        {"word 49152 is the last entry",
         Line(0, 0x0000, {1, 1, 1, 0}) + Line(4, 0, {0x00, 0x03}) + Line(0, 0x0000, {5, 5, 5, 0}) + EndLine, 49152,
         0x00050505},
        {"lower case digits", ":04001000aabbcc00bb\r\n" + EndLine, 4, 0x00CCBBAA},
        {"32 data bytes in one record", Line(0, 0x0020, Seq(0, 32)) + EndLine, 15, 0x1F1E1D1C},
        {"a count that is no multiple of 4 drops the leftover", Line(0, 0x0040, Seq(1, 6)) + EndLine, 16, 0x04030201},
        {"start address records are skipped", Line(5, 0, {0, 0, 0x06, 0}) + Line(0, 0, {1, 1, 1, 0}) + EndLine, 0,
         0x00010101},
    };
    // The "word 49152" case also writes word 0, because a file whose only data lies in word 49152
    // is refused by a later test.
    for (auto& c : cases) {
        auto r = Load(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ((*r.image)[c.word], c.value) << c.what;
    }
    // The leftover two bytes of the 6-byte record give no word.
    auto r = Load(Line(0, 0x0040, Seq(1, 6)) + EndLine);
    // Bytes 0x44 and 0x45 of the six-byte record are the only ones in word 17, and a partial word
    // is not stored.
    EXPECT_EQ((*r.image)[17], 0xFFFFFFFFu);
}

TEST(ReadHexFile, WordsBeyondTheImageAreDropped) {
    // Byte address 0x30004 is word 49153: outside FirmwareImage.
    auto r = Load(Line(0, 0x0000, {1, 1, 1, 0}) + Line(4, 0, {0x00, 0x03}) + Line(0, 0x0004, Seq(1, 8)) +
                  Line(0, 0x0000, {7, 7, 7, 0}) + EndLine);
    // The record after extended 0003 starts at byte 0x30004. That puts its eight bytes in words
    // 49153 and 49154, both past the image. A later address-0 record under the same extended
    // address still lands in word 49152.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((*r.image)[0], 0x00010101u);
    EXPECT_EQ((*r.image)[49152], 0x00070707u);
    // The loop shows the dropped words do not wrap onto lower words. ASSERT stops at the first
    // wrong word instead of reporting thousands.
    for (size_t i = 1; i < 49152; ++i) ASSERT_EQ((*r.image)[i], 0xFFFFFFFFu) << i;
}

TEST(ReadHexFile, EachFileStartsAtExtendedAddressZero) {
    auto first = Load(Line(4, 0, {0x00, 0x02}) + Line(0, 0x0000, {1, 1, 1, 0}) + EndLine);
    ASSERT_TRUE(first.ok);
    FirmwareImageArray image;
    std::string error;
    fixtures::TempDir dir;
    fixtures::WriteFile(dir / "a.hex", Line(4, 0, {0x00, 0x02}) + Line(0, 0, {1, 1, 1, 0}) + EndLine);
    fixtures::WriteFile(dir / "b.hex", Line(0, 0x0000, {2, 2, 2, 0}) + EndLine);
    ASSERT_TRUE(ReadHexFile(dir / "a.hex", image, error));
    ASSERT_TRUE(ReadHexFile(dir / "b.hex", image, error));
    EXPECT_EQ(image[0], 0x00020202u);
    EXPECT_EQ(image[0x8000], 0xFFFFFFFFu);  // the first file's word is gone too
}

TEST(ReadHexFile, DamagedFilesAreRefusedAndLeaveNothing) {
    const std::string good = Line(0, 0x0000, Seq(1, 16));
    std::string badSum = good;
    // Index size-3 is the checksum's low digit, just before "\r\n". Toggling it between '0' and
    // '1' keeps a valid hex digit, so only the checksum test can fail.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not a hex digit", good + ":10001000000102030405060708090A0B0C0D0E0G00\r\n" + EndLine, "not a hex digit"},
        {"shorter than its count", good + ":1000100000010203\r\n" + EndLine, "shorter"},
        {"header cut", good + ":1000\r\n" + EndLine, "shorter"},
        {"longer than its count", good + ":0400000001020304F2FF\r\n" + EndLine, "longer"},
        {"checksum", badSum + EndLine, "checksum"},
        {"no colon", good + "0400000001020304F2\r\n" + EndLine, "':'"},
        {"no end record", good, "end record"},
        {"no data", EndLine, "no data"},
        {"segment address", Line(2, 0, {0x10, 0x00}) + good + EndLine, "segment"},
        {"extended address of wrong size", Line(4, 0, {0x00}) + good + EndLine, "extended"},
    };
    for (auto& c : cases) {
        auto r = Load(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
        // The valid record before the damaged line must not survive either. A refused file leaves
        // every word blank.
        for (uint32_t w : *r.image) ASSERT_EQ(w, 0xFFFFFFFFu) << c.what;
    }
    // The line is named.
    auto r = Load(good + ":1000100000010203\r\n" + EndLine);
    // Line numbers in the message count from 1: the cut record is the file's second line.
    EXPECT_NE(r.error.find("line 2"), std::string::npos) << r.error;
}

// Only words 0 to 127 and 768 to 49151 are written to the board: a file that gives none of them
// would leave a blank application behind, and is refused.
TEST(ReadHexFile, AFileMustGiveAWordThatIsWritten) {
    // Bytes 0x200 to 0xBFF are words 128 to 767, which are not written. Byte 0x1FC is word 127,
    // 0xC00 is word 768, and 0x2FFFC is word 49151. The extended address 0004 starts at word
    // 0x10000, past the image.
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"data only above the image", ":020000040004F6\r\n:0400000001020300F6\r\n" + EndLine, false},
        {"only an empty data record", ":0000000000\r\n" + EndLine, false},
        {"a record too short for a word", Line(0, 0x0000, {1, 2, 3}) + EndLine, false},
        {"data only in the boot loader's area", Line(0, 0x0200, Seq(1, 16)) + Line(0, 0x0BF0, Seq(1, 16)) + EndLine,
         false},
        {"data only in word 49152", Line(4, 0, {0x00, 0x03}) + Line(0, 0x0000, {5, 5, 5, 0}) + EndLine, false},
        {"word 0", Line(0, 0x0000, {1, 2, 3, 0}) + EndLine, true},
        {"word 127, the last before the boot loader", Line(0, 0x01FC, {1, 2, 3, 0}) + EndLine, true},
        {"word 768, the first after it", Line(0, 0x0C00, {1, 2, 3, 0}) + EndLine, true},
        {"word 49151", Line(4, 0, {0x00, 0x02}) + Line(0, 0xFFFC, {1, 2, 3, 0}) + EndLine, true},
    };
    for (auto& c : cases) {
        auto r = Load(c.text);
        EXPECT_EQ(r.ok, c.accepted) << c.what << ": " << r.error;
        if (!c.accepted) {
            EXPECT_NE(r.error.find("no data in the program memory that is written"), std::string::npos)
                << c.what << ": " << r.error;
            // A refused file is not left half-loaded: the image is blank again.
            for (uint32_t w : *r.image) ASSERT_EQ(w, 0xFFFFFFFFu) << c.what;
        }
    }
}

// A file whose every written word is FFFFFF (the fourth byte is not sent) erases the application
// and writes it blank: refused as the file with no written word is.
TEST(ReadHexFile, AFileOfErasedWordsIsRefused) {
    // Only the low three bytes of a word count, so FF FF FF 00 and FF FF FF FF are both erased
    // words. In the accepted "000000" case the fourth byte FF is ignored and the word reads as
    // zero.
    const std::vector<uint8_t> erased = {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"block 0 and the application all FFFFFF",
         Line(0, 0x0000, erased) + Line(0, 0x0C00, erased) + Line(4, 0, {0x00, 0x02}) + Line(0, 0xFFF8, erased) +
             EndLine,
         false},
        {"FFFFFF words, other words only in the boot loader's area",
         Line(0, 0x0000, erased) + Line(0, 0x0200, Seq(1, 16)) + EndLine, false},
        {"FFFFFF words, another only in word 49152",
         Line(0, 0x0C00, erased) + Line(4, 0, {0x00, 0x03}) + Line(0, 0x0000, {5, 5, 5, 0}) + EndLine, false},
        {"one word FFFFFE among them", Line(0, 0x0000, erased) + Line(0, 0x0C00, {0xFE, 0xFF, 0xFF, 0x00}) + EndLine,
         true},
        {"one word 000000 in block 0", Line(0, 0x0C00, erased) + Line(0, 0x01FC, {0, 0, 0, 0xFF}) + EndLine, true},
    };
    for (auto& c : cases) {
        auto r = Load(c.text);
        EXPECT_EQ(r.ok, c.accepted) << c.what << ": " << r.error;
        if (!c.accepted) {
            EXPECT_NE(r.error.find("every word of the program memory that is written is FFFFFF"), std::string::npos)
                << c.what << ": " << r.error;
            for (uint32_t w : *r.image) ASSERT_EQ(w, 0xFFFFFFFFu) << c.what;
        }
    }
}

TEST(ReadHexFile, BlankLinesAndLineEndsAreAccepted) {
    // The test covers an empty line, a bare LF line end, and a final end record with no line end
    // at all.
    auto r = Load(Line(0, 0, {1, 2, 3, 4}) + "\r\n\n" + ":00000001FF");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((*r.image)[0], 0x04030201u);
}

TEST(ReadHexFile, MissingFileIsRefused) {
    FirmwareImageArray image;
    std::string error;
    EXPECT_FALSE(ReadHexFile("/nonexistent/fw.hex", image, error));
    EXPECT_FALSE(error.empty());
}

TEST(BuildWritePacket, FourthByteZeroedAndChecksumOfTheData) {
    // Byte 0 is 0x02, and bytes 1 to 3 hold the byte address 0x017FF8 with the high byte first.
    // Byte 4 is 0x10, equal to the 16 data bytes that follow. Each word then gives its low three
    // bytes, low first, and a zero. So 0xAB030201 becomes 01 02 03 00.
    std::array<uint8_t, BootPacketSize> packet{};
    const uint32_t words[4] = {0xAB030201, 0xFFFFFFFF, 0x00000000, 0x12345678};
    BuildWritePacket(packet, 0x017FF8, words);
    const std::vector<uint8_t> want = {0x02, 0x01, 0x7F, 0xF8, 0x10, 0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF,
                                       0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x00};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(packet[i], want[i]) << i;
    unsigned sum = 0;
    for (size_t i = 5; i < 21; ++i) sum += packet[i];
    EXPECT_EQ(packet[21], uint8_t(sum));
    // 1 + 2 + 3 + 765 + 0x78 + 0x56 + 0x34 = 1029 = 0x405, so the stored checksum is 0x05.
    EXPECT_EQ(packet[21], uint8_t(0x01 + 0x02 + 0x03 + 3 * 0xFF + 0x78 + 0x56 + 0x34));
}

TEST(ReadHexFile, FarTooLargeFileIsRefusedUnread) {
    fixtures::TempDir dir;
    fixtures::WriteFile(dir / "big.hex", ":00000001FF\r\n");
    // 17 << 20 is 17 MiB. The bytes added after the end record are zeros, and the file must be
    // refused with the "too large" message.
    std::filesystem::resize_file(dir / "big.hex", 17u << 20);
    FirmwareImageArray image;
    std::string error;
    EXPECT_FALSE(ReadHexFile(dir / "big.hex", image, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}
