#pragma once
// The mouse cursor: where it is, in global screen coordinates, and moving it
// there without an event (a warp). Mouse events that enter the session's
// stream move it to their location.

#include "platform/ax/geometry.h"

namespace platform {

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual Point position() = 0;
    // A CGError (kCGErrorSuccess).
    [[nodiscard]] virtual int warp(Point to) = 0;
};

}  // namespace platform
