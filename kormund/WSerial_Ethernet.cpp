#include "kormund/WSerial_Ethernet.h"

#include <QTcpSocket>
#include <QTimer>

#include <cmath>

#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

// "¡¡" in the program's 8-bit code page.
#define KOR_EXCL "\xA1\xA1"

// What the socket component keeps beside the socket: its address and the error events seen.
class SocketExtras : public QObject {
public:
    explicit SocketExtras(QObject* parent) : QObject(parent) { setObjectName("ClientSocket1Extras"); }
    std::string Address;
    int Errors = 0;
    bool ReadQueued = false;
};

SocketExtras* Extras(const Program& p) {
    return p.Main.ClientSocket1->findChild<SocketExtras*>("ClientSocket1Extras", Qt::FindDirectChildrenOnly);
}

SocketExtras& Ensure(Program& p) {
    WireClientSocket1(p);
    return *Extras(p);
}

void Show(Program& p, const std::string& t) {
    p.Library.SetInfo(t);
    p.Serial.SetInfo(p.Library.Info);
    p.Pump(50);
}

void PutByte(Program& p, uint8_t b) {
    p.Serial.EthTxBuffer[0] = b;
    EthSend(p, 1);
}

// The board's reply byte of one read event into LastReply; false after 2000 ms without one.
bool EthReply(Program& p) {
    auto& s = p.Serial;
    s.WaitTimedOut = 0;
    s.Wait_Timer.start();
    while (!s.EthRxReady && !s.WaitTimedOut) {
        p.Refresh();
        ui::Delay(2);
    }
    s.Wait_Timer.stop();
    if (!s.EthRxReady) return false;
    s.LastReply = s.EthRxBuffer[0];
    s.EthRxReady = 0;
    return true;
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
    if (addr.isNull() || addr.protocol() != QAbstractSocket::IPv4Protocol) return false;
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
    if (SocketExtras* x = Extras(p)) x->ReadQueued = false;
    s.EthRxBuffer.fill(0);
    ui::Sleep(50);
    s.EthRxReady = 1;
    const qint64 pending = sock.bytesAvailable();
    const qint64 n = std::min<qint64>(pending, qint64(EthRxBufferSize));
    s.EthRxCount = n > 0 ? int32_t(sock.read(reinterpret_cast<char*>(s.EthRxBuffer.data()), n)) : 0;
    if (s.EthRxCount < 0) s.EthRxCount = 0;
    // What does not fit stays pending and makes the next read event.
    SocketExtras* x = Extras(p);
    if (x && sock.bytesAvailable() > 0 && !x->ReadQueued) {
        x->ReadQueued = true;
        QTimer::singleShot(0, x, [&p] { ClientSocket1Read(p); });
    }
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

// ---- Command transaction over Ethernet ----

uint8_t SendCommandEthernet(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    if (length > ImageBufferSize) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Refresh();
        return 1;
    }
    // 1. Reopen the connection.
    if (showStatus) ShowStatusWindow(p);
    s.Info_Com_Label = "Comunication: ETHERNET";
    p.Pump(1);
    if (!OpenClientSocket(p)) {
        CloseStatusWindow(p);
        return 1;
    }
    // 2.
    lib.ProgressBar.MaxValue = length;
    const int blocks = int(std::trunc(length / 64.0));
    const int rest = length - 64 * blocks;
    // 3. Start.
    Show(p, "Sending START...");
    PutByte(p, StartByte);
    if (!EthReply(p)) return 1;
    if (s.LastReply != StartByte) {
        lib.SetInfo("  " KOR_EXCL "ERROR!! DATA NO VALID(" + std::to_string(s.LastReply) + ")");
        p.Pump(50);
        return 1;
    }
    // 4. Command.
    Show(p, "Received START...");
    Show(p, "Sending COMMAND...");
    PutByte(p, cmd);
    if (!EthReply(p)) return 1;
    Show(p, "Received COMMAND...");
    // 5. Memory number: any answer but the protected one goes on.
    Show(p, "Sending PROGRAM NUMBER...");
    PutByte(p, mem);
    if (!EthReply(p)) return 1;
    if (s.LastReply == mem) {
        lib.SetInfo("Received Program Number...");
        p.Pump(50);
    } else if (s.LastReply == ProtectedReply) {
        p.Refresh();
        ui::MessageDlg(ProtectedText, ui::MsgType::Information, ui::Buttons::Yes);
        CloseClientSocket(p);
        return 1;
    } else {
        p.Pump(50);
        p.Serial.SetInfo(lib.Info);
        p.Pump(50);
    }
    // 6. Memory again, then the length in one send.
    PutByte(p, mem);
    Show(p, "Sending LONG...");
    const uint8_t lo = uint8_t(length & 0xFF);
    s.EthTxBuffer[0] = uint8_t(length >> 8);
    s.EthTxBuffer[1] = lo;
    EthSend(p, 2);
    if (!EthReply(p)) return 1;
    if (s.LastReply != lo) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Pump(50);
        return 1;
    }
    // 7.
    Show(p, "Received LONG...");
    std::string suffix;
    if (cmd == CmdWriteMemory || cmd == CmdReadMemory) suffix = " to Memory " + std::to_string(p.Main.NProgramSpin.Value);
    if (cmd == CmdUploadDspProgram) suffix = " DSP Program";
    Show(p, "Sending DATA..." + suffix);
    // 8. Blocks.
    for (int j = 0; j < blocks; ++j) {
        std::copy_n(s.ImageBuffer.begin() + 64 * j, 64, s.EthTxBuffer.begin());
        EthSend(p, 64);
        if (!EthReply(p)) return 1;
        lib.ProgressBar.Progress = 64 * (j + 1);
        lib.TotalProgress.Progress += 64;
        p.Pump(50);
    }
    // 9. Rest.
    if (rest > 0) {
        std::copy_n(s.ImageBuffer.begin() + 64 * blocks, rest, s.EthTxBuffer.begin());
        EthSend(p, rest);
        if (!EthReply(p)) return 1;
    }
    // 10. End.
    Show(p, "Sending END...");
    PutByte(p, EndByte);
    if (!EthReply(p)) return 1;
    if (s.LastReply != EndByte) {
        p.Refresh();
        ui::ShowMessage("ERROR");
        lib.SetInfo(" " KOR_EXCL "ERROR!! DATA NO VALID (END)");
        p.Pump(50);
        return 1;
    }
    // 11. The socket stays connected.
    lib.SetInfo("Communication OK...");
    s.SetInfo(lib.Info);
    p.Pump(1);
    CloseStatusWindow(p);
    return 0;
}

// ---- Receive transaction over Ethernet ----

namespace {

void StepText(Program& p, const char* text) {
    p.Library.SetInfo(text);
    p.Pump(100);
}

bool EthByte(Program& p, uint8_t& b) {
    if (!EthReply(p)) return false;
    b = p.Serial.LastReply;
    return true;
}

// Appends the bytes of read events until at least `want` came for this block; false on a time-out.
bool EthGather(Program& p, size_t& pos, size_t want) {
    auto& s = p.Serial;
    size_t got = 0;
    while (got < want) {
        if (!EthReply(p)) return false;
        const size_t count = size_t(std::max(0, s.EthRxCount));
        const size_t room = s.ReceiveBuffer.size() - std::min(pos, s.ReceiveBuffer.size());
        const size_t n = std::min(count, room);
        std::copy_n(s.EthRxBuffer.begin(), n, s.ReceiveBuffer.begin() + pos);
        pos += n;
        got += count;
        if (count == 0) return false;  // an event with nothing in it ends the read
    }
    return true;
}

uint8_t EthReceiveSteps(Program& p) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    uint8_t b;
    // BEGIN
    StepText(p, "Receiving BEGIN...");
    if (!EthByte(p, b)) return 1;
    if (b != StartByte) lib.SetInfo("  " KOR_EXCL "ERROR!! El dato no es el esperado(" + std::to_string(b) + ")");
    PutByte(p, StartByte);
    // COMMAND, PROGRAM
    for (const char* t : {"Receiving COMMAND...", "Receiving PROGRAM..."}) {
        StepText(p, t);
        if (!EthByte(p, b)) return 1;
        PutByte(p, b);
    }
    // LONG
    StepText(p, "Receiving LONG...");
    for (size_t i = 0; i < 2; ++i) {
        if (!EthByte(p, b)) return 1;
        s.ReceiveBuffer[i] = b;
        PutByte(p, b);
    }
    lib.SetInfo("Received LONG...");
    // DATA
    if (ReceiveDataPhase(
            p, [&](size_t& pos, size_t want) { return EthGather(p, pos, want); }, [&](uint8_t ack) { PutByte(p, ack); }))
        return 1;
    // END
    StepText(p, "Receiving END ...");
    if (!EthByte(p, b)) return 1;
    if (b != EndByte) lib.SetInfo(" ERROR FINAL...");
    PutByte(p, b);
    lib.SetInfo("Received END...");
    return 0;
}

}  // namespace

void ReadMemoryEthernet(Program& p, int32_t mem) {
    if (!OpenClientSocket(p)) {
        CloseStatusWindow(p);
        return;
    }
    ShowStatusWindow(p);
    if (SendCommandEthernet(p, CmdReadMemory, uint8_t(mem), 0, false) == 1) return;
    PutByte(p, StartByte);
    p.Library.SetInfo("Start comunication...");
    p.Pump(100);
    if (EthReceiveSteps(p)) return;
    p.Library.SetInfo("Comunication is OK...");
    CloseStatusWindow(p);
    ApplyMemoryHeader(p);
}

}  // namespace kormund
