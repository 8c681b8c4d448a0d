#pragma once
// The screens of the session, as the toolkit reports them: frames in points
// with the origin at the bottom left of the main screen and y growing
// upwards, the main screen first. Safe from any thread.

#include <memory>
#include <vector>

#include "platform/ax/geometry.h"

namespace platform {

class Screens {
public:
    virtual ~Screens() = default;
    virtual std::vector<Rect> screenFrames() = 0;
};

// No screen the agent can place controls on: the Linux session offers no
// global coordinates that match the accessibility ones.
std::unique_ptr<Screens> makeHostScreens();

}  // namespace platform
