/*
 * Gives each test a fresh folder that is removed with all its contents when the TempDir goes, plus
 * byte-exact file writes and reads and a log reader. Paths are joined as plain strings: operator/
 * appends the name to the folder path, which ends in a slash.
 */
#pragma once
// Small helpers of the data-unit tests: a temporary folder, files, and the update log's texts.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

class TempDir {
public:
    TempDir() {
        std::string t = std::filesystem::temp_directory_path().string() + "/tavdata-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so t then names the folder it made; on failure the
        // constructor throws.
        if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
        path_ = t + "/";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload ignores removal failures, so the destructor never throws.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log's lines without their "[...] " stamps.
inline std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so CRLF lines compare like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Cuts at the first "] ": "[t] Start update" gives "Start update"; a line without "] " is
        // kept whole.
        const auto p = line.find("] ");
        out.push_back(p == std::string::npos ? line : line.substr(p + 2));
    }
    return out;
}

}  // namespace fixtures
