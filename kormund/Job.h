#pragma once
// One job at a time. A job is a command that talks to the board or its module (an update, a DSP
// upload, a reset, a read or write, a link choice, a scan) or that changes the library or image
// buffers (opening or importing a library, building an image) or saves them. The transactions pump
// the message queue while they wait, so a button pressed meanwhile would otherwise start a second
// job inside the first: its bytes among the first one's, or a new buffer under a running update.
#include <cstdint>

namespace kormund {

struct Program;

struct JobState {
    int32_t Depth = 0;            // jobs held: 1, or 2 while a link choice runs inside the job that asked for it
    bool LinkChoiceLent = false;  // the running job waits for a link choice it opened
    bool Running() const { return Depth > 0; }
    // The link-choice window's buttons may start their job now.
    bool LinkChoiceFree() const { return Depth == 0 || LinkChoiceLent; }
};

// Held for a command's length; false, holding nothing, when another job runs or the program ends. The windows are
// brought up to date when it is taken and again when it ends, whichever way the command ends.
class Job {
public:
    enum Kind { Command, LinkChoice };
    explicit Job(Program& p, Kind kind = Command);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    explicit operator bool() const { return held_; }

private:
    Program& p_;
    bool held_ = false;
    bool lent_ = false;  // the loan this job took over, given back at its end
};

// For its lifetime the link choice may run inside the running job (the modal link window that an
// update opens when it finds the program offline).
class LinkChoiceLoan {
public:
    explicit LinkChoiceLoan(Program& p);
    ~LinkChoiceLoan();
    LinkChoiceLoan(const LinkChoiceLoan&) = delete;
    LinkChoiceLoan& operator=(const LinkChoiceLoan&) = delete;

private:
    Program& p_;
    bool before_;
};

}  // namespace kormund
