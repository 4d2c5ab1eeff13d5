/*
 * Implements the FT_* driver calls over Linux serial ttys, or over an installed in-memory device.
 * A process-wide Library singleton, guarded by one mutex, maps integer handles to shared Device
 * records and keeps Settings per device path, so settings outlive a close and FT_Open applies them
 * again. Each setter goes through Configure, which first updates the stored settings and then
 * applies them to the open line, skipping that step for a memory device. Reads and writes are
 * non-blocking system calls paced by poll against one deadline taken from the stored time-outs.
 * Handles come from FT_Open; an unknown or closed handle gives FT_INVALID_HANDLE.
 */
#include "ftd2xx/ftd2xx.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace {

// What the caller set on a device; applied again on every open of the same path.
struct Settings {
    // Defaults a path has before any setter runs: 9600 baud, 8 data bits, one stop bit, no parity,
    // no flow control.
    ULONG baudRate = 9600;
    UCHAR wordLength = FT_BITS_8;
    UCHAR stopBits = FT_STOP_BITS_1;
    UCHAR parity = FT_PARITY_NONE;
    USHORT flowControl = FT_FLOW_NONE;
    UCHAR xon = 0x11;
    UCHAR xoff = 0x13;
    // Set only to true by FT_SetRts/FT_SetDtr, so a requested RTS or DTR is raised again on every
    // later open; only ForgetSettings drops it.
    bool rtsSet = false;
    bool dtrSet = false;
    // Stored only: ApplyAll never reads these.
    UCHAR eventChar = 0, eventCharEnabled = 0, errorChar = 0, errorCharEnabled = 0;
    ULONG readTimeout = 0;   // 0: LongestWaitMs
    ULONG writeTimeout = 0;  // 0: LongestWaitMs
    // Empty until FT_SetLatencyTimer; only then does ApplyAll write the sysfs latency timer on
    // open.
    std::optional<UCHAR> latency;
    // Stored only; nothing in this file applies them.
    ULONG inTransferSize = 4096, outTransferSize = 4096;
};

// One open line, held by shared_ptr so a read or write already running keeps it alive after
// FT_Close removes its handle.
struct Device {
    // Stays -1 for a memory device and after a failed open.
    int fd = -1;
    std::string path;
    // Copied from Library::memory at open; when set, every call goes to it and fd is never opened.
    ftd2xx::MemoryDevice* memory = nullptr;  // in place of fd
    // Runs when the last shared_ptr drops, which includes the early returns of a failed FT_Open
    // after the descriptor was opened.
    ~Device() {
        if (fd >= 0) {
            ioctl(fd, TIOCNXCL);  // the flag outlives us on the tty while others hold it open
            close(fd);            // also drops the flock
        }
    }
};

// The driver library's own state: open handles and settings per device path.
class Library {
public:
    // Guards every member below; it is held only briefly and never across a system call on the
    // line.
    std::mutex mu;
    // Handle value to device; nextHandle only grows, so a closed handle's value is never handed
    // out again.
    std::map<uintptr_t, std::shared_ptr<Device>> open;
    // Keyed by path rather than handle so a port closed and opened again gets the same settings;
    // operator[] makes a default entry on first look-up.
    std::map<std::string, Settings> settings;
    // Prefix put before every sysfs path; empty means the real root.
    std::string sysfsRoot;
    uintptr_t nextHandle = 1;
    // Set by SetMemoryDevice and not owned here.
    ftd2xx::MemoryDevice* memory = nullptr;

    // Function-local static: built on first use, with thread-safe initialisation.
    static Library& Instance() {
        static Library lib;
        return lib;
    }

    // Returns a copy of the shared_ptr, so the caller keeps the device even if FT_Close runs
    // meanwhile.
    std::shared_ptr<Device> Find(FT_HANDLE h) {
        std::lock_guard lock(mu);
        auto it = open.find(reinterpret_cast<uintptr_t>(h));
        return it == open.end() ? nullptr : it->second;
    }
};

struct BaudEntry {
    ULONG rate;
    speed_t code;
};
// Only these exact rates are accepted: 14400, for instance, finds no entry and FT_SetBaudRate
// rejects it.
constexpr BaudEntry kBauds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Linear search; nullopt for any rate not in kBauds.
std::optional<speed_t> BaudCode(ULONG rate) {
    for (const auto& b : kBauds)
        if (b.rate == rate) return b.code;
    return std::nullopt;
}

// errno values taken as the line itself being gone, as opposed to a request the line does not
// support.
bool Vanished(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

// Builds the whole termios from Settings each time, starting from raw mode, so the result does not
// depend on what the line held before.
FT_STATUS ApplyTermios(int fd, const Settings& s) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return FT_IO_ERROR;
    cfmakeraw(&t);
    // CLOCAL ignores the modem status lines, CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // VMIN 0 and VTIME 0: read returns at once with what is buffered, possibly nothing; FT_Read
    // does its own waiting with poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // A rate missing from kBauds falls back to B9600.
    speed_t sp = BaudCode(s.baudRate).value_or(B9600);
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
    t.c_cflag &= ~CSIZE;
    // Anything other than FT_BITS_7 gives 8 bits.
    t.c_cflag |= s.wordLength == FT_BITS_7 ? CS7 : CS8;
    if (s.stopBits == FT_STOP_BITS_2)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~CSTOPB;
    // All parity bits are cleared first, so going from odd to none leaves nothing behind.
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
        case FT_PARITY_ODD: t.c_cflag |= PARENB | PARODD; break;
        case FT_PARITY_EVEN: t.c_cflag |= PARENB; break;
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // mark
        case 4: t.c_cflag |= PARENB | CMSPAR; break;           // space
        default: break;
    }
    // Both flow modes are cleared before one is chosen, so a change of mode drops the old one.
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flowControl == FT_FLOW_RTS_CTS) t.c_cflag |= CRTSCTS;
    if (s.flowControl == FT_FLOW_XON_XOFF) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = s.xon;
        t.c_cc[VSTOP] = s.xoff;
    }
    // EINVAL: the line took what it supports (a pseudo-terminal keeps 8 bits, no parity).
    if (tcsetattr(fd, TCSANOW, &t) != 0 && errno != EINVAL) return FT_IO_ERROR;
    return FT_OK;
}

// Modem lines: a line without them (a pseudo-terminal) takes the request as done.
FT_STATUS SetModemBit(int fd, int bit) {
    // TIOCMBIS raises only the given bit and leaves the other modem lines as they are.
    if (ioctl(fd, TIOCMBIS, &bit) == 0) return FT_OK;
    // Any other error counts as done; only a vanished line fails the call.
    return Vanished(errno) ? FT_IO_ERROR : FT_OK;
}

// Takes mu itself, so no caller may hold it: std::mutex is not recursive.
std::string SysfsPath(const std::string& rel) {
    auto& lib = Library::Instance();
    std::lock_guard lock(lib.mu);
    return lib.sysfsRoot + rel;
}

// Writes the USB-serial port's latency timer when the kernel exposes it writable; else accepted.
void WriteLatency(const std::string& devicePath, UCHAR ms) {
    // realpath resolves a symlinked device path to the real node, so its last component is the
    // kernel's tty name, e.g. /dev/ttyUSB0 gives ttyUSB0.
    char real[PATH_MAX];
    std::string name = realpath(devicePath.c_str(), real) ? real : devicePath;
    name = name.substr(name.find_last_of('/') + 1);
    // A path ending in '/' or in dot components would otherwise address the devices directory
    // itself.
    if (name.empty() || name == "." || name == "..") return;
    std::string file = SysfsPath("/sys/bus/usb-serial/devices/" + name + "/latency_timer");
    // A port without a writable latency_timer is left as it is and the call still counts as done.
    int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string v = std::to_string(ms) + "\n";
    (void)!write(fd, v.data(), v.size());
    close(fd);
}

// Order is termios, then modem lines, then latency; the first failure stops the rest.
FT_STATUS ApplyAll(const Device& d, const Settings& s) {
    if (FT_STATUS st = ApplyTermios(d.fd, s); st != FT_OK) return st;
    if (s.rtsSet)
        if (FT_STATUS st = SetModemBit(d.fd, TIOCM_RTS); st != FT_OK) return st;
    if (s.dtrSet)
        if (FT_STATUS st = SetModemBit(d.fd, TIOCM_DTR); st != FT_OK) return st;
    // Latency failures are never reported back.
    if (s.latency) WriteLatency(d.path, *s.latency);
    return FT_OK;
}

// Runs change() on the remembered settings of the handle's device, then apply() on the open device.
template <class Change, class Apply>
FT_STATUS Configure(FT_HANDLE h, Change change, Apply apply) {
    // Looked up before taking mu, because Find takes mu itself.
    auto dev = Library::Instance().Find(h);
    if (!dev) return FT_INVALID_HANDLE;
    Settings s;
    {
        auto& lib = Library::Instance();
        std::lock_guard lock(lib.mu);
        // Settings are changed and copied out under the lock, so apply runs without it and a slow
        // tcsetattr or sysfs write does not hold up other threads.
        Settings& stored = lib.settings[dev->path];
        change(stored);
        s = stored;
    }
    // A memory device only remembers the change; nothing is applied.
    if (dev->memory) return FT_OK;
    return apply(*dev, s);
}

// Matches the apply signature Configure expects.
FT_STATUS ApplyTermiosTo(const Device& d, const Settings& s) { return ApplyTermios(d.fd, s); }

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll().
int PollWait(Clock::time_point deadline) {
    // Rounded up so 0.4 ms left waits 1 ms instead of 0, which would spin; negative becomes 0 and
    // anything beyond INT_MAX, e.g. a time-out near 49 days, is clamped.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(std::min<long long>(left, INT_MAX));
}

// A time-out of 0 would wait for ever on a silent line: it waits the longest wait instead.
Clock::time_point DeadlineAfter(ULONG ms) {
    // Computed once per call, so a read's total wait stays bounded however many times poll wakes.
    return Clock::now() + std::chrono::milliseconds(ms == 0 ? ftd2xx::LongestWaitMs : ms);
}

// Splits on ':' and drops empty pieces: "" and "::" give no devices, "/dev/a::/dev/b" gives two.
std::vector<std::string> SplitList(const char* list) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = list;; ++p) {
        if (*p == ':' || *p == '\0') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == '\0') break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// ttyUSB2 before ttyUSB10: by the name's prefix, then its trailing number.
bool NaturalLess(const std::string& a, const std::string& b) {
    // Key is (prefix, trailing number, whole name): ttyUSB2 gives ("ttyUSB", 2), ttyUSB10 gives
    // ("ttyUSB", 10), so 2 sorts first; the whole name separates ttyUSB01 from ttyUSB1.
    auto split = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        unsigned long long n = 0;
        // Runs of up to 18 digits are parsed, which keeps stoull within range; longer runs compare
        // as number 0.
        bool hasNum = i < s.size() && s.size() - i < 19;
        if (hasNum) n = std::stoull(s.substr(i));
        return std::tuple(s.substr(0, i), hasNum ? n : 0ULL, s);
    };
    return split(a) < split(b);
}

// Ports bound to the FTDI USB-serial driver.
std::vector<std::string> SysfsDevices() {
    std::vector<std::string> names;
    std::string dir = SysfsPath("/sys/bus/usb-serial/drivers/ftdi_sio");
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Keeps only entries named ttyUSB followed by something; the driver directory holds
            // other entries too.
            if (n.rfind("ttyUSB", 0) == 0 && n.size() > 6) names.push_back(n);
        }
        closedir(d);
    }
    // Sorted so a device's index does not depend on readdir order.
    std::sort(names.begin(), names.end(), NaturalLess);
    std::vector<std::string> paths;
    for (auto& n : names) paths.push_back("/dev/" + n);
    return paths;
}

}  // namespace

namespace ftd2xx {

namespace {
// The one path listed while a memory device is installed; it never names a file.
const char* const MemoryPath = "(memory)";
bool MemoryInstalled() {
    auto& lib = Library::Instance();
    std::lock_guard lock(lib.mu);
    return lib.memory != nullptr;
}
}  // namespace

// Order of precedence: memory device, then FTD2XX_DEVICES, then sysfs. Recomputed on each call, so
// an index from an earlier listing can name another port if the list changed in between.
std::vector<std::string> DevicePaths() {
    if (MemoryInstalled()) return {MemoryPath};
    if (const char* list = std::getenv("FTD2XX_DEVICES")) return SplitList(list);
    return SysfsDevices();
}

void SetSysfsRoot(const std::string& root) {
    auto& lib = Library::Instance();
    std::lock_guard lock(lib.mu);
    // "/" is stored as empty so built paths do not begin with "//".
    lib.sysfsRoot = root == "/" ? "" : root;
}

void SetMemoryDevice(MemoryDevice* device) {
    auto& lib = Library::Instance();
    std::lock_guard lock(lib.mu);
    lib.memory = device;
}

void ForgetSettings() {
    auto& lib = Library::Instance();
    std::lock_guard lock(lib.mu);
    lib.settings.clear();
}

}  // namespace ftd2xx

FT_STATUS FT_ListDevices(void* pvArg1, void*, DWORD dwFlags) {
    // Without the FT_LIST_NUMBER_ONLY bit the call is rejected; other flag bits and pvArg2 are
    // ignored.
    if (!pvArg1 || !(dwFlags & FT_LIST_NUMBER_ONLY)) return FT_INVALID_PARAMETER;
    *static_cast<DWORD*>(pvArg1) = DWORD(ftd2xx::DevicePaths().size());
    return FT_OK;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    if (!pHandle) return FT_INVALID_PARAMETER;
    auto paths = ftd2xx::DevicePaths();
    if (deviceNumber < 0 || size_t(deviceNumber) >= paths.size()) return FT_DEVICE_NOT_FOUND;
    auto dev = std::make_shared<Device>();
    dev->path = paths[size_t(deviceNumber)];
    auto& lib = Library::Instance();
    {
        std::lock_guard lock(lib.mu);
        // Snapshot of the installed memory device: this Device keeps it even if SetMemoryDevice
        // changes it later.
        dev->memory = lib.memory;
    }
    if (dev->memory) {
        std::lock_guard lock(lib.mu);
        // Ids start at 1, so no handle is ever null.
        uintptr_t id = lib.nextHandle++;
        lib.open[id] = dev;
        *pHandle = reinterpret_cast<FT_HANDLE>(id);
        return FT_OK;
    }
    // O_NONBLOCK keeps open from waiting on modem lines and makes later reads and writes return
    // EAGAIN instead of blocking; O_NOCTTY keeps the tty from becoming the process's controlling
    // terminal.
    dev->fd = open(dev->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // ENOENT, ENXIO and ENODEV mean no such device; other errors such as EACCES mean it exists but
    // could not be opened.
    if (dev->fd < 0) return errno == ENOENT || errno == ENXIO || errno == ENODEV ? FT_DEVICE_NOT_FOUND
                                                                                  : FT_DEVICE_NOT_OPENED;
    // TIOCEXCL keeps other users out, flock keeps out root (and other handles of our own).
    if (!isatty(dev->fd) || flock(dev->fd, LOCK_EX | LOCK_NB) != 0) {
        close(dev->fd);
        dev->fd = -1;
        return FT_DEVICE_NOT_OPENED;
    }
    ioctl(dev->fd, TIOCEXCL);
    Settings s;
    {
        std::lock_guard lock(lib.mu);
        // operator[] gives a first-time path the default Settings.
        s = lib.settings[dev->path];
    }
    // On failure dev goes out of scope, so its destructor clears TIOCEXCL and closes the
    // descriptor.
    if (ApplyAll(*dev, s) != FT_OK) return FT_DEVICE_NOT_OPENED;
    // The line keeps what came while nobody held it (a late answer): no answer to this open's bytes.
    tcflush(dev->fd, TCIFLUSH);
    // The handle is published only after the line is set up and flushed, so no other call sees a
    // half-ready device.
    std::lock_guard lock(lib.mu);
    uintptr_t id = lib.nextHandle++;
    lib.open[id] = dev;
    *pHandle = reinterpret_cast<FT_HANDLE>(id);
    return FT_OK;
}

// Removes the handle only; the Device closes when the last shared_ptr goes, here or in a call that
// got it from Find earlier.
FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    auto& lib = Library::Instance();
    // Declared outside the block so the Device's destructor, with its ioctl and close, runs after
    // mu is released.
    std::shared_ptr<Device> dev;
    {
        std::lock_guard lock(lib.mu);
        auto it = lib.open.find(reinterpret_cast<uintptr_t>(ftHandle));
        if (it == lib.open.end()) return FT_INVALID_HANDLE;
        dev = std::move(it->second);
        lib.open.erase(it);
    }
    return FT_OK;  // the descriptor closes with the last user
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned) {
    auto dev = Library::Instance().Find(ftHandle);
    if (!dev) return FT_INVALID_HANDLE;
    // A null buffer is allowed only for a zero-byte read.
    if (!buffer && bytesToRead > 0) return FT_INVALID_PARAMETER;
    if (dev->memory) {
        size_t got = 0;
        const bool alive = dev->memory->Take(static_cast<uint8_t*>(buffer), bytesToRead, got);
        // Clamped in case the memory device reports more than was asked.
        if (bytesReturned) *bytesReturned = DWORD(std::min<size_t>(got, bytesToRead));
        return alive ? FT_OK : FT_IO_ERROR;
    }
    ULONG timeout;
    {
        auto& lib = Library::Instance();
        std::lock_guard lock(lib.mu);
        // Read under the lock on every call, so FT_SetTimeouts takes effect on the next read.
        timeout = lib.settings[dev->path].readTimeout;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    DWORD got = 0;
    FT_STATUS status = FT_OK;
    auto deadline = DeadlineAfter(timeout);
    // What has arrived is taken first; the wait comes only when nothing is there (one system call
    // for a reply that came while the program was busy elsewhere). A raw terminal's read gives 0
    // when it holds nothing, so 0 means the line is gone only right after a poll found it readable.
    bool readable = false;
    while (got < bytesToRead) {
        // Trace for 10 bytes with 4 waiting: read gives 4, the next read gives 0 or EAGAIN, poll
        // waits; once readable the read gives 6 and the loop ends.
        ssize_t n = read(dev->fd, out + got, bytesToRead - got);
        if (n > 0) {
            got += DWORD(n);
            readable = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Any error other than EAGAIN, or 0 bytes right after poll said readable, means the line
        // is gone.
        if ((n < 0 && errno != EAGAIN) || (n == 0 && readable)) {
            status = FT_IO_ERROR;
            break;
        }
        pollfd p{dev->fd, POLLIN, 0};
        int r = poll(&p, 1, PollWait(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            status = FT_IO_ERROR;
            break;
        }
        // Unlike FT_Write, a time-out here is not an error.
        if (r == 0) break;  // time-out: OK with what arrived
        // Checked only when poll reported an event, since revents is meaningful only then.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            status = FT_IO_ERROR;
            break;
        }
        readable = true;
    }
    if (bytesReturned) *bytesReturned = got;
    return status;
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) {
    auto dev = Library::Instance().Find(ftHandle);
    if (!dev) return FT_INVALID_HANDLE;
    if (!buffer && bytesToWrite > 0) return FT_INVALID_PARAMETER;
    if (dev->memory) {
        const bool alive = dev->memory->Written(static_cast<const uint8_t*>(buffer), bytesToWrite);
        // The memory device takes all the bytes or none.
        if (bytesWritten) *bytesWritten = alive ? bytesToWrite : 0;
        return alive ? FT_OK : FT_IO_ERROR;
    }
    ULONG timeout;
    {
        auto& lib = Library::Instance();
        std::lock_guard lock(lib.mu);
        timeout = lib.settings[dev->path].writeTimeout;
    }
    auto* in = static_cast<const uint8_t*>(buffer);
    DWORD done = 0;
    FT_STATUS status = FT_OK;
    auto deadline = DeadlineAfter(timeout);
    while (done < bytesToWrite) {
        // A partial write just continues from where it stopped.
        ssize_t n = write(dev->fd, in + done, bytesToWrite - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            status = FT_IO_ERROR;
            break;
        }
        // EAGAIN means the output queue is full; poll waits until it can take more.
        pollfd p{dev->fd, POLLOUT, 0};
        int r = poll(&p, 1, PollWait(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))) {
            status = FT_IO_ERROR;
            break;
        }
        // Here a time-out is an error; bytesWritten still says how many bytes left.
        if (r == 0) {
            status = FT_IO_ERROR;  // not all bytes left within the write time-out
            break;
        }
    }
    if (bytesWritten) *bytesWritten = done;
    return status;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate) {
    // Checked before the rate, so an unknown handle gives FT_INVALID_HANDLE even with a bad rate.
    if (!Library::Instance().Find(ftHandle)) return FT_INVALID_HANDLE;
    if (!BaudCode(baudRate)) return FT_INVALID_BAUD_RATE;
    return Configure(ftHandle, [&](Settings& s) { s.baudRate = baudRate; }, ApplyTermiosTo);
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) {
    if (!Library::Instance().Find(ftHandle)) return FT_INVALID_HANDLE;
    bool ok = (wordLength == FT_BITS_7 || wordLength == FT_BITS_8) &&
              (stopBits == FT_STOP_BITS_1 || stopBits == FT_STOP_BITS_2) && parity <= 4;
    if (!ok) return FT_INVALID_PARAMETER;
    return Configure(
        ftHandle,
        [&](Settings& s) {
            s.wordLength = wordLength;
            s.stopBits = stopBits;
            s.parity = parity;
        },
        ApplyTermiosTo);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, USHORT flowControl, UCHAR xon, UCHAR xoff) {
    if (!Library::Instance().Find(ftHandle)) return FT_INVALID_HANDLE;
    bool ok = flowControl == FT_FLOW_NONE || flowControl == FT_FLOW_RTS_CTS || flowControl == FT_FLOW_DTR_DSR ||
              flowControl == FT_FLOW_XON_XOFF;
    if (!ok) return FT_INVALID_PARAMETER;
    return Configure(
        ftHandle,
        [&](Settings& s) {
            s.flowControl = flowControl;
            s.xon = xon;
            s.xoff = xoff;
        },
        ApplyTermiosTo);
}

FT_STATUS FT_SetRts(FT_HANDLE ftHandle) {
    // No Find check first: Configure itself returns FT_INVALID_HANDLE for an unknown handle.
    return Configure(
        ftHandle, [](Settings& s) { s.rtsSet = true; },
        [](const Device& d, const Settings&) { return SetModemBit(d.fd, TIOCM_RTS); });
}

FT_STATUS FT_SetDtr(FT_HANDLE ftHandle) {
    return Configure(
        ftHandle, [](Settings& s) { s.dtrSet = true; },
        [](const Device& d, const Settings&) { return SetModemBit(d.fd, TIOCM_DTR); });
}

FT_STATUS FT_SetChars(FT_HANDLE ftHandle, UCHAR eventChar, UCHAR eventCharEnabled, UCHAR errorChar,
                      UCHAR errorCharEnabled) {
    // Kept for the device; a serial tty has no event or error character.
    return Configure(
        ftHandle,
        [&](Settings& s) {
            s.eventChar = eventChar;
            s.eventCharEnabled = eventCharEnabled;
            s.errorChar = errorChar;
            s.errorCharEnabled = errorCharEnabled;
        },
        [](const Device&, const Settings&) { return FT_STATUS(FT_OK); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG readTimeout, ULONG writeTimeout) {
    return Configure(
        ftHandle,
        [&](Settings& s) {
            // 0 stands for LongestWaitMs through DeadlineAfter; the values are read again by each
            // FT_Read and FT_Write.
            s.readTimeout = readTimeout;
            s.writeTimeout = writeTimeout;
        },
        [](const Device&, const Settings&) { return FT_STATUS(FT_OK); });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR latency) {
    if (!Library::Instance().Find(ftHandle)) return FT_INVALID_HANDLE;
    // Values 0 and 1 are rejected, leaving 2 to 255.
    if (latency < 2) return FT_INVALID_PARAMETER;
    return Configure(
        ftHandle, [&](Settings& s) { s.latency = latency; },
        [&](const Device& d, const Settings&) {
            // Writes the same value the change step just stored.
            WriteLatency(d.path, latency);
            return FT_STATUS(FT_OK);
        });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG inTransferSize, ULONG outTransferSize) {
    // Transfer sizes belong to the USB driver; kept, no effect on a tty.
    return Configure(
        ftHandle,
        [&](Settings& s) {
            s.inTransferSize = inTransferSize;
            s.outTransferSize = outTransferSize;
        },
        [](const Device&, const Settings&) { return FT_STATUS(FT_OK); });
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask) {
    auto dev = Library::Instance().Find(ftHandle);
    if (!dev) return FT_INVALID_HANDLE;
    // Any bit beyond RX and TX is rejected.
    if ((mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0) return FT_INVALID_PARAMETER;
    if (dev->memory) {
        // A memory device has nothing queued to send, so only RX is purged.
        if (mask & FT_PURGE_RX) dev->memory->Purge();
        return FT_OK;
    }
    // A mask of 0 picks TCOFLUSH here, but no flush runs for it.
    const int queue = (mask & FT_PURGE_RX) && (mask & FT_PURGE_TX) ? TCIOFLUSH
                      : (mask & FT_PURGE_RX)                       ? TCIFLUSH
                                                                   : TCOFLUSH;
    // Flush errors other than a vanished line are ignored.
    if (mask != 0 && tcflush(dev->fd, queue) != 0 && Vanished(errno)) return FT_IO_ERROR;
    return FT_OK;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes) {
    auto dev = Library::Instance().Find(ftHandle);
    if (!dev) return FT_INVALID_HANDLE;
    if (!rxBytes) return FT_INVALID_PARAMETER;
    if (dev->memory) {
        *rxBytes = DWORD(dev->memory->Waiting());
        return FT_OK;
    }
    int n = 0;
    if (ioctl(dev->fd, FIONREAD, &n) != 0) return Vanished(errno) ? FT_IO_ERROR : FT_OTHER_ERROR;
    *rxBytes = DWORD(std::max(n, 0));
    return FT_OK;
}
