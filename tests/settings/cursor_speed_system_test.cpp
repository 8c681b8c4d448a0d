// A favourite compared with, and restored to, what the system applies.

#include <gtest/gtest.h>

#include "settings_fixture.h"
#include "sim/devices.h"

using platform::Value;

namespace {

// These tests need a device with known ids and resolution, because a favourite takes its system
// values from the device that owns it.
class SystemCursorSpeed : public qvtest::DeviceTest {
protected:
    // Ids and resolution are written before the favourites are inserted, so the returned one can
    // already be compared with the system. Index 2 is the third in the list. The resolution "800"
    // is the text that restoring the sensitivity gives back later.
    VT805CursorSpeedClass* favourite(uint32_t vendor, uint32_t product) {
        device->setValue("vid", vendor);
        device->setValue("pid", product);
        device->setValue("pointerResolution", "800");
        device->insert5CursorSpeedsWithSens(-1, -1);
        return device->cursorSpeeds().at(2);
    }
};

TEST_F(SystemCursorSpeed, TheDevicesKindPicksTheSystemsSetting) {
    auto& devices = session.devices();
    // Both values are chosen to be altered on reading: 1.23456789 is rounded to "1.2346", and 25
    // is cut to "20".
    devices.setSystemAcceleration("HIDMouseAcceleration", 1.23456789);
    devices.setSystemAcceleration("HIDTrackpadAcceleration", 25);
    struct Case {
        const char* what;
        uint32_t vendor, product;
        const char* speed;
    };
    const Case cases[] = {
        {"mouse: four decimals", 0x046D, 0xC077, "1.2346"},
        {"built-in trackpad: capped at 20", 0x05AC, 0x0262, "20"},
    };
    for (const Case& c : cases) {
        // Without this, the second pass could read a favourite made for the first device.
        device->removeAllCursorSpeeds();
        EXPECT_EQ(favourite(c.vendor, c.product)->systemTrackingSpeed(), c.speed) << c.what;
    }
}

TEST_F(SystemCursorSpeed, RestoreMakesTheFavouriteTheSystemsSpeedUntilOneValueDiffers) {
    session.devices().setSystemAcceleration("HIDMouseAcceleration", 0.5);
    VT805CursorSpeedClass* cs = favourite(0x046D, 0xC077);
    cs->setValue("disableAccl", true);
    EXPECT_FALSE(cs->isSystemCursorSpeed());

    cs->restoreCursorSpeed();
    EXPECT_EQ(cs->value("sensitivity"), Value("800"));
    EXPECT_EQ(cs->value("trackingSpeed"), Value("0.5"));
    // Restoring clears the switch to a null value instead of storing false.
    EXPECT_EQ(cs->value("disableAccl"), Value());
    EXPECT_TRUE(cs->isSystemCursorSpeed());

    cs->setValue("trackingSpeed", "0.6");
    EXPECT_FALSE(cs->isSystemCursorSpeed());
    // The tracking speed goes back to the system's 0.5 first, so the sensitivity is the one value
    // that differs in the next check.
    cs->setValue("trackingSpeed", "0.5");
    cs->setValue("sensitivity", "700");
    EXPECT_FALSE(cs->isSystemCursorSpeed());
    cs->restoreSensitivity();
    EXPECT_EQ(cs->value("sensitivity"), Value("800"));
    EXPECT_TRUE(cs->isSystemCursorSpeed());

    // The system's setting changing makes the favourite differ from it.
    session.devices().setSystemAcceleration("HIDMouseAcceleration", 1);
    EXPECT_FALSE(cs->isSystemCursorSpeed());
}

TEST_F(SystemCursorSpeed, WithoutAnOwnerNothingIsTheSystemsSpeed) {
    // The record is inserted straight into the context and belongs to no device, so there is no
    // resolution to restore from and the sensitivity stays null.
    VT805CursorSpeedClass* cs = VT814insertCursorSpeed(moc.get());
    cs->initWithIndex(0, -1, -1);
    EXPECT_FALSE(cs->isSystemCursorSpeed());
    cs->restoreSensitivity();
    EXPECT_EQ(cs->value("sensitivity"), Value());
}

}  // namespace
