#pragma once
// Moving the cursor onto a control: a jump, or a short glide that gives way
// to the user, then one mouse-moved event so the applications see the cursor
// arrive. Only the agent has this module. A glide blocks its thread for
// about 13 ms a step on the platform clock, so callers run it on a worker.
//
// Safe from any thread; each call makes its own event.

#include <cstdint>

// Seconds between two steps of a glide.
inline constexpr double kVT846glideStepSeconds = 0.013;

// Jumps, or glides from the start in trunc(distance) / 70 + 10 steps at
// most. A glide ends early, answering 0 with the cursor where it is and no
// event, when a mouse button goes down or when the cursor is found away from
// the glide's path for the second time (the user is moving the mouse).
// Otherwise the cursor is warped to the target (8460065 when that fails,
// its status pushed) and the event is posted there (8460068 when that
// fails).
[[nodiscard]] int32_t VT846moveCursor(bool jump, double fromX, double fromY, double toX, double toY);

// A mouse-moved event at the point with the modifier flags the keyboard
// holds, posted at the session level. Its timestamp has all bits set, which
// the agent's own tap never attributes to a device, so it passes unchanged.
[[nodiscard]] int32_t VT846postMouseMovedEvent(double x, double y);

// Whether any mouse button is down as the session sees it: a press the
// agent's tap took for one of its actions does not count.
bool VT846anyMouseButtonDown();
