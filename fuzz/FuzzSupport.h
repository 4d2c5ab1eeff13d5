#pragma once
// Small helpers shared by the fuzz targets: a private temp folder, writing the fuzzer's bytes to a
// file, an offscreen application for the targets that need Qt, and dialogs answered by a script.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "ui/Dialogs.h"

namespace fuzz {

// A folder of this process in the temp folder (TMPDIR), with a trailing separator; removed when the
// process ends.
inline const std::string& Folder() {
    struct Temp {
        std::string path;
        bool made = false;
        Temp() {
            std::error_code ec;
            const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
            std::string tmpl = ((ec ? "/tmp" : temp) / "kormund_tavrel_fuzz.XXXXXX").string();
            made = mkdtemp(tmpl.data()) != nullptr;
            path = made ? tmpl + "/" : (ec ? std::string("/tmp") : temp.string()) + "/";
        }
        ~Temp() {
            std::error_code ignored;
            if (made) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Temp folder;
    return folder.path;
}

inline void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One QApplication on the offscreen platform for the life of the process.
inline void EnsureApplication() {
    static std::unique_ptr<QApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("XDG_RUNTIME_DIR", Folder().c_str(), 0);  // a private one, as Qt wants
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
}

// Every message box is answered by the script's default and recorded; the record is emptied per input.
// Calling it again at the end of an input frees what the input recorded: allocations that outlive
// an input make libFuzzer search the whole heap for leaks.
inline ui::ScriptedResponder& Dialogs() {
    static ui::ScriptedResponder responder;
    ui::SetResponder(&responder);
    responder.Clear();
    return responder;
}

}  // namespace fuzz
