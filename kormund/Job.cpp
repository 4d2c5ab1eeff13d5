#include "kormund/Job.h"

#include "kormund/Program.h"
#include "kormund/RealTime.h"
#include "ui/Quit.h"

namespace kormund {

Job::Job(Program& p, Kind kind) : p_(p) {
    JobState& j = p.Jobs;
    if (kind == LinkChoice ? !j.LinkChoiceFree() : j.Running()) return;
    if (ui::Ending()) return;  // the program ends: no new command starts
    held_ = true;
    lent_ = j.LinkChoiceLent;
    j.LinkChoiceLent = false;  // one link choice at a time inside the job too
    ++j.Depth;
    p.Refresh();
}

Job::~Job() {
    if (!held_) return;
    // Real-time edits made meanwhile go out while the job still holds the link.
    if (p_.Jobs.Depth == 1) SendHeldRealTimeFrames(p_);
    --p_.Jobs.Depth;
    p_.Jobs.LinkChoiceLent = lent_;
    p_.Refresh();
}

LinkChoiceLoan::LinkChoiceLoan(Program& p) : p_(p), before_(p.Jobs.LinkChoiceLent) {
    p.Jobs.LinkChoiceLent = true;
    p.Refresh();
}

LinkChoiceLoan::~LinkChoiceLoan() {
    p_.Jobs.LinkChoiceLent = before_;
    p_.Refresh();
}

}  // namespace kormund
