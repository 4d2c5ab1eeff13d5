// The Ethernet window's UDP receive event during a scan (NMUDP1DataReceived, as the component
// delivers a datagram), then the scan's end and a click on the first module found. The fuzzer's
// bytes are datagrams, each a length byte and that many bytes, from senders 10.0.0.1, 10.0.0.2, ...
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/RO100.h"

namespace {

// Delivers datagrams as the socket would; sends nothing.
struct MemoryUdp : kormund::UdpComponent {
    bool SendBuffer(const uint8_t*, int) override { return true; }
    using UdpComponent::Deliver;
};

std::unique_ptr<kormund::RO100Unit> unit;
MemoryUdp* udp = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No application: the pumps of the scan's progress loop have no events to handle.
    unit = std::make_unique<kormund::RO100Unit>();
    auto memory = std::make_unique<MemoryUdp>();
    memory->OnDataReceived = unit->NMUDP1->OnDataReceived;
    udp = memory.get();
    unit->NMUDP1 = std::move(memory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto& u = *unit;
    u.NetCount = 0;
    u.ScanInProgress = 1;
    u.ModelComboBoxText = kormund::EthernetModels[0];
    int sent = 0;
    for (size_t pos = 0; pos < size && sent < 200; ++sent) {
        const size_t n = std::min<size_t>(data[pos], size - pos - 1);
        ++pos;
        udp->Deliver(std::vector<uint8_t>(data + pos, data + pos + n), "10.0.0." + std::to_string(sent + 1));
        pos += n;
        if (u.UdpRxLength < 0 || u.UdpRxLength > int(kormund::UdpBufferSize)) __builtin_trap();
        if (u.UdpRxLength != int(std::min(n, kormund::UdpBufferSize))) __builtin_trap();  // longer ones are cut
    }
    if (u.NetCount < 0 || u.NetCount > kormund::NetListSize) __builtin_trap();
    for (int i = 0; i < u.NetCount; ++i)
        if (u.NetList[size_t(i)].ModelTag != u.ModelComboBoxText) __builtin_trap();  // only the chosen model
    kormund::TimerScanTimer(u);
    if (u.ProcessorBoxItems.size() != size_t(u.NetCount)) __builtin_trap();
    if (u.NetCount > 0) {
        u.ProcessorBoxItemIndex = 0;
        kormund::ProcessorBoxClick(u);
        if (u.Label5Text != u.NetList[0].IpAddress) __builtin_trap();
    }
    return 0;
}
