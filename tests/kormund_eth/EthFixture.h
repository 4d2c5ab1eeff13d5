#pragma once
// Shared pieces of the Ethernet tests: simulated modules on loopback addresses, a host lookup that
// answers from the test, a UDP component that records instead of sending.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kormund/Program.h"
#include "kormund/RO100.h"
#include "ro100/Ro100Network.h"

namespace ethtest {

using sim::Bytes;

// The PC as the tests see it, and the scan address that follows from it.
inline constexpr const char* PcName = "TESTPC";
inline constexpr const char* PcAddress = "127.0.0.1";
inline constexpr const char* Broadcast = "127.0.0.255";
inline const std::string ModelA = kormund::EthernetModels[0];
inline const std::string ModelB = kormund::EthernetModels[1];

kormund::HostLookupFn LookupAs(const std::string& host, const std::string& address,
                               const std::string& netmask = "255.255.255.0");
kormund::HostLookupFn LookupFails(const std::string& text);

sim::Ro100Module Module(const std::string& ip, const std::string& id, const std::string& host,
                        const std::string& model, sim::Ro100Module::Kind kind = sim::Ro100Module::Kind::Normal,
                        sim::Xelb22Board* board = nullptr);

// Records every send (host, port, bytes) and sends nothing; can deliver datagrams as if received.
class RecordingUdp : public kormund::UdpComponent {
public:
    struct Sent {
        std::string host;
        uint16_t port;
        Bytes data;
    };
    std::vector<Sent> sent;
    bool SendBuffer(const uint8_t* data, int length) override;
    void Receive(const Bytes& d, const std::string& from) { Deliver(d, from); }
};

// Installs a RecordingUdp in the unit and returns it.
RecordingUdp& Record(kormund::RO100Unit& u);

// Pumps the message queue until cond holds or ms pass; returns cond().
bool PumpUntil(const std::function<bool()>& cond, uint32_t ms);

// Chooses the model (which scans) and waits for the scan timer.
void ScanFor(kormund::Program& p, kormund::RO100Unit& u, const std::string& model);

// Fills the unit as after a scan that found these modules, and chooses the first.
void ChooseModule(kormund::RO100Unit& u, const std::vector<kormund::TNet>& found, int choose = 0);

}  // namespace ethtest
