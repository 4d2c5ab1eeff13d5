// The UDP receive event past the scan: the answer to a change of a module's address or host name
// (ChangeIPClick, ChangeNameClick) and the scan that follows it, each datagram handed to the window as
// its component delivers it. Input: first byte bit 0 picks the change (address or host name), then
// datagrams, each a length byte and that many bytes: the first is the answer, the others answer the
// rescan.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/Program.h"
#include "kormund/RO100.h"

namespace {

// Each send is answered at once by the next datagram of the input (a scan by all that are left);
// nothing leaves the process.
struct MemoryUdp : kormund::UdpComponent {
    std::deque<std::vector<uint8_t>> answers;
    bool SendBuffer(const uint8_t* data, int length) override {
        const bool scan = length == 1 && data[0] == 'X';
        for (int from = 2; !answers.empty(); ++from) {
            const std::vector<uint8_t> d = std::move(answers.front());
            answers.pop_front();
            Deliver(d, "10.0.0." + std::to_string(from));
            if (!scan) break;
        }
        return true;
    }
};

std::unique_ptr<kormund::Program> program;
std::unique_ptr<kormund::RO100Unit> unit;
MemoryUdp* udp = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No application: the pumps of the scan's progress loop have no events to handle.
    program = std::make_unique<kormund::Program>();
    unit = std::make_unique<kormund::RO100Unit>();
    auto memory = std::make_unique<MemoryUdp>();
    memory->OnDataReceived = unit->NMUDP1->OnDataReceived;
    udp = memory.get();
    unit->NMUDP1 = std::move(memory);
    unit->TimerScan.setInterval(100);  // the scan's progress loop does not sleep
    unit->HostLookup = [](std::string& host, std::string& address, std::string& netmask, std::string&) {
        host = "pc";
        address = "10.0.0.1";
        netmask = "255.255.255.0";
        return true;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& dialogs = fuzz::Dialogs();
    auto& u = *unit;
    if (size < 1) return 0;
    udp->answers.clear();
    for (size_t pos = 1; pos < size && udp->answers.size() < 200;) {
        const size_t n = std::min<size_t>(data[pos], size - pos - 1);
        ++pos;
        udp->answers.emplace_back(data + pos, data + pos + n);
        pos += n;
    }
    if (udp->answers.empty()) return 0;  // without an answer the window only waits for one
    // The window as after a scan that found one module, chosen.
    u.TimerScan.stop();
    u.ScanInProgress = 0;
    u.ModelComboBoxText = kormund::EthernetModels[0];
    u.BroadcastAddress = "10.0.0.255";
    u.NetList[0] = {"10.0.0.2", "CAB1", kormund::EthernetModels[0], "AB12"};
    u.NetCount = 1;
    u.ProcessorBoxItemIndex = 0;
    u.IPText = {"10", "0", "0", "7"};
    u.HostEditText = "STAGE";
    u.UdpRxLength = 0;
    if (data[0] & 1)
        kormund::ChangeNameClick(*program, u);
    else
        kormund::ChangeIPClick(*program, u);
    kormund::TimerScanTimer(u);
    if (u.UdpRxLength < 0 || u.UdpRxLength > int(kormund::UdpBufferSize)) __builtin_trap();
    if (u.NetCount < 0 || u.NetCount > kormund::NetListSize) __builtin_trap();
    if (u.ProcessorBoxItems.size() != size_t(u.NetCount)) __builtin_trap();
    // The answer is reported as success or failure, once.
    if (dialogs.calls.size() != 1) __builtin_trap();
    if (u.NetCount > 0) {
        u.ProcessorBoxItemIndex = 0;
        kormund::ProcessorBoxClick(u);
    }
    return 0;
}
