// ClientSocket1 as the link of a transaction (the socket's events are in WSerial_Ethernet.cpp).
#include <QTcpSocket>

#include <algorithm>

#include "kormund/LinkAdapters.h"
#include "kormund/WSerial_Ethernet.h"
#include "kormund/WSerial_Interface.h"
#include "kormund/WindowPump.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace kormund {

bool EthernetLink::Open() { return OpenSocket(socket_, serial_, windows_); }

void EthernetLink::Close() { CloseSocket(socket_); }

void EthernetLink::Send(const uint8_t* data, size_t n) {
    unread_ = false;
    if (!ui::TransferBegins()) return;  // the program ends before the road sent anything: it sends nothing
    DropReadEvent(serial_, socket_);  // the answer is what comes after this write
    std::copy_n(data, n, serial_.EthTxBuffer.begin());
    EthSend(socket_, serial_, int(n));
}

bool EthernetLink::Reply(uint8_t& b) {
    if (!WaitForReply(serial_, serial_.EthRxReady, windows_)) return false;
    unread_ = TakeReadEvent(serial_, socket_).size() > 1;
    b = serial_.EthRxBuffer[0];  // the rest of the event is dropped
    return true;
}

std::span<const uint8_t> EthernetLink::Read() {
    unread_ = false;
    if (!WaitForReply(serial_, serial_.EthRxReady, windows_)) return {};
    return TakeReadEvent(serial_, socket_);
}

bool EthernetLink::Quiet(int ms) {
    if (unread_) return false;
    const uint32_t start = ui::TickCount();
    for (;;) {
        if (serial_.EthRxReady || socket_.bytesAvailable() > 0) return false;
        if (ui::TickCount() - start >= uint32_t(ms)) return true;
        windows_.Refresh();
        ui::Delay(2);
    }
}

bool EthernetLink::Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

}  // namespace kormund
