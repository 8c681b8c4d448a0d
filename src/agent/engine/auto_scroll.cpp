// Automatic scrolling: after a press of an Auto Scroll action the window
// under the start point scrolls on its own, at a speed set by how far the
// cursor moved from the start (mouse mode) or by how far the ball is rolled
// while the cursor is held in place (trackball mode).
//
// The loops run on a worker. A new start bumps a generation, so a loop that
// has not yet seen the stop of the one before leaves without posting: one
// loop posts at a time.
//
// A loop's wait is cut into slices of its polling interval, and the distance
// is measured again after each slice; the wait ends once the time passed is
// at least the wait the latest distance asks for. A wait shorter than one
// slice is slept as it is, so the shortest wait (1 ms, far from the start)
// is kept rather than rounded up to the slice.

#include <algorithm>
#include <cmath>

#include "agent/engine/app_controller.h"
#include "platform/events/cursor.h"
#include "platform/events/event.h"
#include "platform/events/overlay.h"
#include "platform/events/window_list.h"
#include "platform/hid/hid_device.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/queues.h"

using namespace platform;

namespace {

constexpr double kQuickClickSeconds = 0.25;
constexpr double kDeadZone = 15;
constexpr double kDistancePerStep = 30;
constexpr double kWaitPerPixel = 0.0333;
constexpr double kShortestWait = 0.001;
constexpr double kTrackballPoll = 0.01;
constexpr double kMaxAcceleration = 20;
// The mark's window is a square of this side, centred on the start point.
constexpr double kMarkSide = 32;

// The front ordinary window under the start point, less the ordinary
// windows in front of it.
struct ScrollArea {
    Rect target;
    std::vector<Rect> inFront;
    bool holds(Point p) const {
        return contains(target, p) &&
               std::none_of(inFront.begin(), inFront.end(), [&](const Rect& r) { return contains(r, p); });
    }
};

std::optional<ScrollArea> frontWindowFrameAtPoint(Point p) {
    const auto list = windows().windows(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements);
    if (!list) return std::nullopt;
    ScrollArea area;
    for (const WindowInfo& w : *list) {
        if (w.layer != 0) continue;
        if (contains(w.bounds, p)) {
            area.target = w.bounds;
            return area;
        }
        area.inFront.push_back(w.bounds);
    }
    return std::nullopt;
}

// Signed distances of the cursor from the start, less the dead zone; none
// while the cursor is outside the area.
Point cursorDistanceFrom(Point start, const std::optional<ScrollArea>& area) {
    const Point now = cursor().position();
    if (!area || !area->holds(now)) return {};
    const auto axis = [](double d) {
        return std::fabs(d) <= kDeadZone ? 0 : std::copysign(std::fabs(d) - kDeadZone, d);
    };
    return {axis(start.x - now.x), axis(start.y - now.y)};
}

// While Shift is held only one axis scrolls: the one that dominated when
// Shift went down (ties go to the second).
class AxisLock {
public:
    void constrain(double& x, double& y, bool shift) {
        if (!shift) {
            locked_ = None;
            return;
        }
        if (locked_ == None) {
            if (x == 0 && y == 0) return;
            locked_ = std::fabs(x) > std::fabs(y) ? First : Second;
        }
        (locked_ == First ? y : x) = 0;
    }

private:
    enum { None, First, Second } locked_ = None;
};

// The keyboard's flags without the action's own modifier keys, until the
// user changes what is held; from then on the flags as they are.
class FlagsRule {
public:
    explicit FlagsRule(uint64_t opFlags) : opFlags_(opFlags), start_(events().flagsState(SourceState::HidSystem)) {}
    uint64_t next() {
        const uint64_t now = events().flagsState(SourceState::HidSystem);
        if (!changed_ && now == start_) return now & ~opFlags_;
        changed_ = true;
        return now;
    }

private:
    uint64_t opFlags_, start_;
    bool changed_ = false;
};

// The action's device modifier bits as event flags.
uint64_t opFlagsFromModkeys(uint64_t modkeys) {
    uint64_t flags = 0;
    if (modkeys & 0x02) flags |= kCGEventFlagMaskShift;
    if (modkeys & 0x08) flags |= kCGEventFlagMaskCommand;
    if (modkeys & 0x20) flags |= kCGEventFlagMaskAlternate;
    if (modkeys & 0x01) flags |= kCGEventFlagMaskControl;
    return flags;
}

HidElementRef copyElementForDevice(HidDevice& device, uint32_t usage) {
    Dictionary matching;
    matching[kIOHIDElementUsagePageKey] = int64_t{1};
    matching[kIOHIDElementUsageKey] = int64_t{usage};
    const auto found = device.copyMatchingElements(&matching);
    return found && !found->empty() ? found->front() : nullptr;
}

void getValue(int64_t* value, uint64_t* timestamp, HidDevice& device, const HidElementRef& element) {
    HidValue v;
    if (!element || device.getValue(element, &v) != kIOReturnSuccess) {
        *value = 0, *timestamp = 0;
        return;
    }
    *value = v.integerValue, *timestamp = v.timeStamp;
}

}  // namespace

void AppControllerClass::autoScroll(uint64_t mode, bool pressed, double accl, bool reverse, double interval,
                                    uint64_t opModkeys, std::shared_ptr<HidDevice> device) {
    if (!(accl >= 0 && accl <= kMaxAcceleration)) return;
    const double now = platform::clock().absoluteTime();
    if (autoScrollShown_) {
        if (!pressed && now - autoScrollTime <= kQuickClickSeconds) return;
        overlay().hide();
        autoScrollShown_ = false;
        autoScrollMode = 0;
        return;
    }
    if (!pressed) return;
    if (mode == 1 && !device) return;
    autoScrollShown_ = true;
    autoScrollCursorPos = cursor().position();
    overlay().show(
        mode == 0 ? OverlayMark::Mouse : OverlayMark::Trackball,
        Rect{{autoScrollCursorPos.x - kMarkSide / 2, autoScrollCursorPos.y - kMarkSide / 2}, {kMarkSide, kMarkSide}});
    autoScrollTime = now;
    const uint64_t generation = ++autoScrollGeneration_;
    autoScrollMode = mode + 1;
    const uint64_t opFlags = opFlagsFromModkeys(opModkeys);
    if (mode == 0)
        dispatchWork([this, generation, start = autoScrollCursorPos, accl, reverse, interval, opFlags] {
            autoScrollForMouse(generation, start, accl, reverse, interval, opFlags);
        });
    else
        dispatchWork([this, generation, device, accl, reverse, interval, opFlags] {
            autoScrollForTrackball(generation, *device, accl, reverse, interval, opFlags);
        });
}

bool AppControllerClass::autoScrolling(uint64_t generation) const {
    return autoScrollMode != 0 && autoScrollGeneration_ == generation;
}

void AppControllerClass::postAutoScroll(double axis1, double axis2, uint64_t flags) {
    Event e = makeScrollWheelEvent(ScrollUnit::Pixel, 2, static_cast<int32_t>(axis1 * 10),
                                   static_cast<int32_t>(axis2 * 10));
    e.flags = flags;
    postEvent(e, QV130Post::Ahead, TapProxy{});
}

void AppControllerClass::autoScrollForMouse(uint64_t generation, Point start, double accl, bool reverse,
                                            double interval, uint64_t opFlags) {
    const std::optional<ScrollArea> area = frontWindowFrameAtPoint(start);
    const double f = reverse ? -accl : accl;
    const double slice = interval == 0 ? 0.01 : 0.05;
    FlagsRule flagsRule(opFlags);
    AxisLock lock;
    Clock& clk = platform::clock();
    while (autoScrolling(generation)) {
        Point d = cursorDistanceFrom(start, area);
        double y = d.y / kDistancePerStep * f, x = d.x / kDistancePerStep * f;
        const uint64_t flags = flagsRule.next();
        lock.constrain(x, y, flags & kCGEventFlagMaskShift);
        if (x != 0 || y != 0) postAutoScroll(y, x, flags);

        const double began = clk.uptime();
        while (autoScrolling(generation)) {
            const double wait = std::max(kShortestWait, 1 - std::max(std::fabs(d.x), std::fabs(d.y)) * kWaitPerPixel);
            const double left = wait - (clk.uptime() - began);
            if (left <= 1e-9) break;
            clk.sleepFor(std::min(left, slice));
            d = cursorDistanceFrom(start, area);
        }
    }
}

void AppControllerClass::autoScrollForTrackball(uint64_t generation, HidDevice& device, double accl, bool reverse,
                                                double interval, uint64_t opFlags) {
    const HidElementRef xElement = copyElementForDevice(device, 48);
    const HidElementRef yElement = copyElementForDevice(device, 49);
    int64_t vx = 0, vy = 0;
    uint64_t tx = 0, ty = 0;
    getValue(&vx, &tx, device, xElement);
    getValue(&vy, &ty, device, yElement);
    const int polls = interval == 0 ? 1 : 5;
    FlagsRule flagsRule(opFlags);
    AxisLock lock;
    while (autoScrolling(generation)) {
        double x = 0, y = 0;
        for (int i = 0; i < polls && autoScrolling(generation); ++i) {
            platform::clock().sleepFor(kTrackballPoll);
            uint64_t ntx = 0, nty = 0;
            getValue(&vx, &ntx, device, xElement);
            getValue(&vy, &nty, device, yElement);
            if (ntx != tx || nty != ty) x += static_cast<double>(vx), y += static_cast<double>(vy);
            tx = ntx, ty = nty;
        }
        if (!autoScrolling(generation)) break;
        // Rolling the ball up scrolls as moving the cursor above the start does.
        const double f = reverse ? accl : -accl;
        x *= f, y *= f;
        const uint64_t flags = flagsRule.next();
        lock.constrain(x, y, flags & kCGEventFlagMaskShift);
        if (x != 0 || y != 0) postAutoScroll(y, x, flags);
    }
}
