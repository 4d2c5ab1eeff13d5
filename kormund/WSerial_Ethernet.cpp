#include "kormund/WSerial_Ethernet.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

#include <algorithm>
#include <functional>

#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

// What the socket component keeps beside the socket: its address, the error events seen, and the
// program's handlers of its events.
class SocketExtras : public QObject {
public:
    explicit SocketExtras(QObject* parent) : QObject(parent) { setObjectName("ClientSocket1Extras"); }
    std::string Address;
    int Errors = 0;
    bool ReadQueued = false;
    bool InRead = false;  // a read event runs (it may make the socket announce bytes again)
    std::function<void()> ReadEvent;
    std::function<void(QAbstractSocket::SocketError)> ErrorEvent;
};

SocketExtras* Extras(const QTcpSocket& sock) {
    return sock.findChild<SocketExtras*>("ClientSocket1Extras", Qt::FindDirectChildrenOnly);
}

SocketExtras* Extras(const Program& p) { return Extras(*p.Main.ClientSocket1); }

SocketExtras& Ensure(Program& p) {
    WireClientSocket1(p);
    return *Extras(p);
}

// A read event later, for bytes the socket holds that no event has taken yet (the socket announces
// each byte once).
void QueueReadEvent(QTcpSocket& sock) {
    SocketExtras* x = Extras(sock);
    if (!x || x->ReadQueued || sock.bytesAvailable() == 0) return;
    x->ReadQueued = true;
    QTimer::singleShot(0, x, [x, &sock] {
        x->ReadQueued = false;
        if (sock.bytesAvailable() > 0 && x->ReadEvent) x->ReadEvent();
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
    extras->ReadEvent = [&p] { ClientSocket1Read(p); };
    extras->ErrorEvent = [&p](QAbstractSocket::SocketError e) { ClientSocket1Error(p, e); };
    QObject::connect(sock, &QTcpSocket::readyRead, extras, [extras] { extras->ReadEvent(); });
    // Queued, so that going offline never closes the socket inside its own signal.
    QObject::connect(sock, &QAbstractSocket::errorOccurred, extras,
                     [extras](QAbstractSocket::SocketError e) { extras->ErrorEvent(e); }, Qt::QueuedConnection);
}

void SetClientSocketAddress(Program& p, const std::string& ip) { Ensure(p).Address = ip; }

bool ClientSocketConnected(const Program& p) {
    return p.Main.ClientSocket1->state() == QAbstractSocket::ConnectedState;
}

int ClientSocketErrorCount(const Program& p) {
    const SocketExtras* e = Extras(p);
    return e ? e->Errors : 0;
}

bool OpenClientSocket(Program& p) {
    WireClientSocket1(p);
    return OpenSocket(*p.Main.ClientSocket1, p.Serial, p);
}

bool OpenSocket(QTcpSocket& sock, WSerialUnit& serial, WindowPump& windows) {
    if (!Extras(sock)) return false;  // not wired: nobody would hear of a failure
    SocketExtras& x = *Extras(sock);
    CloseSocket(sock);
    DropReadEvent(serial, sock);  // a new connection starts with nothing pending
    const QHostAddress addr(QString::fromLatin1(x.Address.c_str()));
    if (addr.isNull() || addr.protocol() != QAbstractSocket::IPv4Protocol) {
        // No address to connect to: reported as the socket reports a host it cannot find.
        x.ErrorEvent(QAbstractSocket::HostNotFoundError);
        return false;
    }
    const int errorsBefore = x.Errors;
    sock.connectToHost(addr, DeviceTcpPort);
    const uint32_t start = ui::TickCount();
    while (sock.state() != QAbstractSocket::ConnectedState && x.Errors == errorsBefore &&
           ui::TickCount() - start < SocketConnectLimitMs) {
        windows.Refresh();
        ui::Delay(2);
    }
    if (sock.state() == QAbstractSocket::ConnectedState) return true;
    if (x.Errors == errorsBefore) {
        // Neither connected nor refused within the limit: reported as a socket error of its own.
        sock.abort();
        x.ErrorEvent(QAbstractSocket::SocketTimeoutError);
    }
    return false;
}

void CloseSocket(QTcpSocket& s) {
    if (s.state() == QAbstractSocket::UnconnectedState) return;
    s.abort();
    for (int i = 0; i < 1000 && s.state() != QAbstractSocket::UnconnectedState; ++i) ui::ProcessMessages();
}

void EthSend(QTcpSocket& sock, const WSerialUnit& serial, int n) {
    if (n <= 0 || sock.state() != QAbstractSocket::ConnectedState) return;
    sock.write(reinterpret_cast<const char*>(serial.EthTxBuffer.data()), n);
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
    QueueReadEvent(sock);
}

std::span<const uint8_t> TakeReadEvent(WSerialUnit& s, QTcpSocket& sock) {
    s.EthRxReady = 0;  // taken: the next event starts afresh
    QueueReadEvent(sock);
    return {s.EthRxBuffer.data(), size_t(std::clamp<int32_t>(s.EthRxCount, 0, int32_t(EthRxBufferSize)))};
}

void DropReadEvent(WSerialUnit& s, QTcpSocket& sock) {
    s.EthRxReady = 0;
    s.EthRxCount = 0;
    s.EthRxBuffer.fill(0);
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

// ---- Entry points ----

uint8_t SendCommandEthernet(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    return CommandOver(p, EthernetLinkOf(p), EthernetRules, cmd, mem, length, showStatus);
}

void ReadMemoryEthernet(Program& p, int32_t mem) { ReadOver(p, EthernetLinkOf(p), EthernetRules, mem); }

EthernetLink EthernetLinkOf(Program& p) {
    WireClientSocket1(p);
    return EthernetLink(*p.Main.ClientSocket1, p.Serial, p);
}

}  // namespace kormund
