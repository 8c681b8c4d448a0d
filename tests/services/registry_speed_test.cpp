/*
 * Writes pointer and scroll speeds to a simulated registry entry, reads the properties back and
 * restores them. The entry sits below an event service because some values are taken from that
 * parent. Applying a speed first saves the old type or scroll resolution under a key of its own,
 * and a later restore reads it from there, so several tests apply twice to show that the first
 * saved value is kept. Refusals are checked by return code and by the error stack, which is taken
 * after a refusal so that the next one is again read from slot 0.
 */
#include "services/registry_speed.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/fixed.h"
#include "platform/hid/io_return.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/speed_tables.h"
#include "sim/devices.h"
#include "sim/session.h"

using platform::Data;
using platform::Fix2X;
using platform::Value;
using platform::X2Fix;

namespace {

// As used below, 5 is the pointer resolution, 6 the acceleration table, 1 the cursor type and 0
// its saved value; 13 is the scroll resolution and 12 its saved value, 8 the scroll type and 7 its
// saved value. The names of 4 and 11 are themselves written as the new cursor and scroll types.
std::string name(int index) { return VT812RegistryKey(index); }

// A pointing entry below its event service, with a handle for the product.
class RegistrySpeed : public ::testing::Test {
protected:
    sim::Session session;
    sim::Devices& devices = session.devices();
    sim::EntryId parent = 0, entry = 0;
    // Owned by the fixture and released in TearDown. A test that plugs a second entry must release
    // this one first, since plug() overwrites it.
    platform::IOObject handle = 0;

    void plug(platform::Dictionary own = {{"VendorID", 0x046D}, {"ProductID", 0xC077}},
              platform::Dictionary parentProps = {}) {
        parent = devices.addEntry(0, "IOHIDEventService", std::move(parentProps));
        entry = devices.addEntry(parent, "IOHIPointing", std::move(own));
        handle = devices.handle(entry);
    }
    void SetUp() override { VT810takeErrorBuf(); }
    void TearDown() override {
        if (handle) platform::registry().release(handle);
        // With the handle released, any reference left over was kept by the code under test.
        EXPECT_EQ(devices.references(), 0);
    }
    std::optional<Value> at(int index) { return devices.property(entry, name(index)); }
    // Turns a stored 16.16 fixed-point integer into a double. The property must exist and hold an
    // integer, as both are dereferenced unchecked.
    double fixedAt(int index) { return Fix2X(static_cast<platform::Fixed>(*at(index)->integer())); }
};

TEST_F(RegistrySpeed, ApplyingACursorSpeedRescalesTheTableAndTakesOverTheType) {
    plug({{"VendorID", 0x046D}, {name(5), X2Fix(400)}, {name(1), "HIDMouseAcceleration"}}, {{name(14), "linear"}});
    // A sensitivity of 800 over the entry's resolution of 400 gives the factor 2 expected on the x
    // values below. The speed is passed as text and must read back as the number 1.25.
    const Value sens(800), speed("1.25");
    ASSERT_EQ(VT828setCursorSpeed(handle, &sens, &speed, false), 0);

    const auto base = *VT826readTable(*VT826descriptorType(0));
    const auto written = *VT826readTable(*at(6)->data());
    for (std::size_t c = 0; c < base.curves.size(); ++c)
        for (std::size_t p = 0; p < base.curves[c].points.size(); ++p)
            EXPECT_EQ(written.curves[c].points[p].x, X2Fix(Fix2X(base.curves[c].points[p].x) * 2));
    EXPECT_EQ(*at(5), Value(X2Fix(400)));  // the resolution itself stays
    EXPECT_EQ(*at(1), Value(name(4)));
    EXPECT_EQ(*at(0), Value("HIDMouseAcceleration"));
    EXPECT_EQ(VT828cursorAcclRegistry(handle), 1.25);
    EXPECT_EQ(*at(14), Value(""));

    // Twice: the type from before the first change stays preserved.
    ASSERT_EQ(VT828setCursorSpeed(handle, &sens, nullptr, false), 0);
    EXPECT_EQ(*at(0), Value("HIDMouseAcceleration"));
    EXPECT_EQ(VT828cursorAcclRegistry(handle), kVT828defaultTrackingSpeed);

    // Restore: the system's value for the old type, the old type, the base
    // table and the parent's text.
    devices.setSystemAcceleration("HIDMouseAcceleration", 1.5);
    ASSERT_EQ(VT828restoreCursorSpeed(handle), 0);
    EXPECT_EQ(*at(1), Value("HIDMouseAcceleration"));
    EXPECT_EQ(VT828cursorAcclRegistry(handle), 1.5);
    EXPECT_EQ(*at(6)->data(), *VT826descriptorType(0));
    EXPECT_EQ(*at(14), Value("linear"));
    // The restore leaves the saved type in place.
    EXPECT_EQ(*at(0), Value("HIDMouseAcceleration"));
}

TEST_F(RegistrySpeed, DisablingWritesTheBaseTableUnscaledAndSwitchesAccelerationOff) {
    plug({{"VendorID", 0x05AC}, {"ProductID", 0x030E}});  // built-in table 1, no resolution: 400
    // 1600 over 400 would scale the table by 4, so finding the base table unchanged shows that the
    // sensitivity was ignored. The speed is ignored as well: -1 is stored in its place.
    const Value sens(1600), speed(0.0625);
    ASSERT_EQ(VT828setCursorSpeed(handle, &sens, &speed, true), 0);
    EXPECT_EQ(*at(6)->data(), *VT826descriptorType(1));  // unscaled and not repaired
    EXPECT_EQ(VT828cursorAcclRegistry(handle), -1.0);
    EXPECT_EQ(*at(1), Value(name(4)));

    // Without the flag, 0.0625 on this table needs the top-end repair.
    ASSERT_EQ(VT828setCursorSpeed(handle, nullptr, &speed, false), 0);
    EXPECT_NE(*at(6)->data(), *VT826descriptorType(1));
}

// The sensitivity is checked before the first write, so a bad one leaves no table and no type
// behind. The speed is checked later, after both have been written.
TEST_F(RegistrySpeed, RefusedCursorValues) {
    plug();
    for (double bad : {5.0, 2500.0}) {
        const Value sens(bad);
        EXPECT_EQ(VT828setCursorSpeed(handle, &sens, nullptr, false), 8280044) << bad;
        EXPECT_EQ(VT810takeErrorBuf()[0], "828.0327");
        EXPECT_FALSE(at(6));
        EXPECT_FALSE(at(1));
    }
    // Above 20: the table and type are already written when it is refused.
    const Value speed(25);
    EXPECT_EQ(VT828setCursorSpeed(handle, nullptr, &speed, false), 8280058);
    EXPECT_EQ(VT810takeErrorBuf()[0], "828.0129");
    EXPECT_TRUE(at(6));
    EXPECT_EQ(*at(1), Value(name(4)));
    // This is the lowest number a 16.16 value can hold, so the refused 25 was not stored.
    EXPECT_EQ(VT828cursorAcclRegistry(handle), -32768.0);

    // A write the registry refuses is pushed and answered with the step's code.
    devices.failPropertyWrites(entry, platform::kIOReturnNotPermitted);
    // The return code is the same as for a refused sensitivity; only the site on the stack,
    // 828.0367 and not 828.0327, tells the two apart.
    EXPECT_EQ(VT828setCursorSpeed(handle, nullptr, nullptr, false), 8280044);
    const auto stack = VT810takeErrorBuf();
    EXPECT_EQ(stack[0], "828.0367");
    EXPECT_EQ(stack[1], std::to_string(platform::kIOReturnNotPermitted));
    EXPECT_EQ(VT828setCursorSpeed(0, nullptr, nullptr, false), 8280029);
}

// The resolution may be stored as a fixed-point integer or as four bytes in host order. Data of
// the wrong length, text, zero and a missing property all fall back to 400.
TEST_F(RegistrySpeed, PointerResolutionSources) {
    plug();
    int32_t raw = X2Fix(800);
    Data hostOrder(4);
    std::memcpy(hostOrder.data(), &raw, 4);
    const std::pair<std::optional<Value>, double> cases[] = {
        {std::nullopt, 400},      {Value(X2Fix(1200)), 1200}, {Value(hostOrder), 800},
        {Value(Data{1, 2}), 400}, {Value("1200"), 400},       {Value(0), 400},
    };
    for (const auto& [value, expected] : cases) {
        // The entry is shared by the rows, so a row without a value must remove what the one
        // before it left.
        if (value)
            devices.setProperty(entry, name(5), *value);
        else
            devices.removeProperty(entry, name(5));
        EXPECT_EQ(VT828systemCursorSens(handle), expected) << (value ? describe(*value) : "absent");
    }
}

TEST_F(RegistrySpeed, SystemAccelerationIsCutAndCapped) {
    plug();
    devices.setSystemAcceleration("HIDMouseAcceleration", 25);
    EXPECT_EQ(VT828systemCursorAccl("HIDMouseAcceleration"), 20.0);
    devices.setSystemAcceleration("HIDMouseAcceleration", 0.75);
    EXPECT_EQ(VT828systemCursorAcclForRegistry(handle), 0.75);  // type absent: the mouse type
    EXPECT_EQ(VT828systemCursorAccl(std::nullopt), 0.0);
    // A failed read gives 0, the same answer as a missing type, so callers cannot tell the two
    // apart by the result.
    devices.failSystemAcceleration("HIDMouseAcceleration", platform::kIOReturnError);
    EXPECT_EQ(VT828systemCursorAccl("HIDMouseAcceleration"), 0.0);
}

// At factor 0 the base is scaled by pointer over cursor resolution: 9 × 400 / 800 = 4.5. A
// positive factor lowers the result: 0.5 halves 9 to 4.5, and 1.0 leaves a thousandth, 0.009, and
// not zero. Negative factors raise it.
TEST_F(RegistrySpeed, ScrollResolutionFormula) {
    struct Case {
        double factor, base, pointer, cursor, written;
    };
    // The last case: a cursor sensitivity of 0 is the pointer resolution.
    const Case cases[] = {
        {0, 9, 400, 400, 9},       {0, 9, 400, 800, 4.5},      {-3, 9, 400, 800, 36}, {-300, 9, 400, 400, 909},
        {1.0, 9, 400, 400, 0.009}, {-500, 30, 400, 400, 2000}, {0.5, 9, 400, 0, 4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.factor << " " << c.base << " " << c.cursor);
        // Each row gets a new entry, because a base saved by the row before would otherwise be
        // used in place of this one.
        plug({{name(5), X2Fix(c.pointer)}, {name(13), X2Fix(c.base)}});
        ASSERT_EQ(VT830setScrollSpeedVal(handle, false, c.cursor, c.factor, 0.3125), 0);
        // One step of 16.16 fixed point, needed because values such as 0.009 have no exact form in
        // it.
        EXPECT_NEAR(fixedAt(13), c.written, 1.0 / 65536);
        platform::registry().release(handle);
        // Zeroed so that TearDown does not release the same handle again after the last row.
        handle = 0;
    }
}

TEST_F(RegistrySpeed, ScrollBaseIsPreservedOnceUnlessTheParentHasOne) {
    plug({{name(13), X2Fix(12)}, {name(8), ""}});
    ASSERT_EQ(VT830setScrollSens(handle, 400, -1), 0);
    EXPECT_EQ(fixedAt(12), 12);
    EXPECT_EQ(fixedAt(13), 24);
    ASSERT_EQ(VT830setScrollSens(handle, 400, -1), 0);  // from the preserved value, not from 24
    // Computing from the 24 already written would have given 48.
    EXPECT_EQ(fixedAt(13), 24);

    ASSERT_EQ(VT830setScrollSpeed(handle, nullptr, nullptr, nullptr, false), 0);
    EXPECT_EQ(*at(8), Value(name(11)));
    EXPECT_EQ(*at(7), Value(""));
    EXPECT_EQ(VT830scrollAcclRegistry(handle), 0.3125);

    // Restore: the preserved resolution, and the preserved (empty) type.
    ASSERT_EQ(VT830restoreScrollSpeed(handle), 0);
    EXPECT_EQ(fixedAt(13), 12);
    EXPECT_EQ(*at(8), Value(""));
    EXPECT_EQ(VT830scrollAcclRegistry(handle), 0.0);

    platform::registry().release(handle);
    plug({{name(13), X2Fix(12)}}, {{name(13), X2Fix(6)}});
    // The parent's 6 is the base here, not the entry's own 12. Since that base stays available on
    // the parent, nothing is saved under key 12.
    ASSERT_EQ(VT830setScrollSens(handle, 400, 0), 0);
    EXPECT_FALSE(at(12));
    EXPECT_EQ(fixedAt(13), 6);
}

TEST_F(RegistrySpeed, ScrollSpeedRefusalsAndTheDisableFlag) {
    plug({{name(13), X2Fix(9)}});
    const Value factor(-3), accel(2);
    // The flag overrides the factor and the acceleration: the resolution stays at 9 where -3 would
    // have raised it, and -1 is stored where 2 was given.
    ASSERT_EQ(VT830setScrollSpeed(handle, nullptr, &factor, &accel, true), 0);
    EXPECT_EQ(fixedAt(13), 9);
    EXPECT_EQ(VT830scrollAcclRegistry(handle), -1.0);

    EXPECT_EQ(VT830setScrollSpeedVal(handle, false, -5, 0, 0.3125), 8300069);
    EXPECT_EQ(VT810takeErrorBuf()[0], "830.0357");
    EXPECT_EQ(VT830setScrollSpeedVal(handle, false, 400, 0, 21), 8300077);
    EXPECT_EQ(VT810takeErrorBuf()[0], "830.0146");
    EXPECT_EQ(VT830setScrollSpeedVal(0, false, 400, 0, 1), 8300056);

    devices.setSystemAcceleration("HIDMouseScrollAcceleration", 0.5);
    EXPECT_EQ(VT830systemScrollAcclForMouse(), 0.5);
    EXPECT_EQ(VT830setSystemScrollAccl(std::nullopt, 1), 8300202);
    ASSERT_EQ(VT830setSystemScrollAcclForRegistry(handle, 0.25), 0);  // the preserved type, the mouse's
    EXPECT_EQ(devices.systemAcceleration("HIDMouseScrollAcceleration"), 0.25);
}

}  // namespace
