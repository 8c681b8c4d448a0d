#pragma once
// A session event: one mouse, wheel, keyboard or system-defined event as the
// window server's event stream carries it. An event is a plain value: copying
// it allocates nothing, and a posted event is a copy, so the poster may go on
// changing its own.
//
// Type numbers, flag masks and field meanings are the system's own, because
// the agent's rules are written in them (a tilt-release marker is a wheel
// event whose fixed-point delta of axis 2 is exactly 0.125).

#include <cstdint>
#include <type_traits>

#include "platform/ax/geometry.h"
#include "platform/foundation/fixed.h"

namespace platform {

// Event types.
inline constexpr uint32_t kCGEventNull = 0;
inline constexpr uint32_t kCGEventLeftMouseDown = 1;
inline constexpr uint32_t kCGEventLeftMouseUp = 2;
inline constexpr uint32_t kCGEventRightMouseDown = 3;
inline constexpr uint32_t kCGEventRightMouseUp = 4;
inline constexpr uint32_t kCGEventMouseMoved = 5;
inline constexpr uint32_t kCGEventLeftMouseDragged = 6;
inline constexpr uint32_t kCGEventRightMouseDragged = 7;
inline constexpr uint32_t kCGEventKeyDown = 10;
inline constexpr uint32_t kCGEventKeyUp = 11;
inline constexpr uint32_t kCGEventFlagsChanged = 12;
inline constexpr uint32_t kCGEventSystemDefined = 14;  // media keys, eject
inline constexpr uint32_t kCGEventScrollWheel = 22;
inline constexpr uint32_t kCGEventOtherMouseDown = 25;
inline constexpr uint32_t kCGEventOtherMouseUp = 26;
inline constexpr uint32_t kCGEventOtherMouseDragged = 27;
// Notices a tap's callback receives about the tap itself (never posted).
inline constexpr uint32_t kCGEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr uint32_t kCGEventTapDisabledByUserInput = 0xFFFFFFFF;

// Flag masks (device-independent), and the non-coalesced bit.
inline constexpr uint64_t kCGEventFlagMaskAlphaShift = 0x00010000;
inline constexpr uint64_t kCGEventFlagMaskShift = 0x00020000;
inline constexpr uint64_t kCGEventFlagMaskControl = 0x00040000;
inline constexpr uint64_t kCGEventFlagMaskAlternate = 0x00080000;
inline constexpr uint64_t kCGEventFlagMaskCommand = 0x00100000;
inline constexpr uint64_t kCGEventFlagMaskNumericPad = 0x00200000;
inline constexpr uint64_t kCGEventFlagMaskHelp = 0x00400000;
inline constexpr uint64_t kCGEventFlagMaskSecondaryFn = 0x00800000;
inline constexpr uint64_t kCGEventFlagMaskNonCoalesced = 0x00000100;

// Device-dependent flag bits: one per left or right modifier key.
inline constexpr uint64_t kEventFlagDeviceLeftControl = 0x0001;
inline constexpr uint64_t kEventFlagDeviceLeftShift = 0x0002;
inline constexpr uint64_t kEventFlagDeviceRightShift = 0x0004;
inline constexpr uint64_t kEventFlagDeviceLeftCommand = 0x0008;
inline constexpr uint64_t kEventFlagDeviceRightCommand = 0x0010;
inline constexpr uint64_t kEventFlagDeviceLeftOption = 0x0020;
inline constexpr uint64_t kEventFlagDeviceRightOption = 0x0040;
inline constexpr uint64_t kEventFlagDeviceRightControl = 0x2000;

// Units of a wheel event made with makeScrollWheelEvent.
enum class ScrollUnit { Pixel, Line };

// System-defined subtypes.
inline constexpr int16_t kNXSubtypeAuxControlButtons = 8;
inline constexpr int16_t kNXSubtypeEject = 10;

// The bit of a type in an event mask.
constexpr uint64_t eventMaskBit(uint32_t type) { return type < 64 ? uint64_t{1} << type : 0; }

struct Event {
    uint32_t type = kCGEventNull;
    // Machine-clock ticks (platform::Clock::machineTime), the scale of HID
    // report times; a poster may set any value, also 0.
    uint64_t timestamp = 0;
    Point location;  // global coordinates
    uint64_t flags = 0;

    // Mouse events.
    int64_t buttonNumber = 0;  // 0 left, 1 right, 2 and up the others
    int64_t clickState = 0;
    int64_t eventNumber = 0;  // pairs a release with its press
    double pressure = 0;
    int64_t deltaX = 0;  // movement, in pixels
    int64_t deltaY = 0;

    // Wheel events: axis 1 vertical, 2 horizontal, 3 depth; index 0 is axis 1.
    int64_t lineDelta[3] = {0, 0, 0};
    int64_t pointDelta[3] = {0, 0, 0};
    Fixed fixedDeltaRaw[3] = {0, 0, 0};  // 16.16, as the system stores them
    int64_t isContinuous = 0;            // 1 for pixel units
    int64_t scrollPhase = 0;
    int64_t momentumPhase = 0;

    // Who posted it: a poster's own marker bits travel here untouched.
    int64_t sourceUserData = 0;

    // Keyboard events.
    uint16_t keyCode = 0;
    int64_t autorepeat = 0;
    int64_t keyboardType = 0;

    // System-defined events.
    int16_t subtype = 0;
    int64_t data1 = 0;
    int64_t data2 = 0;

    // The fixed-point delta of an axis (1 to 3) as a number, and set from
    // one (X2Fix's rounding and saturation). Other axes read 0 and ignore
    // the write.
    double fixedDelta(int axis) const;
    void setFixedDelta(int axis, double value);

    friend bool operator==(const Event&, const Event&) = default;
};
static_assert(std::is_trivially_copyable_v<Event>, "events are copied on every post and every tap");

// Mouse types by button and what happens to it.
bool isMouseType(uint32_t type);      // button, move and drag types
bool isMouseDownType(uint32_t type);  // 1, 3, 25
bool isMouseUpType(uint32_t type);    // 2, 4, 26
bool isKeyboardType(uint32_t type);   // 10, 11, 12

// Makers. Each stamps the clock's machine time (none installed: 0) and takes
// the other fields from the arguments; what is not named stays 0.
//
// A mouse event of the type at the location. Left and right types take
// button 0 and 1 whatever is given, the other types the button number.
// Presses, releases and drags get click state 1; presses and drags pressure
// 1.0.
Event makeMouseEvent(uint32_t type, Point location, int64_t button);
// A key-down or key-up of the key code. Its flags are the key's own (see
// keyOwnFlags), its keyboard type the one given (0: the system's current).
Event makeKeyboardEvent(uint16_t keyCode, bool keyDown, uint32_t keyboardType = 0);
// A wheel event of up to three wheels. Pixel units set the point deltas to
// the values, the fixed-point deltas to an eighth of them and the line
// deltas to that eighth truncated, at least one line for a non-zero value;
// isContinuous is 1. Line units set the line and fixed-point deltas to the
// values and the point deltas to ten times them.
Event makeScrollWheelEvent(ScrollUnit unit, int wheelCount, int32_t wheel1, int32_t wheel2 = 0, int32_t wheel3 = 0);
// A system-defined event (media keys: subtype 8; eject: subtype 10).
Event makeSystemDefinedEvent(Point location, uint64_t flags, uint64_t timestamp, int16_t subtype, int64_t data1,
                             int64_t data2);

// The flags the system attaches to a key by itself: the keypad flag for the
// keypad's keys, the function flag for the function, navigation and arrow
// keys (the arrows carry both).
uint64_t keyOwnFlags(uint16_t keyCode);

// The flag and device-dependent bit that a modifier key holds down (left and
// right Shift, Control, Option and Command, Caps Lock, Fn); 0 for other keys.
uint64_t modifierKeyFlags(uint16_t keyCode);

}  // namespace platform
