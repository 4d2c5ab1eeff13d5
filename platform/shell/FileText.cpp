#include "shell/FileText.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return std::nullopt;
    std::string data;
    char chunk[65536];
    while (data.size() < maxBytes) {
        const size_t want = std::min(sizeof chunk, maxBytes - data.size());
        const size_t got = std::fread(chunk, 1, want, f.get());
        data.append(chunk, got);
        if (got < want) break;
    }
    if (std::ferror(f.get())) {
        const int e = errno;
        f.reset();
        errno = e;
        return std::nullopt;
    }
    return data;
}

RegularFile ReadRegularFile(const std::string& path, size_t maxBytes) {
    RegularFile r;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        r.Error = errno;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.Status = RegularFile::NotRegular;
        return r;
    }
    // Non-blocking, so that a file swapped for a FIFO since the check cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.Error = errno;
        return r;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.Status = RegularFile::NotRegular;
        return r;
    }
    r.Error = ReadOpenFile(fd, maxBytes, r.Bytes);
    ::close(fd);
    if (r.Error == 0) r.Status = RegularFile::Read;
    return r;
}

int ReadOpenFile(int fd, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    char chunk[65536];
    while (bytes.size() < maxBytes) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            bytes.clear();
            return error;
        }
        if (got == 0) break;
        bytes.append(chunk, size_t(got));
    }
    return 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error) {
    // A device or a FIFO (named, or where a link points) would be replaced by a regular file.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        if (error) *error = "Not a regular file";
        return false;
    }
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    // Each step from a clear errno: the one that fails leaves the system's reason (no space, a
    // read-only file or mount), which QSaveFile's own text drops for a failed write ("Unknown error").
    int reason = 0;
    auto step = [&reason](auto&& run) {
        errno = 0;
        if (run()) return true;
        reason = errno;
        return false;
    };
    // The flush is checked on its own: a failure in commit's own flush goes unseen (Qt 6.4) and the
    // cut file would replace the old one.
    const bool ok = step([&] { return file.open(QIODevice::WriteOnly); }) &&
                    step([&] { return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()); }) &&
                    step([&] { return file.flush(); }) && step([&] { return file.commit(); });
    if (!ok) {
        // In the program's 8-bit texts, as the system's locale words it.
        if (error) {
            const QString text = reason ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString();
            *error = text.toLatin1().toStdString();
        }
        file.cancelWriting();
    }
    return ok;
}

bool LineCursor::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    // CR LF is one line end, not two.
    if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
}

std::vector<std::string> SplitLines(std::string_view text, size_t maxLines) {
    std::vector<std::string> lines;
    LineCursor cursor(text);
    for (std::string_view line; lines.size() < maxLines && cursor.Next(line);) lines.emplace_back(line);
    return lines;
}

}  // namespace shell
