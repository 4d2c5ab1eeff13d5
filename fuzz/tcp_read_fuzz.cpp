// The TCP read events of the module link (ClientSocket1Read) and the transaction that takes them, on
// the fuzzer's bytes as what the module sent, in pieces. The socket's peer is the other end of a
// local socket pair: no network is touched.
//
// The input is a list of pieces, each a header byte and up to 63 bytes: the header's low six bits
// are the piece's length; 0x40: the read events run once the piece has come; 0x80: then the
// transaction takes the event, if one is waiting. At the end the transaction takes events until
// nothing is pending, and it must have received every byte the module sent, in order.
#include <QTcpSocket>

#include <csignal>
#include <cstdint>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Wait.h"

namespace {
int peer = -1;
std::unique_ptr<kormund::Program> program;

// Runs the socket's events: the bytes written to the other end of the pair are there at once.
void RunEvents() { ui::ProcessMessages(); }

// Bytes that no read event has taken yet: in the socket, or still in the system's buffer.
bool Pending(QTcpSocket& sock) {
    int arrived = 0;
    ioctl(int(sock.socketDescriptor()), FIONREAD, &arrived);
    return sock.bytesAvailable() > 0 || arrived > 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGPIPE, SIG_IGN);  // a closed socket shows as a failed write below
    fuzz::EnsureApplication();
    program = std::make_unique<kormund::Program>();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) __builtin_trap();
    peer = fds[1];
    if (!program->Main.ClientSocket1->setSocketDescriptor(fds[0])) __builtin_trap();
    kormund::WireClientSocket1(*program);
    program->Serial.ReadEventPauseMs = 0;  // the read event's pause is only time
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto& p = *program;
    auto& s = p.Serial;
    QTcpSocket& sock = *p.Main.ClientSocket1;
    kormund::EthernetLink link = kormund::EthernetLinkOf(p);
    static std::vector<uint8_t> sent, received;  // kept for the run: no allocation per input
    sent.clear();
    received.clear();
    auto take = [&] {
        const auto bytes = link.Read();  // an event is waiting: no wait
        received.insert(received.end(), bytes.begin(), bytes.end());
    };
    for (size_t at = 0; at < size;) {
        const uint8_t header = data[at++];
        const size_t n = std::min<size_t>(header & 0x3F, size - at);
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(peer, data + at + done, n - done);
            if (w <= 0) __builtin_trap();
            done += size_t(w);
        }
        sent.insert(sent.end(), data + at, data + at + n);
        at += n;
        if (header & 0x40) RunEvents();
        if ((header & 0x80) && s.EthRxReady) take();
        if (s.EthRxCount < 0 || s.EthRxCount > int32_t(kormund::EthRxBufferSize)) __builtin_trap();
    }
    for (int spins = 0; spins < 4000 && received.size() < sent.size(); ++spins) {
        if (s.EthRxReady) {
            take();
            continue;
        }
        if (!Pending(sock)) break;
        RunEvents();
    }
    if (received != sent) __builtin_trap();  // every byte the module sent reaches the transaction
    kormund::DropReadEvent(s, sock);  // the next input starts with nothing pending
    return 0;
}
