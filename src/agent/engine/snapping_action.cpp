// The cursor-snapping action: the cursor onto a control of the focused
// window or onto the Dock, and back where it came from when the same action
// is pressed again while the cursor still sits on the control.

#include <cmath>

#include "agent/engine/app_controller.h"
#include "platform/events/cursor.h"
#include "platform/platform.h"
#include "platform/runtime/queues.h"
#include "services/agent_only/ax_queries.h"
#include "services/agent_only/button_search.h"
#include "services/agent_only/cursor_move.h"

using namespace platform;

namespace {

// Indexes of the snapping list.
enum : uint64_t {
    kSnapDefaultButton = 2,
    kSnapCancelButton = 3,
    kSnapCloseButton = 4,
    kSnapMinimizeButton = 5,
    kSnapZoomButton = 6,
    kSnapFullscreenButton = 7,
    kSnapGrowControl = 8,
    kSnapDock = 9,
};

// Half the side of the square around the last landing point in which a
// second press returns the cursor.
constexpr double kReturnReach = 8;

constexpr int32_t kNoTarget = 2060114;

// A published button, else the one the window's tree suggests.
int32_t buttonOrSearch(AXUIElement window, const char* attribute, int32_t kind, Point* at) {
    if (VT842elementAttrPosition(window, attribute, at) == 0) return 0;
    return VT844buttonPosition(window, kind, at);
}

int32_t targetPosition(uint64_t target, Point* at) {
    if (target == kSnapDock) return VT842dockPosition(at);
    const char* attribute = nullptr;
    switch (target) {
        case kSnapCloseButton: attribute = kAXCloseButtonAttribute; break;
        case kSnapMinimizeButton: attribute = kAXMinimizeButtonAttribute; break;
        case kSnapGrowControl: attribute = kAXGrowAreaAttribute; break;
        // The title bar's zoom button also takes a window to full screen.
        case kSnapZoomButton:
        case kSnapFullscreenButton: attribute = kAXZoomButtonAttribute; break;
        case kSnapDefaultButton:
        case kSnapCancelButton: break;
        default: return kNoTarget;
    }
    AXUIElement window;
    VT842copyFocusedElement(nullptr, &window);
    if (!window) return kNoTarget;
    if (target == kSnapDefaultButton) return buttonOrSearch(window, kAXDefaultButtonAttribute, kVT844ButtonOK, at);
    if (target == kSnapCancelButton) return buttonOrSearch(window, kAXCancelButtonAttribute, kVT844ButtonCancel, at);
    return VT842elementAttrPosition(window, attribute, at);
}

}  // namespace

void AppControllerClass::buttonCursorSnapping(uint64_t target, bool jump, bool click, bool bounce) {
    if (ioResourceList_ && ioResourceList_->status() != 0) return;
    if (!VT842axEnabled(false)) return;
    if (snappingRunning_.exchange(true)) return;
    dispatchWork([this, target, jump, click, bounce] {
        const Point from = cursor().position();
        SnappingState last = snappingState();
        if (target == last.op && std::fabs(from.x - last.toPosition.x) <= kReturnReach &&
            std::fabs(from.y - last.toPosition.y) <= kReturnReach) {
            (void)VT846moveCursor(jump, from.x, from.y, last.fromPosition.x, last.fromPosition.y);
            std::lock_guard lock(snappingMutex_);
            snapping_.op = kNSIntegerMax;
        } else if (Point to; targetPosition(target, &to) == 0) {
            moveCursorTo(to, from, jump, click, bounce);
            const Point landed = cursor().position();
            std::lock_guard lock(snappingMutex_);
            snapping_ = {landed, from, target};
        }
        snappingRunning_ = false;
    });
}

void AppControllerClass::moveCursorTo(Point to, Point from, bool jump, bool click, bool bounce) {
    (void)VT846moveCursor(jump, from.x, from.y, to.x, to.y);
    if (!click) return;
    postEvent(clickEvent(0, true), QV130Post::Ahead, TapProxy{});
    postEvent(clickEvent(0, false), QV130Post::Ahead, TapProxy{});
    if (bounce) (void)VT846moveCursor(jump, to.x, to.y, from.x, from.y);
}

AppControllerClass::SnappingState AppControllerClass::snappingState() const {
    std::lock_guard lock(snappingMutex_);
    return snapping_;
}
