#pragma once
// Accessibility queries for cursor snapping: where a control of the front
// window is, checked that a click there would reach it (enabled, on a screen,
// inside its window, not covered), and where the Dock is. Only the agent has
// this module; it needs the agent to be trusted for Accessibility.
//
// Coordinates are global, origin at the top left of the main screen. Safe
// from any thread: the snapping action and the automatic snapping loop call
// these at the same time.

#include <cstdint>
#include <string_view>

#include "platform/ax/accessibility.h"
#include "platform/ax/geometry.h"

// Whether the process may use the Accessibility API. When it may not and
// prompt is set, the system's trust check runs with its prompt (where the
// system has one) and its answer counts.
bool VT842axEnabled(bool prompt);

platform::AXUIElement VT842systemElement();

// The element's centre: its position plus half its size, or the position
// alone when the size cannot be read. 8420046 without element or output,
// 8420050 when the position cannot be read (its status pushed), 8420054
// when it is not a point.
[[nodiscard]] int32_t VT842elementPosition(platform::AXUIElement element, platform::Point* centre);
// Position and size. 8420139 without arguments; position unreadable 8420143
// (pushed), not a point 8420147; size unreadable 8420151 (pushed), not a size
// 8420155.
[[nodiscard]] int32_t VT842elementRect(platform::AXUIElement element, platform::Rect* rect);

// Whether the point lies on any screen.
bool VT842withinScreen(double x, double y);

// The centre of the control the window publishes under the attribute
// ("AXDefaultButton", "AXCloseButton" ...), when a click there would reach
// it. 8420083 without arguments, 8420087 when the attribute cannot be read
// (pushed), 8420105 when the control is disabled (8420101 pushed) or has no
// centre, 8420115 when another element lies at its centre, 8420122 when the
// window's frame cannot be read or does not hold the centre, 8420125 when
// the centre is on no screen.
[[nodiscard]] int32_t VT842elementAttrPosition(platform::AXUIElement window, std::string_view attribute,
                                               platform::Point* centre);

// The focused application and its focused window; each output that is given
// receives the element or an empty handle when it cannot be read.
void VT842copyFocusedElement(platform::AXUIElement* application, platform::AXUIElement* window);

// The centre of the Dock's first element: 8420252 when the Dock does not
// run, the Accessibility status when its children cannot be read, 8420258
// when it has none.
[[nodiscard]] int32_t VT842dockPosition(platform::Point* centre);

// What a click at a control's centre would reach: an element with that same
// centre, something else (also an element without a centre), or nothing the
// system can name.
enum class VT842Hit { Control, Covered, Unknown };
VT842Hit VT842hitAtCentre(const platform::Point& centre);
