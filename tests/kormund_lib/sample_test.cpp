// The measured sample that the build puts beside Kormund (build/kormund/measured/), imported the way
// a user tries it: the library window's batch import of its setup file.
#include "LibFixture.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#include "kormund/LoadAllMemfr.h"

using namespace kormund;
using namespace klib;

namespace {

using SampleMeasured = LibTest;

// The grid point nearest to f Hz.
size_t Near(const TFreqGrid& grid, double f) {
    size_t best = 0;
    for (size_t g = 0; g <= size_t(grid.GridPoints); ++g)
        if (std::abs(grid.FreqGrid[g] - f) < std::abs(grid.FreqGrid[best] - f)) best = g;
    return best;
}

TEST_F(SampleMeasured, ItsSetupFileBringsTheResponseFromBesideIt) {
    // The setup file names the response by the path it had on the measuring machine, which is not
    // here: the import finds it by its name beside the setup file.
    p.Library.OpenDialog1Files = {KORMUND_DIR "measured/woofer-measured.x22"};
    ImportSetupFiles(p);
    for (const auto& c : dialogs.calls) ADD_FAILURE() << "box: " << c.text;
    ASSERT_EQ(p.Library.MemoryCount(), 1);
    const auto& lib = p.Library.LibraryBuffer;
    const std::string name(lib.begin() + 1 + PresetNameOffset, lib.begin() + 1 + PresetNameOffset + PresetNameLength);
    EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), "AR-8 Monitor Preset 1");
    const ImpData& imp = p.Setup.Imp;
    EXPECT_EQ(imp.ImpDataForm.Edit1, "C:\\Measurements\\woofer-clio.txt");  // kept: the file was read
    EXPECT_EQ(imp.ImportFormat, ifClio);

    // The woofer's curve against the 90 dB reference: flat in the band, down below 55 Hz, nothing
    // outside the file's 25 Hz .. 16 kHz.
    const TFreqGrid& grid = Editors(p).Model.Grid;
    const auto& mag = imp.MeasuredMagnitude[1];
    ASSERT_LT(grid.FreqGrid[0], 25);
    ASSERT_GT(grid.FreqGrid[size_t(grid.GridPoints)], 16000);
    EXPECT_EQ(mag[0], -140.0f);
    EXPECT_EQ(mag[size_t(grid.GridPoints)], -140.0f);
    EXPECT_LT(mag[Near(grid, 30)], -15.0f);
    EXPECT_NEAR(mag[Near(grid, 500)], 0.0f, 0.5f);
    EXPECT_GT(mag[Near(grid, 120)], 1.0f);  // the rise at 120 Hz
    EXPECT_LT(mag[Near(grid, 10000)], -10.0f);
    for (size_t g = 0; g <= size_t(grid.GridPoints); ++g) EXPECT_EQ(imp.MeasuredMagnitude[2][g], 0.0f) << g;
}

TEST_F(SampleMeasured, AResponseChangedOutOfItsLayoutIsNamedInABox) {
    // A copy of the sample whose response lost its header line, as a user may try it.
    const std::string folder = Path("measured/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const char* name : {"woofer-measured.x22", "woofer-clio.txt"})
        WriteAll(folder + name, ReadAll(std::string(KORMUND_DIR "measured/") + name));
    Bytes text = ReadAll(folder + "woofer-clio.txt");
    ASSERT_GT(text.size(), 4u);
    ASSERT_EQ(text[4], 'F');
    text[4] = 'f';
    WriteAll(folder + "woofer-clio.txt", text);

    p.Library.OpenDialog1Files = {folder + "woofer-measured.x22"};
    ImportSetupFiles(p);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, "C:\\Measurements\\woofer-clio.txt is not a valid CLIO exported data file.");
    EXPECT_EQ(p.Library.MemoryCount(), 1);  // the preset itself is taken
    EXPECT_EQ(p.Setup.Imp.MeasuredMagnitude[1][0], 0.0f);
}

// The sample's setup file alone, its response nowhere: a box names the response, and the preset is
// still listed.
TEST_F(SampleMeasured, WithoutItsResponseABoxNamesIt) {
    const std::string folder = Path("alone/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    WriteAll(folder + "woofer-measured.x22", ReadAll(KORMUND_DIR "measured/woofer-measured.x22"));
    p.Library.OpenDialog1Files = {folder + "woofer-measured.x22"};
    ImportSetupFiles(p);
    const std::string missing = std::strerror(ENOENT);
    EXPECT_EQ(dialogs.MessageTexts(),
              (std::vector<std::string>{"C:\\Measurements\\woofer-clio.txt cannot be read (" + missing + "), nor " +
                                        folder + "woofer-clio.txt (" + missing + ")."}));
    EXPECT_EQ(p.Library.MemoryCount(), 1);
    for (size_t g = 0; g <= size_t(Editors(p).Model.Grid.GridPoints); ++g)
        EXPECT_EQ(p.Setup.Imp.MeasuredMagnitude[1][g], 0.0f) << g;
}

}  // namespace
