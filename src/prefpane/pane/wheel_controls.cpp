/*
 * Keeps the display state of the wheel controls: the action each one stands for, and whether an
 * axis shows its two one-way controls or its single two-way one. setupScrollButton and setOneWay
 * only record their part, so showAxis has to follow them for the visible set to match. The two
 * functions at the end judge from a device whether it has wheel settings to offer.
 */
#include "prefpane/pane/wheel_controls.h"

#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/dispatch.h"

// Several indexes share a control: 2 and 6 both give Left, 5 and 8 both give Horizontal. From 9 on
// there is none.
std::optional<WheelControl> WheelControls::controlForScrollIX(std::size_t scrollIX) {
    switch (scrollIX) {
        case 0: return WheelControl::Up;
        case 1: return WheelControl::Down;
        case 2:
        case 6: return WheelControl::Left;
        case 3:
        case 7: return WheelControl::Right;
        case 4: return WheelControl::Vertical;
        case 5:
        case 8: return WheelControl::Horizontal;
        default: return std::nullopt;
    }
}

// An action without a parent application is hidden too, though its row and texts are still stored.
void WheelControls::setupScrollButton(WheelControl control, const VT804ActionClass* action, std::size_t row) {
    WheelPair& p = pair(control);
    p.tag = row;
    p.hidden = !action || !action->parentApplication();
    p.name = action ? QV704displayName(*action) : std::string();
    p.title = action ? QV704displayFuncName(*action) : std::string();
    p.icon = action ? QV704icon(*action) : std::nullopt;
}

// The kVT804notFound row marks a control as unassigned, which showAxis reads. The cast needs the
// enum's values to run from 0 without gaps.
void WheelControls::reset() {
    for (std::size_t i = 0; i < kWheelControlCount; ++i)
        setupScrollButton(static_cast<WheelControl>(i), nullptr, kVT804notFound);
}

void WheelControls::setOneWay(WheelAxis axis, bool on) {
    (axis == WheelAxis::Vertical ? vScrollWay_ : hScrollWay_) = on;
}

std::array<WheelControl, 2> WheelControls::oneWayControls(WheelAxis axis) {
    if (axis == WheelAxis::Vertical) return {WheelControl::Up, WheelControl::Down};
    return {WheelControl::Left, WheelControl::Right};
}

WheelControl WheelControls::twoWayControl(WheelAxis axis) {
    return axis == WheelAxis::Vertical ? WheelControl::Vertical : WheelControl::Horizontal;
}

// Replaces the hidden flags set earlier. With one-way vertical, Up at row 3 and Down unassigned,
// only Up is shown: Down has no row, and Vertical gives way to the one-way pair.
void WheelControls::showAxis(WheelAxis axis) {
    bool oneWay = isOneWay(axis);
    for (WheelControl c : oneWayControls(axis)) pair(c).hidden = !oneWay || pair(c).tag == kVT804notFound;
    WheelPair& twoWay = pair(twoWayControl(axis));
    twoWay.hidden = oneWay || twoWay.tag == kVT804notFound;
}

// A missing definition or one that is not a boolean counts as false.
bool QV600autoWheelMode(const VT802DeviceClass& device) {
    const platform::Value* v = device.deviceDefinitionValueForKey("Logitech autoWheelMode");
    return v && v->boolean().value_or(false);
}

bool QV600wheelSettingButton(const VT802DeviceClass& device) {
    return QV600autoWheelMode(device) || QV702smoothScrollSens(device) != 0;
}
