#pragma once
// What the units ask of the windows between the steps of a transfer: bring them up to date with the
// units' state, and pump the message queue. The program implements it (Program::Refresh, Pump).

namespace kormund {

class WindowPump {
public:
    virtual ~WindowPump() = default;
    virtual void Refresh() = 0;
    virtual void Pump(int passes) = 0;
};

}  // namespace kormund
