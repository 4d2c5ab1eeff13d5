// A minimal FT_* layer over the ttys listed in FTD2XX_DEVICES, linked into these tests only while the
// shared one is a placeholder. Settings are remembered per device and applied on every open.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "ftd2xx/ftd2xx.h"

namespace {

// These are the defaults for a path not seen before. A zero read timeout makes FT_Read return only
// what is already waiting.
struct Settings {
    ULONG baud = 9600;
    ULONG readMs = 0;
    ULONG writeMs = 0;
};

// FT_Open allocates a Handle and FT_Close frees it. The path is the key into the remembered
// settings.
struct Handle {
    int fd = -1;
    std::string path;
};

std::mutex g_lock;
// The map is a function-local static, built on first use. g_lock guards lookups into it.
std::map<std::string, Settings>& Remembered() {
    static std::map<std::string, Settings> m;
    return m;
}

// Only these six rates map to a terminal speed. Any other rate yields B0, which callers reject as
// FT_INVALID_BAUD_RATE.
speed_t Speed(ULONG baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

Handle* H(FT_HANDLE h) { return static_cast<Handle*>(h); }

// operator[] creates default Settings for an unseen path, so a new device starts at 9600.
Settings& Of(Handle* h) {
    std::lock_guard lock(g_lock);
    return Remembered()[h->path];
}

// Puts the terminal in raw mode at the remembered rate. It runs at each open and on each rate
// change, so a reopened device gets back its last rate.
FT_STATUS ApplyBaud(Handle* h) {
    termios t{};
    if (tcgetattr(h->fd, &t) != 0) return FT_IO_ERROR;
    cfmakeraw(&t);
    const speed_t s = Speed(Of(h).baud);
    if (s == B0) return FT_INVALID_BAUD_RATE;
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    return tcsetattr(h->fd, TCSANOW, &t) == 0 ? FT_OK : FT_IO_ERROR;
}

// Clamps to 0 once the deadline has passed, which ends the read and write loops.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return ms < 0 ? 0 : int(ms);
}

}  // namespace

namespace ftd2xx {

// A ':' is appended so the last path is flushed, and empty pieces are skipped: "a::b" gives {a,
// b}. An unset variable gives no devices.
std::vector<std::string> DevicePaths() {
    std::vector<std::string> out;
    const char* env = std::getenv("FTD2XX_DEVICES");
    if (!env) return out;
    std::string s = env, cur;
    for (char c : s + ":") {
        if (c == ':') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

void SetSysfsRoot(const std::string&) {}

void ForgetSettings() {
    std::lock_guard lock(g_lock);
    Remembered().clear();
}

}  // namespace ftd2xx

FT_STATUS FT_ListDevices(void* pvArg1, void*, DWORD) {
    *static_cast<DWORD*>(pvArg1) = DWORD(ftd2xx::DevicePaths().size());
    return FT_OK;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    const auto paths = ftd2xx::DevicePaths();
    if (deviceNumber < 0 || size_t(deviceNumber) >= paths.size()) return FT_DEVICE_NOT_FOUND;
    // O_NONBLOCK keeps read and write from blocking, so the waiting is done by poll against the
    // timeouts. TIOCEXCL makes other opens of the terminal fail while this one is held.
    const int fd = open(paths[size_t(deviceNumber)].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return FT_DEVICE_NOT_OPENED;
    if (ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return FT_DEVICE_NOT_OPENED;
    }
    auto* h = new Handle{fd, paths[size_t(deviceNumber)]};
    ApplyBaud(h);
    *pHandle = h;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    if (!ftHandle) return FT_INVALID_HANDLE;
    close(H(ftHandle)->fd);
    delete H(ftHandle);
    return FT_OK;
}

// Reads until n bytes arrive or the read timeout passes. A timeout still returns FT_OK with *done
// below n, so callers must check it. With readMs 100, n 10 and 4 bytes arriving, the result is
// FT_OK with *done 4. A zero-byte read, or a hangup with no data, is FT_IO_ERROR.
FT_STATUS FT_Read(FT_HANDLE ftHandle, void* buffer, DWORD n, DWORD* done) {
    *done = 0;
    if (!ftHandle) return FT_INVALID_HANDLE;
    Handle* h = H(ftHandle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Of(h).readMs);
    auto* out = static_cast<uint8_t*>(buffer);
    while (*done < n) {
        const ssize_t r = read(h->fd, out + *done, n - *done);
        if (r > 0) {
            *done += DWORD(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) return FT_IO_ERROR;
        if (r == 0) return FT_IO_ERROR;
        const int left = Remaining(deadline);
        if (left == 0) break;
        pollfd p{h->fd, POLLIN, 0};
        if (poll(&p, 1, left) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) return FT_IO_ERROR;
    }
    return FT_OK;
}

// Unlike FT_Read, running out of time here returns FT_IO_ERROR.
FT_STATUS FT_Write(FT_HANDLE ftHandle, const void* buffer, DWORD n, DWORD* done) {
    *done = 0;
    if (!ftHandle) return FT_INVALID_HANDLE;
    Handle* h = H(ftHandle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Of(h).writeMs);
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (*done < n) {
        const ssize_t r = write(h->fd, in + *done, n - *done);
        if (r > 0) {
            *done += DWORD(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) return FT_IO_ERROR;
        const int left = Remaining(deadline);
        if (left == 0) return FT_IO_ERROR;
        pollfd p{h->fd, POLLOUT, 0};
        poll(&p, 1, left);
    }
    return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate) {
    if (!ftHandle) return FT_INVALID_HANDLE;
    // Checks the rate before storing it, so an unsupported rate is never remembered.
    if (Speed(baudRate) == B0) return FT_INVALID_BAUD_RATE;
    Of(H(ftHandle)).baud = baudRate;
    return ApplyBaud(H(ftHandle));
}

// The timeouts are only stored. Each read or write sets its deadline from them when it starts.
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG readTimeout, ULONG writeTimeout) {
    if (!ftHandle) return FT_INVALID_HANDLE;
    Of(H(ftHandle)).readMs = readTimeout;
    Of(H(ftHandle)).writeMs = writeTimeout;
    return FT_OK;
}

// These settings are accepted and ignored; only a null handle fails.
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, UCHAR, UCHAR, UCHAR) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetFlowControl(FT_HANDLE h, USHORT, UCHAR, UCHAR) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetRts(FT_HANDLE h) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetDtr(FT_HANDLE h) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetChars(FT_HANDLE h, UCHAR, UCHAR, UCHAR, UCHAR) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetLatencyTimer(FT_HANDLE h, UCHAR) { return h ? FT_OK : FT_INVALID_HANDLE; }
FT_STATUS FT_SetUSBParameters(FT_HANDLE h, ULONG, ULONG) { return h ? FT_OK : FT_INVALID_HANDLE; }
