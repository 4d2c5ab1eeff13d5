/*
 * Drives one serial line through POSIX calls. Connect opens the device raw and non-blocking and
 * starts a timer; each tick drains whatever has arrived and passes it to OnReceiveData in a single
 * call. SendData writes synchronously. Disconnect, also run by the destructor, stops the timer
 * before closing.
 */
#include "kormund/CommPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kormund {

namespace {
speed_t SpeedOf(uint32_t baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 115200: return B115200;
        // Rates outside the four listed, such as 4800, fall back to 57600.
        default: return B57600;
    }
}
}  // namespace

CommPortDriver::CommPortDriver(QObject* parent) : QObject(parent) {
    poll_.setInterval(PollingDelayMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

CommPortDriver::~CommPortDriver() { Disconnect(); }

std::string CommPortDriver::DevicePath(int port) {
    const char* var = port == 2 ? "KORMUND_COM2" : "KORMUND_COM1";
    // A set, non-empty variable wins; any port number other than 2 is treated as COM1.
    if (const char* v = std::getenv(var); v && *v) return v;
    return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

bool CommPortDriver::Connect() {
    if (fd_ >= 0) return true;
    int fd = ::open(DevicePath(Port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, SpeedOf(BaudRate));
        cfsetospeed(&t, SpeedOf(BaudRate));
        t.c_cflag |= CLOCAL | CREAD;
        // Without HUPCL, closing the device does not drop the modem control lines.
        if (!EnableDTROnOpen) t.c_cflag &= ~HUPCL;
        tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    poll_.setInterval(PollingDelayMs);
    poll_.start();
    return true;
}

void CommPortDriver::Disconnect() {
    poll_.stop();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CommPortDriver::SendData(const uint8_t* data, int count) {
    if (fd_ < 0) return false;
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, data + done, size_t(count - done));
        if (n > 0) { done += int(n); continue; }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd pfd{fd_, POLLOUT, 0};
        // Waits up to OutputTimeoutMs for room; a timeout or poll error returns false, and part of
        // the data may already have been sent.
        if (::poll(&pfd, 1, OutputTimeoutMs) <= 0) return false;
    }
    return true;
}

void CommPortDriver::PurgeInput() {
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void CommPortDriver::Poll() {
    if (fd_ < 0) return;
    uint8_t buf[4096];
    rx_.clear();
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        // The non-blocking reads end the loop once nothing is waiting; 5000 queued bytes come in
        // as 4096 then 904 and go out as one event.
        if (n <= 0) break;
        rx_.insert(rx_.end(), buf, buf + n);
    }
    // rx_ is cleared on the next poll, so the pointer is valid only during the callback.
    if (!rx_.empty() && OnReceiveData) OnReceiveData(rx_.data(), int(rx_.size()));
}

}  // namespace kormund
