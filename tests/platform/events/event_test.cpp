/*
 * Builds scroll, mouse and keyboard events from a few arguments and checks the fields the makers
 * derive from them. A scroll amount given in one unit is expanded into line, point and fixed-point
 * deltas, a mouse type settles button and pressure, and a key code settles the flags.
 */
#include "platform/events/event.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(Event, FixedDeltasKeepTheMarkerValuesExactly) {
    // The agent recognises its own wheel markers by these exact values.
    Event tilt = makeScrollWheelEvent(ScrollUnit::Pixel, 2, 0, 1);
    // Eight pixels make a line, so one pixel is 1/8 = 0.125, which a double holds exactly.
    EXPECT_EQ(tilt.fixedDelta(2), 0.125);
    Event keyUp = makeScrollWheelEvent(ScrollUnit::Line, 3, 0, 0, 0);
    keyUp.setFixedDelta(3, 0.077);
    // Axes count from 1 and the raw array from 0. The raw value is in 1/65536 units: 0.077 * 65536
    // = 5046.27, kept as 5046.
    EXPECT_EQ(keyUp.fixedDeltaRaw[2], 5046);
    EXPECT_EQ(keyUp.fixedDelta(0), 0);
    const Event before = keyUp;
    keyUp.setFixedDelta(4, 1.0);  // no such axis: nothing changes
    EXPECT_EQ(keyUp, before);
}

TEST(Event, WheelUnitsFillLinePointAndFixedForms) {
    struct Case {
        ScrollUnit unit;
        int32_t value;
        int64_t line, point;
        double fixed;
        int64_t continuous;
    };
    // A line is ten points, so 3 lines give 30. Pixels divide by eight: 40 gives 5 lines, while 3
    // gives 0.375 in the fixed form but a whole line of 1, with the sign kept.
    const Case cases[] = {
        {ScrollUnit::Line, 3, 3, 30, 3.0, 0},
        {ScrollUnit::Line, -1, -1, -10, -1.0, 0},
        {ScrollUnit::Pixel, 40, 5, 40, 5.0, 1},
        {ScrollUnit::Pixel, 3, 1, 3, 0.375, 1},  // a small pixel scroll still moves a line
        {ScrollUnit::Pixel, -3, -1, -3, -0.375, 1},
        {ScrollUnit::Pixel, 0, 0, 0, 0.0, 1},
    };
    for (const auto& c : cases) {
        Event e = makeScrollWheelEvent(c.unit, 2, 0, c.value);
        EXPECT_EQ(e.lineDelta[1], c.line) << c.value;
        EXPECT_EQ(e.pointDelta[1], c.point) << c.value;
        EXPECT_EQ(e.fixedDelta(2), c.fixed) << c.value;
        EXPECT_EQ(e.isContinuous, c.continuous) << c.value;
        EXPECT_EQ(e.pointDelta[0], 0);
    }
    // Wheels beyond the count stay 0.
    Event one = makeScrollWheelEvent(ScrollUnit::Line, 1, 2, 7, 7);
    EXPECT_EQ(one.lineDelta[1], 0);
    EXPECT_EQ(one.lineDelta[2], 0);
}

TEST(Event, MouseMakerTakesTheButtonFromLeftAndRightTypes) {
    Event left = makeMouseEvent(kCGEventLeftMouseDown, {10, 20}, 5);
    EXPECT_EQ(left.buttonNumber, 0);
    EXPECT_EQ(left.clickState, 1);
    EXPECT_EQ(left.pressure, 1.0);
    EXPECT_EQ(left.location, (Point{10, 20}));
    EXPECT_EQ(makeMouseEvent(kCGEventRightMouseUp, {}, 5).buttonNumber, 1);
    Event other = makeMouseEvent(kCGEventOtherMouseUp, {}, 4);
    // Here the button argument counts, unlike the 5 passed above with the left and right types.
    EXPECT_EQ(other.buttonNumber, 4);
    EXPECT_EQ(other.pressure, 0.0);
    EXPECT_EQ(makeMouseEvent(kCGEventMouseMoved, {}, 0).clickState, 0);
}

TEST(Event, KeysCarryTheirOwnFlags) {
    EXPECT_EQ(makeKeyboardEvent(0, true).flags, 0u);                              // A
    EXPECT_EQ(makeKeyboardEvent(83, true).flags, kCGEventFlagMaskNumericPad);     // keypad 1
    EXPECT_EQ(makeKeyboardEvent(122, false).flags, kCGEventFlagMaskSecondaryFn);  // F1
    EXPECT_EQ(makeKeyboardEvent(126, true).flags, kCGEventFlagMaskNumericPad | kCGEventFlagMaskSecondaryFn);
    Event k = makeKeyboardEvent(0, false, 41);
    EXPECT_EQ(k.type, kCGEventKeyUp);
    EXPECT_EQ(k.keyboardType, 41);
    EXPECT_EQ(modifierKeyFlags(60), kCGEventFlagMaskShift | 0x04);  // right Shift
    EXPECT_EQ(modifierKeyFlags(0), 0u);
}

}  // namespace
