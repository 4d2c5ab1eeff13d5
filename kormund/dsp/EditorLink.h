#pragma once
// The editors' host over the program's shared state: real-time state and senders of RealTime.h,
// link flags of Connect.h, the sample rate of Main.h.
#include "kormund/dsp/EditorModel.h"

namespace kormund {

struct Program;

class ProgramEditorHost : public EditorHost {
public:
    explicit ProgramEditorHost(Program& p) : p_(p) {}

    uint8_t RealTimeMode() const override;
    uint8_t RealTimeBusy() const override;
    uint8_t& RealTimeTarget() override;
    int32_t& DspAddress() override;
    int32_t& CoefLength() override;
    uint8_t* RealTimePayload() override;
    const uint8_t* RealTimeStage(uint8_t target) override;
    void PutRealTimeCoef(uint8_t target, long double x) override;
    bool UsbLinked() const override;
    bool EthernetLinked() const override;
    bool SerialLinked() const override;
    uint8_t SendRealTimeUsb(uint8_t target, uint8_t kind) override;
    uint8_t SendRealTimeEthernet(uint8_t target, uint8_t kind) override;
    uint8_t SendRealTimeSerial(uint8_t target, uint8_t kind) override;
    bool HoldRealTime(uint8_t target, uint8_t kind) override;  // while a job runs
    uint8_t SkipPeqRefresh() const override;
    int32_t& SampleRate() override;
    void Pump(int n) override;
    void SetHintHandler(std::function<void(const std::string&)> handler) override;

private:
    Program& p_;
};

// The editor model with its host over the program's state: what the program owns once.
struct EditorSet {
    explicit EditorSet(Program& p) : Host(p) {}
    EditorModel Model;
    ProgramEditorHost Host;
    EditorContext Context() { return EditorContext{Model, Host}; }
};

}  // namespace kormund
