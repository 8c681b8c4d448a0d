#include "services/agent_only/auto_snapping.h"

#include <cmath>
#include <mutex>
#include <variant>

#include "platform/ax/accessibility.h"
#include "platform/ax/geometry.h"
#include "platform/events/cursor.h"
#include "platform/events/event.h"
#include "platform/events/event_stream.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/queues.h"
#include "services/agent_only/ax_queries.h"
#include "services/agent_only/button_search.h"
#include "services/agent_only/cursor_move.h"
#include "services/utilities.h"
#include "settings/application.h"
#include "settings/snapping.h"

using namespace platform;

namespace {

// Targets of the snapping list that automatic snapping acts on.
constexpr int64_t kFirstTarget = 2;  // "Default Button"
constexpr int64_t kLastTarget = 8;   // "Grow Contorl"
// How far the cursor may drift while a new window waits for its snap, and
// the square around a snapped point that still counts as on the control.
constexpr double kStillPixels = 3;
constexpr double kSnapSquare = 16;

// What the main thread sets and the loop reads, and whether a loop runs.
// One lock, so that a start either reaches the running loop before it
// decides to end or finds it ended and starts another.
struct Control {
    std::mutex m;
    int64_t index = 0;
    bool jump = false;
    bool bounce = false;
    bool running = false;
    bool stop = false;
    bool paused = false;
};

Control& control() {
    static Control c;
    return c;
}

// The loop's own memory of what it saw; used by the one loop that runs.
struct Seen {
    AXUIElement focusedApp;
    AXUIElement focusedWindow;
    int64_t passes = 0;  // passes that saw the same focused window
    Point firstSeenAt;
    AXUIElement snappedWindow;
    Rect snapSquare;
    Point beforeSnap;
};

Seen& seen() {
    static Seen s;
    return s;
}

bool isTrue(AXUIElement element, const char* attribute, AXError* status = nullptr) {
    AXValue value;
    const AXError e = accessibility().copyAttributeValue(element, attribute, &value);
    if (status) *status = e;
    return e == kAXErrorSuccess && value == AXValue(true);
}

// The snapped window has gone: closed, its application stuck, or minimised.
bool snappedWindowGone(AXUIElement window) {
    AXError status = 0;
    const bool minimized = isTrue(window, kAXMinimizedAttribute, &status);
    return minimized || status == kAXErrorInvalidUIElement || status == kAXErrorCannotComplete;
}

void bounceBack(bool jump) {
    Seen& s = seen();
    const bool shiftHeld = events().flagsState(SourceState::HidSystem) & kCGEventFlagMaskShift;
    if (shiftHeld) return;
    if (!snappedWindowGone(s.snappedWindow) && !isTrue(s.focusedApp, kAXHiddenAttribute)) return;
    const Point at = cursor().position();
    // The loop has nobody to answer; a failed move is on the error stack.
    if (contains(s.snapSquare, at)) (void)VT846moveCursor(jump, at.x, at.y, s.beforeSnap.x, s.beforeSnap.y);
    s.snappedWindow = {};
}

// The control's centre on the window, by target index; false when there is
// none a click would reach.
bool targetPoint(AXUIElement window, int64_t index, Point* at) {
    switch (index) {
        case 2:
            return VT842elementAttrPosition(window, kAXDefaultButtonAttribute, at) == 0 ||
                   VT844buttonPosition(window, kVT844ButtonOK, at) == 0;
        case 3:
            return VT842elementAttrPosition(window, kAXCancelButtonAttribute, at) == 0 ||
                   VT844buttonPosition(window, kVT844ButtonCancel, at) == 0;
        case 4: return VT842elementAttrPosition(window, kAXCloseButtonAttribute, at) == 0;
        case 5: return VT842elementAttrPosition(window, kAXMinimizeButtonAttribute, at) == 0;
        case 6:
        case 7: return VT842elementAttrPosition(window, kAXZoomButtonAttribute, at) == 0;
        case 8: return VT842elementAttrPosition(window, kAXGrowAreaAttribute, at) == 0;
        default: return false;
    }
}

void loop() {
    Control& c = control();
    seen() = Seen{};
    for (;;) {
        int64_t index = 0;
        bool jump = false, bounce = false, paused = false;
        {
            std::lock_guard lock(c.m);
            if (c.stop) {
                seen() = Seen{};
                c.running = false;
                return;
            }
            index = c.index;
            jump = c.jump;
            bounce = c.bounce;
            paused = c.paused;
        }
        if (!paused) VT841moveCursorToItem(index, jump, bounce);
        platform::clock().sleepFor(kVT841pollSeconds);
    }
}

}  // namespace

void VT841startAutoCursorSnapping(const std::vector<VT803AppClass*>* records, const RunningApplication* app) {
    std::optional<RunningApplication> front;
    if (!app) {
        front = VT812frontmostApplication();
        if (front) app = &*front;
    }
    VT803AppClass* def = nullptr;
    VT803AppClass* match = nullptr;
    for (VT803AppClass* r : records ? *records : std::vector<VT803AppClass*>{}) {
        if (!r) continue;
        if (r->isDefault()) {
            if (!def) def = r;
        } else if (!match && app && r->isEqualToMatchingKeyInProc(*app)) {
            match = r;
        }
        if (def && match) break;
    }
    const auto ownIndex = [](const VT803AppClass* r) { return VT803snapping::snappingIX(*r).value_or(0); };
    const VT803AppClass* applies = match && ownIndex(match) != 0 ? match : def;
    if (!applies) {
        VT841startAutoCursorSnappingToItem(0, false, false);
        return;
    }
    VT841startAutoCursorSnappingToItem(int64_t(ownIndex(applies)),
                                       applies->value("snappingJump").boolean().value_or(false),
                                       applies->value("snappingBounce").boolean().value_or(false));
}

void VT841startAutoCursorSnappingToItem(int64_t index, bool jump, bool bounce) {
    // Asked before the lock: the trust check may show the system's prompt.
    const bool wanted = index > 1 && VT842axEnabled(false);
    Control& c = control();
    std::lock_guard lock(c.m);
    c.index = index;
    c.jump = jump;
    c.bounce = bounce;
    if (!wanted) {
        c.stop = true;
        return;
    }
    // A loop finishing its last pass sees the stop withdrawn and goes on.
    c.stop = false;
    if (c.running) return;
    c.running = true;
    c.paused = false;
    queues().dispatch(loop);
}

void VT841pauseAutoCursorSnapping(bool pause) {
    Control& c = control();
    std::lock_guard lock(c.m);
    c.paused = pause;
}

bool VT841autoCursorSnappingRunning() {
    Control& c = control();
    std::lock_guard lock(c.m);
    return c.running;
}

int64_t VT841updateFocusedElement() {
    Seen& s = seen();
    AXUIElement app, window;
    VT842copyFocusedElement(&app, &window);
    if (window && window == s.focusedWindow) return ++s.passes;
    s.focusedApp = app;
    s.focusedWindow = window;
    if (window) s.firstSeenAt = cursor().position();
    s.passes = 0;
    return 0;
}

void VT841moveCursorToItem(int64_t index, bool jump, bool bounce) {
    Seen& s = seen();
    if (s.snappedWindow && bounce) bounceBack(jump);

    // Each new focused window is considered once, on the pass after the one
    // that first saw it.
    if (VT841updateFocusedElement() != 1) return;
    s.snappedWindow = {};
    if (VT846anyMouseButtonDown()) return;
    const Point from = cursor().position();
    if (std::fabs(from.x - s.firstSeenAt.x) > kStillPixels || std::fabs(from.y - s.firstSeenAt.y) > kStillPixels)
        return;
    if (index < kFirstTarget || index > kLastTarget) return;

    Point to;
    if (!targetPoint(s.focusedWindow, index, &to)) return;
    // As for the bounce: the window counts as snapped whether or not the move
    // got through, and a failure is on the error stack.
    (void)VT846moveCursor(jump, from.x, from.y, to.x, to.y);
    s.snappedWindow = s.focusedWindow;
    s.snapSquare = {{to.x - kSnapSquare / 2, to.y - kSnapSquare / 2}, {kSnapSquare, kSnapSquare}};
    s.beforeSnap = from;
}
