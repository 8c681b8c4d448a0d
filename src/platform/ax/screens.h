#pragma once
// The screens of the session, as the toolkit reports them: frames in points
// with the origin at the bottom left of the main screen and y growing
// upwards, the main screen first. Safe from any thread.

#include <vector>

#include "platform/ax/geometry.h"

namespace platform {

class Screens {
public:
    virtual ~Screens() = default;
    virtual std::vector<Rect> screenFrames() = 0;
};

}  // namespace platform
