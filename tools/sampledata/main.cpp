// Writes Tavrel's sample installation data: make-sample-data <folder> [<legacy folder>]
#include <cstdio>
#include <string>

#include "sampledata/SampleData.h"

// Takes the output folder and an optional legacy folder, adds a trailing '/' to any non-empty one
// that lacks it, and passes them to WriteAll; a missing legacy argument becomes an empty string,
// so no older-layout libraries are written; exits 2 on missing arguments, 1 when WriteAll fails.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [<legacy folder>]\n", argv[0]);
        return 2;
    }
    auto withSlash = [](std::string s) { return s.empty() || s.back() == '/' ? s : s + '/'; };
    std::string error;
    if (!sampledata::WriteAll(withSlash(argv[1]), argc > 2 ? withSlash(argv[2]) : std::string(), error)) {
        std::fprintf(stderr, "make-sample-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
