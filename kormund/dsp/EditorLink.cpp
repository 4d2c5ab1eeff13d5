/*
 * Implements the editor host over the program's shared state, so editor routines read and write
 * the program's real-time, link and sample-rate fields directly. Each accessor maps to one field
 * of the RealTime, Connect or Main parts of Program. The senders and the hold pass the program on
 * to namespace-level functions. The hint handler is stored in the program's OnHint.
 */
#include "kormund/dsp/EditorLink.h"

#include "kormund/Program.h"

namespace kormund {

uint8_t ProgramEditorHost::RealTimeMode() const { return p_.RealTime.RealTimeMode; }
uint8_t ProgramEditorHost::RealTimeBusy() const { return p_.RealTime.RealTimeBusy; }
// These return references, so an editor's write (such as SendOneWord zeroing CoefLength) changes
// the program's state itself.
uint8_t& ProgramEditorHost::RealTimeTarget() { return p_.RealTime.RealTimeTarget; }
int32_t& ProgramEditorHost::DspAddress() { return p_.RealTime.DspAddress; }
int32_t& ProgramEditorHost::CoefLength() { return p_.RealTime.CoefLength; }
uint8_t* ProgramEditorHost::RealTimePayload() { return p_.RealTime.RealTimePayload.data(); }
// The target selects the row; the pointer stays valid only while the program's staging storage is
// unchanged.
const uint8_t* ProgramEditorHost::RealTimeStage(uint8_t target) {
    return p_.RealTime.RealTimeStage[target].data();
}
void ProgramEditorHost::PutRealTimeCoef(uint8_t target, long double x) {
    kormund::PutRealTimeCoef(p_, target, x);
}
// Any nonzero flag counts as linked.
bool ProgramEditorHost::UsbLinked() const { return p_.Connect.UsbLinked != 0; }
bool ProgramEditorHost::EthernetLinked() const { return p_.Connect.EthernetLinked != 0; }
bool ProgramEditorHost::SerialLinked() const { return p_.Connect.SerialLinked != 0; }
uint8_t ProgramEditorHost::SendRealTimeUsb(uint8_t target, uint8_t kind) {
    return kormund::SendRealTimeUsb(p_, target, kind);
}
uint8_t ProgramEditorHost::SendRealTimeEthernet(uint8_t target, uint8_t kind) {
    return kormund::SendRealTimeEthernet(p_, target, kind);
}
uint8_t ProgramEditorHost::SendRealTimeSerial(uint8_t target, uint8_t kind) {
    return kormund::SendRealTimeSerial(p_, target, kind);
}
// A running job holds the link: the frame goes out when the job ends.
bool ProgramEditorHost::HoldRealTime(uint8_t target, uint8_t kind) {
    // When this returns true, SendRealTimeOnLinks sends on no link and shows no message.
    return kormund::HoldRealTimeFrame(p_, target, kind);
}
uint8_t ProgramEditorHost::SkipPeqRefresh() const { return p_.Connect.SkipPeqRefresh; }
int32_t& ProgramEditorHost::SampleRate() { return p_.Main.SampleRate; }
void ProgramEditorHost::Pump(int n) { p_.Pump(n); }
void ProgramEditorHost::SetHintHandler(std::function<void(const std::string&)> handler) {
    // Replaces any handler installed before; only the last one gets hints.
    p_.OnHint = std::move(handler);
}

}  // namespace kormund
