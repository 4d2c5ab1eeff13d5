/*
 * Simulates a network of RO100 modules on loopback addresses: each module binds a UDP socket at
 * its own address and, when Normal with a board, a TCP listener, and one hub socket at the
 * broadcast address hands its datagrams to every module. A single loop thread polls all of these,
 * updates module state under m_, and queues replies with due times in pending_, sent later from
 * the module's own UDP socket. Accepted TCP connections are served one per module by the board on
 * their own thread through a TcpLink. The accessors copy state out under the same mutex.
 */
#include "ro100/Ro100Network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

constexpr uint16_t UdpPort = 65535;
constexpr uint16_t TcpPort = 1001;

// False for any text that is not a dotted IPv4 address.
bool ToAddr(const std::string& ip, uint16_t port, sockaddr_in& a) {
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    return inet_pton(AF_INET, ip.c_str(), &a.sin_addr) == 1;
}

std::string FromAddr(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

int BoundSocket(int type, const std::string& ip, uint16_t port) {
    sockaddr_in a;
    // Only loopback addresses are ever bound, and failures come back as -1 rather than an
    // exception.
    if (!IsLoopbackAddress(ip) || !ToAddr(ip, port, a)) return -1;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // Lets a module bind its address and port again soon after an earlier socket there was closed,
    // as happens on an address change.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The board's end of one TCP connection.
class TcpLink : public BoardLink {
public:
    TcpLink(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
    std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!Stopping()) {
            pollfd p{fd_, POLLIN, 0};
            // Waits in slices of at most 50 ms so a stop is seen quickly even under a long
            // timeout: 120 ms becomes 50, 50 and 20.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            const int wait = int(std::max<long>(0, std::min<long>(left.count(), 50)));
            const int r = poll(&p, 1, wait);
            if (r > 0) {
                uint8_t b;
                const ssize_t got = recv(fd_, &b, 1, 0);
                if (got == 1) return b;
                // recv giving 0 or an error marks the link closed; from then on Stopping is true
                // and the board's loop can return.
                closed_ = true;  // the host closed the connection
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        }
        return std::nullopt;
    }
    void Write(const Bytes& bytes) override {
        size_t off = 0;
        while (off < bytes.size() && !closed_) {
            // MSG_NOSIGNAL turns writing to a closed peer into an error instead of SIGPIPE; the
            // first failure closes the link and drops the rest of the bytes.
            const ssize_t n = send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                closed_ = true;
                return;
            }
            off += size_t(n);
        }
    }
    uint32_t HostBaudRate() const override { return 0; }
    bool Stopping() const override { return closed_ || stop_; }

private:
    int fd_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> closed_{false};
};

}  // namespace

bool IsLoopbackAddress(const std::string& ip) {
    in_addr a{};
    if (inet_pton(AF_INET, ip.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

struct Ro100Network::Node {
    Ro100Module cfg;
    int udp = -1;
    int tcp = -1;
    bool loggedIn = false;
    int blinks = 0;
    int connections = 0;
    // Every datagram handed to the module, also those from the hub and those a Silent module
    // ignores.
    std::vector<Bytes> heard;
    // The connection being served and its thread.
    int conn = -1;
    std::thread server;

    // shutdown wakes the serving thread's poll so its recv returns 0 and the thread can be joined;
    // the descriptor is closed only after the join, so the thread never uses a closed one.
    void EndConnection() {
        if (conn >= 0) shutdown(conn, SHUT_RDWR);
        if (server.joinable()) server.join();
        if (conn >= 0) close(conn);
        conn = -1;
    }
    void CloseSockets() {
        EndConnection();
        if (udp >= 0) close(udp);
        if (tcp >= 0) close(tcp);
        udp = tcp = -1;
    }
};

// Bind failures do not throw: the first one is kept in error_, and the node is still added so
// indexes match the modules given. The loop thread starts only after every socket exists.
Ro100Network::Ro100Network(std::string broadcast, std::vector<Ro100Module> modules) : broadcast_(std::move(broadcast)) {
    for (auto& m : modules) {
        auto n = std::make_unique<Node>();
        n->cfg = m;
        if (!BindNode(*n) && error_.empty()) error_ = "cannot bind module address " + m.ip;
        nodes_.push_back(std::move(n));
    }
    hub_ = BoundSocket(SOCK_DGRAM, broadcast_, UdpPort);
    if (hub_ < 0 && error_.empty()) error_ = "cannot bind broadcast address " + broadcast_;
    thread_ = std::thread([this] { Loop(); });
}

Ro100Network::~Ro100Network() {
    // The loop notices stop_ within about one 10 ms poll; the nodes' connection threads see the
    // same flag through their TcpLink.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& n : nodes_) n->CloseSockets();
    if (hub_ >= 0) close(hub_);
}

bool Ro100Network::BindNode(Node& n) {
    n.udp = BoundSocket(SOCK_DGRAM, n.cfg.ip, UdpPort);
    if (n.cfg.kind == Ro100Module::Kind::Normal && n.cfg.board) n.tcp = BoundSocket(SOCK_STREAM, n.cfg.ip, TcpPort);
    // True when every socket this kind of module needs was bound.
    return n.udp >= 0 && (n.tcp >= 0 || n.cfg.kind != Ro100Module::Kind::Normal || !n.cfg.board);
}

Ro100Module Ro100Network::Module(size_t i) const {
    std::lock_guard l(m_);
    // at() throws for an index past the modules given.
    return nodes_.at(i)->cfg;
}

std::vector<Bytes> Ro100Network::Heard(size_t i) const {
    std::lock_guard l(m_);
    return nodes_.at(i)->heard;
}

int Ro100Network::Blinks(size_t i) const {
    std::lock_guard l(m_);
    return nodes_.at(i)->blinks;
}

int Ro100Network::TcpConnections(size_t i) const {
    std::lock_guard l(m_);
    return nodes_.at(i)->connections;
}

void Ro100Network::SetScanDelay(size_t i, std::chrono::milliseconds d) {
    std::lock_guard l(m_);
    nodes_.at(i)->cfg.scanDelay = d;
}

void Ro100Network::SendFrom(size_t i, const std::string& toIp, uint16_t toPort, const Bytes& data) {
    std::lock_guard l(m_);
    // Due at once, so the loop's next pass sends it from module i's UDP socket.
    pending_.push_back({i, std::chrono::steady_clock::now(), toIp, toPort, data});
}

void Ro100Network::Accept(Node& n) {
    const int fd = accept4(n.tcp, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Runs under m_ held by the loop, and ending the old connection joins its serving thread
    // first.
    n.EndConnection();  // one connection at a time: a new one replaces the old
    ++n.connections;  // the loop holds the lock
    n.conn = fd;
    // The board is not owned here; it must outlive the network.
    Xelb22Board* board = n.cfg.board;
    n.server = std::thread([fd, board, this] {
        TcpLink link(fd, stop_);
        board->Serve(link);
    });
}

void Ro100Network::Handle(size_t i, const Bytes& d, const std::string& fromIp, uint16_t fromPort) {
    Node& n = *nodes_[i];
    // Called with m_ held. Every datagram is recorded before deciding whether to act on it; empty
    // ones and those to Silent modules get no further handling.
    n.heard.push_back(d);
    if (d.empty() || n.cfg.kind == Ro100Module::Kind::Silent) return;
    const auto now = std::chrono::steady_clock::now();
    auto reply = [&](Bytes r, std::chrono::milliseconds delay = {}) {
        // Replies are queued only to loopback senders; the scan reply uses the module's scanDelay.
        if (IsLoopbackAddress(fromIp)) pending_.push_back({i, now + delay, fromIp, fromPort, std::move(r)});
    };
    const std::string text(d.begin(), d.end());
    switch (d[0]) {
        case 'X': {
            std::string host = n.cfg.hostName;
            // longReply appends 120 'Z' to the host name, making the reply far longer than normal.
            if (n.cfg.longReply) host += std::string(120, 'Z');
            const std::string r = "R" + n.cfg.moduleId + "/1.04/" + n.cfg.ip + "/1001/" + n.cfg.modelTag + "/" + host;
            reply(Bytes(r.begin(), r.end()), n.cfg.scanDelay);
            break;
        }
        case 'A': {
            const size_t sep = text.find("//", 1);
            if (sep == std::string::npos || text.back() != '\0') break;
            if (text.substr(1, sep - 1) != n.cfg.moduleId) break;  // another module's identifier
            const std::string addr = text.substr(sep + 2, text.size() - sep - 3);
            if (n.cfg.kind == Ro100Module::Kind::Refuses || !IsLoopbackAddress(addr)) {
                reply({'N'});
                break;
            }
            // Answer from the old address, then move to the new one.
            sockaddr_in to;
            // Sent directly rather than queued, because the old socket is closed right after; if
            // the new address cannot be bound the module keeps no socket and hears nothing
            // further.
            if (IsLoopbackAddress(fromIp) && ToAddr(fromIp, fromPort, to)) {
                const uint8_t ok = 'A';
                sendto(n.udp, &ok, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            n.CloseSockets();
            n.cfg.ip = addr;
            BindNode(n);
            n.loggedIn = false;
            break;
        }
        // Any datagram starting with 'L' logs the module in; an address change logs it out again.
        case 'L': n.loggedIn = true; break;
        case 'S':
            if (text.compare(0, 3, "SDN") != 0) break;
            if (n.cfg.kind == Ro100Module::Kind::Refuses || !n.loggedIn) {
                reply({'N'});
                break;
            }
            // Up to 8 characters after "SDN" become the host name reported in later scan replies.
            n.cfg.hostName = text.substr(3, 8);
            reply({'A'});
            break;
        case 'B': ++n.blinks; break;
        default: break;
    }
}

void Ro100Network::Loop() {
    std::vector<uint8_t> buf(2048);
    while (!stop_) {
        std::vector<pollfd> fds;
        // who runs parallel to fds, so each ready entry maps back to the hub or a module's socket.
        std::vector<std::pair<int, size_t>> who;  // 0 hub, 1 udp of module, 2 tcp of module
        {
            std::lock_guard l(m_);
            if (hub_ >= 0) {
                fds.push_back({hub_, POLLIN, 0});
                who.push_back({0, 0});
            }
            for (size_t i = 0; i < nodes_.size(); ++i) {
                if (nodes_[i]->udp >= 0) {
                    fds.push_back({nodes_[i]->udp, POLLIN, 0});
                    who.push_back({1, i});
                }
                if (nodes_[i]->tcp >= 0) {
                    fds.push_back({nodes_[i]->tcp, POLLIN, 0});
                    who.push_back({2, i});
                }
            }
        }
        // Polled without the lock, so accessors are not held up; the 10 ms bound also paces stop
        // checks and due replies.
        poll(fds.data(), fds.size(), 10);
        std::lock_guard l(m_);
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & POLLIN)) continue;
            if (who[k].first == 2) {
                Accept(*nodes_[who[k].second]);
                continue;
            }
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t got = recvfrom(fds[k].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            // Datagrams longer than the 2048-byte buffer arrive cut to that size.
            if (got < 0) continue;
            const Bytes d(buf.begin(), buf.begin() + got);
            const std::string fromIp = FromAddr(from);
            const uint16_t fromPort = ntohs(from.sin_port);
            // A datagram on the hub reaches every module in order, each deciding for itself.
            if (who[k].first == 0) {
                for (size_t i = 0; i < nodes_.size(); ++i) Handle(i, d, fromIp, fromPort);
            } else {
                Handle(who[k].second, d, fromIp, fromPort);
            }
        }
        // Replies that are due, each from its module's own address.
        const auto now = std::chrono::steady_clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            sockaddr_in to;
            const int fd = nodes_[it->module]->udp;
            if (fd >= 0 && IsLoopbackAddress(it->toIp) && ToAddr(it->toIp, it->toPort, to))
                sendto(fd, it->data.data(), it->data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            // A due reply is removed after one attempt, also when the module has no socket or the
            // send fails.
            it = pending_.erase(it);
        }
    }
}

}  // namespace sim
