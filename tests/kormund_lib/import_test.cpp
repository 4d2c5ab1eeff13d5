// Batch import of setup files into the library buffer, from the library window's commands.
#include "LibFixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "kormund/LoadAllMemfr.h"
#include "kormund/WSerial_Interface.h"
#include "ui/Text.h"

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
    // One setup per pair, naming the pair's measured files (Edit1, Edit2) of the import window.
    std::vector<std::string> SaveNaming(const std::vector<std::pair<std::string, std::string>>& measured) {
        std::vector<std::string> saved;
        for (size_t i = 0; i < measured.size(); ++i) {
            p.Setup.Imp.ImpDataForm.Edit1 = measured[i].first;
            p.Setup.Imp.ImpDataForm.Edit2 = measured[i].second;
            saved.push_back(SaveSeed("m" + std::to_string(i + 1) + ".x22", int(i) + 1));
        }
        InitialiseEditors(p, false);
        CloseProgresion(p);
        dialogs.Clear();
        return saved;
    }
    // A measured file's path on the machine that measured it: short whatever the temp folder, and
    // not here, so the import reads the file of its name beside the setup file.
    static std::string MeasuringMachine(const std::string& name) { return "C:\\Measurements\\" + name; }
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

TEST_F(ImportTest, MeasuredFilesThatAreNotRegularFilesAreRefusedAndTheBatchGoesOn) {
    const std::string fifo = Path("measured.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Named by the path it had on the measuring machine, the FIFO is met beside the setup files.
    host.files = SaveNaming({{"", ""}, {"/dev/zero", ""}, {"", MeasuringMachine("measured.fifo")}});
    LoadDirectoryBClick(p);
    EXPECT_EQ(dialogs.MessageTexts(),
              (std::vector<std::string>{"/dev/zero is not a regular file.", fifo + " is not a regular file."}));
    ExpectRecords(3);
    EXPECT_EQ(p.Library.EditText[2], "Preset 3" + std::string(32, ' '));
    EXPECT_TRUE(p.Main.ReadButton.Enabled);
    EXPECT_FALSE(p.Setup.Progresion.Visible);
}

// A fault met in one file of a batch stops the batch in a box that names that file; the library keeps
// the records built before it and the buttons come back.
TEST_F(ImportTest, AFaultStopsTheBatchInABoxThatNamesTheFile) {
    std::ofstream(Path("big.txt")) << "h\n" << std::string("40") + std::string(9, ' ') + "90\n"
                       << std::string("80") + std::string(9, ' ') + "1e39\n";
    struct Case {
        const char* what;
        std::function<void(TSetupFileRecord&)> spoil;
        std::string text;
    };
    const Case cases[] = {
        {"a band at 0 Hz with Q 0", [](TSetupFileRecord& r) { r.PeqBands1[0] = {0.0, 0.0, 0.0, ftPeaking}; },
         "Invalid floating point operation"},
        {"an averaging coefficient no coefficient word holds",  // met by the builder
         [](TSetupFileRecord& r) { r.RmsDynamics[0].RmsAverageCoef = 1e30f; }, "Invalid floating point operation"},
        {"a measured level beyond the float",
         [&](TSetupFileRecord& r) {
             r.ImportFile1 = MeasuringMachine("big.txt");  // read beside the setup files
             r.ImportFormat = ifMiniLyzerSpl;
         },
         "'1e39' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setups.clear();
        p.Setup.Imp.ImpDataForm.Edit1.clear();  // what the failed file of the case before left
        MakeSetups(3);
        Bytes b = ReadAll(setups[1]);
        TSetupFileRecord r;
        DecodeSetupRecord(b.data(), b.size(), r);
        c.spoil(r);
        const auto spoiled = EncodeSetupRecord(r);
        WriteAll(setups[1], Bytes(spoiled.begin(), spoiled.end()));
        host.files = setups;
        dialogs.Clear();
        LoadDirectoryBClick(p);
        EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{setups[1] + ": " + c.text}));
        EXPECT_EQ(dialogs.calls.at(0).type, ui::MsgType::Error);
        ExpectRecords(1);
        EXPECT_EQ(p.Library.EditText[1], "");
        EXPECT_TRUE(p.Main.ReadButton.Enabled);
        EXPECT_TRUE(p.Main.WriteButton.Enabled);
        EXPECT_FALSE(p.Setup.Progresion.Visible);
    }
}

// A measured path that fills its 100 characters was cut by the program that wrote the setup file
// (older ones cut without a word): whatever has the cut name beside the setup file is not read as the
// user's measured file, and a box says why the response is missing; the preset itself is taken.
TEST_F(ImportTest, AMeasuredPathThatFillsItsFieldIsNotTakenForTheUsersFile) {
    // The user chose C:\Measurements\mmm...\woofer-near-field.txt; the record kept 100 characters.
    const std::string chosen = MeasuringMachine(std::string(70, 'm') + "\\woofer-near-field.txt");
    const std::string cut = chosen.substr(0, 100);
    const std::string cutName = cut.substr(cut.find_last_of('\\') + 1);
    ASSERT_EQ(cutName, "woofer-near-f");
    const std::string box = cut + " may be cut short: it fills all 100 characters that a setup file keeps for a path. "
                                  "It was not read.";
    enum There { AFile, AFolder, Nothing };
    struct Case {
        const char* what;
        There there;
        uint8_t lengthByte;  // of the field as stored
    };
    const Case cases[] = {{"a measured file of the cut name", AFile, 100},
                          {"a folder of the cut name", AFolder, 100},
                          {"nothing of the cut name", Nothing, 100},
                          {"a length byte above the field", AFile, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setups.clear();
        p.Setup.Imp.ImpDataForm.Edit1.clear();  // what the case before left
        MakeSetups(1);
        const std::string beside = Path(cutName);
        std::filesystem::remove_all(beside);
        if (c.there == AFile)
            std::ofstream(beside) << "h\n" << std::string("40") + std::string(9, ' ') + "96\n"
                                  << std::string("80") + std::string(9, ' ') + "99\n";
        if (c.there == AFolder) std::filesystem::create_directory(beside);
        TSetupFileRecord r;
        const Bytes b = ReadAll(setups[0]);
        DecodeSetupRecord(b.data(), b.size(), r);
        r.ImportFile1 = cut;
        r.ImportFormat = ifMiniLyzerSpl;
        auto spoiled = EncodeSetupRecord(r);
        spoiled[2373] = c.lengthByte;
        WriteAll(setups[0], Bytes(spoiled.begin(), spoiled.end()));
        host.files = setups;
        dialogs.Clear();
        LoadDirectoryBClick(p);
        EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{box}));
        EXPECT_EQ(dialogs.calls.at(0).type, ui::MsgType::Plain);
        ExpectRecords(1);
        EXPECT_EQ(p.Setup.Imp.MeasuredMagnitude[1][0], 0.0f);  // nothing read
        EXPECT_EQ(p.Setup.Imp.ImpDataForm.Edit1, cut);
    }
}

// A measured file that a setup file names and that is neither under its path nor beside the setup
// file is named in a box; the other measured file and the preset are taken.
TEST_F(ImportTest, AMeasuredFileFoundNowhereIsNamedInABox) {
    std::ofstream(Path("here.txt")) << "h\n" << std::string("40") + std::string(9, ' ') + "96\n"
                                    << std::string("80") + std::string(9, ' ') + "99\n";
    p.Setup.Imp.ImportFormat = ifMiniLyzerSpl;
    host.files = SaveNaming({{MeasuringMachine("gone.txt"), MeasuringMachine("here.txt")}});
    LoadDirectoryBClick(p);
    const std::string missing = std::strerror(ENOENT);
    EXPECT_EQ(dialogs.MessageTexts(),
              (std::vector<std::string>{"C:\\Measurements\\gone.txt cannot be read (" + missing + "), nor " +
                                        Path("gone.txt") + " (" + missing + ")."}));
    EXPECT_EQ(dialogs.calls.at(0).type, ui::MsgType::Plain);
    ExpectRecords(1);
    const ImpData& imp = p.Setup.Imp;
    EXPECT_EQ(imp.ImpDataForm.Edit1, "");  // forgotten, after the box
    EXPECT_EQ(imp.MeasuredMagnitude[1][0], 0.0f);
    EXPECT_EQ(imp.ImpDataForm.Edit2, MeasuringMachine("here.txt"));
    EXPECT_EQ(imp.MeasuredMagnitude[2][0], -140.0f);  // read: below its 40 Hz
}

// A setup file or a library chosen in a dialog may be a FIFO or a device: refused, never waited on.
TEST_F(ImportTest, SetupFilesAndLibrariesThatAreNotRegularFilesAreRefused) {
    MakeSetups(2);
    const std::string fifo = Path("setup.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& odd : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(odd);
        host.files = {setups[0], odd, setups[1]};
        dialogs.Clear();
        LoadDirectoryBClick(p);
        EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{odd + " is not a Xelb 22File"}));
        ExpectRecords(1);
        EXPECT_TRUE(p.Main.ReadButton.Enabled);

        std::array<uint8_t, LibraryFileSize> lib{};
        lib[0] = 7;
        EXPECT_EQ(ui::Unmarked(ReadLibraryFile(odd, lib)), "The library file " + odd + " is not a regular file.");
        EXPECT_EQ(lib[0], 7);
    }
}

}  // namespace
