// Applying a recommended cursor setting to the current device's selected
// cursor speed, and when it is left alone.

#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/bundle.h"
#include "prefpane/pane/pane.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

using platform::Value;

// The tests run on a real pane over a temporary home. Members are destroyed in reverse order, so
// the pane goes before the bundle it points to, and both go before the session and the
// directories. Keep that order when adding fields.
class RecommendedSetting : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = qvtest::makeModelBundle(dir.path(), true, kPaneBundleIdentifier);
        ASSERT_TRUE(bundle);
        pane.emplace(&*bundle);
        // Selecting the pane is what gives it a store, so the context is checked and fetched only
        // afterwards.
        pane->willSelect();
        ASSERT_TRUE(pane->managedObjectContext);
        moc = pane->managedObjectContext.get();
        device = VT814insertDevice(moc);
        other = VT814insertDevice(moc);
        ASSERT_TRUE(device && other);
        // The starting values, 400 and 0.5, differ from the recommended 1200 and 0.6875, so an
        // applied setting can be told from an untouched one.
        device->insert5CursorSpeedsWithSens(400, 0.5);
        speed = device->selectedCursorSpeed();
        ASSERT_TRUE(speed);
        pane->currentDevice = device;
        // Saving here lets hasChanges() report only what a test does later.
        ASSERT_EQ(VT814saveMOC(moc), 0);
    }

    qvtest::TempHome home;
    qvtest::TempDir dir{"recommended"};
    qvtest::ScopedEnv local{"QV_LOCAL_DOMAIN", dir.path().c_str()};
    sim::Session session;
    std::optional<platform::Bundle> bundle;
    std::optional<vantorel_Quorvel_prefpane> pane;
    VT814Context* moc = nullptr;
    VT802DeviceClass* device = nullptr;
    VT802DeviceClass* other = nullptr;
    VT805CursorSpeedClass* speed = nullptr;
};

TEST_F(RecommendedSetting, IsWrittenAsTextWithAccelerationSwitchedOn) {
    // Acceleration is switched off first, so the last check can fail if applying the setting
    // leaves the flag alone.
    speed->setValue("disableAccl", Value(true));
    pane->applyRecommendedSens(1200, 0.6875, device);
    EXPECT_EQ(speed->sensitivityDisplay(), "1200");
    EXPECT_EQ(speed->value("trackingSpeed"), Value("0.6875"));
    EXPECT_FALSE(speed->value("disableAccl").boolean().value_or(false));
}

TEST_F(RecommendedSetting, IsLeftAloneWhereItMayNotOrNeedNotChange) {
    pane->applyRecommendedSens(1200, 0.6875, device);
    ASSERT_EQ(VT814saveMOC(moc), 0);

    struct Case {
        const char* name;
        // The lambdas capture nothing, so they fit a plain function pointer and receive the device
        // and the speed as arguments.
        void (*prepare)(VT802DeviceClass* device, VT805CursorSpeedClass* speed);
        bool otherDevice;
        double sensitivity;
    };
    const Case cases[] = {
        {"another device", [](VT802DeviceClass*, VT805CursorSpeedClass*) {}, true, 800},
        {"cursor speed switched off",
         [](VT802DeviceClass* d, VT805CursorSpeedClass*) { d->setValue("cursorSpeedDisabled", Value(true)); }, false,
         800},
        {"selected speed locked",
         [](VT802DeviceClass*, VT805CursorSpeedClass* s) { s->setValue("isLocked", Value(true)); }, false, 800},
        {"the same values already", [](VT802DeviceClass*, VT805CursorSpeedClass*) {}, false, 1200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(device, speed);
        // The preparation is saved before the call, otherwise its own change would make
        // hasChanges() true.
        ASSERT_EQ(VT814saveMOC(moc), 0);
        pane->applyRecommendedSens(c.sensitivity, 0.6875, c.otherDevice ? other : device);
        // In the last case the values are equal anyway, so only this check would notice a needless
        // rewrite.
        EXPECT_FALSE(speed->hasChanges());
        EXPECT_EQ(speed->sensitivityDisplay(), "1200");
        // Both switches are cleared for the next case, whose save stores the reset.
        device->setValue("cursorSpeedDisabled", Value());
        speed->setValue("isLocked", Value());
    }
}

}  // namespace
