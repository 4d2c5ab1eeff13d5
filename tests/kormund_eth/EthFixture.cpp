/*
 * Test helpers for the Ethernet module code. They provide host-lookup functions that answer from
 * fixed strings or fail with a given message, and a builder for simulated module records. A UDP
 * component logs each send together with the remote host and port set at that moment. The waits
 * poll in 5 ms steps. Record and ChooseModule act on an RO100Unit directly, while ScanFor goes
 * through the model change, so a test can reach a chosen module with or without a real scan.
 */
#include "EthFixture.h"

#include <gtest/gtest.h>

#include "ui/Wait.h"
#include "support/Eventually.h"

namespace ethtest {

kormund::HostLookupFn LookupAs(const std::string& host, const std::string& address, const std::string& netmask) {
    // The strings are captured by value, so the returned function stays valid after the caller's
    // strings are gone. The fourth argument, the error, is left as it was.
    return [host, address, netmask](std::string& h, std::string& a, std::string& m, std::string&) {
        h = host;
        a = address;
        m = netmask;
        return true;
    };
}

kormund::HostLookupFn LookupFails(const std::string& text) {
    return [text](std::string&, std::string& a, std::string& m, std::string& e) {
        // The host name is left untouched, while the address and netmask are emptied so no earlier
        // values survive a failed lookup.
        a.clear();
        m.clear();
        e = text;
        return false;
    };
}

sim::Ro100Module Module(const std::string& ip, const std::string& id, const std::string& host,
                        const std::string& model, sim::Ro100Module::Kind kind, sim::Xelb22Board* board) {
    sim::Ro100Module m;
    m.ip = ip;
    m.moduleId = id;
    m.hostName = host;
    m.modelTag = model;
    m.kind = kind;
    m.board = board;
    return m;
}

bool RecordingUdp::SendBuffer(const uint8_t* data, int length) {
    sent.push_back({RemoteHost, RemotePort, Bytes(data, data + length)});
    return true;
}

RecordingUdp& Record(kormund::RO100Unit& u) {
    auto r = std::make_unique<RecordingUdp>();
    RecordingUdp& ref = *r;
    // The received handler is copied from the unit's current component before the move, because
    // assigning the new pointer destroys the old component.
    r->OnDataReceived = u.NMUDP1->OnDataReceived;
    u.NMUDP1 = std::move(r);
    return ref;
}

bool PumpUntil(const std::function<bool()>& cond, uint32_t ms) {
    const uint32_t start = ui::TickCount();
    while (!cond() && ui::TickCount() - start < ms) ui::Delay(5);
    // cond() is checked once more after the loop, so a condition that turns true right at the
    // deadline still counts as met.
    return cond();
}

void ScanFor(kormund::Program& p, kormund::RO100Unit& u, const std::string& model) {
    kormund::ModelComboBoxChange(p, u, model);
    EXPECT_TRUE(PumpUntil([&] { return u.ScanInProgress == 0; }, testsupport::GenerousBoundMs)) << "the scan did not end";
}

void ChooseModule(kormund::RO100Unit& u, const std::vector<kormund::TNet>& found, int choose) {
    // NetCount, NetList and the box items are filled in the same order, so index choose names the
    // same module in all of them. ProcessorBoxClick reads ProcessorBoxItemIndex, which must be set
    // before the call.
    u.NetCount = int(found.size());
    u.ProcessorBoxItems.clear();
    for (size_t i = 0; i < found.size(); ++i) {
        u.NetList[i] = found[i];
        u.ProcessorBoxItems.push_back(found[i].HostName);
    }
    u.ProcessorBoxItemIndex = choose;
    kormund::ProcessorBoxClick(u);
}

}  // namespace ethtest
