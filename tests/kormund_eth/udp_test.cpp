// The Ethernet module set-up protocol against simulated modules on loopback addresses (private
// network namespace), and its messages byte by byte.
#include <gtest/gtest.h>

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "EthFixture.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace ethtest;
using Kind = sim::Ro100Module::Kind;

namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fixture for the scan and management tests. Each test gets a fresh Program and RO100Unit, so no
// list, counter or broadcast address carries over from another test.
class Scan : public ::testing::Test {
protected:
    Program p;
    RO100Unit u;
    // A fixed lookup result keeps the scan independent of the machine's interfaces. A test that
    // needs another result overwrites HostLookup after SetUp has run.
    void SetUp() override { u.HostLookup = LookupAs(PcName, PcAddress); }
};

TEST(EthernetMessages, BroadcastAddressOfThePc) {
    struct Case {
        const char *address, *netmask, *broadcast;
    };
    for (const Case& c : {Case{"10.0.5.7", "255.255.255.0", "10.0.5.255"},
                          Case{"192.168.1.20", "255.255.255.0", "192.168.1.255"},
                          Case{"127.0.0.1", "255.255.255.0", "127.0.0.255"},
                          Case{"10.77.3.9", "255.255.0.0", "10.77.255.255"},
                          Case{"172.16.5.1", "255.255.255.252", "172.16.5.3"},
                          Case{"10.0", "255.255.255.0", ""},
                          Case{"10.0.0.1", "", ""},
                          Case{"10.0.0.1", "255.255.x.0", ""}})
        EXPECT_EQ(BroadcastAddressFor(c.address, c.netmask), c.broadcast) << c.address << " " << c.netmask;
}

// The chosen interface is the first in list order that is up and running, has IFF_BROADCAST, and
// is not loopback. A point-to-point tunnel, a link without IFF_UP and IFF_RUNNING, and a loopback
// carrying IFF_BROADCAST are all passed over.
TEST(EthernetMessages, ScanInterfaceIsTheFirstThatCanBroadcast) {
    constexpr unsigned Running = IFF_UP | IFF_RUNNING;
    const NetInterface loopback{Running | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"};
    const NetInterface tunnel{Running | IFF_POINTOPOINT, "10.8.0.6", "255.255.255.255"};
    const NetInterface down{IFF_BROADCAST, "10.1.1.1", "255.255.255.0"};
    const NetInterface lan{Running | IFF_BROADCAST, "192.168.1.20", "255.255.255.0"};
    const NetInterface wifi{Running | IFF_BROADCAST | IFF_MULTICAST, "10.0.5.7", "255.255.255.0"};
    struct Case {
        const char* name;
        std::vector<NetInterface> list;
        const char* chosen;  // nullptr: none
    } cases[] = {
        {"a tunnel listed first", {loopback, tunnel, lan}, "192.168.1.20"},
        {"a link that is not up", {down, wifi, lan}, "10.0.5.7"},
        {"the first of two", {lan, wifi}, "192.168.1.20"},
        {"only loopback and a tunnel", {loopback, tunnel}, nullptr},
        {"loopback that says it broadcasts", {{Running | IFF_LOOPBACK | IFF_BROADCAST, "127.0.0.1", "255.0.0.0"}}, nullptr},
        {"nothing", {}, nullptr},
    };
    for (const Case& c : cases) {
        const NetInterface* got = ScanInterface(c.list);
        if (!c.chosen) {
            EXPECT_EQ(got, nullptr) << c.name;
            continue;
        }
        // ASSERT ends the whole test rather than just this case, so `got` is never dereferenced
        // when it is null.
        ASSERT_NE(got, nullptr) << c.name;
        EXPECT_EQ(got->Address, c.chosen) << c.name;
    }
}

// The lookup itself, in this test's own network namespace: interfaces of known addresses are made
// here, so the result does not depend on the machine.
class RealHostLookup : public ::testing::Test {
protected:
    // The command goes through the shell with its error output discarded. Only an exit status of
    // zero counts as success.
    static bool Ip(const std::string& args) { return std::system(("ip " + args + " 2>/dev/null").c_str()) == 0; }
    // A virtual interface with one address; `up` brings it up (and running).
    static bool AddInterface(const std::string& name, const std::string& cidr, bool up) {
        // If a dummy link cannot be added, an ifb link is tried under the same name. Either one
        // can then hold the address.
        if (!Ip("link add " + name + " type dummy") && !Ip("link add " + name + " type ifb")) return false;
        // The address is added before the link is brought up. With `up` false the link keeps its
        // address but never gets IFF_UP, which is the case the scan must skip.
        return Ip("addr add " + cidr + " dev " + name) && (!up || Ip("link set " + name + " up"));
    }
    void SetUp() override {
        // Only ever inside a private namespace: never add interfaces to the machine itself.
        ASSERT_NE(Namespace("/proc/self/ns/net"), Namespace("/proc/1/ns/net")) << "run under tests/netns-run";
    }
    // All three names are deleted whether or not this test made them. A failed delete is ignored,
    // because the result of Ip is not checked.
    void TearDown() override {
        for (const char* n : {"kdown0", "kup0", "kup1"}) Ip(std::string("link del ") + n);
    }
    // readlink does not write a terminating zero, so the buffer is zeroed and one byte is kept
    // free. On failure the result is empty, so if both links are unreadable the two namespaces
    // compare equal and SetUp fails.
    static std::string Namespace(const char* link) {
        char buf[64] = {};
        const ssize_t n = readlink(link, buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

// A new namespace has only loopback, so the lookup reports "WSAENetDown" and leaves the address
// empty. The host name is still filled in.
TEST_F(RealHostLookup, OnlyLoopbackIsNoNetwork) {
    std::string host, address, netmask, error;
    EXPECT_FALSE(GetLocalHostAddress(host, address, netmask, error));
    EXPECT_EQ(error, "WSAENetDown");
    EXPECT_EQ(address, "");
    EXPECT_FALSE(host.empty());
}

// kdown0 is added first but stays down. kup0 is added before kup1, so it is the first running
// interface. Its /16 prefix is reported as the mask 255.255.0.0.
TEST_F(RealHostLookup, FirstRunningInterfaceOtherThanLoopback) {
    ASSERT_TRUE(AddInterface("kdown0", "10.1.1.1/24", false));  // not up: skipped
    ASSERT_TRUE(AddInterface("kup0", "10.77.3.9/16", true));
    ASSERT_TRUE(AddInterface("kup1", "10.88.0.5/24", true));
    std::string host, address, netmask, error;
    ASSERT_TRUE(GetLocalHostAddress(host, address, netmask, error)) << error;
    EXPECT_EQ(address, "10.77.3.9");
    EXPECT_EQ(netmask, "255.255.0.0");
    // The scan goes to that network's broadcast address (recorded here, not sent).
    Program p;
    RO100Unit u;
    auto& rec = Record(u);
    // The real lookup replaces the fixed one from LookupAs. Sends are still captured by Record, so
    // nothing reaches the network.
    u.HostLookup = GetLocalHostAddress;
    ui::ScopedResponder r;
    ScanFor(p, u, ModelA);
    EXPECT_TRUE(r.calls.empty());
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].host, "10.77.255.255");
}

// The first byte of a reply is skipped whatever it is ('R' or '?'). The rest is split on '/', with
// the identifier first and the model after the fourth separator. The host name is everything after
// the fifth separator, slashes included. Fewer than five separators, a lone byte, or empty input
// all fail.
TEST(EthernetMessages, ScanReplyFields) {
    struct Case {
        std::string reply;
        bool ok;
        std::string id, model, host;
    } cases[] = {
        {"RAB12/1.04/x/y/" + ModelA + "/CAB1", true, "AB12", ModelA, "CAB1"},
        {"R/a/b/c/" + ModelA + "/", true, "", ModelA, ""},
        {"RAB12/1.04/x/y/" + ModelA, false, "", "", ""},  // four separators
        {"R", false, "", "", ""},
        {"", false, "", "", ""},
        {"?ID/v/a/b/M/HOST/WITH/SLASH", true, "ID", "M", "HOST/WITH/SLASH"},
    };
    for (const auto& c : cases) {
        TNet n;
        const Bytes d = B(c.reply);
        EXPECT_EQ(ParseScanReply(d.data(), int(d.size()), n), c.ok) << c.reply;
        if (!c.ok) continue;
        EXPECT_EQ(n.ModuleId, c.id);
        EXPECT_EQ(n.ModelTag, c.model);
        EXPECT_EQ(n.HostName, c.host);
    }
}

TEST(EthernetMessages, AssignAndHostNameRequests) {
    std::array<uint8_t, UdpBufferSize> buf{};
    int n = BuildAssignIpRequest(buf, "AB12", "192.168.0.30");
    ASSERT_EQ(n, 20);
    Bytes want = B("AAB12//192.168.0.30");
    want.push_back(0);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), want);
    n = BuildAssignIpRequest(buf, "", "10.0.0.9");
    want = B("A//10.0.0.9");
    want.push_back(0);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), want);
    // A request too large for the buffer gives a length of 0 rather than a shortened request.
    EXPECT_EQ(BuildAssignIpRequest(buf, std::string(90, 'I'), "192.168.100.100"), 0);  // would not fit
    n = BuildSetHostNameRequest(buf, "");
    // The host-name request has no trailing zero byte. "STAGELEFT2" keeps only its first eight
    // characters.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), B("SDN"));
    n = BuildSetHostNameRequest(buf, "STAGELEFT2");
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), B("SDNSTAGELEF"));
}

// Three simulated modules answer, but only the two of ModelA are listed. The third is used later
// to check that the model filter works in the other direction.
TEST_F(Scan, TwoModulesOfTheModelAndOneOther) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA),
                                      Module("127.0.0.3", "CD34", "CAB2", ModelA),
                                      Module("127.0.0.4", "EF56", "OTHER", ModelB)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ui::ScopedResponder r;
    std::vector<int> steps;
    u.OnRefresh = [&] {
        // A progress value is recorded only when it differs from the last one recorded. Because an
        // empty list compares against 0, a starting value of 0 is never recorded.
        if (u.ScanProgress != (steps.empty() ? 0 : steps.back())) steps.push_back(u.ScanProgress);
    };
    ScanFor(p, u, ModelA);
    // Cleared so that the rescans later in this test do not add to `steps`.
    u.OnRefresh = nullptr;
    EXPECT_TRUE(r.calls.empty());
    // 96 is 100 - 5 + 1: one entry for each whole value from 5 to 100.
    ASSERT_EQ(steps.size(), 96u);  // 5 .. 100
    EXPECT_EQ(steps.front(), 5);
    EXPECT_EQ(steps.back(), 100);
    EXPECT_EQ(u.BroadcastAddress, Broadcast);
    EXPECT_EQ(u.Label2, "2.- Devices detected");
    auto hosts = u.ProcessorBoxItems;
    // Replies arrive in no fixed order, so both lists are sorted before comparison.
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"CAB1", "CAB2"}));
    auto lines = u.IPListItems;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"CAB1=127.0.0.2", "CAB2=127.0.0.3"}));
    EXPECT_TRUE(u.Label1.Visible && u.ProcessorBox.Visible);
    EXPECT_FALSE(u.ConnectB.Visible || u.ManagementGroup.Visible);
    // The ModelB module heard only the broadcast scan request, and nothing was sent to it
    // afterwards.
    EXPECT_EQ(net.Heard(2), std::vector<Bytes>{B("X")});
    EXPECT_EQ(u.ScanProgress, 100);
    // the model list of the library window follows the choice
    EXPECT_EQ(p.Library.ComboBox1Text(), ModelA);
    // choosing again rescans and clears the earlier list
    ScanFor(p, u, ModelA);
    // A count of 2 rather than 4 shows that the rescan cleared the earlier list before filling it
    // again.
    EXPECT_EQ(u.NetCount, 2);
    EXPECT_EQ(u.IPListItems.size(), 2u);
    ScanFor(p, u, ModelB);
    EXPECT_EQ(u.IPListItems, std::vector<std::string>{"OTHER=127.0.0.4"});
    EXPECT_EQ(u.Label2, "1.- Devices detected");
}

// A silent module still receives the scan request but sends no reply, so the labels report that
// nothing was found.
TEST_F(Scan, NothingAnswers) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA, Kind::Silent)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ScanFor(p, u, ModelA);
    EXPECT_EQ(u.Label2, "No Devices Found");
    EXPECT_FALSE(u.Label1.Visible || u.ProcessorBox.Visible);
    EXPECT_EQ(net.Heard(0), std::vector<Bytes>{B("X")});
}

TEST_F(Scan, AReplyAfterTheTimerIsNotListed) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA),
                                      Module("127.0.0.3", "CD34", "LATE", ModelA)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    // Module 1 replies 4.5 s after the request, which is after the scan timer has already closed
    // the list.
    net.SetScanDelay(1, std::chrono::milliseconds(4500));
    ScanFor(p, u, ModelA);
    EXPECT_EQ(u.IPListItems, std::vector<std::string>{"CAB1=127.0.0.2"});
    // Reset so that only the late reply can bring the counter to 1. The wait then proves that the
    // reply did arrive and was dropped, not that it was lost.
    u.UdpReplyReceived = 0;
    ASSERT_TRUE(PumpUntil([&] { return u.UdpReplyReceived == 1; }, testsupport::GenerousBoundMs));  // the late reply came
    EXPECT_EQ(u.NetCount, 1);
    EXPECT_EQ(u.IPListItems, std::vector<std::string>{"CAB1=127.0.0.2"});
}

// The simulated reply is longer than the receive buffer, so the recorded length is 101. The host
// name runs from after the fifth separator to the end of those 101 bytes.
TEST_F(Scan, LongRepliesAreCutToTheBuffer) {
    auto m = Module("127.0.0.2", "AB12", "CAB1", ModelA);
    m.longReply = true;
    sim::Ro100Network net(Broadcast, {m});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ScanFor(p, u, ModelA);
    ASSERT_EQ(u.NetCount, 1);
    EXPECT_EQ(u.UdpRxLength, 101);
    const std::string prefix = "RAB12/1.04/127.0.0.2/1001/" + ModelA + "/";
    // The prefix plus "CAB1" plus the Z's add up to exactly 101 bytes.
    EXPECT_EQ(u.NetList[0].HostName, "CAB1" + std::string(101 - prefix.size() - 4, 'Z'));
}

TEST_F(Scan, TheListHoldsAtMost101Modules) {
    auto& rec = Record(u);
    u.ModelComboBoxText = ModelA;
    // Replies are only listed while a scan is in progress, so the flag is set by hand for these
    // injected replies.
    u.ScanInProgress = 1;
    for (int i = 0; i < 105; ++i) {
        const std::string reply = "R" + std::to_string(i) + "/v/a/b/" + ModelA + "/H" + std::to_string(i);
        rec.Receive(B(reply), "127.0.1." + std::to_string(i));
    }
    // The first 101 replies fill the list. Index 100 holds H100, and replies 101 to 104 are
    // dropped.
    EXPECT_EQ(u.NetCount, NetListSize);
    EXPECT_EQ(u.NetList[100].HostName, "H100");
    // Runs the end-of-scan step directly, without waiting for the timer.
    TimerScanTimer(u);
    EXPECT_EQ(u.ProcessorBoxItems.size(), 101u);
    EXPECT_EQ(u.Label2, "101.- Devices detected");
}

TEST_F(Scan, BroadcastIsComputedFromThePcAddress) {
    auto& rec = Record(u);  // computed, not sent
    const std::pair<const char*, const char*> cases[] = {{"255.255.255.0", "10.0.5.255"},
                                                         {"255.255.0.0", "10.0.255.255"}};
    for (auto [netmask, broadcast] : cases) {
        // Cleared for each case, so the size check counts only this case's scan.
        rec.sent.clear();
        u.HostLookup = LookupAs(PcName, "10.0.5.7", netmask);
        ScanFor(p, u, ModelA);
        ASSERT_EQ(rec.sent.size(), 1u);
        EXPECT_EQ(rec.sent[0].host, broadcast);
        EXPECT_EQ(rec.sent[0].port, 65535);
        EXPECT_EQ(rec.sent[0].data, B("X"));
    }
}

TEST_F(Scan, UnreadablePcAddress) {
    auto& rec = Record(u);
    ui::ScopedResponder r;
    // The lookup fails and has never succeeded, so there is no broadcast address to send to.
    u.HostLookup = LookupFails("WSANetDown");
    ScanFor(p, u, ModelA);
    // no address ever known: nothing is sent, and the user is told why
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].text, "WSANetDown");
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
    EXPECT_NE(r.calls[1].text.find("not sent"), std::string::npos);
    EXPECT_TRUE(rec.sent.empty());
    EXPECT_EQ(u.Label2, "No Devices Found");
    // with an earlier address the scan goes there again
    r.Clear();
    // A broadcast address left from an earlier scan is reused when the lookup fails. The user then
    // sees only the lookup error.
    u.BroadcastAddress = "127.0.0.255";
    ScanFor(p, u, ModelA);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"WSANetDown"});
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].host, "127.0.0.255");
}

// Index 1 chooses the second module. Its address is split into four parts for the IP fields, and
// its host name is placed in the name editor.
TEST_F(Scan, ChoosingAModuleFillsTheManagementControls) {
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}, {"127.0.0.33", "CAB2", ModelA, "CD34"}}, 1);
    EXPECT_TRUE(u.ConnectB.Visible && u.IdentifyButton1.Visible && u.Label3.Visible && u.Label5.Visible &&
                u.ManagementGroup.Visible);
    EXPECT_EQ(u.Label5Text, "127.0.0.33");
    EXPECT_EQ(u.IPText, (std::array<std::string, 4>{"127", "0", "0", "33"}));
    EXPECT_EQ(u.HostEditText, "CAB2");
}

// The assign request goes to the stored broadcast address, not to the module's own address
// 127.0.0.2. With sends only recorded, the wait for an answer ends silently: no message, no
// rescan, and the controls stay shown.
TEST_F(Scan, AssignRequestGoesToTheBroadcastAddress) {
    auto& rec = Record(u);
    u.BroadcastAddress = Broadcast;
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}});
    u.IPText = {"192", "168", "0", "30"};
    ui::ScopedResponder r;
    ChangeIPClick(p, u);  // nothing answers: the wait ends, nothing is shown, no scan
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].host, Broadcast);
    Bytes want = B("AAB12//192.168.0.30");
    want.push_back(0);
    EXPECT_EQ(rec.sent[0].data, want);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(u.ScanInProgress, 0);
    EXPECT_TRUE(u.ManagementGroup.Visible);
    // an empty identifier
    rec.sent.clear();
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, ""}});
    u.IPText = {"10", "0", "0", "9"};
    ChangeIPClick(p, u);
    want = B("A//10.0.0.9");
    want.push_back(0);
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].data, want);
}

// A name change sends "L" and then "SDN" plus the name, both to the chosen module's own address.
// An empty name gives a bare "SDN".
TEST_F(Scan, HostNameRequestWithAnEmptyName) {
    auto& rec = Record(u);
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}});
    u.HostEditText = "";
    ChangeNameClick(p, u);
    ASSERT_EQ(rec.sent.size(), 2u);
    EXPECT_EQ(rec.sent[0].host, "127.0.0.2");
    EXPECT_EQ(rec.sent[0].data, B("L"));
    EXPECT_EQ(rec.sent[1].host, "127.0.0.2");
    EXPECT_EQ(rec.sent[1].data, B("SDN"));
}

TEST_F(Scan, ChangeIpOfAModule) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA),
                                      Module("127.0.0.3", "CD34", "CAB2", ModelA, Kind::Refuses)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ScanFor(p, u, ModelA);
    ASSERT_EQ(u.NetCount, 2);
    // The module is found by host name, because reply order decides its index in NetList.
    const int first = u.NetList[0].HostName == "CAB1" ? 0 : 1;
    u.ProcessorBoxItemIndex = first;
    ProcessorBoxClick(u);
    u.IPText[3] = "30";
    ui::ScopedResponder r;
    ChangeIPClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"IP Changed Successfully"});
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Information);
    EXPECT_EQ(net.Module(0).ip, "127.0.0.30");
    // The rescan after a change runs on its own, so the test waits for the scan flag to clear.
    ASSERT_TRUE(PumpUntil([&] { return u.ScanInProgress == 0; }, testsupport::GenerousBoundMs));  // the rescan
    auto lines = u.IPListItems;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"CAB1=127.0.0.30", "CAB2=127.0.0.3"}));
    EXPECT_FALSE(u.ManagementGroup.Visible);
    // the refusing module
    r.Clear();
    // Chosen by name again, because the rescan may have reordered NetList.
    u.ProcessorBoxItemIndex = u.NetList[0].HostName == "CAB2" ? 0 : 1;
    ProcessorBoxClick(u);
    u.IPText[3] = "31";
    // Cleared so that the following check can only pass if the rescan after the refusal filled the
    // list again.
    u.IPListItems.clear();
    ChangeIPClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Error Changing IP"});
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
    EXPECT_EQ(net.Module(1).ip, "127.0.0.3");
    // a rescan ran: the list is made again from the modules' answers
    ASSERT_TRUE(PumpUntil([&] { return u.ScanInProgress == 0; }, testsupport::GenerousBoundMs));
    lines = u.IPListItems;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"CAB1=127.0.0.30", "CAB2=127.0.0.3"}));
}

TEST_F(Scan, ChangeHostName) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA),
                                      Module("127.0.0.3", "CD34", "CAB2", ModelA, Kind::Refuses),
                                      Module("127.0.0.4", "EF56", "MUTE", ModelA, Kind::Silent)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ui::ScopedResponder r;
    u.ModelComboBoxText = ModelA;
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}, {"127.0.0.3", "CAB2", ModelA, "CD34"},
                     {"127.0.0.4", "MUTE", ModelA, "EF56"}});
    u.HostEditText = "STAGE1";
    ChangeNameClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Host Name Changed Successfully"});
    EXPECT_EQ(net.Module(0).hostName, "STAGE1");
    ASSERT_TRUE(PumpUntil([&] { return u.ScanInProgress == 0; }, testsupport::GenerousBoundMs));
    // The silent module ignores the rescan, so only the other two are listed.
    EXPECT_EQ(u.IPListItems.size(), 2u);  // the silent one does not answer the rescan
    r.Clear();
    ChooseModule(u, {{"127.0.0.3", "CAB2", ModelA, "CD34"}});
    ChangeNameClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Error Changing Host Name"});
    ASSERT_TRUE(PumpUntil([&] { return u.ScanInProgress == 0; }, testsupport::GenerousBoundMs));
    // no answer within the time-out: nothing shown, no scan
    r.Clear();
    // ChooseModule fills the name editor with "MUTE", so that is the name sent. The silent module
    // receives the request but never answers it.
    ChooseModule(u, {{"127.0.0.4", "MUTE", ModelA, "EF56"}});
    u.Label2 = "before";
    ChangeNameClick(p, u);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(u.Label2, "before");
    EXPECT_EQ(net.Heard(2).back(), B("SDNMUTE"));
}

TEST_F(Scan, IdentifyBlinksTheChosenModule) {
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA),
                                      Module("127.0.0.3", "CD34", "CAB2", ModelA)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}, {"127.0.0.3", "CAB2", ModelA, "CD34"}}, 1);
    // The blink request reaches the simulator asynchronously, so the test waits for it. Module 0
    // must not blink.
    IdentifyButton1Click(u);
    ASSERT_TRUE(PumpUntil([&] { return net.Blinks(1) == 1; }, testsupport::GenerousBoundMs));
    EXPECT_EQ(net.Blinks(0), 0);
}

TEST_F(Scan, DeletingAnIpListLine) {
    ChooseModule(u, {{"127.0.0.2", "CAB1", ModelA, "AB12"}, {"127.0.0.3", "CAB2", ModelA, "CD34"}});
    u.IPListItems = {"CAB1=127.0.0.2", "CAB2=127.0.0.3"};
    ui::ScopedResponder r;
    u.IPListItemIndex = 0;
    // Key code 65 is neither of the delete keys (46 and 8), so nothing is asked.
    IPListKeyDown(u, 65);  // another key
    EXPECT_TRUE(r.calls.empty());
    // The queued Cancel answers the question raised by key 46, which leaves both lines in place.
    r.answers.push_back(ui::Answer::Cancel);
    IPListKeyDown(u, 46);
    EXPECT_EQ(u.IPListItems.size(), 2u);
    u.IPListItemIndex = 0;
    // Key 8 asks again. With no answer queued, the selected line is deleted.
    IPListKeyDown(u, 8);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].text, "Do you want to Delete: CAB1=127.0.0.2");
    EXPECT_EQ(r.calls[1].type, ui::MsgType::Warning);
    EXPECT_EQ(r.calls[1].buttons, ui::Buttons::OKCancel);
    EXPECT_EQ(u.IPListItems, std::vector<std::string>{"CAB2=127.0.0.3"});
    // still selectable in the drop-down list
    EXPECT_EQ(u.ProcessorBoxItems.size(), 2u);
    u.ProcessorBoxItemIndex = 0;
    ProcessorBoxClick(u);
    EXPECT_EQ(u.Label5Text, "127.0.0.2");
    // no selection: nothing asked
    r.Clear();
    // After a deletion no line is selected, so the delete key asks nothing.
    IPListKeyDown(u, 46);
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace
