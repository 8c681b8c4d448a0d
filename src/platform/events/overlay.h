#pragma once
// The agent's overlay: one small window of its own that floats above every
// application's windows, has no background of its own, lets the mouse
// through, and shows one of the agent's marks (the automatic-scrolling mark
// at the point where scrolling started).

#include "platform/ax/geometry.h"

namespace platform {

enum class OverlayMark {
    Mouse,      // scrolling follows the cursor's distance from the mark
    Trackball,  // scrolling follows the ball while the cursor is held
};

class Overlay {
public:
    virtual ~Overlay() = default;
    // Shows the mark in that frame (global coordinates) in front of every
    // other window; a shown overlay moves there and changes its mark.
    virtual void show(OverlayMark mark, const Rect& frame) = 0;
    virtual void hide() = 0;
};

}  // namespace platform
