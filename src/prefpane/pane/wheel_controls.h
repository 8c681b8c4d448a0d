#pragma once
// The wheel tab's six control pairs (a name field and a function button for
// up, down, left, right, vertical and horizontal) and its two one-way/two-way
// switches, as plain state that the widgets show. A pair's tag is the row of
// its action in the arranged action list; a switch that is on shows the two
// one-way pairs of its axis, off shows the two-way pair.
//
// Also the two wheel-setting values of a device (its definition switching
// wheel modes itself, and whether the wheel-setting button is shown).
// Main thread only.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "settings/action.h"

class VT802DeviceClass;

enum class WheelControl { Up, Down, Left, Right, Vertical, Horizontal };
inline constexpr std::size_t kWheelControlCount = 6;

enum class WheelAxis { Vertical, Horizontal };

struct WheelPair {
    std::size_t tag = kVT804notFound;
    std::string name;                 // the name field's text
    std::string title;                // the function button's title
    std::optional<std::string> icon;  // the function button's image name
    bool hidden = true;
    friend bool operator==(const WheelPair&, const WheelPair&) = default;
};

class WheelControls {
public:
    // The pair that shows the action of a scroll index; none for other
    // indexes.
    static std::optional<WheelControl> controlForScrollIX(std::size_t scrollIX);

    const WheelPair& pair(WheelControl control) const { return pairs_[static_cast<std::size_t>(control)]; }
    WheelPair& pair(WheelControl control) { return pairs_[static_cast<std::size_t>(control)]; }

    // One pair for an action in a row (none and kVT804notFound for no
    // action): its name, its function, its row as tag, hidden unless the
    // action belongs to an application.
    void setupScrollButton(WheelControl control, const VT804ActionClass* action, std::size_t row);
    // Every pair for no action.
    void reset();

    bool isOneWay(WheelAxis axis) const { return axis == WheelAxis::Vertical ? vScrollWay_ : hScrollWay_; }
    void setOneWay(WheelAxis axis, bool on);
    // Shows the axis as its switch says. A pair without a row stays hidden,
    // so that no control offers a row that is not its action's.
    void showAxis(WheelAxis axis);
    // The two one-way pairs of an axis, and its two-way pair.
    static std::array<WheelControl, 2> oneWayControls(WheelAxis axis);
    static WheelControl twoWayControl(WheelAxis axis);

private:
    std::array<WheelPair, kWheelControlCount> pairs_;
    bool vScrollWay_ = false;
    bool hScrollWay_ = false;
};

// The device definition's "Logitech autoWheelMode" as a boolean.
bool QV600autoWheelMode(const VT802DeviceClass& device);
// Whether the wheel-setting button is shown: the device switches wheel modes
// itself or scrolls smoothly.
bool QV600wheelSettingButton(const VT802DeviceClass& device);
