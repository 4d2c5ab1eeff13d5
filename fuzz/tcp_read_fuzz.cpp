// The TCP read event of the module link (ClientSocket1Read) on the fuzzer's bytes as what the module
// sent. The socket's peer is the other end of a local socket pair: no network is touched.
#include <QTcpSocket>

#include <cstdint>
#include <memory>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Wait.h"

namespace {
int peer = -1;
std::unique_ptr<kormund::Program> program;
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
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = write(peer, data + sent, size - sent);
        if (n <= 0) __builtin_trap();
        sent += size_t(n);
    }
    // The read events run from the event loop, as they do in the program, until all has been read.
    auto pending = [&] {
        pollfd f{int(sock.socketDescriptor()), POLLIN, 0};
        return sock.bytesAvailable() > 0 || (size > 0 && poll(&f, 1, 0) > 0 && (f.revents & POLLIN));
    };
    for (int spins = 0; spins < 2000 && (spins == 0 || pending()); ++spins) {
        pollfd f{int(sock.socketDescriptor()), POLLIN, 0};
        if (sock.bytesAvailable() == 0) poll(&f, 1, size > 0 ? 5 : 0);  // bytes still on their way
        ui::ProcessMessages();
        if (s.EthRxCount < 0 || s.EthRxCount > int32_t(kormund::EthRxBufferSize)) __builtin_trap();
    }
    if (pending()) __builtin_trap();  // every byte the module sent reaches a read event
    return 0;
}
