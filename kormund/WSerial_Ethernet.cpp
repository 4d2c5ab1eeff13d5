#include "kormund/WSerial_Ethernet.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

#include <algorithm>

#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

// What the socket component keeps beside the socket: its address and the error events seen.
class SocketExtras : public QObject {
public:
    explicit SocketExtras(QObject* parent) : QObject(parent) { setObjectName("ClientSocket1Extras"); }
    std::string Address;
    int Errors = 0;
    bool ReadQueued = false;
    bool InRead = false;  // a read event runs (it may make the socket announce bytes again)
};

SocketExtras* Extras(const Program& p) {
    return p.Main.ClientSocket1->findChild<SocketExtras*>("ClientSocket1Extras", Qt::FindDirectChildrenOnly);
}

SocketExtras& Ensure(Program& p) {
    WireClientSocket1(p);
    return *Extras(p);
}

// Pumps until the read event has come or the 2000 ms reply timer ran out; true when it came.
bool WaitReadEvent(Program& p) {
    auto& s = p.Serial;
    s.WaitTimedOut = 0;
    s.Wait_Timer.start();
    while (!s.EthRxReady && !s.WaitTimedOut) {
        p.Refresh();
        ui::Delay(2);
    }
    s.Wait_Timer.stop();
    return s.EthRxReady != 0;
}

// A read event later, for bytes the socket holds that no event has taken yet (the socket announces
// each byte once).
void QueueReadEvent(Program& p) {
    SocketExtras* x = Extras(p);
    if (!x || x->ReadQueued || p.Main.ClientSocket1->bytesAvailable() == 0) return;
    x->ReadQueued = true;
    QTimer::singleShot(0, x, [&p] {
        if (SocketExtras* e = Extras(p)) e->ReadQueued = false;
        if (p.Main.ClientSocket1->bytesAvailable() > 0) ClientSocket1Read(p);
    });
}

// Moves what the system has received into the socket's buffer, up to `want` bytes buffered: the bytes
// that came during the read event's pause, which the socket has not announced yet.
void TakeArrived(QTcpSocket& sock, qint64 want) {
    int arrived = 0;
    while (sock.bytesAvailable() < want && sock.state() == QAbstractSocket::ConnectedState &&
           ioctl(int(sock.socketDescriptor()), FIONREAD, &arrived) == 0 && arrived > 0)
        if (!sock.waitForReadyRead(0)) break;
}

}  // namespace

void WireClientSocket1(Program& p) {
    QTcpSocket* sock = p.Main.ClientSocket1.get();
    if (Extras(p)) return;
    auto* extras = new SocketExtras(sock);
    QObject::connect(sock, &QTcpSocket::readyRead, extras, [&p] { ClientSocket1Read(p); });
    // Queued, so that going offline never closes the socket inside its own signal.
    QObject::connect(sock, &QAbstractSocket::errorOccurred, extras,
                     [&p](QAbstractSocket::SocketError e) { ClientSocket1Error(p, e); }, Qt::QueuedConnection);
}

void SetClientSocketAddress(Program& p, const std::string& ip) { Ensure(p).Address = ip; }

std::string ClientSocketAddress(const Program& p) {
    const SocketExtras* e = Extras(p);
    return e ? e->Address : std::string();
}

bool ClientSocketConnected(const Program& p) {
    return p.Main.ClientSocket1->state() == QAbstractSocket::ConnectedState;
}

int ClientSocketErrorCount(const Program& p) {
    const SocketExtras* e = Extras(p);
    return e ? e->Errors : 0;
}

bool OpenClientSocket(Program& p) {
    SocketExtras& x = Ensure(p);
    QTcpSocket& sock = *p.Main.ClientSocket1;
    CloseClientSocket(p);
    const QHostAddress addr(QString::fromLatin1(x.Address.c_str()));
    if (addr.isNull() || addr.protocol() != QAbstractSocket::IPv4Protocol) {
        // No address to connect to: reported as the socket reports a host it cannot find.
        ClientSocket1Error(p, QAbstractSocket::HostNotFoundError);
        return false;
    }
    DropReadEvent(p);  // a new connection starts with nothing pending
    const int errorsBefore = x.Errors;
    sock.connectToHost(addr, DeviceTcpPort);
    const uint32_t start = ui::TickCount();
    while (sock.state() != QAbstractSocket::ConnectedState && x.Errors == errorsBefore &&
           ui::TickCount() - start < SocketConnectLimitMs) {
        p.Refresh();
        ui::Delay(2);
    }
    if (sock.state() == QAbstractSocket::ConnectedState) return true;
    if (x.Errors == errorsBefore) {
        // Neither connected nor refused within the limit: reported as a socket error of its own.
        sock.abort();
        ClientSocket1Error(p, QAbstractSocket::SocketTimeoutError);
    }
    return false;
}

void EthSend(Program& p, int n) {
    QTcpSocket& sock = *p.Main.ClientSocket1;
    if (n <= 0 || sock.state() != QAbstractSocket::ConnectedState) return;
    sock.write(reinterpret_cast<const char*>(p.Serial.EthTxBuffer.data()), n);
    sock.flush();
}

void ClientSocket1Read(Program& p) {
    auto& s = p.Serial;
    QTcpSocket& sock = *p.Main.ClientSocket1;
    SocketExtras* x = Extras(p);
    if (x && x->InRead) return;
    // Bytes the transaction has not taken yet stay, and what comes now is put after them.
    if (!s.EthRxReady) {
        s.EthRxBuffer.fill(0);
        s.EthRxCount = 0;
    }
    const qint64 room = qint64(EthRxBufferSize) - s.EthRxCount;
    if (room <= 0) return;  // full: the next event comes when this one is taken
    if (x) x->InRead = true;
    if (s.ReadEventPauseMs > 0) ui::Sleep(s.ReadEventPauseMs);
    TakeArrived(sock, room);
    if (x) x->InRead = false;
    s.EthRxReady = 1;
    const qint64 n = std::min(sock.bytesAvailable(), room);
    const qint64 got = n > 0 ? sock.read(reinterpret_cast<char*>(s.EthRxBuffer.data()) + s.EthRxCount, n) : 0;
    if (got > 0) s.EthRxCount += int32_t(got);
    // What does not fit stays pending and makes the next read event.
    QueueReadEvent(p);
}

std::span<const uint8_t> TakeReadEvent(Program& p) {
    auto& s = p.Serial;
    s.EthRxReady = 0;  // taken: the next event starts afresh
    QueueReadEvent(p);
    return {s.EthRxBuffer.data(), size_t(std::clamp<int32_t>(s.EthRxCount, 0, int32_t(EthRxBufferSize)))};
}

void DropReadEvent(Program& p) {
    auto& s = p.Serial;
    s.EthRxReady = 0;
    s.EthRxCount = 0;
    s.EthRxBuffer.fill(0);
    QTcpSocket& sock = *p.Main.ClientSocket1;
    if (sock.bytesAvailable() > 0) sock.skip(sock.bytesAvailable());
}

int SocketErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError: return 10061;
        case QAbstractSocket::RemoteHostClosedError: return 10054;
        case QAbstractSocket::HostNotFoundError: return 11001;
        case QAbstractSocket::SocketAccessError: return 10013;
        case QAbstractSocket::SocketResourceError: return 10055;
        case QAbstractSocket::SocketTimeoutError: return 10060;
        case QAbstractSocket::NetworkError: return 10051;
        case QAbstractSocket::AddressInUseError: return 10048;
        case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
        case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
        default: return 10050;
    }
}

void ClientSocket1Error(Program& p, QAbstractSocket::SocketError error) {
    SocketExtras& x = Ensure(p);
    ++x.Errors;
    p.Refresh();
    ui::MessageDlg("ETHERNET error: Opening IP: " + x.Address +
                       ". Verify if the IP is Correct and the Processor is Switched ON",
                   ui::MsgType::Error, ui::Buttons::OK);
    GoOffline(p);
    ui::MessageDlg("Asynchronous socket error " + std::to_string(SocketErrorCode(error)), ui::MsgType::Error,
                   ui::Buttons::OK);
}

// ---- The link ----

bool EthernetLink::Open() { return OpenClientSocket(p_); }

void EthernetLink::Close() { CloseClientSocket(p_); }

void EthernetLink::Send(const uint8_t* data, size_t n) {
    DropReadEvent(p_);  // the answer is what comes after this write
    std::copy_n(data, n, p_.Serial.EthTxBuffer.begin());
    EthSend(p_, int(n));
}

bool EthernetLink::Reply(uint8_t& b) {
    if (!WaitReadEvent(p_)) return false;
    b = TakeReadEvent(p_)[0];  // EthRxBuffer[0]; the rest of the event is dropped
    return true;
}

std::span<const uint8_t> EthernetLink::Read() {
    if (!WaitReadEvent(p_)) return {};
    return TakeReadEvent(p_);
}

uint8_t SendCommandEthernet(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    return CommandOver<EthernetLink>(p, EthernetRules, cmd, mem, length, showStatus);
}

void ReadMemoryEthernet(Program& p, int32_t mem) { ReadOver<EthernetLink>(p, EthernetRules, mem); }

}  // namespace kormund
