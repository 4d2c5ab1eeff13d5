#pragma once
// Sample installation data for Tavrel, made from fixed seeds: the model list, the two firmware
// files (Intel HEX) and preset libraries in the current and the older layouts. Samples only.
#include <cstdint>
#include <string>
#include <vector>

namespace sampledata {

using Bytes = std::vector<uint8_t>;

// "zkcab.dat" as tavrel/data holds it (built in): a placeholder first line, then one invented name per
// line (CR LF).
std::string ModelListText();
// Its model names, in list order (item k of the list is ModelNames()[k - 1]).
const std::vector<std::string>& ModelNames();

// Firmware image as 0xC000 instruction words (24 bits each, 0xFFFFFF where the file gives none).
std::vector<uint32_t> MakeFirmware(uint32_t seed, uint8_t major, uint8_t minor);
// Intel HEX text of the words that are not 0xFFFFFF: 16-byte data records, a type 04 record at each
// 64 KiB boundary, the end record. Each word goes out as its three bytes and a zero byte.
std::string FirmwareHex(const std::vector<uint32_t>& words);

// A library file of the current layout with the given version digits (signature "Xelb24", 20 presets).
Bytes MakeLibrary(uint32_t seed, const std::string& modelName, const uint8_t version[4] = nullptr);
// The same presets in an older layout: versionCode 22, 30 or 40 (header version digits major.minor.0.0).
Bytes ToOlderLayout(const Bytes& current, int versionCode);

// Writes everything into folder (with a trailing '/'); false on a write error. legacyFolder gets
// the older-layout libraries (empty: none).
bool WriteAll(const std::string& folder, const std::string& legacyFolder, std::string& error);

// Stores text as a ShortString at p (length byte, then up to capacity characters).
void PutShortString(uint8_t* p, const std::string& text, size_t capacity);
void PutInt32(uint8_t* p, int32_t v);
void PutDouble(uint8_t* p, double v);
void PutSingle(uint8_t* p, float v);

}  // namespace sampledata
