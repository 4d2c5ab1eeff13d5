// FUZZ_NETNS: sends datagrams over loopback, so it runs in a private network namespace.
// The Ethernet window's UDP receive event during a scan (NMUDP1DataReceived through the component's
// own socket), then the scan's end and a click on the first module found. The fuzzer's bytes are
// datagrams, each a length byte and that many bytes, sent from 127.0.0.1 to the window's socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "kormund/RO100.h"
#include "ui/Wait.h"

namespace {

const uint16_t WindowPort = 40123;
std::unique_ptr<kormund::RO100Unit> unit;
int sender = -1;
int delivered = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    unit = std::make_unique<kormund::RO100Unit>();
    auto& u = *unit;
    u.NMUDP1->LocalPort = WindowPort;
    auto handler = u.NMUDP1->OnDataReceived;
    u.NMUDP1->OnDataReceived = [handler](int length, const std::string& from) {
        ++delivered;
        handler(length, from);
    };
    // The component binds its socket on its first send.
    u.NMUDP1->RemoteHost = "127.0.0.1";
    u.NMUDP1->RemotePort = 9;
    const uint8_t probe = 0;
    if (!u.NMUDP1->SendBuffer(&probe, 1)) __builtin_trap();
    sender = socket(AF_INET, SOCK_DGRAM, 0);
    if (sender < 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto& u = *unit;
    u.NetCount = 0;
    u.ScanInProgress = 1;
    u.ModelComboBoxText = kormund::EthernetModels[0];
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(WindowPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ui::ProcessMessages();
    delivered = 0;
    int sent = 0;
    for (size_t pos = 0; pos < size && sent < 200; ++sent) {
        const size_t n = std::min<size_t>(data[pos], size - pos - 1);
        ++pos;
        if (sendto(sender, data + pos, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(n)) __builtin_trap();
        pos += n;
    }
    for (int spins = 0; spins < 1000 && delivered < sent; ++spins) {
        ui::ProcessMessages();
        if (delivered < sent) usleep(200);
    }
    if (u.UdpRxLength < 0 || u.UdpRxLength > int(kormund::UdpBufferSize)) __builtin_trap();
    if (u.NetCount < 0 || u.NetCount > kormund::NetListSize) __builtin_trap();
    kormund::TimerScanTimer(u);
    if (u.ProcessorBoxItems.size() != size_t(u.NetCount)) __builtin_trap();
    if (u.NetCount > 0) {
        u.ProcessorBoxItemIndex = 0;
        kormund::ProcessorBoxClick(u);
    }
    return 0;
}
