#pragma once
// What the editor routines need from the rest of the program: the real-time state and the frame
// senders of the handshake link, the link flags, and the hidden main form's optional labels. The
// program fills it from its shared state; tests can fill it with their own.
#include <cstdint>
#include <functional>
#include <string>

namespace kormund {

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // Real-time state.
    virtual uint8_t RealTimeMode() const = 0;
    virtual uint8_t RealTimeBusy() const = 0;
    virtual uint8_t& RealTimeTarget() = 0;
    virtual int32_t& DspAddress() = 0;
    virtual int32_t& CoefLength() = 0;
    virtual uint8_t* RealTimePayload() = 0;               // 112 bytes
    virtual const uint8_t* RealTimeStage(uint8_t target) = 0;  // the target's staging row
    virtual void PutRealTimeCoef(uint8_t target, long double x) = 0;

    // Link flags and senders (0 sent, 1 not sent).
    virtual bool UsbLinked() const = 0;
    virtual bool EthernetLinked() const = 0;
    virtual bool SerialLinked() const = 0;
    virtual uint8_t SendRealTimeUsb(uint8_t target, uint8_t kind) = 0;
    virtual uint8_t SendRealTimeEthernet(uint8_t target, uint8_t kind) = 0;
    virtual uint8_t SendRealTimeSerial(uint8_t target, uint8_t kind) = 0;
    // The staged frame kept for later instead of sent now (the link is held meanwhile); true when kept.
    virtual bool HoldRealTime(uint8_t target, uint8_t kind) {
        (void)target;
        (void)kind;
        return false;
    }

    virtual uint8_t SkipPeqRefresh() const = 0;

    // DSP sample rate of the model (48000).
    virtual int32_t& SampleRate() = 0;
    // Keep the windows alive: pump the message queue n times.
    virtual void Pump(int n) = 0;

    // Installs the application's hint handler: it gets the current hint each time the hint changes.
    virtual void SetHintHandler(std::function<void(const std::string&)> handler) { (void)handler; }

    // Sets the caption of the hidden main form's label of that name; false when it has none (the
    // form of this program has none of the editors' summary labels).
    virtual bool SetMainFormLabel(const std::string& name, const std::string& caption) {
        (void)name;
        (void)caption;
        return false;
    }
};

}  // namespace kormund
