#pragma once
// Automatic cursor snapping: a loop on the global concurrent queue that
// looks at the focused window every 0.2 s and, about 0.2 s after a new one
// appears while the user keeps the mouse still, moves the cursor onto the
// control the application's snapping record names. With bounce, the cursor
// returns when that window goes away while the cursor is still on the
// control. Only the agent has this module.
//
// The main thread starts, updates, pauses and stops the loop; the target and
// flags it sets take effect at the loop's next pass. The focused elements,
// the snapped window and the positions are the loop's own.

#include <cstdint>
#include <vector>

#include "platform/workspace/workspace.h"

class VT803AppClass;

// Seconds between two passes of the loop.
inline constexpr double kVT841pollSeconds = 0.2;

// Starts or stops the loop with the record that applies to the application
// (the frontmost one when none is given): its matching record unless that
// defers to the default ("Same as Default"), else the default record. No
// records, or none that applies, stop the loop. Main thread (the records are
// store objects).
void VT841startAutoCursorSnapping(const std::vector<VT803AppClass*>* records,
                                  const platform::RunningApplication* app = nullptr);

// Stores the target index (of the snapping list) and the flags. A target
// above 1, with the agent trusted for Accessibility, keeps a running loop
// going or starts one (not paused); anything else makes the loop end after
// its current pass.
void VT841startAutoCursorSnappingToItem(int64_t index, bool jump, bool bounce);

// A paused loop keeps running and does nothing.
void VT841pauseAutoCursorSnapping(bool pause);

// Whether a loop is on the queue (until it has let go of its elements).
bool VT841autoCursorSnappingRunning();

// The loop's step that follows the focused window: the number of passes
// before this one that saw the same focused window, 0 for a new one (whose
// first sight also records the cursor position).
int64_t VT841updateFocusedElement();

// One pass of the loop with these values: the bounce back from a window that
// went away, then the snap onto a newly focused window.
void VT841moveCursorToItem(int64_t index, bool jump, bool bounce);
