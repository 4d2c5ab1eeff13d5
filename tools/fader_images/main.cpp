// Writes the fader's pictures as 24-bit BMP files: ruler.bmp (22 x 153), thumb.bmp and thumb2.bmp
// (18 x 20, the second the pressed look).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(x & 0xFF);
    v.push_back(x >> 8);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

// Builds the whole file in memory: a 14-byte file header and a 40-byte info header (54 bytes, the
// pixel-data offset written below), then the rows; pixel is called once per pixel with y counted
// from the top.
bool WriteBmp(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& pixel) {
    // Each row is padded to a multiple of 4 bytes: width 22 gives 66 bytes rounded to 68, width 18
    // gives 54 rounded to 56.
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> f;
    f.push_back('B');
    f.push_back('M');
    Put32(f, 54 + dataSize);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, static_cast<uint32_t>(w));
    Put32(f, static_cast<uint32_t>(h));
    Put16(f, 1);
    Put16(f, 24);
    Put32(f, 0);
    Put32(f, dataSize);
    // Horizontal and vertical resolution in pixels per metre, about 72 dpi.
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, 0);
    Put32(f, 0);
    for (int y = h - 1; y >= 0; --y) {  // bottom-up rows
        for (int x = 0; x < w; ++x) {
            // The positive height in the header puts the bottom row first in the file, which is
            // why y runs downwards here while pixel still sees top-based rows.
            const Rgb c = pixel(x, y);
            // BMP stores each pixel as blue, green, red.
            f.push_back(c.b);
            f.push_back(c.g);
            f.push_back(c.r);
        }
        for (int p = w * 3; p < stride; ++p) f.push_back(0);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    // True only if the stream opened and the write succeeded.
    return static_cast<bool>(out);
}

// One pixel of the 18 x 20 thumb: a one-pixel bevel, light on top and left and dark on bottom and
// right, swapped when pressed, a two-row line across the middle, and a vertical gradient inside.
Rgb Thumb(int x, int y, bool pressed) {
    const int w = 18, h = 20;
    if (x == 0 || y == 0) return pressed ? Rgb{60, 60, 60} : Rgb{235, 235, 235};
    if (x == w - 1 || y == h - 1) return pressed ? Rgb{235, 235, 235} : Rgb{60, 60, 60};
    // Rows 9 and 10, the middle two of the 20 rows.
    if (y == h / 2 || y == h / 2 - 1) return pressed ? Rgb{255, 200, 60} : Rgb{20, 20, 20};
    // Brightness grows 2 per row; inner row 18 gives 206 unpressed or 146 pressed, plus 8 for
    // blue, so no value reaches 256.
    const uint8_t g = static_cast<uint8_t>((pressed ? 110 : 170) + y * 2);
    return {g, g, static_cast<uint8_t>(g + 8)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fader-images FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool ok =
        WriteBmp(dir + "ruler.bmp", 22, 153,
                 [](int x, int y) -> Rgb {
                     if (x >= 10 && x <= 11) return {15, 15, 18};                   // the slot
                     // With 153 rows the marks fall on rows 10, 23, ... 140, eleven in all, on
                     // both sides of the slot; rows 0..9 give a nonzero negative remainder and get
                     // none.
                     if ((y - 10) % 13 == 0 && (x < 5 || x > 16)) return {160, 170, 190};  // scale marks
                     return {48, 52, 64};
                 }) &&
        WriteBmp(dir + "thumb.bmp", 18, 20, [](int x, int y) { return Thumb(x, y, false); }) &&
        WriteBmp(dir + "thumb2.bmp", 18, 20, [](int x, int y) { return Thumb(x, y, true); });
    if (!ok) std::fprintf(stderr, "fader-images: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
