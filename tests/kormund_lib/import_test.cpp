// Batch import of setup files into the library buffer, from the library window's commands.
#include "LibFixture.h"

#include "kormund/LoadAllMemfr.h"
#include "kormund/WSerial_Interface.h"

using namespace kormund;
using namespace klib;

namespace {

// Answers the library window's file dialogs.
class DialogHost : public FormHost {
public:
    std::vector<std::string> files;
    std::string savePath;
    int openCount = 0;
    void Sync() override {}
    bool RunOpenSetupFilesDialog(const std::string&, std::vector<std::string>& out) override {
        ++openCount;
        out = files;
        return !files.empty();
    }
    bool RunSaveLibraryDialog(const std::string&, std::string& fileName) override {
        if (savePath.empty()) return false;
        fileName = savePath;
        return true;
    }
};

class ImportTest : public LibTest {
protected:
    DialogHost host;
    std::vector<std::string> setups;

    void SetUp() override {
        LibTest::SetUp();
        MainMenuFormCreate(p);
        LoadAllMemFormCreate(p);
        p.Connect.UsbLinked = 1;  // device buttons come back only with a link
        p.Host = &host;
    }
    void TearDown() override { p.Host = nullptr; }
    void MakeSetups(int n) {
        for (int i = 1; i <= n; ++i) setups.push_back(SaveSeed("s" + std::to_string(i) + ".x22", i));
        InitialiseEditors(p, false);
        CloseProgresion(p);
        dialogs.Clear();
    }
    const std::array<uint8_t, LibraryFileSize>& Lib() const { return p.Library.LibraryBuffer; }
    // The library's records must follow one another exactly; the rest stays zero.
    void ExpectRecords(int count) {
        ASSERT_EQ(p.Library.MemoryCount(), count);
        size_t pos = 1;
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(RecordImageLength(Lib(), pos), ImageLength) << i;
            std::string name(Lib().begin() + std::ptrdiff_t(pos + PresetNameOffset),
                             Lib().begin() + std::ptrdiff_t(pos + PresetNameOffset + PresetNameLength));
            const std::string want = "Preset " + std::to_string(i);
            EXPECT_EQ(name, want + std::string(40 - want.size(), ' '));
            EXPECT_EQ(Lib()[pos + 4], 1);
            EXPECT_EQ(Lib()[pos + FillEnd], FillByte);
            pos += MemoryImageSize;
        }
        for (size_t i = pos; i < Lib().size(); ++i) ASSERT_EQ(Lib()[i], 0) << "byte " << i;
    }
};

TEST_F(ImportTest, MoreThanThirteenFilesGiveThirteen) {
    MakeSetups(14);
    for (size_t selected : {size_t(14), size_t(300)}) {
        host.files.clear();
        for (size_t i = 0; i < selected; ++i) host.files.push_back(setups[i % setups.size()]);
        dialogs.Clear();
        LoadDirectoryBClick(p);
        EXPECT_EQ(dialogs.BeepCount(ui::BeepKind::Default), 1u) << selected;
        EXPECT_EQ(dialogs.MessageTexts(),
                  (std::vector<std::string>{"You are selecting more than 13 memories. Only the first 13 memories "
                                            "will be read."}));
        EXPECT_EQ(dialogs.calls.back().type, ui::MsgType::Plain);
        ExpectRecords(13);
        EXPECT_EQ(p.Library.EditText[12], "Preset 13" + std::string(31, ' '));
        EXPECT_TRUE(p.Main.ReadButton.Enabled);
    }
}

TEST_F(ImportTest, NoFileSelected) {
    p.Library.LibraryBuffer[5] = 9;
    LoadDirectoryBClick(p);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(p.Library.MemoryCount(), 0);
    EXPECT_EQ(Lib()[5], 0);
    EXPECT_TRUE(p.Main.ReadButton.Enabled);
    EXPECT_TRUE(p.Main.WriteButton.Enabled);
}

TEST_F(ImportTest, ThirdOfFiveWithAWrongSizeLeavesTwo) {
    MakeSetups(5);
    Bytes b = ReadAll(setups[2]);
    b.push_back(0);
    WriteAll(setups[2], b);
    host.files = setups;
    LoadDirectoryBClick(p);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{setups[2] + " is not a Xelb 22File"}));
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
    ExpectRecords(2);
    EXPECT_EQ(p.Library.EditText[2], "");
    EXPECT_TRUE(p.Main.ReadButton.Enabled);
    EXPECT_FALSE(p.Setup.Progresion.Visible);
}

TEST_F(ImportTest, WrongMagicEndsTheImport) {
    MakeSetups(3);
    Bytes b = ReadAll(setups[1]);
    b[1] = 'q';
    WriteAll(setups[1], b);
    host.files = setups;
    LoadDirectoryBClick(p);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{setups[1] + " is not a Xelb 22File"}));
    ExpectRecords(1);
}

TEST_F(ImportTest, OlderFileTakesThePreviousInputDelay) {
    MakeSetups(3);
    Bytes b = ReadAll(setups[2]);
    b.resize(OldSetupRecordSize);
    WriteAll(setups[2], b);
    host.files = setups;
    LoadDirectoryBClick(p);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Warning);
    ExpectRecords(3);
    // word 6 of the third image holds the input delay of the second file, plus one
    const size_t third = 1 + 2 * MemoryImageSize;
    EXPECT_EQ(Bytes(Lib().begin() + std::ptrdiff_t(third + 124), Lib().begin() + std::ptrdiff_t(third + 128)),
              Vec(IntegerWord(SeedSetup{2}.InputDelay() + 1)));
    EXPECT_EQ(Lib()[third + ParameterAreaOffset + 179], uint8_t(SeedSetup{2}.InputDelay()));
}

TEST_F(ImportTest, MissingFileEndsTheImportWithWhatWasBuilt) {
    MakeSetups(2);
    host.files = {setups[0], Path("gone.x22"), setups[1]};
    LoadDirectoryBClick(p);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Warning);
    EXPECT_EQ(dialogs.calls[1].type, ui::MsgType::Error);
    ExpectRecords(1);
}

TEST_F(ImportTest, SaveWithoutLibraryAsksForFilesThenSavesWhatWasBuilt) {
    MakeSetups(2);
    host.files = setups;
    host.savePath = Path("lib.m22");
    MakeLibraryBClick(p);  // nothing loaded yet: the warning, then the import
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"You must to Load the files before saving"}));
    ExpectRecords(2);
    MakeLibraryBClick(p);
    const Bytes saved = ReadAll(host.savePath);
    ASSERT_EQ(saved.size(), LibraryFileSize);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), Lib().begin()));
}

TEST_F(ImportTest, PeakTablesOfEachImageFollowItsFile) {
    MakeSetups(2);
    // The tables the peak editor computes for the second setup, in a program of its own.
    Program q;
    InitialiseEditors(q, false);
    SeedSetup{2}.Apply(q);
    host.files = setups;
    LoadDirectoryBClick(p);
    ExpectRecords(2);
    const size_t second = 1 + MemoryImageSize;
    for (int n = 1; n <= 2; ++n)
        for (size_t j = 0; j < 33; ++j) {
            const size_t at = second + CoefficientAreaOffset + 4 * ((n == 1 ? 249 : 284) + j);
            EXPECT_EQ(Bytes(Lib().begin() + std::ptrdiff_t(at), Lib().begin() + std::ptrdiff_t(at + 4)),
                      Vec(CoefWord(Editors(q).Model.PeakDynamics[n].DspGains[j])))
                << "output " << n << " gain " << j;
        }
}

}  // namespace
