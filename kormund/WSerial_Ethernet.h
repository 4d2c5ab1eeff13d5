#pragma once
// The TCP link to the Ethernet module: ClientSocket1 with its read and error events, and the
// Ethernet entry points of the command and receive transactions (declared with the others in
// WSerial_Interface.h; the link itself is EthernetLink, LinkAdapters.h).
#include <QAbstractSocket>

#include <cstdint>
#include <span>
#include <string>

class QTcpSocket;

namespace kormund {

struct Program;
struct WSerialUnit;
class WindowPump;

constexpr uint16_t DeviceTcpPort = 1001;
constexpr uint32_t SocketConnectLimitMs = 5000;  // the connection wait's own limit

// Connects ClientSocket1's read and error events to their handlers (once per socket).
void WireClientSocket1(Program& p);
// The module address ClientSocket1 connects to.
void SetClientSocketAddress(Program& p, const std::string& ip);
bool ClientSocketConnected(const Program& p);
// Opens ClientSocket1 at its address and pumps until it is connected, its error event has run, or
// the time limit passed; true when connected.
bool OpenClientSocket(Program& p);
// Number of error events so far.
int ClientSocketErrorCount(const Program& p);

// The same over the socket and the units, for a socket wired by WireClientSocket1.
bool OpenSocket(QTcpSocket& socket, WSerialUnit& serial, WindowPump& windows);
// Closes the socket and pumps until it is closed.
void CloseSocket(QTcpSocket& socket);
// Sends EthTxBuffer[0 .. n-1].
void EthSend(QTcpSocket& socket, const WSerialUnit& serial, int n);

// TMainMenu.ClientSocket1Read and ClientSocket1Error. A read event takes every byte that has come
// when its pause ends into EthRxBuffer, after the bytes the transaction has not taken yet (at most
// 101 in all); what does not fit waits for the next event.
void ClientSocket1Read(Program& p);
void ClientSocket1Error(Program& p, QAbstractSocket::SocketError error);
// The socket layer's error number for an error kind (the numbers the platform reports).
int SocketErrorCode(QAbstractSocket::SocketError error);

// The transaction takes the read event: its bytes (EthRxBuffer[0 .. EthRxCount-1]); the next event
// starts afresh.
std::span<const uint8_t> TakeReadEvent(WSerialUnit& serial, QTcpSocket& socket);
// Drops the read event and every byte received that no event has taken (before a write whose answer
// is awaited, and on a new connection).
void DropReadEvent(WSerialUnit& serial, QTcpSocket& socket);

}  // namespace kormund
