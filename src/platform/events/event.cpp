#include "platform/events/event.h"

#include "platform/platform.h"
#include "platform/runtime/clock.h"

namespace platform {
namespace {

uint64_t machineNow() { return installed().clock ? clock().machineTime() : 0; }

}  // namespace

double Event::fixedDelta(int axis) const {
    return axis >= 1 && axis <= 3 ? Fix2X(fixedDeltaRaw[axis - 1]) : 0;
}

void Event::setFixedDelta(int axis, double value) {
    if (axis >= 1 && axis <= 3) fixedDeltaRaw[axis - 1] = X2Fix(value);
}

bool isMouseType(uint32_t type) {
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
    case kCGEventLeftMouseDragged:
        e.buttonNumber = 0;
        break;
    case kCGEventRightMouseDown:
    case kCGEventRightMouseUp:
    case kCGEventRightMouseDragged:
        e.buttonNumber = 1;
        break;
    default:
        e.buttonNumber = button;
    }
    const bool drag = type == kCGEventLeftMouseDragged || type == kCGEventRightMouseDragged ||
                      type == kCGEventOtherMouseDragged;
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
    e.flags = keyOwnFlags(keyCode);
    return e;
}

Event makeScrollWheelEvent(ScrollUnit unit, int wheelCount, int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    Event e;
    e.type = kCGEventScrollWheel;
    e.timestamp = machineNow();
    const int32_t wheels[3] = {wheel1, wheel2, wheel3};
    for (int i = 0; i < 3 && i < wheelCount; ++i) {
        const int64_t v = wheels[i];
        if (unit == ScrollUnit::Pixel) {
            e.pointDelta[i] = v;
            e.setFixedDelta(i + 1, static_cast<double>(v) / 8);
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

Event makeSystemDefinedEvent(Point location, uint64_t flags, uint64_t timestamp, int16_t subtype,
                             int64_t data1, int64_t data2) {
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
    switch (keyCode) {
    // Keypad: decimal, *, +, clear, /, enter, -, =, 0 to 9.
    case 65: case 67: case 69: case 71: case 75: case 76: case 78: case 81:
    case 82: case 83: case 84: case 85: case 86: case 87: case 88: case 89: case 91: case 92:
        return kCGEventFlagMaskNumericPad;
    // F1 to F20, Help, Home, Page Up, Forward Delete, End, Page Down.
    case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109:
    case 103: case 111: case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90:
    case 114: case 115: case 116: case 117: case 119: case 121:
        return kCGEventFlagMaskSecondaryFn;
    // Arrows.
    case 123: case 124: case 125: case 126:
        return kCGEventFlagMaskNumericPad | kCGEventFlagMaskSecondaryFn;
    default:
        return 0;
    }
}

uint64_t modifierKeyFlags(uint16_t keyCode) {
    switch (keyCode) {
    case 55: return kCGEventFlagMaskCommand | 0x08;
    case 54: return kCGEventFlagMaskCommand | 0x10;
    case 56: return kCGEventFlagMaskShift | 0x02;
    case 60: return kCGEventFlagMaskShift | 0x04;
    case 58: return kCGEventFlagMaskAlternate | 0x20;
    case 61: return kCGEventFlagMaskAlternate | 0x40;
    case 59: return kCGEventFlagMaskControl | 0x01;
    case 62: return kCGEventFlagMaskControl | 0x2000;
    case 57: return kCGEventFlagMaskAlphaShift;
    case 63: return kCGEventFlagMaskSecondaryFn;
    default: return 0;
    }
}

}  // namespace platform
