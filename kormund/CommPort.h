#pragma once
// Serial port component Comm1: a Linux serial device opened raw at the set baud rate, polled for
// received data. COM1 and COM2 map to device paths (KORMUND_COM1 / KORMUND_COM2, default
// /dev/ttyS0 and /dev/ttyS1).
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kormund {

class CommPortDriver : public QObject {
    Q_OBJECT
public:
    explicit CommPortDriver(QObject* parent = nullptr);
    ~CommPortDriver() override;

    int Port = 1;                // 1 = COM1, 2 = COM2
    uint32_t BaudRate = 57600;
    int PollingDelayMs = 70;
    bool EnableDTROnOpen = false;
    int OutputTimeoutMs = 6000;
    // Receive event: the bytes that arrived since the last poll.
    std::function<void(const uint8_t* data, int count)> OnReceiveData;

    static std::string DevicePath(int port);
    bool Connect();
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    bool SendData(const uint8_t* data, int count);
    bool SendByte(uint8_t b) { return SendData(&b, 1); }
    // Drops what came in and no receive event has delivered yet.
    void PurgeInput();

private:
    void Poll();
    int fd_ = -1;
    QTimer poll_;
    std::vector<uint8_t> rx_;
};

}  // namespace kormund
