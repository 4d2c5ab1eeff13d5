#include "kormund/Program.h"

#include "ui/Wait.h"

namespace kormund {

Program::Program() {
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
    ui::ProcessMessages(n);
}

}  // namespace kormund
