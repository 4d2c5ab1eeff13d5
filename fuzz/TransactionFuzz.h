#pragma once
// The receive transaction of the board's protocol, its command transaction first and the model
// header after it, against the fuzzer's script (ReplyScript.h) in memory. The windows are not pumped.

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "ReplyScript.h"
#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "tests/support/MemoryLink.h"

namespace fuzz {

class UnpumpedView : public kormund::UsbReadView {
public:
    using UsbReadView::UsbReadView;
    void Pump(int) override { windows_.Refresh(); }
};

// One program for the run: its creation reads the version block of this (large) executable.
inline kormund::Program& KormundProgram() {
    static auto p = [] {
        auto q = std::make_unique<kormund::Program>();
        q->Library.LibraryFolder = Folder();  // the model's library is looked up here
        kormund::MainMenuFormCreate(*q);
        kormund::LoadAllMemFormCreate(*q);
        kormund::StatusFormCreate(*q);
        return q;
    }();
    return *p;
}

// Reads memory 1 over the link with the program's windows.
inline void ReadMemoryOne(kormund::ByteLink& link, const kormund::LinkRules& rules) {
    kormund::Program& p = KormundProgram();
    p.Serial.ReceiveBuffer.fill(0);
    UnpumpedView view(p);
    kormund::ReadMemoryOver(p, link, view, rules, 1);
    // The texts of this input go with it: a run whose allocations outlive it makes libFuzzer look
    // for leaks in the whole heap.
    p.Library.InfoHistory.clear();
    p.Serial.InfoHistory.clear();
    Dialogs();
}

// One read of memory 1, with the answers to one write of the host coming together (one receive
// event, at most eventCap bytes, the rest the next) and again with each coming apart (an event of
// its own). mergeAnswers: the answers to one write are one piece (the serial port's poll).
inline void ReceiveOverEvents(const uint8_t* data, size_t size, const kormund::LinkRules& rules, bool mergeAnswers,
                              size_t eventCap) {
    for (auto arrival : {memlink::MemoryLink::Arrival::Together, memlink::MemoryLink::Arrival::Apart}) {
        Dialogs();
        ReplyScript script(data, size);
        memlink::MemoryLink link(
            memlink::MemoryLink::Reading::Events,
            [&](std::span<const uint8_t> written, std::deque<memlink::Chunk>& sent) {
                memlink::Chunk merged;
                for (size_t i = 0; i < written.size(); ++i) {
                    memlink::Chunk answer;
                    if (!script.Answer(answer)) break;
                    if (mergeAnswers)
                        merged.insert(merged.end(), answer.begin(), answer.end());
                    else
                        sent.push_back(std::move(answer));
                }
                if (!merged.empty()) sent.push_back(std::move(merged));
                return !script.Gone();
            },
            eventCap, arrival);
        ReadMemoryOne(link, rules);
    }
}

}  // namespace fuzz
