/*
 * Builds event values and sorts event types and key codes into groups. The mouse, keyboard and
 * wheel makers start from a zeroed Event, stamp it through machineNow and fill in what the type
 * calls for. The system-defined maker keeps the caller's timestamp instead. Key events take their
 * flags from keyOwnFlags, and wheel events store their fixed-point deltas through setFixedDelta.
 * Nothing here posts an event or keeps state between calls.
 */
#include "platform/events/event.h"

#include <algorithm>
#include <iterator>

#include "platform/platform.h"
#include "platform/runtime/clock.h"

namespace platform {
namespace {

// Looks at the slot before calling clock(), so events can be made while no clock is installed.
uint64_t machineNow() { return installed().clock ? clock().machineTime() : 0; }

}  // namespace

double Event::fixedDelta(int axis) const { return axis >= 1 && axis <= 3 ? Fix2X(fixedDeltaRaw[axis - 1]) : 0; }

// Axes count from 1 and the array from 0, so axis 2 is stored in fixedDeltaRaw[1]. In 16.16 a
// value of 0.125 is exactly 8192, so it reads back unchanged.
void Event::setFixedDelta(int axis, double value) {
    if (axis >= 1 && axis <= 3) fixedDeltaRaw[axis - 1] = X2Fix(value);
}

bool isMouseType(uint32_t type) {
    // Two ranges, because wheel and keyboard types lie between them: 1 to 7, which takes in the
    // plain move, and 25 to 27.
    return (type >= kCGEventLeftMouseDown && type <= kCGEventRightMouseDragged) ||
           (type >= kCGEventOtherMouseDown && type <= kCGEventOtherMouseDragged);
}

bool isMouseDownType(uint32_t type) {
    return type == kCGEventLeftMouseDown || type == kCGEventRightMouseDown || type == kCGEventOtherMouseDown;
}

bool isMouseUpType(uint32_t type) {
    return type == kCGEventLeftMouseUp || type == kCGEventRightMouseUp || type == kCGEventOtherMouseUp;
}

bool isKeyboardType(uint32_t type) { return type >= kCGEventKeyDown && type <= kCGEventFlagsChanged; }

Event makeMouseEvent(uint32_t type, Point location, int64_t button) {
    Event e;
    e.type = type;
    e.timestamp = machineNow();
    e.location = location;
    switch (type) {
        case kCGEventLeftMouseDown:
        case kCGEventLeftMouseUp:
        case kCGEventLeftMouseDragged: e.buttonNumber = 0; break;
        case kCGEventRightMouseDown:
        case kCGEventRightMouseUp:
        case kCGEventRightMouseDragged: e.buttonNumber = 1; break;
        default: e.buttonNumber = button;
    }
    const bool drag = type == kCGEventLeftMouseDragged || type == kCGEventRightMouseDragged ||
                      type == kCGEventOtherMouseDragged;
    // A plain move gets neither click state nor pressure; a release gets the click state, but its
    // pressure stays 0.
    if (isMouseDownType(type) || isMouseUpType(type) || drag) e.clickState = 1;
    if (isMouseDownType(type) || drag) e.pressure = 1.0;
    return e;
}

Event makeKeyboardEvent(uint16_t keyCode, bool keyDown, uint32_t keyboardType) {
    Event e;
    e.type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
    e.timestamp = machineNow();
    e.keyCode = keyCode;
    e.keyboardType = keyboardType;
    // Only the key's own flags are set. Modifiers held at the time are not merged in, so a poster
    // that wants them must add them.
    e.flags = keyOwnFlags(keyCode);
    return e;
}

Event makeScrollWheelEvent(ScrollUnit unit, int wheelCount, int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    Event e;
    e.type = kCGEventScrollWheel;
    e.timestamp = machineNow();
    const int32_t wheels[3] = {wheel1, wheel2, wheel3};
    // A count of 0 or less sets no axis, and one above 3 still stops at the third.
    for (int i = 0; i < 3 && i < wheelCount; ++i) {
        // Widened to 64 bits so that the multiplication by ten below cannot overflow.
        const int64_t v = wheels[i];
        if (unit == ScrollUnit::Pixel) {
            e.pointDelta[i] = v;
            e.setFixedDelta(i + 1, static_cast<double>(v) / 8);
            // Division truncates towards zero, and the next line lifts a lost remainder to one
            // line in its own direction: 20 pixels give 2 lines and a fixed delta of 2.5, while -3
            // pixels give -1 line and -0.375.
            int64_t lines = v / 8;
            if (lines == 0 && v != 0) lines = v > 0 ? 1 : -1;
            e.lineDelta[i] = lines;
        } else {
            e.lineDelta[i] = v;
            e.setFixedDelta(i + 1, static_cast<double>(v));
            e.pointDelta[i] = v * 10;
        }
    }
    e.isContinuous = unit == ScrollUnit::Pixel ? 1 : 0;
    return e;
}

Event makeSystemDefinedEvent(Point location, uint64_t flags, uint64_t timestamp, int16_t subtype, int64_t data1,
                             int64_t data2) {
    Event e;
    e.type = kCGEventSystemDefined;
    e.location = location;
    e.flags = flags;
    e.timestamp = timestamp;
    e.subtype = subtype;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

uint64_t keyOwnFlags(uint16_t keyCode) {
    // Keypad: decimal, *, +, clear, /, enter, -, =, 0 to 9.
    static constexpr uint16_t keypad[] = {65, 67, 69, 71, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    // F1 to F20, Help, Home, Page Up, Forward Delete, End, Page Down.
    static constexpr uint16_t function[] = {122, 120, 99,  118, 96, 97, 98, 100, 101, 109, 103, 111, 105,
                                            107, 113, 106, 64,  79, 80, 90, 114, 115, 116, 117, 119, 121};
    // Kept apart from the function keys because arrows carry both flags.
    static constexpr uint16_t arrows[] = {123, 124, 125, 126};
    auto in = [keyCode](const auto& list) {
        return std::find(std::begin(list), std::end(list), keyCode) != std::end(list);
    };
    if (in(keypad)) return kCGEventFlagMaskNumericPad;
    if (in(function)) return kCGEventFlagMaskSecondaryFn;
    if (in(arrows)) return kCGEventFlagMaskNumericPad | kCGEventFlagMaskSecondaryFn;
    return 0;
}

// Caps Lock and Fn have no left or right bit. The others do, so left Shift (56) gives 0x20002 and
// right Shift (60) gives 0x20004, which tells the two apart.
uint64_t modifierKeyFlags(uint16_t keyCode) {
    switch (keyCode) {
        case 55: return kCGEventFlagMaskCommand | kEventFlagDeviceLeftCommand;
        case 54: return kCGEventFlagMaskCommand | kEventFlagDeviceRightCommand;
        case 56: return kCGEventFlagMaskShift | kEventFlagDeviceLeftShift;
        case 60: return kCGEventFlagMaskShift | kEventFlagDeviceRightShift;
        case 58: return kCGEventFlagMaskAlternate | kEventFlagDeviceLeftOption;
        case 61: return kCGEventFlagMaskAlternate | kEventFlagDeviceRightOption;
        case 59: return kCGEventFlagMaskControl | kEventFlagDeviceLeftControl;
        case 62: return kCGEventFlagMaskControl | kEventFlagDeviceRightControl;
        case 57: return kCGEventFlagMaskAlphaShift;
        case 63: return kCGEventFlagMaskSecondaryFn;
        default: return 0;
    }
}

}  // namespace platform
