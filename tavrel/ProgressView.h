#pragma once
// What the long routines show while they run: the one progress line and the gauge of the main window.
// The main form implements it; tests record it.
#include <cstdint>
#include <string>

#include "ui/Wait.h"

namespace tavrel {

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetInfoText(const std::string& text) = 0;  // InfoLabel
    virtual void SetGaugeMax(int max) = 0;                  // ProgressBarGauge
    virtual void SetGaugeProgress(int progress) = 0;
    virtual void RepaintInfo() = 0;                         // repaint the label at once
    // The flashing run's pauses between its steps, the windows kept alive.
    virtual void Pause(uint32_t ms) { ui::Delay(ms); }
};

// Does nothing; for callers that show no progress.
class NullProgressView : public ProgressView {
public:
    void SetInfoText(const std::string&) override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void RepaintInfo() override {}
};

}  // namespace tavrel
