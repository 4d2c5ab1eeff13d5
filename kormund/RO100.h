#pragma once
// The Ethernet module set-up protocol over UDP (scan, assign IP, log in, host name, blink) and the
// state of the Ethernet module window; the TCP link to the module is in WSerial_Ethernet.
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QUdpSocket;

namespace kormund {

struct Program;

constexpr uint16_t ModuleUdpPort = 65535;
constexpr int NetListSize = 101;
constexpr size_t UdpBufferSize = 101;
constexpr uint32_t ChangeReplyTimeoutMs = 2000;
constexpr uint32_t ConnectTimeLimitMs = 5000;

// The two cabinet models built with the module (entries of the library window's model list).
inline const std::array<std::string, 2> EthernetModels = {"GT-208 Array", "GT-210 Array"};

// One module found by a scan.
struct TNet {
    std::string IpAddress;
    std::string HostName;
    std::string ModelTag;
    std::string ModuleId;
};

// The UDP component: remote host and port set before each send; a send of n bytes; a received
// datagram is handed to OnDataReceived with its length and the sender's address as dotted text, and
// ReadStream reads its bytes inside that event.
class UdpComponent {
public:
    UdpComponent();
    virtual ~UdpComponent();
    UdpComponent(const UdpComponent&) = delete;
    UdpComponent& operator=(const UdpComponent&) = delete;

    std::string RemoteHost;
    uint16_t RemotePort = ModuleUdpPort;
    uint16_t LocalPort = 0;
    std::function<void(int length, const std::string& fromIp)> OnDataReceived;
    // Shown by the component itself when a send fails (the class library's default error box).
    std::string LastError;

    // False when the remote host is no address or the send failed; the component has reported it.
    virtual bool SendBuffer(const uint8_t* data, int length);
    // Copies up to max bytes of the datagram being delivered; returns the number copied.
    int ReadStream(uint8_t* out, int max) const;

protected:
    void Deliver(std::vector<uint8_t> datagram, const std::string& fromIp);

private:
    bool Bind();
    void ReadPending();
    std::unique_ptr<QUdpSocket> socket_;
    std::vector<uint8_t> current_;
};

// One IPv4 interface of the PC as the system lists it: its flags (IFF_*), address and netmask as
// dotted text.
struct NetInterface {
    unsigned Flags = 0;
    std::string Address;
    std::string Netmask;
};
// The interface a scan goes out from: the first that is up, running, not loopback and can broadcast
// (a point-to-point link or a tunnel listed first has no broadcast); nullptr when there is none.
const NetInterface* ScanInterface(const std::vector<NetInterface>& interfaces);

// The PC's host name and the address and netmask of its scan interface (ScanInterface), as dotted
// text; false with errorText when there is none or it cannot be read.
using HostLookupFn = std::function<bool(std::string& hostName, std::string& address, std::string& netmask,
                                        std::string& errorText)>;
bool GetLocalHostAddress(std::string& hostName, std::string& address, std::string& netmask,
                         std::string& errorText);

// The broadcast address of the network of `address` under `netmask` (10.77.3.9 and 255.255.0.0 give
// 10.77.255.255); empty when either is not dotted IPv4 text.
std::string BroadcastAddressFor(const std::string& address, const std::string& netmask);
// Parses a scan reply; false when it has fewer than five '/' separators.
bool ParseScanReply(const uint8_t* data, int length, TNet& out);
// AssignIpRequest: 'A', module id, "//", address, 0x00; returns its length.
int BuildAssignIpRequest(std::array<uint8_t, UdpBufferSize>& buf, const std::string& moduleId,
                         const std::string& address);
// SetHostNameRequest: "SDN" and the name (at most 8 characters); returns its length.
int BuildSetHostNameRequest(std::array<uint8_t, UdpBufferSize>& buf, const std::string& name);

struct Shown {
    bool Visible = false;
};

// Module state of the unit and the window's control state; the form mirrors it.
struct RO100Unit {
    RO100Unit();
    ~RO100Unit();

    std::array<TNet, NetListSize> NetList{};
    int32_t NetCount = 0;
    uint8_t ScanInProgress = 0;
    uint8_t UdpReplyReceived = 0;
    std::array<uint8_t, UdpBufferSize> UdpRxBuffer{};
    int32_t UdpRxLength = 0;
    std::array<uint8_t, UdpBufferSize> UdpTxBuffer{};
    std::string BroadcastAddress;

    std::unique_ptr<UdpComponent> NMUDP1;
    QTimer TimerScan;
    HostLookupFn HostLookup = GetLocalHostAddress;

    // Controls.
    bool Visible = false;
    std::string ModelComboBoxText = "Select your model";
    Shown ScanB, Label1, ProcessorBox, Label3, Label5, ConnectB, IdentifyButton1, ManagementGroup;
    int ScanProgress = 0;
    std::string Label2;
    std::vector<std::string> ProcessorBoxItems;
    int ProcessorBoxItemIndex = -1;
    std::string Label5Text = "IP";
    std::array<std::string, 4> IPText{"192", "168", "0", "1"};  // IP01 .. IP04 as shown
    std::string HostEditText;
    std::vector<std::string> IPListItems;
    int IPListItemIndex = -1;
    std::string StatusB = "offline";
    std::string LocalHostName;
    bool StatusBGreen = false;

    // Called after every change of the state above, so the form shows it.
    std::function<void()> OnRefresh;
    void Refresh() const {
        if (OnRefresh) OnRefresh();
    }
};

// Handlers of the window.
void EM100FormCreate(RO100Unit& u);
void ModelComboBoxChange(Program& p, RO100Unit& u, const std::string& model);
void ScanBClick(Program& p, RO100Unit& u);
void NMUDP1DataReceived(RO100Unit& u, int length, const std::string& fromIp);
void TimerScanTimer(RO100Unit& u);
void ProcessorBoxClick(RO100Unit& u);
void ChangeIPClick(Program& p, RO100Unit& u);
void ChangeNameClick(Program& p, RO100Unit& u);
void IdentifyButton1Click(RO100Unit& u);
void IPListKeyDown(RO100Unit& u, int key);
// Opens the TCP connection to the chosen module and probes the board.
void ConnectBClick(Program& p, RO100Unit& u);

}  // namespace kormund
