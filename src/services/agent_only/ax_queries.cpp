/*
 * Turns Accessibility attributes into points and rectangles the cursor can be sent to, and turns
 * down controls a click would miss. The position and frame queries read one attribute at a time,
 * check the type that came back and write their output only after the reads they need have
 * succeeded. VT842elementPosition is the base: the control, hit-test and Dock queries all get
 * their centres from it. No state is kept between calls.
 */
#include "services/agent_only/ax_queries.h"

#include <variant>
#include <vector>

#include "platform/ax/screens.h"
#include "platform/platform.h"
#include "platform/workspace/workspace.h"
#include "services/errors.h"

using namespace platform;

namespace {

constexpr char kDockBundleIdentifier[] = "com.apple.dock";

}  // namespace

// The trust check is reached only when the API is off and prompt is set; if it gives no answer,
// that counts as not trusted.
bool VT842axEnabled(bool prompt) {
    Accessibility& ax = accessibility();
    if (ax.apiEnabled()) return true;
    if (!prompt) return false;
    return ax.isProcessTrustedWithOptions(true).value_or(false);
}

AXUIElement VT842systemElement() { return accessibility().systemWide(); }

int32_t VT842elementPosition(AXUIElement element, Point* centre) {
    if (!element || !centre) return 8420046;
    Accessibility& ax = accessibility();
    AXValue value;
    if (AXError e = ax.copyAttributeValue(element, kAXPositionAttribute, &value); e != kAXErrorSuccess) {
        return VT810failed(e, 8420050);
    }
    const Point* position = std::get_if<Point>(&value);
    if (!position) return 8420054;
    // Copied out because position points into value, which the size read below reuses. A position
    // of (100, 200) with a size of 80 by 20 gives (140, 210).
    Point c = *position;
    if (ax.copyAttributeValue(element, kAXSizeAttribute, &value) == kAXErrorSuccess)
        if (const Size* size = std::get_if<Size>(&value)) {
            c.x += size->width / 2;
            c.y += size->height / 2;
        }
    *centre = c;
    return 0;
}

// Unlike the centre query, this one fails without a size, because a containment test needs the
// whole frame. On failure rect keeps its old contents.
int32_t VT842elementRect(AXUIElement element, Rect* rect) {
    if (!element || !rect) return 8420139;
    Accessibility& ax = accessibility();
    AXValue position, size;
    if (AXError e = ax.copyAttributeValue(element, kAXPositionAttribute, &position); e != kAXErrorSuccess) {
        return VT810failed(e, 8420143);
    }
    if (!std::holds_alternative<Point>(position)) return 8420147;
    if (AXError e = ax.copyAttributeValue(element, kAXSizeAttribute, &size); e != kAXErrorSuccess) {
        return VT810failed(e, 8420151);
    }
    if (!std::holds_alternative<Size>(size)) return 8420155;
    *rect = {std::get<Point>(position), std::get<Size>(size)};
    return 0;
}

bool VT842withinScreen(double x, double y) {
    const std::vector<Rect> frames = screens().screenFrames();
    if (frames.empty()) return false;
    // Screen frames grow upwards from the main screen's bottom left; the
    // point is in the top-left space of the Accessibility API.
    const Rect& main = frames.front();
    for (const Rect& f : frames) {
        // Flips the frame's top edge into top-left space. With a main screen 900 high at (0, 0), a
        // neighbour 1080 high whose origin y is 0 gets top 0 + 900 - 1080 = -180, so it spans y
        // from -180 to 900.
        const double top = main.origin.y + main.size.height - (f.origin.y + f.size.height);
        if (contains(Rect{{f.origin.x, top}, f.size}, Point{x, y})) return true;
    }
    return false;
}

VT842Hit VT842hitAtCentre(const Point& centre) {
    AXUIElement found;
    if (accessibility().copyElementAtPosition(VT842systemElement(), centre.x, centre.y, &found) != kAXErrorSuccess)
        return VT842Hit::Unknown;
    Point foundCentre;
    if (VT842elementPosition(found, &foundCentre) != 0) return VT842Hit::Covered;
    // The comparison is exact, so the centre passed in must come from VT842elementPosition too.
    // Another element with the same centre, such as an image filling a button, also counts as the
    // control.
    return foundCentre == centre ? VT842Hit::Control : VT842Hit::Covered;
}

int32_t VT842elementAttrPosition(AXUIElement window, std::string_view attribute, Point* centre) {
    if (!window || attribute.empty() || !centre) return 8420083;
    Accessibility& ax = accessibility();
    AXValue value;
    if (AXError e = ax.copyAttributeValue(window, attribute, &value); e != kAXErrorSuccess) {
        return VT810failed(e, 8420087);
    }
    const AXUIElement* control = std::get_if<AXUIElement>(&value);
    if (!control) return 8420087;
    AXValue enabled;
    // Only an explicit false refuses the control; one whose enabled state cannot be read goes on
    // to the next checks.
    if (ax.copyAttributeValue(*control, kAXEnabledAttribute, &enabled) == kAXErrorSuccess &&
        enabled == AXValue(false)) {
        VT810stackError(nullptr, 8420101);
        return 8420105;
    }
    Point c;
    if (int32_t s = VT842elementPosition(*control, &c); s != 0) return VT810failed(s, 8420105);
    // Unknown passes here: a failed hit test does not refuse the point, and the frame and screen
    // checks still follow.
    if (VT842hitAtCentre(c) == VT842Hit::Covered) return 8420115;
    Rect frame;
    const int32_t s = VT842elementRect(window, &frame);
    if (s != 0 || !contains(frame, c)) return VT810failed(s, 8420122);
    if (!VT842withinScreen(c.x, c.y)) return 8420125;
    *centre = c;
    return 0;
}

void VT842copyFocusedElement(AXUIElement* application, AXUIElement* window) {
    // Cleared first, so an early return leaves an empty handle and not an old element.
    if (application) *application = {};
    if (window) *window = {};
    if (!application && !window) return;
    Accessibility& ax = accessibility();
    AXValue value;
    if (ax.copyAttributeValue(VT842systemElement(), kAXFocusedApplicationAttribute, &value) != kAXErrorSuccess) return;
    const AXUIElement* app = std::get_if<AXUIElement>(&value);
    if (!app) return;
    // Stored before the window is read, so a failure there still leaves the caller the
    // application.
    if (application) *application = *app;
    if (!window) return;
    AXValue focused;
    if (ax.copyAttributeValue(*app, kAXFocusedWindowAttribute, &focused) != kAXErrorSuccess) return;
    if (const AXUIElement* w = std::get_if<AXUIElement>(&focused)) *window = *w;
}

int32_t VT842dockPosition(Point* centre) {
    const auto docks = workspace().runningApplicationsWithBundleIdentifier(kDockBundleIdentifier);
    if (docks.empty()) return 8420252;
    Accessibility& ax = accessibility();
    AXValue value;
    // If several Dock processes are listed, the last one is asked.
    if (AXError e = ax.copyAttributeValue(ax.createApplication(docks.back().pid), kAXChildrenAttribute, &value);
        e != kAXErrorSuccess)
        return e;
    const auto* children = std::get_if<std::vector<AXUIElement>>(&value);
    if (!children || children->empty()) return 8420258;
    return VT842elementPosition(children->front(), centre);
}
