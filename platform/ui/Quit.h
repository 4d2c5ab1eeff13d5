#pragma once
// Ending the program from a handler that pumps events while it works (a road): the quit waits until
// the road has run to its end and its handler has returned to the main loop; the windows stay until then.

namespace ui {

// Marks a running road for its lifetime; nests.
class RoadScope {
public:
    RoadScope();
    ~RoadScope();
    RoadScope(const RoadScope&) = delete;
    RoadScope& operator=(const RoadScope&) = delete;
};

// True while a road runs.
bool RoadRunning();
// True once a quit was asked and has not yet taken effect.
bool QuitPending();
// Ends the main event loop (QCoreApplication::exit, which closes no window) as soon as no road runs and
// no nested loop (a box, a Delay) is open; at once on return to the loop when called while idle;
// asked before the main loop runs, it ends that loop as soon as it has started.
void QuitWhenIdle();

}  // namespace ui
