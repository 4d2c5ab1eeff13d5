// Setup files -> batch import -> ".m22" library -> Update of the simulated board over USB -> each
// memory read back decodes to the settings of its setup file.
#include "LibFixture.h"

#include "Fixture.h"
#include "kormund/Connect.h"
#include "kormund/LoadAllMemfr.h"
#include "kormund/WSerial_Interface.h"

using namespace kormund;
using namespace klib;

namespace {

// A FormHost whose dialogs never ask: the open-files dialog returns `files` and the save dialog
// returns `savePath`, both reporting success. This lets the import and save commands run
// unattended, and `Sync` does nothing.
class FilesHost : public FormHost {
public:
    std::vector<std::string> files;
    std::string savePath;
    void Sync() override {}
    bool RunOpenSetupFilesDialog(const std::string&, std::vector<std::string>& out) override {
        out = files;
        return true;
    }
    bool RunSaveLibraryDialog(const std::string&, std::string& fileName) override {
        fileName = savePath;
        return true;
    }
};

class LibraryEndToEnd : public LibTest {
protected:
    kortest::BoardRig rig;
    FilesHost host;
    // `LibTest::SetUp` runs first, then `kortest::Prepare(p)`, and only then is `p` pointed at
    // this fixture's host. `TearDown` clears the pointer before `host` is destroyed along with the
    // fixture.
    void SetUp() override {
        LibTest::SetUp();
        kortest::Prepare(p);
        p.Host = &host;
    }
    void TearDown() override { p.Host = nullptr; }
};

TEST_F(LibraryEndToEnd, ThirteenSetupsToTheBoardAndBack) {
    // Writes setup1.x22 through setup13.x22, each from seed `i`; their paths are what the open
    // dialog hands to `LoadDirectoryBClick`.
    for (int i = 1; i <= 13; ++i) host.files.push_back(SaveSeed("setup" + std::to_string(i) + ".x22", i));
    InitialiseEditors(p, false);
    CloseProgresion(p);
    // Cleared so that the check after the import sees only messages raised by the import itself.
    dialogs.Clear();

    LoadDirectoryBClick(p);
    ASSERT_TRUE(dialogs.calls.empty()) << dialogs.MessageTexts().front();
    ASSERT_EQ(p.Library.MemoryCount(), 13);
    host.savePath = Path("Built.m22");
    MakeLibraryBClick(p);
    ASSERT_EQ(ReadAll(host.savePath).size(), LibraryFileSize);

    // The updater opens the saved file and writes it to the board.
    p.Library.LibraryBuffer.fill(0);
    // The buffer was zeroed just before, so the count of 13 after opening can only come from the
    // saved file.
    p.Library.OpenDialog2FileName = host.savePath;
    OpenLibraryBClick(p);
    ASSERT_EQ(p.Library.MemoryCount(), 13);
    UsbConnect(p);
    ASSERT_EQ(p.Connect.UsbLinked, 1);
    dialogs.Clear();
    Send1Click(p);
    ASSERT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));

    const auto lib = p.Library.LibraryBuffer;
    for (int i = 1; i <= 13; ++i) {
        // The library buffer holds one leading byte, then the memory images back to back. Memory
        // `i` starts at `1 + (i - 1) * MemoryImageSize`; for example, memory 3 starts at `1 + 2 *
        // MemoryImageSize`.
        const size_t at = 1 + size_t(i - 1) * MemoryImageSize;
        EXPECT_EQ(rig.board.Memory(i), Bytes(lib.begin() + std::ptrdiff_t(at),
                                              lib.begin() + std::ptrdiff_t(at + MemoryImageSize))) << i;
        // Each read opens its own USB link and closes it afterwards; the updater's link from
        // `Send1Click` is not reused.
        UsbConnect(p);
        ReadMemoryUsb(p, i);
        UsbClose(p.Usb);
        ASSERT_TRUE(std::equal(lib.begin() + std::ptrdiff_t(at), lib.begin() + std::ptrdiff_t(at + MemoryImageSize),
                               p.Serial.ReceiveBuffer.begin())) << i;
        // Editors are reset before decoding, so the values checked come from the received
        // parameter area and not from the previous memory.
        InitialiseEditors(p, false);
        DecodeParameterArea(p);
        SeedSetup{i}.ExpectDecoded(p, true);
    }
}

}  // namespace
