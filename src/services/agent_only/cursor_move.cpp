#include "services/agent_only/cursor_move.h"

#include <cmath>
#include <cstdint>

#include "platform/ax/geometry.h"
#include "platform/events/cursor.h"
#include "platform/events/event.h"
#include "platform/events/event_stream.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/errors.h"

using namespace platform;

namespace {

constexpr uint32_t kMouseButtons = 32;
constexpr int kPixelsPerExtraStep = 70;
constexpr int kBaseSteps = 11;

bool samePixel(const Point& a, const Point& b) {
    return std::trunc(a.x) == std::trunc(b.x) && std::trunc(a.y) == std::trunc(b.y);
}

}  // namespace

bool VT846anyMouseButtonDown() {
    EventStream& stream = events();
    for (uint32_t button = 0; button < kMouseButtons; ++button)
        if (stream.buttonState(SourceState::CombinedSession, button)) return true;
    return false;
}

int32_t VT846postMouseMovedEvent(double x, double y) {
    Event moved = makeMouseEvent(kCGEventMouseMoved, {x, y}, 0);
    moved.flags = events().flagsState(SourceState::HidSystem);
    moved.timestamp = UINT64_MAX;
    events().post(TapLocation::Session, moved);
    return 0;
}

int32_t VT846moveCursor(bool jump, double fromX, double fromY, double toX, double toY) {
    if (!jump) {
        // The position is read back in the space the warps use, so a scaled
        // display does not look like the user moving the mouse.
        Cursor& mouse = cursor();
        const double dx = std::trunc(toX - fromX), dy = std::trunc(toY - fromY);
        int n = int(std::sqrt(dx * dx + dy * dy)) / kPixelsPerExtraStep + kBaseSteps;
        Point at{fromX, fromY};
        bool deviated = false;
        do {
            --n;
            const double stepX = std::trunc((toX - at.x) / n), stepY = std::trunc((toY - at.y) / n);
            if (stepX == 0 && stepY == 0) break;
            at.x += stepX;
            at.y += stepY;
            // A step that cannot be warped is passed over: the position read
            // below and the final warp deal with where the cursor is.
            (void)mouse.warp(at);
            platform::clock().sleepFor(kVT846glideStepSeconds);
            if (VT846anyMouseButtonDown()) return 0;
            if (!samePixel(mouse.position(), at)) {
                if (deviated) return 0;
                deviated = true;
            }
        } while (n > 1);
    }
    if (int s = cursor().warp({toX, toY}); s != kCGErrorSuccess) return VT810failed(s, 8460065);
    if (int32_t s = VT846postMouseMovedEvent(toX, toY); s != 0) return VT810failed(s, 8460068);
    return 0;
}
