#pragma once
// Simulated Ethernet modules on loopback addresses: each answers the UDP set-up protocol on port
// 65535 of its own address (scan, assign IP, log-in, host name, blink) and bridges TCP port 1001 to
// a Xelb 22 board. A scan sent to the network's broadcast address reaches every module.
// Every address must lie in 127.0.0.0/8: the simulator refuses any other.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/PtyBoard.h"
#include "xelb22/Xelb22Board.h"

namespace sim {

struct Ro100Module {
    enum class Kind {
        Normal,   // answers everything, accepts TCP when it has a board
        Refuses,  // answers change requests with a refusal; no TCP
        Silent,   // hears everything, answers nothing, no TCP
    };
    std::string ip;          // 127.0.0.x
    std::string moduleId;
    std::string hostName;
    std::string modelTag;
    Kind kind = Kind::Normal;
    Xelb22Board* board = nullptr;  // the board behind TCP port 1001; none: TCP refused
    std::chrono::milliseconds scanDelay{0};  // how long the module takes to answer a scan
    bool longReply = false;  // pads its scan reply's host name beyond 101 bytes
};

class Ro100Network {
public:
    // broadcast: the address the host's scan goes to (for example 127.0.0.255).
    Ro100Network(std::string broadcast, std::vector<Ro100Module> modules);
    ~Ro100Network();
    Ro100Network(const Ro100Network&) = delete;
    Ro100Network& operator=(const Ro100Network&) = delete;

    // False when a socket could not be bound (the reason in Error()).
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // The module as it is now (address and host name change on request).
    Ro100Module Module(size_t i) const;
    // Datagrams the module heard, in order (scans through the broadcast address included).
    std::vector<Bytes> Heard(size_t i) const;
    int Blinks(size_t i) const;
    int TcpConnections(size_t i) const;
    void SetScanDelay(size_t i, std::chrono::milliseconds d);

    // Raw datagram from the module's socket to a loopback address (for replies the host did not ask for).
    void SendFrom(size_t i, const std::string& toIp, uint16_t toPort, const Bytes& data);

private:
    struct Node;
    struct Pending {
        size_t module;
        std::chrono::steady_clock::time_point due;
        std::string toIp;
        uint16_t toPort;
        Bytes data;
    };
    void Loop();
    void Handle(size_t i, const Bytes& d, const std::string& fromIp, uint16_t fromPort);
    bool BindNode(Node& n);
    void Accept(Node& n);

    std::string broadcast_;
    std::vector<std::unique_ptr<Node>> nodes_;
    int hub_ = -1;
    mutable std::mutex m_;
    std::vector<Pending> pending_;
    std::atomic<bool> stop_{false};
    std::string error_;
    std::thread thread_;
};

// True for a dotted IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& ip);

}  // namespace sim
