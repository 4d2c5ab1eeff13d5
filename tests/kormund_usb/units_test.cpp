// Encodings, library file, model header, service code and the offline paths: no board needed.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>

#include <cerrno>
#include <cstring>

#include "Fixture.h"
#include "harness/PtyBoard.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

using namespace kormund;
using namespace kortest;

namespace {

// Formats the four bytes as uppercase two-digit hex separated by single spaces, so a failing
// comparison prints a readable word; the 16-byte buffer holds the 11 characters and the
// terminator.
std::string Hex(const std::array<uint8_t, 4>& w) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X %02X %02X %02X", w[0], w[1], w[2], w[3]);
    return b;
}

}  // namespace

TEST(CoefWord, Table) {
    struct Case { long double x; const char* bytes; } cases[] = {
        {4381.0L, "0E 80 00 00"}, {13.0L, "06 80 00 00"}, {1.0L, "00 80 00 00"}, {-1.0L, "0F 80 00 00"},
        {-0.1L, "0F F3 33 34"},   {16.0L, "08 00 00 00"}, {-16.0L, "08 00 00 00"}, {0.0L, "00 00 00 00"},
    };
    // Each value is checked against its expected four bytes, and the value itself is streamed into
    // the failure message so the failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(Hex(CoefWord(c.x)), c.bytes) << double(c.x);
    // IntegerWord puts the most significant byte first: 5258 is 0x148A, giving 00 00 14 8A, and -1
    // in two's complement fills all four bytes with FF.
    EXPECT_EQ(Hex(IntegerWord(5258)), "00 00 14 8A");
    EXPECT_EQ(Hex(IntegerWord(-1)), "FF FF FF FF");
}

TEST(MemoryImage, FreshHeaderAndFill) {
    // The image starts zeroed, so any byte the header and fill leave alone still reads 0 in the
    // checks below.
    std::array<uint8_t, MemoryImageSize> img{};
    WriteImageHeader(img, "NoName");
    WriteImageFill(img);
    const uint8_t start[] = {0x0D, 0xF0, 0x71, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    EXPECT_TRUE(std::equal(std::begin(start), std::end(start), img.begin()));
    // The preset name is padded with blanks to 40 characters: "NoName" plus 34 spaces.
    EXPECT_EQ(ImagePresetName(img), "NoName" + std::string(34, ' '));
    // The fill starts at 3360 and reaches at least 3568. Byte 3359 before it and byte 3569 after
    // it stay at the buffer's 0.
    EXPECT_EQ(img[3359], 0);
    EXPECT_EQ(img[3360], 0x0D);
    EXPECT_EQ(img[3568], 0x0D);
    EXPECT_EQ(img[3569], 0);  // left as the buffer held it
    EXPECT_EQ(img[52], 0);

    // An empty name gives 40 blanks. A name of exactly 40 characters is kept whole, and byte 52
    // after the name field is still untouched.
    WriteImageHeader(img, "");
    EXPECT_EQ(ImagePresetName(img), std::string(40, ' '));
    const std::string forty(40, 'Z');
    WriteImageHeader(img, forty);
    EXPECT_EQ(ImagePresetName(img), forty);
    EXPECT_EQ(img[52], 0);
}

TEST(ModelTable, NamesAndFiles) {
    // The table has 31 entries. The loop runs to ModelCount, so every model's derived names are
    // checked.
    ASSERT_EQ(ModelTable.size(), 31u);
    for (int i = 0; i < ModelCount; ++i) {
        const std::string base = ModelBaseName(i);
        // The list text may contain "Display", as entry 3 does, but the base name never does:
        // entry 3's file is AR-12LCDMonitor.m22.
        EXPECT_EQ(base.find("Display"), std::string::npos) << i;
        EXPECT_EQ(ModelLibraryFileName(i), base + ".m22");
    }
    EXPECT_EQ(std::string(ModelTable[3].ListText), "AR-12 Display Monitor");
    EXPECT_EQ(ModelLibraryFileName(3), "AR-12LCDMonitor.m22");
    // The manual name can come from another entry: model 28 uses model 19's base name, while model
    // 27 uses its own.
    EXPECT_EQ(ModelManualFileName(28), ModelBaseName(19) + ".pdf");
    EXPECT_EQ(ModelManualFileName(27), ModelBaseName(27) + ".pdf");
}

TEST(DspProgram, HexDigitValue) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                                          {'f', 15}, {'G', 0}, {'x', 0}, {' ', 0}, {',', 0}};
    // Upper- and lowercase hex digits give their value, and any other character, including
    // separators and blanks, gives 0.
    for (auto [c, v] : cases) EXPECT_EQ(HexDigitValue(c), v) << c;
}

TEST(DspProgram, ConversionCoversEveryLineAndLeavesTheRestOfTheBuffer) {
    Program p;
    // The image buffer is filled with 0xEE first, so the test can see which bytes the conversion
    // wrote and which it left alone.
    Prepare(p);
    auto lines = TestListing(3);
    lines[0] = "0x00, 0x00, 0x00, 0x00, 0x01, ";
    lines[1] = "0xab, 0xCd, 0xef, 0x0a, 0x10, ";
    lines.back() = "0x12, 0x34, 0x56, 0x78, 0x9A, ";
    p.Serial.DspProgramListing = lines;
    p.Serial.ImageBuffer.fill(0xEE);
    ui::ScopedResponder r;
    // With no link, UpdateDspProgram still converts the listing and returns 1, but sends nothing
    // and opens no dialog.
    EXPECT_EQ(UpdateDspProgram(p), 1);  // offline: converted, nothing sent
    const auto& img = p.Serial.ImageBuffer;
    EXPECT_EQ(img[4], 0x01);
    const uint8_t second[] = {0xAB, 0xCD, 0xEF, 0x0A, 0x10};
    EXPECT_TRUE(std::equal(std::begin(second), std::end(second), img.begin() + 5));
    const uint8_t last[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_TRUE(std::equal(std::begin(last), std::end(last), img.begin() + 7675));
    // Byte 7680 = 1536 × 5 lies just past the converted program, so it must keep its 0xEE.
    EXPECT_EQ(img[7680], 0xEE);
    EXPECT_TRUE(r.calls.empty());
}

TEST(DspProgram, ListingFormChecked) {
    auto good = TestListing(1);
    EXPECT_TRUE(DspProgramListingValid(good));
    auto shortList = good;
    shortList.pop_back();
    EXPECT_FALSE(DspProgramListingValid(shortList));
    auto badLine = good;
    // A semicolon in place of the comma separator makes the line's form invalid.
    badLine[100] = "0x00; 0x00, 0x00, 0x00, 0x00, ";
    EXPECT_FALSE(DspProgramListingValid(badLine));
    // A character that is no hex digit marks a damaged program: refused, not read as 0.
    auto badDigit = good;
    badDigit[1535] = "0x00, 0x0G, 0x00, 0x00, 0x00, ";
    EXPECT_FALSE(DspProgramListingValid(badDigit));
    auto lowerCase = good;
    lowerCase[3] = "0xab, 0xcd, 0xef, 0x0a, 0x10, ";
    EXPECT_TRUE(DspProgramListingValid(lowerCase));
    // A damaged listing is not sent.
    Program p;
    Prepare(p);
    // The listing is damaged and the link is up, so the update must refuse with exactly one
    // message saying nothing was sent.
    p.Serial.DspProgramListing = badLine;
    p.Connect.UsbLinked = 1;
    ui::ScopedResponder r;
    EXPECT_EQ(UpdateDspProgram(p), 1);
    ASSERT_EQ(r.MessageTexts().size(), 1u);
    EXPECT_NE(r.MessageTexts()[0].find("Nothing was sent"), std::string::npos);
}

// The listing file as the program reads it: blank lines at its end are no part of it, anything else
// that is not 1536 whole lines is refused with what is wrong.
TEST(DspProgram, ListingFileRead) {
    WorkDir wd;
    const std::string path = wd.Path("xelb22dsp.lst");
    const auto good = TestListing(5);
    // The file text for a good listing of 1536 lines. Each line is 30 characters plus its line
    // end.
    const std::string text = ListingText(good);
    auto withLine = [&](size_t at, const std::string& line) {
        auto l = good;
        l.insert(l.begin() + long(at), line);
        return ListingText(l);
    };
    auto without = [&](size_t at) {
        auto l = good;
        l.erase(l.begin() + long(at));
        return ListingText(l);
    };
    const std::string lineForm = " is not five groups of \"0xHH, \".";
    struct Case {
        const char* name;
        std::string text;
        std::string fault;  // "" when accepted
    };
    const std::vector<Case> cases{
        {"whole", text, ""},
        {"no end after the last line", text.substr(0, text.size() - 1), ""},
        {"two empty lines at the end", text + "\n\n", ""},
        {"CR LF and empty lines at the end", ListingText(good, "\r\n") + "\r\n\r\n", ""},
        {"lone CRs at the end", text + "\r\r", ""},
        {"blanks and tabs on the last lines", text + "   \n\t\n \t ", ""},
        {"a long tail of empty lines", text + std::string(900000, '\n'), ""},
        {"one line short", without(1535), path + " has 1535 lines; it must have 1536."},
        {"one line short and empty lines at the end", without(0) + "\n\n", path + " has 1535 lines; it must have 1536."},
        {"one line too many", withLine(1536, good[0]), path + " has more than 1536 lines."},
        {"an empty line inside", withLine(700, ""), "line 701 of " + path + lineForm},
        {"an empty first line", withLine(0, ""), "line 1 of " + path + lineForm},
        {"a line cut short", without(9).insert(9 * 31, "0x00, 0x00, 0x00, 0x00, 0x00,\n"), "line 10 of " + path + lineForm},
        {"empty", "", path + " has 0 lines; it must have 1536."},
        {"larger than any listing", text + std::string(1 << 20, '\n'), path + " is far larger than a listing."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteFile(path, k.text.data(), k.text.size());
        // The vector starts with a stale entry, so each case shows whether the reader replaced it.
        std::vector<std::string> lines{"left from before"};
        std::string fault = ReadDspProgramListing(path, lines);
        // The form check runs only when the file read gave no fault, so each case reports its
        // first fault alone.
        if (fault.empty()) fault = CheckDspProgramListing(lines, path);
        EXPECT_EQ(fault, k.fault);
        if (k.fault.empty()) {
            EXPECT_EQ(lines, good);
        }
        // Even for oversized files, the reader keeps at most one line beyond 1536, which is enough
        // to detect "more than 1536".
        EXPECT_LE(lines.size(), good.size() + 1);
        Program p;
        // LoadDspProgramListing succeeds exactly when both checks pass, and it records the file
        // path even when it refuses.
        EXPECT_EQ(LoadDspProgramListing(p, path), k.fault.empty());
        EXPECT_EQ(p.Serial.DspProgramListingFile, path);
    }
    // No file, or a folder in its place.
    std::vector<std::string> lines{"left from before"};
    EXPECT_EQ(ReadDspProgramListing(wd.Path("none.lst"), lines),
              wd.Path("none.lst") + " cannot be read (" + std::strerror(ENOENT) + ").");
    // A failed open clears the output lines rather than leaving the stale entry.
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(wd.Path("folder.lst"))));
    EXPECT_EQ(ReadDspProgramListing(wd.Path("folder.lst"), lines), wd.Path("folder.lst") + " is not a regular file.");
}

class LibraryWindow : public ::testing::Test {
protected:
    // Each test gets its own fresh folder, so library files written by one test never appear in
    // another.
    WorkDir wd;
    Program p;
    void SetUp() override {
        p.Library.LibraryFolder = wd.Folder();
        Prepare(p);
    }
};

TEST_F(LibraryWindow, ListsNamesOfThreeMemories) {
    auto lib = TestLibrary({TestImage(5, 1, "First"), TestImage(5, 2, "Second"), TestImage(5, 3, "Third")});
    WriteFile(wd.Path("three.m22"), lib.data(), lib.size());
    p.Library.OpenDialog2FileName = "three.m22";
    OpenLibraryBClick(p);
    // Names are padded to 40 characters. The slots after the three loaded memories, up to index
    // 12, stay empty.
    EXPECT_EQ(p.Library.EditText[0], "First" + std::string(35, ' '));
    EXPECT_EQ(p.Library.EditText[2], "Third" + std::string(35, ' '));
    for (int i = 3; i < 13; ++i) EXPECT_EQ(p.Library.EditText[size_t(i)], "") << i;
    EXPECT_EQ(ui::Unmarked(p.Library.Edit40), "three.m22");
    EXPECT_EQ(p.Library.LibraryBuffer, lib);
    // The hourglass is turned off again once the open has finished.
    EXPECT_FALSE(p.Library.HourGlass);
}

TEST_F(LibraryWindow, SaveAndReadBackByteForByte) {
    auto lib = TestLibrary({TestImage(7, 11), TestImage(7, 12)});
    p.Library.LibraryBuffer = lib;
    WriteLibraryFile(p, wd.Path("saved.m22"));
    const auto bytes = ReadFile(wd.Path("saved.m22"));
    ASSERT_EQ(bytes.size(), LibraryFileSize);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), lib.begin()));
    p.Library.LibraryBuffer.fill(0);
    p.Library.OpenDialog2FileName = "saved.m22";
    OpenLibraryBClick(p);
    EXPECT_EQ(p.Library.LibraryBuffer, lib);
    // After the save, no .tmp file remains beside the saved library.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(wd.Path("saved.m22.tmp"))));
}

TEST_F(LibraryWindow, RefusesBadFilesWithAMessage) {
    struct Case { const char* name; std::function<void(std::array<uint8_t, LibraryFileSize>&)> spoil; bool shortFile; const char* words; };
    const Case cases[] = {
        {"fourteen.m22", [](auto& l) { l[0] = 14; }, false, "only 13"},
        {"overrun.m22", [](auto& l) { l[0] = 2; l[1 + 3570] = 0xD0; l[2 + 3570] = 0x00; }, false, "damaged"},
        {"huge.m22", [](auto& l) { l[0] = 1; l[1] = 0x90; l[2] = 0x00; }, false, "damaged"},
        {"short.m22", [](auto&) {}, true, "too short"},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh two-memory library in its own way. The short case writes only
        // its first 1000 bytes.
        auto lib = TestLibrary({TestImage(5, 1), TestImage(5, 2)});
        c.spoil(lib);
        WriteFile(wd.Path(c.name), lib.data(), c.shortFile ? 1000 : lib.size());
        // A stale entry in slot 5 shows that a refused file also clears the name slots.
        p.Library.EditText[5] = "stale";
        p.Library.OpenDialog2FileName = c.name;
        ui::ScopedResponder r;
        OpenLibraryBClick(p);
        ASSERT_EQ(r.MessageTexts().size(), 1u) << c.name;
        EXPECT_NE(r.MessageTexts()[0].find(c.words), std::string::npos) << r.MessageTexts()[0];
        EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
        // A refused file leaves an empty library behind, not a partly loaded one.
        EXPECT_EQ(p.Library.MemoryCount(), 0) << c.name;
        EXPECT_EQ(p.Library.EditText[5], "");
        EXPECT_FALSE(p.Library.HourGlass);
    }
}

TEST_F(LibraryWindow, MissingFileLeavesAnEmptyLibrary) {
    p.Library.OpenDialog2FileName = "absent.m22";
    ui::ScopedResponder r;
    OpenLibraryBClick(p);
    ASSERT_EQ(r.MessageTexts().size(), 1u);
    EXPECT_NE(r.MessageTexts()[0].find("absent.m22"), std::string::npos);
    EXPECT_EQ(p.Library.MemoryCount(), 0);
}

TEST_F(LibraryWindow, ServiceCodeClicksAndEnter) {
    const QDate today = QDate::currentDate();
    // The code is derived from the current year and month and is six characters long. The check
    // across a year boundary shows the year matters, not only the month.
    EXPECT_EQ(p.Library.ServiceCode, MakeServiceCode(today.year(), today.month()));
    EXPECT_EQ(p.Library.ServiceCode.size(), 6u);
    EXPECT_NE(MakeServiceCode(2026, 12), MakeServiceCode(2027, 1));
    // The password field shows only on the fourth and eighth clicks, so it appears on every fourth
    // click. Hiding it before each click makes every click count on its own.
    for (int click = 1; click <= 8; ++click) {
        p.Library.Password_EditVisible = false;
        LOGOImageClick(p);
        EXPECT_EQ(p.Library.Password_EditVisible, click == 4 || click == 8) << click;
    }
    p.Library.Password_Edit = p.Library.ServiceCode;
    // Key code 65 does not check the code. Only Enter, key code 13, compares the field with the
    // service code and enables the model list.
    Password_EditKeyDown(p, 65);
    EXPECT_FALSE(p.Library.ComboBox1Enabled);
    Password_EditKeyDown(p, 13);
    EXPECT_TRUE(p.Library.ComboBox1Enabled);
    // Picks a wrong code that is sure to differ from the service code, even if the service code
    // happens to be "000000".
    p.Library.Password_Edit = "000000" == p.Library.ServiceCode ? "111111" : "000000";
    Password_EditKeyDown(p, 13);
    EXPECT_FALSE(p.Library.ComboBox1Enabled);
}

TEST_F(LibraryWindow, SendWithNoLibraryWhileOffline) {
    ui::ScopedResponder r;
    Send1Click(p);
    // With no link and no library, the three messages come in this order. Afterwards Send1 is live
    // again and no send is marked busy.
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"You must be connected not offline",
                                                          "You must open a library before the sending",
                                                          "No library file was chosen."}));
    EXPECT_TRUE(p.Library.Send1Enabled);
    EXPECT_EQ(p.Main.LibrarySendBusy, 0);
    EXPECT_FALSE(p.Library.ComboBox1Enabled);
}

TEST_F(LibraryWindow, SaveWithEmptyLibraryAsksForFiles) {
    ui::ScopedResponder r;
    MakeLibraryBClick(p);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"You must to Load the files before saving"}));
}

TEST_F(LibraryWindow, ModelHeaderCodes) {
    auto lib = TestLibrary({TestImage(2, 1)});
    WriteFile(wd.Path(ModelLibraryFileName(0)), lib.data(), lib.size());
    WriteFile(wd.Path(ModelLibraryFileName(30)), lib.data(), lib.size());
    // Byte 4 of the received header carries a code. Codes 2 to 32 pick the model at code − 2 (2
    // gives 0, 32 gives 30), load its library and lock the list. Codes 0, 1 and 0x80 and above
    // change nothing silently, while 33 and 127 give one message.
    struct Case { uint8_t code; int index; bool enabled; size_t messages; } cases[] = {
        {0, -1, true, 0}, {1, -1, true, 0}, {2, 0, false, 0}, {32, 30, false, 0},
        {33, -1, true, 1}, {127, -1, true, 1}, {0x80, -1, true, 0}, {0xFF, -1, true, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from no selection and the opposite of the expected enabled state, so
        // the result must come from ApplyMemoryHeader.
        p.Library.ComboBox1ItemIndex = -1;
        p.Library.ComboBox1Enabled = !c.enabled;
        p.Serial.ReceiveBuffer[4] = c.code;
        ui::ScopedResponder r;
        ApplyMemoryHeader(p);
        EXPECT_EQ(p.Library.ComboBox1ItemIndex, c.index) << int(c.code);
        EXPECT_EQ(p.Library.ComboBox1Enabled, c.enabled) << int(c.code);
        EXPECT_EQ(r.MessageTexts().size(), c.messages) << int(c.code);
        if (c.index >= 0) {
            EXPECT_EQ(p.Library.MemoryCount(), 1);
            EXPECT_EQ(p.Library.Send1Caption, "Update " + std::string(ModelTable[size_t(c.index)].ListText));
            EXPECT_FALSE(p.Library.SendPanelVisible);  // offline
        }
    }
}

TEST_F(LibraryWindow, ChoosingAModelShowsTheSendPanelOnlyWithALink) {
    auto lib = TestLibrary({TestImage(2, 1)});
    WriteFile(wd.Path(ModelLibraryFileName(4)), lib.data(), lib.size());
    p.Library.ComboBox1ItemIndex = 4;
    ComboBox1Change(p);
    // Without a link, choosing a model loads its file but keeps the send panel hidden. Once
    // UsbLinked is set, the same choice shows the panel.
    EXPECT_FALSE(p.Library.SendPanelVisible);
    p.Connect.UsbLinked = 1;
    ComboBox1Change(p);
    EXPECT_TRUE(p.Library.SendPanelVisible);
    EXPECT_EQ(p.Library.OpenDialog2FileName, ModelLibraryFileName(4));
}

// ---- Offline paths and USB errors ----

TEST(UsbErrors, ReportTexts) {
    // Statuses 1 to 6 append their own description to the caller's text. Any other status, such as
    // 7 or 17, appends nothing.
    const std::pair<FT_STATUS, const char*> cases[] = {
        {1, " - Invalid Handle..."}, {2, " - Device Not Found...."}, {3, " - Device Not Opened..."},
        {4, " - General IO Error..."}, {5, " - Insufficient Resources..."}, {6, " - Invalid Parameter ..."},
        {7, ""}, {17, ""}};
    for (auto [st, desc] : cases) {
        Program p;
        Prepare(p);
        p.Connect.UsbLinked = 1;
        p.Connect.LinkMode = LinkUsb;
        p.Connect.Visible = true;
        ui::ScopedResponder r;
        ReportUsbError(p, "USB Read Failed", st);
        ASSERT_EQ(r.MessageTexts().size(), 1u);
        EXPECT_EQ(r.MessageTexts()[0], std::string("USB Read Failed") + desc);
        EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
        EXPECT_EQ(r.calls[0].buttons, ui::Buttons::OK);
        // Every reported error also takes the program offline: the link is cleared, the offline
        // and USB buttons are pressed, the library window shows and device reads are disabled.
        EXPECT_EQ(p.Connect.LinkMode, 0);
        EXPECT_EQ(p.Connect.UsbLinked, 0);
        EXPECT_TRUE(p.Connect.OffLineB.StateOn);
        EXPECT_TRUE(p.Connect.USBButton.StateOn);
        EXPECT_TRUE(p.Library.Visible);
        EXPECT_FALSE(p.Connect.Visible);
        EXPECT_FALSE(p.Main.ReadButton.Enabled);
        EXPECT_EQ(p.Main.InfoLabel, "Status : Offline");
    }
    Program p;
    ui::ScopedResponder r;
    // Status 0 raises no box. With UsbErrorReportEnabled at 0, even a nonzero status stays silent.
    ReportUsbError(p, "x", 0);
    p.Usb.UsbErrorReportEnabled = 0;
    ReportUsbError(p, "x", 4);
    EXPECT_TRUE(r.calls.empty());
}

TEST(UsbErrors, NoDeviceGivesOneDialogAndOffline) {
    // An empty simulated device list makes the USB open fail with "Device Not Found".
    sim::ScopedDeviceList none({});
    Program p;
    Prepare(p);
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{std::string(UsbOpenText) + " - Device Not Found...."}));
    EXPECT_EQ(p.Connect.LinkMode, 0);
    EXPECT_EQ(p.Connect.UsbLinked, 0);
    EXPECT_TRUE(p.Library.Visible);
    EXPECT_EQ(p.Main.InfoLabel, "Status : Offline");
    EXPECT_FALSE(p.Usb.IsOpen());
}

TEST(Offline, TwoSpellingsOfTheOfflineStatus) {
    Program p;
    Prepare(p);
    p.Connect.EthernetLinked = 1;
    p.Connect.LinkMode = LinkEthernet;
    p.Serial.Visible = true;
    GoOffline(p);
    // GoOffline writes the status without a blank before the colon. OffLineBClick with TagOffline
    // writes it with one.
    EXPECT_EQ(p.Main.InfoLabel, "Status: Offline");
    EXPECT_FALSE(p.Serial.Visible);
    EXPECT_EQ(p.Connect.EthernetLinked, 0);
    OffLineBClick(p, TagOffline);
    EXPECT_EQ(p.Main.InfoLabel, "Status : Offline");
}

TEST(Offline, DeviceButtonsFollowTheLink) {
    Program p;
    Prepare(p);
    DisableDeviceButtons(p);
    // While offline, EnableDeviceButtons leaves the buttons as they are, so they stay disabled
    // after DisableDeviceButtons.
    EnableDeviceButtons(p);  // offline: left as they are
    EXPECT_FALSE(p.Main.WriteButton.Enabled);
    EXPECT_FALSE(p.Main.NProgramSpin.Enabled);
    p.Connect.UsbLinked = 1;
    EnableDeviceButtons(p);
    EXPECT_TRUE(p.Main.WriteButton.Enabled);
    EXPECT_TRUE(p.Main.OnlyChangeProgB.Enabled);
    EXPECT_TRUE(p.Main.NProgramSpin.Enabled);
}

TEST(MainMenu, CreationDefaults) {
    Program p;
    // The baud rate is set to 9600 first, so the test shows that form creation overwrites it with
    // 57600.
    p.Usb.UsbBaudRate = 9600;
    MainMenuFormCreate(p);
    EXPECT_EQ(p.Usb.UsbBaudRate, 57600u);
    EXPECT_EQ(p.Usb.UsbDataBits, 8);
    EXPECT_EQ(p.Usb.UsbStopBits, 0);
    EXPECT_EQ(p.Usb.UsbParity, 0);
    EXPECT_EQ(p.Usb.UsbFlowControl, 0);
    EXPECT_EQ(p.Main.SampleRate, 48000);
    EXPECT_EQ(p.Main.NProgramSpin.Value, 1);
    EXPECT_EQ(p.Main.SystemName, "NoName");
    EXPECT_EQ(p.Main.InfoLabel, "No Connected");
    EXPECT_EQ(p.RealTime.RealTimeTarget, 1);
    EXPECT_EQ(p.Main.RouteLevelA[1], 1.0);
    EXPECT_EQ(p.Main.RouteLevelB[2], 0.0);
}

TEST(MainMenu, Label9TwentiethClick) {
    Program p;
    Prepare(p);
    // Nineteen clicks show nothing. The twentieth click reveals both the copy and load-all
    // buttons.
    for (int i = 1; i <= 19; ++i) Label9Click(p);
    EXPECT_FALSE(p.Main.CopyAllMem.Visible);
    Label9Click(p);
    EXPECT_TRUE(p.Main.CopyAllMem.Visible);
    EXPECT_TRUE(p.Main.LoadAllMemB.Visible);
}

TEST(MainMenu, ResetAnsweredNoSendsNothing) {
    Program p;
    Prepare(p);
    p.Connect.UsbLinked = 1;
    EnableDeviceButtons(p);
    ui::ScopedResponder r;
    // With the answer No, the question is asked once with one default beep, and the reset button
    // comes back enabled.
    r.answers = {ui::Answer::No};
    MainResetDSPClick(p);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Do you want to RESET the DSP?"}));
    EXPECT_EQ(r.BeepCount(ui::BeepKind::Default), 1u);
    EXPECT_TRUE(p.Main.ResetDSP.Enabled);
}
