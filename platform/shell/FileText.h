#pragma once
// Reading a file whole, so that the readers of our formats parse from memory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// At most maxBytes of a file's bytes; nothing when it cannot be opened or read (errno tells why).
// Callers that refuse files above a size read one byte more than that size to see them.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes = std::string::npos);

// A file named by outside input: read only when it is a regular file (a FIFO, a device or a folder
// is refused without waiting on it), at most maxBytes of it.
struct RegularFile {
    enum Result { Read, CannotOpen, NotRegular };
    Result Status = CannotOpen;
    std::string Bytes;
    int Error = 0;  // errno when it cannot be opened or read
};
RegularFile ReadRegularFile(const std::string& path, size_t maxBytes);
// At most maxBytes of an open file, from where it stands: 0, or the errno of a failed read (bytes
// then empty).
int ReadOpenFile(int fd, size_t maxBytes, std::string& bytes);

// Writes a file whole through QSaveFile: a unique temporary beside the target, renamed over it when
// complete; the target's mode is kept and a link is written through. False (and the old file as it
// was) when it cannot be written; error tells why, in the system's words where it gave a reason
// ("No space left on device", "Permission denied", "Read-only file system"). A device or a FIFO is
// not written ("Not a regular file"): the save would put a regular file in its place.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The lines of a text as the class library's line reader gives them: a line ends at CR LF, LF or a
// lone CR (as older editors write); no line after a final line end. Every text file is read this way.
std::vector<std::string> SplitLines(std::string_view text, size_t maxLines = std::string::npos);

// The same lines one at a time, as views into the text (no copies).
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // The next line; false after the last.
    bool Next(std::string_view& line);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace shell
