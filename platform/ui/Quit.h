#pragma once
// Ending the program from a handler that pumps events while it works (a road): the quit waits until
// the road has run to its end and its handler has returned to the main loop; the windows stay until then.
#include <functional>

namespace ui {

// What a road works on. A board road (an update, a transfer to or from a board or its module) runs to
// its end, with its boxes, whatever end is asked once its first byte has gone out (TransferBegins);
// before that, and in a local one (the program's own files, dialogs and windows, a link choice's
// reads), an end signal ends the program (QuitForSignal).
enum class RoadKind { Board, Local };

// Marks a running road for its lifetime; nests. The innermost one is the kind of the work at hand.
class RoadScope {
public:
    explicit RoadScope(RoadKind kind = RoadKind::Board);
    ~RoadScope();
    RoadScope(const RoadScope&) = delete;
    RoadScope& operator=(const RoadScope&) = delete;

private:
    RoadKind kind_;
};

// True while a road runs.
bool RoadRunning();
// True while a board road runs whose first byte has gone out.
bool BoardRoadRunning();
// Called before each write to a board or its module. In an innermost board road: false once the
// program ends (Ending), and the bytes are not sent; otherwise the road counts as running from now
// on. Elsewhere (a link choice's reads, a query outside any road) true: what is under way ends first.
bool TransferBegins();
// True once a quit was asked and has not yet taken effect.
bool QuitPending();
// Ends the main event loop (QCoreApplication::exit, which closes no window) as soon as no road runs and
// no nested loop (a box, a Delay) is open; at once on return to the loop when called while idle;
// asked before the main loop runs, it ends that loop as soon as it has started.
void QuitWhenIdle();

// The quit of an end signal (logout, shutdown, Ctrl+C). While a board road runs (BoardRoadRunning) it
// is QuitWhenIdle: the road goes on to its end and its last box. Otherwise the program ends now:
// every open dialog closes as cancelled, every EndWatch stops its wait, boxes and queries asked from
// then on answer as cancelled without showing (Ending), and the loop ends once the handlers have
// returned.
// True when the program ends now.
bool QuitForSignal();
// True from an ending QuitForSignal until the main loop has returned: a handler takes no next step.
bool Ending();

// A wait of our own (a download) that an ending QuitForSignal stops, for the watch's lifetime.
class EndWatch {
public:
    explicit EndWatch(std::function<void()> stop);
    ~EndWatch();
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

private:
    friend bool QuitForSignal();
    std::function<void()> stop_;
};

}  // namespace ui
