#pragma once
// Checks of a routine that writes a file whole: a neighbour "<name>.tmp" survives, a link is written
// through, the mode stays, and a failed write leaves the old file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace wholefile {

// Writes the file at path; true on success.
using Writer = std::function<bool(const std::string& path)>;

inline std::string Read(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void Put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Writes past `bytes` fail (EFBIG, the signal ignored) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Runs `write` in four fresh folders under `dir`; `size` is the length of what it writes.
inline void ExpectWrittenWhole(const std::filesystem::path& dir, const std::string& ext, size_t size,
                               const Writer& write) {
    namespace fs = std::filesystem;
    const std::string old = "older contents";
    auto folder = [&](const char* name) {
        const fs::path d = dir / name;
        fs::create_directories(d);
        return d;
    };
    {
        SCOPED_TRACE("a neighbour <name>.tmp");
        const fs::path d = folder("neighbour");
        const fs::path target = d / ("a" + ext);
        Put(target, old);
        Put(target.string() + ".tmp", "the user's own file");
        EXPECT_TRUE(write(target.string()));
        EXPECT_EQ(Read(target).size(), size);
        EXPECT_EQ(Read(target.string() + ".tmp"), "the user's own file");
    }
    {
        SCOPED_TRACE("a link");
        const fs::path d = folder("link");
        Put(d / ("real" + ext), old);
        fs::create_symlink("real" + ext, d / ("link" + ext));
        EXPECT_TRUE(write((d / ("link" + ext)).string()));
        EXPECT_TRUE(fs::is_symlink(d / ("link" + ext)));
        EXPECT_EQ(Read(d / ("real" + ext)).size(), size);
    }
    {
        SCOPED_TRACE("the mode");
        const fs::path d = folder("mode");
        const fs::path target = d / ("m" + ext);
        Put(target, old);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        EXPECT_TRUE(write(target.string()));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Read(target).size(), size);
    }
    {
        SCOPED_TRACE("a failed write");
        const fs::path d = folder("failed");
        const fs::path target = d / ("f" + ext);
        Put(target, old);
        bool written = true;
        {
            FileSizeLimit limit(size / 2);
            written = write(target.string());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(Read(target), old);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(d)) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, 1u) << "nothing is left beside the old file";
    }
}

}  // namespace wholefile
