// The files Kormund writes whole (setup file, library) keep a neighbour, a link and a mode, and a
// failed save keeps the old file.
#include "LibFixture.h"

#include "kormund/LoadAllMemfr.h"
#include "support/WholeFile.h"

using namespace kormund;
using namespace klib;

namespace {

class WholeFileTest : public LibTest {};

TEST_F(WholeFileTest, SetupFileAndLibrary) {
    SeedSetup{3}.Apply(p);
    p.Library.LibraryBuffer.fill(0x5A);
    struct Case {
        const char* name;
        const char* ext;
        size_t size;
        wholefile::Writer write;
    };
    const Case cases[] = {
        {"setup file", ".x22", SetupRecordSize,
         [&](const std::string& path) {
             p.Setup.SaveDialog1FileName = path;
             return SaveSetupFile(p);
         }},
        {"library", ".m22", LibraryFileSize,
         [&](const std::string& path) {
             dialogs.Clear();
             WriteLibraryFile(p, path);
             return dialogs.calls.empty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        wholefile::ExpectWrittenWhole(Path(c.name), c.ext, c.size, c.write);
    }
}

TEST_F(WholeFileTest, AFailedSaveSaysSo) {
    const std::string setup = Path("s.x22"), library = Path("l.m22");
    wholefile::Put(setup, "old");
    wholefile::Put(library, "old");
    {
        wholefile::FileSizeLimit limit(100);
        p.Setup.SaveDialog1FileName = setup;
        EXPECT_FALSE(SaveSetupFile(p));
        WriteLibraryFile(p, library);
    }
    EXPECT_EQ(dialogs.MessageTexts(),
              (std::vector<std::string>{"I/O error: cannot write " + setup, "Cannot write the library file " + library + "."}));
    EXPECT_EQ(wholefile::Read(setup), "old");
    EXPECT_EQ(wholefile::Read(library), "old");
}

}  // namespace
