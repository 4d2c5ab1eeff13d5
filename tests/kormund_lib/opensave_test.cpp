// Setup files: save, open, the older layout, rejected files and what loading leaves in the editors.
#include "LibFixture.h"

#include "kormund/SetupRecord.h"
#include "ui/Text.h"

#include <random>

using namespace kormund;
using namespace klib;

namespace {

// Adds two helpers over LibTest: Open loads the way the open dialog does, by first setting the
// name that dialog fills and then running OpenSetupFile, and Decode parses raw file bytes into a
// record so that tests can check stored fields directly.
class OpenSaveTest : public LibTest {
protected:
    bool Open(const std::string& path) {
        p.Setup.OpenDialog1FileName = path;
        return OpenSetupFile(p);
    }
    // DecodeSetupRecord's result is not checked here. Each test makes sure of the size and magic
    // before it decodes.
    TSetupFileRecord Decode(const Bytes& b) {
        TSetupFileRecord r;
        DecodeSetupRecord(b.data(), b.size(), r);
        return r;
    }
};

TEST_F(OpenSaveTest, SavedFileHoldsTheRecord) {
    const std::string path = SaveSeed("a.x22", 4);
    const Bytes b = ReadAll(path);
    // A saved setup file holds exactly one record and nothing after it.
    ASSERT_EQ(b.size(), SetupRecordSize);
    // The record opens with a length byte of 5 followed by five letters. MagicComparesExactly
    // changes each part of this.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{5, 'Q', 'U', 'E', 'N', 'F'}));
    const TSetupFileRecord r = Decode(b);
    EXPECT_EQ(r.Version, "2.0.");
    // The header field holds 100 characters: a deep build folder cuts the path.
    EXPECT_EQ(r.Header, ("Zelk Xelb 222.0.0.0" + path).substr(0, 100));
    EXPECT_EQ(r.SampleRate, 48000);
    EXPECT_EQ(r.SystemName, "Preset 4");
    EXPECT_EQ(r.ProjectName, "Project 4");
    EXPECT_EQ(r.PeqSetupInts, (std::array<int32_t, 2>{2, 2}));
    // Saving also sets the main caption, ending in the system name.
    EXPECT_EQ(p.Setup.MainCaption, "Xelb 22 - Quendo - Ruvo : Preset 4");
    // After the save, no leftover file with a ".tmp" suffix stays beside the setup file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".tmp")));
}

// Each text longer than its field is cut to that field's capacity: 45 becomes 40, 230 becomes 200
// and 31 becomes 30.
TEST_F(OpenSaveTest, LongTextsAreCut) {
    p.Main.SystemName = std::string(45, 'N');
    p.Setup.SystemInfo.Comments = std::string(230, 'c');
    p.Setup.SystemInfo.ProjectName = std::string(31, 'p');
    // A folder name of 120 characters makes sure that the header prefix plus the path passes 100,
    // so the cut is always tested.
    const std::string longDir = Path(std::string(120, 'd'));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(longDir)));
    p.Setup.SaveDialog1FileName = longDir + "/x.x22";
    ASSERT_TRUE(SaveSetupFile(p));
    const TSetupFileRecord r = Decode(ReadAll(p.Setup.SaveDialog1FileName));
    EXPECT_EQ(r.SystemName, std::string(40, 'N'));
    EXPECT_EQ(r.Comments, std::string(200, 'c'));
    EXPECT_EQ(r.ProjectName, std::string(30, 'p'));
    ASSERT_EQ(r.Header.size(), 100u);
    EXPECT_EQ(r.Header, ("Zelk Xelb 222.0.0.0" + p.Setup.SaveDialog1FileName).substr(0, 100));
}

// The reference level of the measured import is an edit of "0.0" from -140 to 140.
TEST_F(OpenSaveTest, ReferenceLevelFromARecordIsClampedAndRounded) {
    SeedSetup{5}.Apply(p);
    TSetupFileRecord rec = BuildSetupRecord(p, Path("s.x22"));
    struct Case {
        float stored;
        const char* text;
        long double value;
    } cases[] = {{91.26f, "91.3", 91.3L}, {1000, "140.0", 140}, {-1000, "-140.0", -140}, {NAN, "140.0", 140}};
    for (const auto& c : cases) {
        rec.ReferenceLevel = c.stored;
        // The same record is applied again for each case. Only ReferenceLevel changes between
        // runs.
        ApplySetupRecord(p, rec, Path("s.x22"));
        EXPECT_EQ(p.Setup.Imp.ImpDataForm.dBspl.Text, c.text) << c.stored;
        EXPECT_DOUBLE_EQ(double(p.Setup.Imp.ImpDataForm.dBspl.Value()), double(c.value)) << c.stored;
    }
}

// Saves, resets the editors, loads again, rebuilds the record and compares it byte by byte with
// the saved one, so every field that is stored has to survive the round trip.
TEST_F(OpenSaveTest, SaveAndLoadReproduceEveryStoredField) {
    SeedSetup{5}.Apply(p);
    auto& m = M();
    // fields the seed leaves alone, on values that float32 cannot hold exactly
    m.XoverOutputs[1].LowEdge.Fc = 81;  // the crossover editor keeps whole hertz
    // The loaded -7.3f compares equal to the float written here, so this value is kept exactly.
    m.RmsDynamics[3].Threshold = -7.3f;
    // GateTop and GateRamp come back as whole numbers (4.4 gives 4.0, 2.6 gives 3.0). The route
    // levels come back at one decimal (0.26 gives 0.3, 0.74 gives 0.7).
    m.RmsDynamics[1].GateTop = 4.4f;
    m.RmsDynamics[2].GateRamp = 2.6f;
    m.PeakDynamics[3].BoxPower = 123.0f;
    p.Main.RouteLevelA[1] = 0.26;
    p.Main.RouteLevelB[2] = 0.74;
    p.Setup.Imp.ImportFormat = ifMlssa;
    p.Setup.Imp.ImpDataForm.dBspl.SetValue(91.3L);
    // named as on the measuring machine (short, whatever the temp folder) and read beside the setup
    const std::string measured = "C:\\Measurements\\m1.txt";
    // Written beside the setup file so that the load finds it by its bare name. Its contents are
    // no MLSSA export, so the only box expected is that format's message.
    WriteAll(Path("m1.txt"), Bytes{'x', '\n'});
    p.Setup.Imp.ImpDataForm.Edit1 = measured;
    m.RelativeDistanceSamples[2] = 77;
    const TSetupFileRecord saved = BuildSetupRecord(p, Path("s.x22"));
    p.Setup.SaveDialog1FileName = Path("s.x22");
    ASSERT_TRUE(SaveSetupFile(p));

    // The editors are reset, the progress window is closed and the dialog log is cleared, so the
    // checks below see only what the load put there.
    InitialiseEditors(p, false);
    CloseProgresion(p);
    dialogs.Clear();
    ASSERT_TRUE(Open(Path("s.x22")));
    // the measured file is not an MLSSA export: its message only
    ASSERT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{measured + " is not a valid MLSSA exported data file."}));

    TSetupFileRecord again = BuildSetupRecord(p, Path("s.x22"));
    // After loading, both RouteState values are one less than the saved ones. Copying the saved
    // pair back lets the byte comparison check every other field.
    EXPECT_EQ(again.RouteState[0], saved.RouteState[0] - 1);
    EXPECT_EQ(again.RouteState[1], saved.RouteState[1] - 1);
    again.RouteState = saved.RouteState;  // loaded one less
    const auto a = EncodeSetupRecord(again), b = EncodeSetupRecord(saved);
    // Each differing byte is reported with its index.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "byte " << i;

    EXPECT_EQ(m.XoverOutputs[1].LowEdge.Fc, 81.0);
    EXPECT_EQ(m.RmsDynamics[3].Threshold, -7.3f);
    EXPECT_EQ(m.RmsDynamics[1].GateTop, 4.0f);
    EXPECT_EQ(m.RmsDynamics[2].GateRamp, 3.0f);
    EXPECT_EQ(p.Main.RouteLevelA[1], 0.3);
    EXPECT_EQ(p.Main.RouteLevelB[2], 0.7);
    EXPECT_EQ(p.Setup.Imp.ImpDataForm.dBspl.Text, "91.3");
    EXPECT_EQ(p.Setup.SystemInfo.Comments, "Comment\r\nline 5");
    EXPECT_EQ(p.Main.SystemName, "Preset 5");
    // the editors are left on crossover output 2, dynamics output 1, PEQ output 1 band 1
    EXPECT_EQ(m.CurrentXoverOutput, 2);
    EXPECT_EQ(m.RmsSelectedOutput, 1);
    EXPECT_EQ(m.PeqOutputIndex, 0);
    EXPECT_EQ(m.PEQForm.SpinFiltro.Value, 1);
    // the progress window shows DONE at 100 and went through every stage
    EXPECT_TRUE(p.Setup.Progresion.Visible);
    EXPECT_EQ(p.Setup.Progresion.Position, 100);
    EXPECT_EQ(p.Setup.Progresion.InfoL, "DONE");
    EXPECT_EQ(ui::Unmarked(p.Setup.Progresion.Label1), "Opening s.x22");
}

// A setup file keeps at most 99 characters of a measured file's path (a full field tells of a path
// that some writer cut): a save with a longer one says so and changes nothing; 99 are kept and read.
TEST_F(OpenSaveTest, AMeasuredPathLongerThanTheFileKeepsIsNotSaved) {
    const std::string folder = "C:\\Measurements\\";
    // Builds a path of exactly the given length. For example, named(99) is the 16-character
    // folder, then 79 'w's, then ".txt".
    auto named = [&](size_t length) { return folder + std::string(length - folder.size() - 4, 'w') + ".txt"; };
    const std::string path = SaveSeed("keep.x22", 3);
    const Bytes before = ReadAll(path);
    const std::string caption = p.Setup.MainCaption;
    p.Setup.Imp.ImportFormat = ifMiniLyzerSpl;
    struct Case {
        size_t edit1, edit2;  // lengths, 0 for none
        int refused;          // the edit the box names, 0 when saved
    };
    // The cases are: Edit1 at 100 or 150 is refused and named; Edit2 at 100 with no Edit1 is
    // refused; 99 with 256 names Edit2; 99 with 99 is saved.
    const Case cases[] = {{100, 0, 1}, {150, 0, 1}, {0, 100, 2}, {99, 256, 2}, {99, 99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit1) + " and " + std::to_string(c.edit2) + " characters");
        auto& imp = p.Setup.Imp.ImpDataForm;
        imp.Edit1 = c.edit1 ? named(c.edit1) : "";
        imp.Edit2 = c.edit2 ? named(c.edit2) : "";
        // SystemName is changed before each save, so a refused save can be seen to leave both the
        // file and the caption as they were.
        p.Main.SystemName = "Changed";
        p.Setup.SaveDialog1FileName = path;
        dialogs.Clear();
        if (c.refused) {
            EXPECT_FALSE(SaveSetupFile(p));
            const std::string& edit = c.refused == 1 ? imp.Edit1 : imp.Edit2;
            EXPECT_EQ(dialogs.MessageTexts(),
                      (std::vector<std::string>{path + " was not saved: the path of the measured file " + edit +
                                                " is longer than the 99 characters that a setup file keeps."}));
            EXPECT_EQ(dialogs.calls.at(0).type, ui::MsgType::Error);
            // A refused save rewrites nothing: the file still holds the bytes of the earlier save.
            EXPECT_EQ(ReadAll(path), before);
            EXPECT_EQ(p.Setup.MainCaption, caption);
            continue;
        }
        ASSERT_TRUE(SaveSetupFile(p));
        EXPECT_TRUE(dialogs.calls.empty());
        const TSetupFileRecord r = Decode(ReadAll(path));
        EXPECT_EQ(r.ImportFile1, imp.Edit1);
        EXPECT_EQ(r.ImportFile2, imp.Edit2);
        // read whole: the file of its name beside the setup file
        std::ofstream(Path(named(99).substr(folder.size()))) << "h\n" << std::string("40") + std::string(9, ' ') + "96\n"
                                                            << std::string("80") + std::string(9, ' ') + "99\n";
        ASSERT_TRUE(Open(path));
        EXPECT_TRUE(dialogs.calls.empty());
        // Edit1 comes back as the full 99-character path, because the stored field keeps all of
        // it.
        EXPECT_EQ(imp.Edit1, named(99));
        EXPECT_EQ(p.Setup.Imp.MeasuredMagnitude[1][0], -140.0f);  // below the file's 40 Hz: it was read
        EXPECT_EQ(p.Setup.Imp.MeasuredMagnitude[2][0], -140.0f);
    }
}

TEST_F(OpenSaveTest, StageTextsInOrder) {
    const std::string path = SaveSeed("t.x22", 2);
    // Stages is cleared so that it records only this load's (position, text) pairs.
    p.Setup.Progresion.Stages.clear();
    ASSERT_TRUE(Open(path));
    const std::vector<std::pair<int, std::string>> want{
        {0, "Reading VERSION and HEADER..."}, {5, "Reading PEQs..."}, {10, "Reading Gains, and Polarity..."},
        {15, "Reading CrossOvers..."}, {20, "Reading Dinamics..."}, {25, "Reading Sub Route..."},
        {28, "Reading Import File Route..."}, {30, "Updating Delays..."},
        {35, "Updating relative distance between speakers..."}, {45, "Updating Gains..."},
        {65, "Updating Xover..."}, {75, "Updating Dinamics..."}, {85, "Updating Equalization..."}, {100, "DONE"}};
    EXPECT_EQ(p.Setup.Progresion.Stages, want);
}

TEST_F(OpenSaveTest, OlderLayoutLoadsAfterTheWarningWithTheCurrentInputDelay) {
    const std::string path = SaveSeed("old.x22", 7);
    Bytes b = ReadAll(path);
    // Cutting the file to OldSetupRecordSize gives the older layout.
    b.resize(OldSetupRecordSize);
    WriteAll(path, b);
    InitialiseEditors(p, false);
    // This editor value is set before the load so that the test can check the load keeps it.
    M().InputDelaySamples = 321;
    dialogs.Clear();
    // Open returns false after the warning, yet the preset's fields do load.
    EXPECT_FALSE(Open(path));  // loaded, after the warning
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Warning);
    EXPECT_EQ(dialogs.calls[0].text, path + " is not a Xelb 22 File or is an older version (then re-save the file "
                                            "to translate it to VERSION 2.0.0.0");
    EXPECT_EQ(p.Main.SystemName, "Preset 7");
    EXPECT_EQ(M().InputDelaySamples, 321);
    // The fine-delay track shows 4159 minus the kept input delay: 4159 - 321 = 3838.
    EXPECT_EQ(M().DelayFinoForm.InDeltrack.Value, 4159 - 321);
    // The load clears the open dialog's file name.
    EXPECT_EQ(p.Setup.OpenDialog1FileName, "");
}

TEST_F(OpenSaveTest, WrongSizesAreRefused) {
    const std::string good = SaveSeed("g.x22", 1);
    const Bytes b = ReadAll(good);
    InitialiseEditors(p, false);
    // Each size in this list is refused. Growing the file pads it with zeros.
    for (size_t size : {size_t(0), size_t(1), size_t(6), size_t(2615), size_t(2617), size_t(2619), size_t(2621),
                        size_t(5240)}) {
        Bytes c = b;
        c.resize(size, 0);
        const std::string path = Path("w" + std::to_string(size) + ".x22");
        WriteAll(path, c);
        dialogs.Clear();
        EXPECT_FALSE(Open(path)) << size;
        EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{path + " is not a Xelb 22File"})) << size;
        EXPECT_EQ(dialogs.calls.at(0).type, ui::MsgType::Error);
        // The name stays at the "NoName" that InitialiseEditors left, which shows that a refused
        // file loads nothing.
        EXPECT_EQ(p.Main.SystemName, "NoName") << size;
        EXPECT_FALSE(p.Setup.Progresion.Visible);
        EXPECT_EQ(p.Setup.OpenDialog1FileName, "");
    }
}

TEST_F(OpenSaveTest, MagicComparesExactly) {
    const std::string good = SaveSeed("g.x22", 1);
    const Bytes b = ReadAll(good);
    InitialiseEditors(p, false);
    // The variants are: lowercase letters, length bytes of 4, 6 and 255, a changed last letter,
    // and all zeros. Every one of them is refused.
    const std::vector<Bytes> magics{{5, 'q', 'u', 'e', 'n', 'f'}, {4, 'Q', 'U', 'E', 'N', 'F'},
                                    {6, 'Q', 'U', 'E', 'N', 'F'}, {5, 'Q', 'U', 'E', 'N', 'G'},
                                    {255, 'Q', 'U', 'E', 'N', 'F'}, {0, 0, 0, 0, 0, 0}};
    for (const Bytes& magic : magics) {
        Bytes c = b;
        // Only the first six bytes are replaced. The rest of the valid record stays, so the magic
        // alone decides.
        std::copy(magic.begin(), magic.end(), c.begin());
        const std::string path = Path("m.x22");
        WriteAll(path, c);
        dialogs.Clear();
        EXPECT_FALSE(Open(path));
        EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{path + " is not a Xelb 22File"}));
        EXPECT_EQ(p.Main.SystemName, "NoName");
    }
}

TEST_F(OpenSaveTest, LengthBytesAboveCapacityReadNoFurtherThanTheField) {
    const std::string good = SaveSeed("g.x22", 1);
    Bytes b = ReadAll(good);
    // A length byte of 255, above the field's 40, must not read past the field.
    b[116] = 255;  // SystemName, string[40]
    b[219] = 255;  // Comments, string[200]
    b[2373] = 200; // ImportFile1, string[100]
    const std::string path = Path("len.x22");
    WriteAll(path, b);
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(p.Main.SystemName.size(), 40u);
    EXPECT_EQ(p.Setup.SystemInfo.Comments.size(), 200u);
    // Edit1 is checked only against its 100-character capacity, not for an exact length.
    EXPECT_LE(p.Setup.Imp.ImpDataForm.Edit1.size(), 100u);
}

TEST_F(OpenSaveTest, TemperatureOutsideTheSpinLoadsAsTheNearerBound) {
    // The pairs show the clamp to the spin's range: 80 loads as 50, -5 loads as 0, and 33 stays
    // 33.
    for (auto [stored, loaded] : std::vector<std::pair<int32_t, int>>{{80, 50}, {-5, 0}, {33, 33}}) {
        TSetupFileRecord r = BuildSetupRecord(p, "x");
        r.Temperature = stored;
        const auto bytes = EncodeSetupRecord(r);
        const std::string path = Path("temp.x22");
        WriteAll(path, Bytes(bytes.begin(), bytes.end()));
        ASSERT_TRUE(Open(path));
        EXPECT_EQ(M().DelayFinoForm.TemperaturaSpin.Value, loaded) << stored;
    }
}

TEST_F(OpenSaveTest, MissingFileIsReportedAndNothingLoaded) {
    dialogs.Clear();
    EXPECT_FALSE(Open(Path("none.x22")));
    // A missing file gives two boxes. The second is an error, and nothing is loaded.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].type, ui::MsgType::Error);
    EXPECT_EQ(p.Main.SystemName, "NoName");
}

TEST_F(OpenSaveTest, UnwritableFileIsReported) {
    // The folder does not exist, so the file cannot be written. Exactly one error box follows.
    p.Setup.SaveDialog1FileName = Path("no/such/folder/x.x22");
    EXPECT_FALSE(SaveSetupFile(p));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
}

TEST_F(OpenSaveTest, ModelFaultOfAFileEndsInAnErrorBox) {
    TSetupFileRecord r = BuildSetupRecord(p, "x");
    r.PeqBands1[0] = {0.0, 0.0, 0.0, ftPeaking};  // a peaking band at 0 Hz with Q 0
    const auto bytes = EncodeSetupRecord(r);
    const std::string path = Path("fault.x22");
    WriteAll(path, Bytes(bytes.begin(), bytes.end()));
    dialogs.Clear();
    // The load fails, a single error box reports it, and the progress window is hidden again.
    EXPECT_FALSE(Open(path));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
    EXPECT_FALSE(p.Setup.Progresion.Visible);
}

}  // namespace

namespace {

// Random contents behind a valid size and magic: loading ends loaded or in an error box, never in a
// crash or an escaped fault.
TEST_F(OpenSaveTest, RandomRecordsLoadOrAreReported) {
    // A fixed seed makes the twelve random records the same on every run.
    std::mt19937 rng(99);
    for (int round = 0; round < 12; ++round) {
        Bytes b(SetupRecordSize);
        for (auto& x : b) x = uint8_t(rng());
        const Bytes magic{5, 'Q', 'U', 'E', 'N', 'F'};
        // The magic is written over the random bytes so that the load goes past the size and magic
        // checks into the fields.
        std::copy(magic.begin(), magic.end(), b.begin());
        const std::string path = Path("r.x22");
        WriteAll(path, b);
        dialogs.Clear();
        bool loaded = false;
        EXPECT_NO_THROW(loaded = Open(path)) << round;
        // A failed load has to leave at least one box and a hidden progress window.
        if (!loaded) {
            ASSERT_FALSE(dialogs.calls.empty()) << round;
            EXPECT_FALSE(p.Setup.Progresion.Visible);
        }
        // GeneraBClick runs after every round, whether or not the load succeeded, and must not
        // throw either.
        EXPECT_NO_THROW(GeneraBClick(p));
    }
}

TEST_F(OpenSaveTest, RandomImagesDecodeWithoutEscapedFaults) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        for (auto& x : p.Serial.ReceiveBuffer) x = uint8_t(rng());
        try {
            // A FloatingPointError from this decode is accepted. Any other exception escapes and
            // fails the test.
            DecodeParameterArea(p);
        } catch (const FloatingPointError&) {
        }
        // Whatever the bytes, the system name comes out at exactly 40 characters and the
        // temperature within 0..50.
        EXPECT_EQ(p.Main.SystemName.size(), 40u);
        EXPECT_GE(M().DelayFinoForm.TemperaturaSpin.Value, 0);
        EXPECT_LE(M().DelayFinoForm.TemperaturaSpin.Value, 50);
    }
}

}  // namespace
