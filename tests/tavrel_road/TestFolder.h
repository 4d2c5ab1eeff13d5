/*
 * Creates a unique folder with mkdtemp for each instance and deletes it with all its contents on
 * destruction. Write and Read take names relative to that folder.
 */
#pragma once
// A fresh folder under the temp folder for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct TestFolder {
    std::string path;  // with a trailing '/'
    TestFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavrel-road-XXXXXX").string();
        // The trailing '/' lets path + name form a file path.
        path = std::string(mkdtemp(tmpl.data())) + "/";
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Returns the full path it wrote.
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(path + name, std::ios::binary) << content;
        return path + name;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
