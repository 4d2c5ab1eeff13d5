/*
 * Finds and manages network modules over UDP, and connects to one over Ethernet. UdpComponent
 * binds on first send to a port the system picks, sends datagrams to RemoteHost and hands each
 * received datagram to OnDataReceived, during which ReadStream can copy it. A scan broadcasts a
 * one-byte request to the subnet and starts a 3-second timer. While ScanInProgress is set, replies
 * whose model tag matches fill NetList, and the timer's handler ends the scan and builds the
 * lists. The module chosen from ProcessorBox is the target of the IP change, name change, identify
 * and connect commands.
 */
#include "kormund/RO100.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace kormund {

// ---- UDP component ----

UdpComponent::UdpComponent() = default;
UdpComponent::~UdpComponent() = default;

// Once bound, this returns true at once. A failed bind drops the socket so the next call tries
// again, and readyRead is connected only after a bind that worked.
bool UdpComponent::Bind() {
    if (socket_) return true;
    socket_ = std::make_unique<QUdpSocket>();
    if (!socket_->bind(QHostAddress::AnyIPv4, LocalPort)) {
        LastError = socket_->errorString().toLatin1().toStdString();
        socket_.reset();
        return false;
    }
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, [this] { ReadPending(); });
    return true;
}

bool UdpComponent::SendBuffer(const uint8_t* data, int length) {
    if (!ui::TransferBegins()) return false;  // the program ends before the road sent anything: it sends nothing
    const QHostAddress to(QString::fromLatin1(RemoteHost.c_str()));
    // Only an IPv4 address in text form is accepted; a host name, which QHostAddress does not
    // resolve, parses as null.
    if (to.isNull() || to.protocol() != QAbstractSocket::IPv4Protocol) {
        LastError = "Invalid host address: " + RemoteHost;
        ui::MessageDlg(LastError, ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    if (!Bind()) {
        ui::MessageDlg(LastError, ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    // A short count is treated as failure, the same as -1.
    if (socket_->writeDatagram(reinterpret_cast<const char*>(data), length, to, RemotePort) != length) {
        LastError = socket_->errorString().toLatin1().toStdString();
        ui::MessageDlg(LastError, ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    return true;
}

// This is only meaningful inside the OnDataReceived callback: Deliver clears the datagram
// afterwards, so later calls copy 0 bytes.
int UdpComponent::ReadStream(uint8_t* out, int max) const {
    const int n = std::min<int>(max, int(current_.size()));
    std::copy_n(current_.begin(), n, out);
    return n;
}

void UdpComponent::Deliver(std::vector<uint8_t> datagram, const std::string& fromIp) {
    current_ = std::move(datagram);
    if (OnDataReceived) OnDataReceived(int(current_.size()), fromIp);
    current_.clear();
}

void UdpComponent::ReadPending() {
    // Drains every pending datagram on each readyRead, with one callback per datagram.
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_->receiveDatagram();
        const QByteArray data = d.data();
        bool ok = false;
        // A sender that is not IPv4 gives an empty address string.
        const quint32 v4 = d.senderAddress().toIPv4Address(&ok);
        const std::string from = ok ? QHostAddress(v4).toString().toLatin1().toStdString() : std::string();
        Deliver(std::vector<uint8_t>(data.begin(), data.end()), from);
    }
}

// ---- Host lookup ----

namespace {

std::string Dotted(const in_addr& a) {
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    std::string out;
    for (int i = 0; i < 4; ++i) out += (i ? "." : "") + std::to_string(b[i]);
    return out;
}

}  // namespace

bool GetLocalHostAddress(std::string& hostName, std::string& address, std::string& netmask,
                         std::string& errorText) {
    address.clear();
    netmask.clear();
    std::array<char, 101> name{};
    // The array starts zeroed and one byte is held back, so the name stays NUL-terminated even
    // when it is cut.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        errorText = "The host name of this PC could not be read.";
        return false;
    }
    hostName = name.data();
    // The host name resolves to a loopback address on most systems, from which no scan leaves the PC:
    // the address is the one of the interface the scan goes out from.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        errorText = "Winsock is not responding.\"";
        return false;
    }
    std::vector<NetInterface> interfaces;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Only IPv4 entries with a netmask are kept, in the order the system lists them.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        interfaces.push_back({i->ifa_flags, Dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr),
                              Dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr)});
    }
    freeifaddrs(list);
    const NetInterface* chosen = ScanInterface(interfaces);
    if (!chosen) {
        errorText = "WSAENetDown";  // no network to scan
        return false;
    }
    // The chosen entry points into interfaces, so its strings are copied out before the vector
    // goes away.
    address = chosen->Address;
    netmask = chosen->Netmask;
    return true;
}

// Picks the first interface that is up, running and broadcast-capable and is not loopback; returns
// null when there is none.
const NetInterface* ScanInterface(const std::vector<NetInterface>& interfaces) {
    constexpr unsigned needed = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
    for (const NetInterface& i : interfaces)
        if ((i.Flags & needed) == needed && !(i.Flags & IFF_LOOPBACK)) return &i;
    return nullptr;
}

std::string BroadcastAddressFor(const std::string& address, const std::string& netmask) {
    in_addr a{}, m{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1 || inet_pton(AF_INET, netmask.c_str(), &m) != 1) return "";
    in_addr b{};
    // Both values are in network order, so the bitwise step needs no byte swap.
    b.s_addr = a.s_addr | ~m.s_addr;
    return Dotted(b);
}

// ---- Messages ----

bool ParseScanReply(const uint8_t* data, int length, TNet& out) {
    // Byte 0 is skipped, then five fields each ended by '/' are read, and the rest is the host
    // name. For a reply of any byte then id/a/b/c/tag/name, ModuleId is id, ModelTag is tag and
    // HostName is name.
    std::array<std::string, 5> fields;
    int i = 1;
    for (auto& f : fields) {
        while (i < length && data[i] != '/') f.push_back(char(data[i++]));
        if (i >= length) return false;  // fewer than five separators
        ++i;
    }
    out.ModuleId = fields[0];
    out.ModelTag = fields[4];
    out.HostName.assign(reinterpret_cast<const char*>(data) + std::min(i, length),
                        size_t(std::max(0, length - i)));
    return true;
}

int BuildAssignIpRequest(std::array<uint8_t, UdpBufferSize>& buf, const std::string& moduleId,
                         const std::string& address) {
    const size_t len = 4 + moduleId.size() + address.size();
    if (len > buf.size()) return 0;
    size_t k = 0;
    buf[k++] = 'A';
    for (char c : moduleId) buf[k++] = uint8_t(c);
    buf[k++] = '/';
    buf[k++] = '/';
    for (char c : address) buf[k++] = uint8_t(c);
    buf[k++] = 0x00;
    return int(k);
}

int BuildSetHostNameRequest(std::array<uint8_t, UdpBufferSize>& buf, const std::string& name) {
    // The name is cut to 8 characters and sent without a terminator: STAGE gives SDN plus 5 bytes,
    // a length of 8.
    const std::string n = name.substr(0, 8);
    buf[0] = 'S';
    buf[1] = 'D';
    buf[2] = 'N';
    std::copy(n.begin(), n.end(), buf.begin() + 3);
    return int(3 + n.size());
}

// ---- Window ----

RO100Unit::RO100Unit() : NMUDP1(std::make_unique<UdpComponent>()) {
    // This is the scan window: replies are listed only until the timer fires.
    TimerScan.setInterval(3000);
    NMUDP1->RemotePort = ModuleUdpPort;
    // Port 0 lets the system pick the local port at bind time.
    NMUDP1->LocalPort = 0;
    NMUDP1->OnDataReceived = [this](int length, const std::string& from) { NMUDP1DataReceived(*this, length, from); };
    QObject::connect(&TimerScan, &QTimer::timeout, [this] { TimerScanTimer(*this); });
}

RO100Unit::~RO100Unit() = default;

void EM100FormCreate(RO100Unit& u) {
    for (auto& n : u.NetList) n = TNet{};
    u.NetCount = 0;
}

namespace {

void HideModuleControls(RO100Unit& u) {
    for (Shown* c : {&u.Label1, &u.ProcessorBox, &u.ConnectB, &u.IdentifyButton1, &u.Label3, &u.Label5})
        c->Visible = false;
}

// Returns null when nothing is chosen (index -1) or when the index is past the modules found.
const TNet* ChosenModule(const RO100Unit& u) {
    const int i = u.ProcessorBoxItemIndex;
    if (i < 0 || i >= u.NetCount || i >= NetListSize) return nullptr;
    return &u.NetList[size_t(i)];
}

// Waits for a datagram, pumping; true when one came within the reply time-out.
bool WaitUdpReply(RO100Unit& u) {
    // Polls with 5 ms delays until the receive handler sets the flag or ChangeReplyTimeoutMs
    // passes; the unsigned difference stays correct across a tick wrap.
    const uint32_t start = ui::TickCount();
    while (!u.UdpReplyReceived && ui::TickCount() - start < ChangeReplyTimeoutMs) ui::Delay(5);
    return u.UdpReplyReceived == 1;
}

}  // namespace

void ModelComboBoxChange(Program& p, RO100Unit& u, const std::string& model) {
    u.ModelComboBoxText = model;
    u.ScanB.Visible = true;
    for (int i = 0; i < ModelCount; ++i)
        if (model == ModelTable[size_t(i)].ListText) p.Library.ComboBox1ItemIndex = i;
    u.Refresh();
    ScanBClick(p, u);
}

void ScanBClick(Program& p, RO100Unit& u) {
    (void)p;
    // With the 3000 ms interval the step is 29 ms, and 96 passes of it roughly span the scan
    // window, so the bar fills while replies arrive and the timer's handler runs during the
    // pumping.
    const int step = int(std::nearbyint(u.TimerScan.interval() / 100.0)) - 1;
    u.TimerScan.stop();
    u.TimerScan.start();
    // Set before the request goes out so that early replies are counted.
    u.ScanInProgress = 1;
    u.NetCount = 0;
    u.IPListItems.clear();
    u.IPListItemIndex = -1;
    HideModuleControls(u);
    u.ManagementGroup.Visible = false;
    u.Label2 = "Scaning ...";
    u.Refresh();
    u.UdpTxBuffer[0] = 'X';
    std::string host, address, netmask, error;
    if (u.HostLookup && u.HostLookup(host, address, netmask, error)) {
        const std::string b = BroadcastAddressFor(address, netmask);
        // A failed lookup, or an address that does not parse, keeps the broadcast address of an
        // earlier scan.
        if (!b.empty()) u.BroadcastAddress = b;
    } else {
        ui::MessageDlg(error, ui::MsgType::Error, ui::Buttons::OK);
    }
    if (u.BroadcastAddress.empty()) {
        ui::MessageDlg("The scan was not sent: the address of this PC is not known, so there is no network "
                       "to search.",
                       ui::MsgType::Error, ui::Buttons::OK);
    } else {
        u.NMUDP1->RemoteHost = u.BroadcastAddress;
        u.NMUDP1->SendBuffer(u.UdpTxBuffer.data(), 1);
    }
    for (int pos = 5; pos <= 100; ++pos) {
        u.ScanProgress = pos;
        u.Refresh();
        if (step > 0) ui::Sleep(uint32_t(step));  // a pause of 0 would still be a system call
        ui::ProcessMessages();
    }
}

void NMUDP1DataReceived(RO100Unit& u, int length, const std::string& fromIp) {
    (void)length;
    u.UdpRxLength = u.NMUDP1->ReadStream(u.UdpRxBuffer.data(), int(UdpBufferSize));  // longer ones are cut
    // Any datagram sets the flag, scanning or not; this is how WaitUdpReply sees answers to the
    // change commands.
    u.UdpReplyReceived = 1;
    if (!u.ScanInProgress) return;
    TNet found;
    if (!ParseScanReply(u.UdpRxBuffer.data(), u.UdpRxLength, found)) return;
    // Only replies whose tag equals the chosen model text exactly are listed.
    if (found.ModelTag != u.ModelComboBoxText) return;
    if (u.NetCount >= NetListSize) return;  // the list is full: later replies are dropped
    // The address is taken from the datagram's sender, not from its contents.
    found.IpAddress = fromIp;
    u.NetList[size_t(u.NetCount)] = found;
    ++u.NetCount;
}

// Ends the scan so later replies are no longer listed, and rebuilds both lists from NetList in the
// order the modules were found.
void TimerScanTimer(RO100Unit& u) {
    u.ScanInProgress = 0;
    u.TimerScan.stop();
    u.Label1.Visible = u.ProcessorBox.Visible = true;
    u.ProcessorBoxItems.clear();
    u.ProcessorBoxItemIndex = -1;
    u.IPListItems.clear();
    u.IPListItemIndex = -1;
    if (u.NetCount == 0) {
        HideModuleControls(u);
        u.Label2 = "No Devices Found";
    } else {
        for (int i = 0; i < u.NetCount; ++i) {
            const TNet& n = u.NetList[size_t(i)];
            u.ProcessorBoxItems.push_back(n.HostName);
            // Each entry reads name=address.
            u.IPListItems.push_back(n.HostName + "=" + n.IpAddress);
        }
        u.Label2 = std::to_string(u.NetCount) + ".- Devices detected";
    }
    u.Refresh();
}

void ProcessorBoxClick(RO100Unit& u) {
    const TNet* m = ChosenModule(u);
    if (!m) return;
    for (Shown* c : {&u.ConnectB, &u.IdentifyButton1, &u.Label3, &u.Label5, &u.ManagementGroup}) c->Visible = true;
    for (auto& t : u.IPText) t.clear();
    u.Label5Text = m->IpAddress;
    const std::string& a = m->IpAddress;
    size_t from = 0;
    for (size_t k = 0; k < 4; ++k) {
        const size_t dot = k < 3 ? a.find('.', from) : std::string::npos;
        if (dot == std::string::npos) {
            u.IPText[k] = from <= a.size() ? a.substr(from) : "";
            break;
        }
        u.IPText[k] = a.substr(from, dot - from);
        from = dot + 1;
    }
    u.HostEditText = m->HostName;
    u.Refresh();
}

void ChangeIPClick(Program& p, RO100Unit& u) {
    const TNet* m = ChosenModule(u);
    if (!m) return;
    const std::string newAddress = u.IPText[0] + "." + u.IPText[1] + "." + u.IPText[2] + "." + u.IPText[3];
    // Cleared before the send so that an earlier reply is not taken for this one.
    u.UdpReplyReceived = 0;
    const int len = BuildAssignIpRequest(u.UdpTxBuffer, m->ModuleId, newAddress);
    if (len == 0) {
        ui::MessageDlg("Error Changing IP", ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    // Sent to the broadcast address; the module id inside the request picks the module.
    u.NMUDP1->RemoteHost = u.BroadcastAddress;
    if (!u.NMUDP1->SendBuffer(u.UdpTxBuffer.data(), len)) return;
    // On time-out the click ends without a message or a new scan.
    if (!WaitUdpReply(u)) return;
    // A reply whose first byte is 'A' counts as success.
    if (u.UdpRxLength > 0 && u.UdpRxBuffer[0] == 'A')
        ui::MessageDlg("IP Changed Successfully", ui::MsgType::Information, ui::Buttons::OK);
    else
        ui::MessageDlg("Error Changing IP", ui::MsgType::Error, ui::Buttons::OK);
    u.UdpReplyReceived = 0;
    // A new scan shows the modules with their new settings.
    ScanBClick(p, u);
}

void ChangeNameClick(Program& p, RO100Unit& u) {
    const TNet* m = ChosenModule(u);
    if (!m) return;
    u.UdpReplyReceived = 0;
    u.NMUDP1->RemoteHost = m->IpAddress;
    // Two datagrams go to the module's own address, 'L' first and then the name request.
    u.UdpTxBuffer[0] = 'L';
    if (!u.NMUDP1->SendBuffer(u.UdpTxBuffer.data(), 1)) return;
    const int len = BuildSetHostNameRequest(u.UdpTxBuffer, u.HostEditText);
    if (!u.NMUDP1->SendBuffer(u.UdpTxBuffer.data(), len)) return;
    if (!WaitUdpReply(u)) return;
    if (u.UdpRxLength > 0 && u.UdpRxBuffer[0] == 'A')
        ui::MessageDlg("Host Name Changed Successfully", ui::MsgType::Information, ui::Buttons::OK);
    else
        ui::MessageDlg("Error Changing Host Name", ui::MsgType::Error, ui::Buttons::OK);
    u.UdpReplyReceived = 0;
    ScanBClick(p, u);
}

void IdentifyButton1Click(RO100Unit& u) {
    const TNet* m = ChosenModule(u);
    if (!m) return;
    u.NMUDP1->RemoteHost = m->IpAddress;
    u.UdpTxBuffer[0] = 'B';
    // No reply is awaited.
    u.NMUDP1->SendBuffer(u.UdpTxBuffer.data(), 1);
}

void IPListKeyDown(RO100Unit& u, int key) {
    // Only these two key codes act, and a removal touches IPListItems only, not NetList.
    if (key != 46 && key != 8) return;
    const int i = u.IPListItemIndex;
    if (i < 0 || i >= int(u.IPListItems.size())) return;
    if (ui::MessageDlg("Do you want to Delete: " + u.IPListItems[size_t(i)], ui::MsgType::Warning,
                       ui::Buttons::OKCancel) != ui::Answer::OK)
        return;
    u.IPListItems.erase(u.IPListItems.begin() + i);
    u.IPListItemIndex = -1;
    u.Refresh();
}

void ConnectBClick(Program& p, RO100Unit& u) {
    const TNet* m = ChosenModule(u);
    // If Label5Text still reads IP, or no module is chosen, there is nothing to connect to.
    if (u.Label5Text == "IP" || !m) {
        ui::ShowMessage("You must Select a Processor from the Drop Down List");
        return;
    }
    // A copy, so the values used below stay fixed whatever the following calls do to NetList.
    const TNet module = *m;
    CloseClientSocket(p);
    SetClientSocketAddress(p, module.IpAddress);
    if (!OpenClientSocket(p)) return;  // the error event has reported it and gone offline
    std::string host, address, netmask, error;
    if (u.HostLookup) u.HostLookup(host, address, netmask, error);
    // Falls back to Qt's local host name when the lookup gives none.
    u.LocalHostName = host.empty() ? QHostInfo::localHostName().toLatin1().toStdString() : host;
    // A result of 1 counts as failure: the socket is closed and the program goes offline.
    if (SendCommandEthernet(p, CmdProbe, 0, 0, false) == 1) {
        CloseClientSocket(p);
        p.Refresh();
        ui::ShowMessage("ETHERNET Comunication Error. Connecting with: " + module.HostName);
        GoOffline(p);
        u.Refresh();
        return;
    }
    // On success this window, the library window and the main form all show the same connection
    // line.
    u.StatusBGreen = p.Main.InfoLabelGreen = true;
    const std::string text = "ETHERNET: Connected with " + module.HostName + " from " + u.LocalHostName;
    u.StatusB = text;
    p.Library.ConnectedL = u.StatusB;
    p.Main.InfoLabel = text;
    EnableDeviceButtons(p);
    u.Visible = false;
    u.Refresh();
    ComboBox1Change(p);
    p.Refresh();
}

}  // namespace kormund
