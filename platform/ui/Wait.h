#pragma once
// Waiting while the windows stay alive, on the one user-interface thread.
#include <cstdint>

namespace ui {

// Handle pending window events once (the class library's ProcessMessages).
void ProcessMessages();
// Pump the event queue n times.
void ProcessMessages(int times);
// Milliseconds since an arbitrary start, unsigned 32-bit, wrapping (the system tick count).
uint32_t TickCount();
// Wait ms milliseconds while handling window events; sleeps on the event queue, woken by a timer
// descriptor a learned margin (the wake-ups' usual lateness) before the deadline, and spins for
// that rest.
void Delay(uint32_t ms);
// Kormund's short sleep between pumps.
void Sleep(uint32_t ms);

}  // namespace ui
