#pragma once
// Shared pieces of the Kormund USB tests: a program state, a simulated board on a pseudo-terminal,
// library files in a temporary folder that the program takes for its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "harness/PtyBoard.h"
#include "kormund/Program.h"
#include "xelb22/Xelb22Board.h"

namespace kortest {

using sim::Bytes;

// A 3570-byte image naming model code `model`, whose bytes depend on `seed`.
Bytes TestImage(int model, int seed, const std::string& name = "Preset");
// A library holding the images, as the 57121 bytes of its file.
std::array<uint8_t, kormund::LibraryFileSize> TestLibrary(const std::vector<Bytes>& images);
void WriteFile(const std::string& path, const void* data, size_t n);
std::vector<uint8_t> ReadFile(const std::string& path);
// 1536 listing lines from a seed, in the exact line format.
std::vector<std::string> TestListing(unsigned seed);
// The image of a listing: 5 bytes per line.
Bytes ListingImage(const std::vector<std::string>& lines);
// A listing's file: each line followed by end.
std::string ListingText(const std::vector<std::string>& lines, const std::string& end = "\n");

// A board on a pseudo-terminal, listed as the one FTDI device.
struct BoardRig {
    sim::Xelb22Board board;
    std::unique_ptr<sim::PtyBoard> pty;
    std::unique_ptr<sim::ScopedDeviceList> devices;
    BoardRig();
    ~BoardRig();
};

// A temporary folder that stands in for the program's own folder (libraries, manuals).
struct WorkDir {
    QTemporaryDir dir;
    std::string Folder() const { return dir.path().toStdString() + "/"; }
    std::string Path(const std::string& name) const { return Folder() + name; }
};

// The state after the hidden form's and the library window's creation, with a listing.
void Prepare(kormund::Program& p);

// A prepared program beside the board, its libraries in a folder of the test's own.
class BoardTest : public ::testing::Test {
protected:
    BoardRig rig;
    WorkDir wd;
    kormund::Program p;
    void SetUp() override {
        p.Library.LibraryFolder = wd.Folder();
        Prepare(p);
    }
};

}  // namespace kortest
