/*
 * RecordingHost implements the editor's host interface over a real-time unit member and turns each
 * successful USB send into a whole frame, so tests can compare bytes with ones built by hand. Word
 * encodes values independently of the code under test. EditTest owns the message recorder, the
 * host, the model and the context that ties them together. Its SetUp runs the New initialisations
 * and then drops the traffic they caused.
 */
#pragma once
// A host that records each real-time frame as the USB sender puts it on the wire, and a model with
// every editor initialised as the New command leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kormund/RealTime.h"
#include "kormund/dsp/EditorModel.h"
#include "ui/Dialogs.h"

namespace kedit {

using Bytes = std::vector<uint8_t>;

// 5.23 fixed point, truncated, top 4 bits cleared, big-endian: written out independently here.
inline Bytes Word(long double x) {
    // The value is multiplied by 2^23 and truncated toward zero. 1.0 gives 0x00800000, bytes 00 80
    // 00 00; −1.0 gives 0xFF800000, masked to 0x0F800000, bytes 0F 80 00 00.
    auto v = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(x * 8388608.0L))) & 0x0FFFFFFFu;
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

class RecordingHost : public kormund::EditorHost {
public:
    kormund::RealTimeUnit rt;
    int32_t sampleRate = 48000;
    bool usb = true, eth = false, serial = false;
    // Value handed back by SkipPeqRefresh.
    uint8_t skip = 1;
    // A USB result of 1 is returned without recording a frame; any other value records the frame
    // and returns 0. Ethernet and serial never record a frame and return their result as set.
    uint8_t usbResult = 0, ethResult = 0, serialResult = 0;
    std::vector<Bytes> frames;         // USB frames, whole
    // Each send appends its link name, whether or not a frame is recorded.
    std::vector<std::string> links;    // which sender ran, in order
    // Sum of the counts passed to Pump.
    int pumps = 0;
    // While false, SetMainFormLabel stores nothing and returns false.
    bool mainFormHasLabels = false;
    std::map<std::string, std::string> labels;
    std::function<void(const std::string&)> hintHandler;  // the application's, once installed

    uint8_t RealTimeMode() const override { return rt.RealTimeMode; }
    uint8_t RealTimeBusy() const override { return rt.RealTimeBusy; }
    uint8_t& RealTimeTarget() override { return rt.RealTimeTarget; }
    int32_t& DspAddress() override { return rt.DspAddress; }
    int32_t& CoefLength() override { return rt.CoefLength; }
    uint8_t* RealTimePayload() override { return rt.RealTimePayload.data(); }
    const uint8_t* RealTimeStage(uint8_t target) override { return rt.RealTimeStage[target].data(); }
    void PutRealTimeCoef(uint8_t target, long double x) override {
        Bytes w = Word(x);
        // Writes the 4-byte word at offset CoefLength of the target's stage buffer, then advances
        // CoefLength by 4, so successive calls append.
        for (int k = 0; k < 4; ++k) rt.RealTimeStage[target][size_t(rt.CoefLength + k)] = w[size_t(k)];
        rt.CoefLength += 4;
    }
    bool UsbLinked() const override { return usb; }
    bool EthernetLinked() const override { return eth; }
    bool SerialLinked() const override { return serial; }
    uint8_t SendRealTimeUsb(uint8_t target, uint8_t kind) override {
        links.push_back("usb");
        if (usbResult == 1) return 1;
        frames.push_back(Frame(target, kind));
        return 0;
    }
    uint8_t SendRealTimeEthernet(uint8_t target, uint8_t kind) override {
        links.push_back("eth");
        (void)target, (void)kind;
        return ethResult;
    }
    uint8_t SendRealTimeSerial(uint8_t target, uint8_t kind) override {
        links.push_back("serial");
        (void)target, (void)kind;
        return serialResult;
    }
    uint8_t SkipPeqRefresh() const override { return skip; }
    int32_t& SampleRate() override { return sampleRate; }
    void Pump(int n) override { pumps += n; }
    void SetHintHandler(std::function<void(const std::string&)> handler) override { hintHandler = std::move(handler); }
    bool SetMainFormLabel(const std::string& name, const std::string& caption) override {
        if (!mainFormHasLabels) return false;
        labels[name] = caption;
        return true;
    }

    void RealTimeOn() { rt.RealTimeMode = 1; }

private:
    // Kept between frames: a kind other than 0..3 reuses the last length, which is 0 before any
    // frame.
    int32_t length_ = 0;
    // The frame of the real-time sender: start, command, target, kind, payload, end.
    Bytes Frame(uint8_t target, uint8_t kind) {
        // Payload length by kind: 0 → 22, 1 → 100, 2 and 3 → 6, giving whole frames of 27, 105 and
        // 11 bytes.
        if (kind == 0) length_ = 22;
        if (kind == 1) length_ = 100;
        if (kind == 2 || kind == 3) length_ = 6;
        Bytes f{0x65, 0x12, target, kind};
        f.insert(f.end(), rt.RealTimePayload.begin(), rt.RealTimePayload.begin() + length_);
        f.push_back(0x55);
        return f;
    }
};

// Payload part of a recorded frame.
inline Bytes Payload(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end() - 1); }
// The first two payload bytes, read big-endian, are the address the frame writes to.
inline int Address(const Bytes& frame) { return frame[4] << 8 | frame[5]; }

// The editor initialisations in the order of the New command.
inline void NewConfiguration(const kormund::EditorContext& c) {
    kormund::GainsInit(c);
    kormund::XoverFormInit(c);
    kormund::PEQFormInit(c);
    kormund::DynamicFormInit(c);
    kormund::DynPeakFormInit(c);
    kormund::DelayDefaults(c);
    kormund::SubReinforcementInit(c);
}

class EditTest : public ::testing::Test {
protected:
    ui::ScopedResponder dialogs;
    RecordingHost host;
    kormund::EditorModel model;
    // Declared after model and host so that both exist when the context is built from them.
    kormund::EditorContext c{model, host};

    // Clears what NewConfiguration sent, so each test sees only its own frames and links.
    void SetUp() override { NewConfiguration(c); host.frames.clear(); host.links.clear(); }
};

}  // namespace kedit
