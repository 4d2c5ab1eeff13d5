#include "kormund/Program.h"

#include <algorithm>

#include "ui/Wait.h"

namespace kormund {

Program::Program() {
    Usb.ReportError = [this](const std::string& text, FT_STATUS status) { ReportUsbError(*this, text, status); };
    Serial.ReplyTimedOut = [this] { SerialReplyTimedOut(*this); };
    QObject::connect(&Serial.Wait_Timer, &QTimer::timeout, [this] { Wait_TimerTimer(*this); });
    QObject::connect(&Serial.TimerConexion, &QTimer::timeout, [this] { TimerConexionTimer(*this); });
    Serial.Comm1.OnReceiveData = [this](const uint8_t* data, int count) {
        if (Serial.BigReceive)
            Comm1ReceiveData_BIG(*this, data, count);
        else
            Comm1ReceiveData(*this, data, count);
    };
}

void Program::Refresh() {
    if (Host) Host->Sync();
}

void Program::Pump(int n) {
    Refresh();
    // The first pass handles every event already queued (the repaint of the texts just set among
    // them), the second what those handlers posted. Further passes find nothing and only cost time:
    // the transactions ask for 50 or 100 per step, and a 64-byte block takes 11 ms on the line.
    ui::ProcessMessages(std::min(n, 2));
}

}  // namespace kormund
