/*
 * Builds the byte data that the USB tests feed to the board code, and sets up a simulated board.
 * Memory images and the library file are filled from a seeded std::mt19937, so a given seed always
 * yields the same bytes. TestListing and ListingImage give a DSP listing as text and the bytes it
 * encodes, so a test can compare what was sent with what the listing says. BoardRig links a
 * pseudo-terminal board to a scoped device list, and Prepare creates the forms a Program needs
 * before its listing is set.
 */
#include "Fixture.h"

#include <QDir>

#include <cstdio>
#include <fstream>
#include <random>

#include "ftd2xx/ftd2xx.h"

namespace kortest {

// The coefficient area between CoefficientAreaOffset and FillOffset is random but seeded, so equal
// seeds give identical images. The header and fill are written around it. One extra byte takes the
// seed's low eight bits, so different seeds also differ there.
Bytes TestImage(int model, int seed, const std::string& name) {
    Bytes img(kormund::MemoryImageSize, 0);
    kormund::WriteImageHeader(img, name);
    img[kormund::ModelCodeOffset] = uint8_t(model);
    std::mt19937 rng{unsigned(seed)};
    for (size_t i = kormund::CoefficientAreaOffset; i < kormund::FillOffset; ++i) img[i] = uint8_t(rng());
    kormund::WriteImageFill(img);
    img[3569] = uint8_t(seed);
    return img;
}

// The first byte holds the image count, truncated to eight bits, and the images follow back to
// back from offset 1. Every byte after the last image stays zero from the value initialisation.
std::array<uint8_t, kormund::LibraryFileSize> TestLibrary(const std::vector<Bytes>& images) {
    std::array<uint8_t, kormund::LibraryFileSize> lib{};
    lib[0] = uint8_t(images.size());
    size_t p = 1;
    for (const auto& im : images) {
        std::copy(im.begin(), im.end(), lib.begin() + long(p));
        p += im.size();
    }
    return lib;
}

void WriteFile(const std::string& path, const void* data, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(n));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each line is five "0xNN, " fields, six characters apiece, and the same seed gives the same
// listing.
std::vector<std::string> TestListing(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    char buf[40];
    for (int i = 0; i < kormund::DspProgramLines; ++i) {
        unsigned v[5];
        for (auto& x : v) x = unsigned(rng() & 0xFF);
        std::snprintf(buf, sizeof buf, "0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, ", v[0], v[1], v[2], v[3], v[4]);
        lines.emplace_back(buf);
    }
    return lines;
}

Bytes ListingImage(const std::vector<std::string>& lines) {
    Bytes out;
    for (const auto& l : lines)
        for (int k = 0; k < 5; ++k) out.push_back(uint8_t(std::stoi(l.substr(size_t(6 * k + 2), 2), nullptr, 16)));
    return out;
}

std::string ListingText(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& l : lines) text += l + end;
    return text;
}

// The pty runs the board's logic, and the scoped device list exposes only its slave path.
// Forgetting the ftd2xx settings keeps one rig's settings out of the next.
BoardRig::BoardRig() {
    pty = std::make_unique<sim::PtyBoard>(board.Logic());
    devices = std::make_unique<sim::ScopedDeviceList>(std::vector<std::string>{pty->SlavePath()});
    ftd2xx::ForgetSettings();
}

BoardRig::~BoardRig() {
    // The device list is released while the pty it names still exists, the reverse of the build
    // order.
    devices.reset();
    pty.reset();
}

// The three forms are created before the listing is set, and seed 7 fixes which bytes the listing
// encodes.
void Prepare(kormund::Program& p) {
    kormund::MainMenuFormCreate(p);
    kormund::LoadAllMemFormCreate(p);
    kormund::StatusFormCreate(p);
    p.Serial.DspProgramListing = TestListing(7);
}

}  // namespace kortest
