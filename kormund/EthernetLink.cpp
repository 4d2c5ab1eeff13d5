// ClientSocket1 as the link of a transaction (the socket's events are in WSerial_Ethernet.cpp).
#include <QTcpSocket>

#include <algorithm>

#include "kormund/LinkAdapters.h"
#include "kormund/WSerial_Ethernet.h"
#include "kormund/WSerial_Interface.h"

namespace kormund {

bool EthernetLink::Open() { return OpenSocket(socket_, serial_, windows_); }

void EthernetLink::Close() { CloseSocket(socket_); }

void EthernetLink::Send(const uint8_t* data, size_t n) {
    DropReadEvent(serial_, socket_);  // the answer is what comes after this write
    std::copy_n(data, n, serial_.EthTxBuffer.begin());
    EthSend(socket_, serial_, int(n));
}

bool EthernetLink::Reply(uint8_t& b) {
    if (!WaitForReply(serial_, serial_.EthRxReady, windows_)) return false;
    TakeReadEvent(serial_, socket_);
    b = serial_.EthRxBuffer[0];  // the rest of the event is dropped
    return true;
}

std::span<const uint8_t> EthernetLink::Read() {
    if (!WaitForReply(serial_, serial_.EthRxReady, windows_)) return {};
    return TakeReadEvent(serial_, socket_);
}

bool EthernetLink::Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

}  // namespace kormund
