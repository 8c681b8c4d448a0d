/*
 * Checks how the device object puts cursor and scroll speeds into the registry, when it skips a
 * request that changes nothing, and how it gives the system's values back. The fixture loads a
 * favourite cursor speed with sensitivity 800 and tracking speed 1.5 and sets the system's
 * acceleration to 0.75, so the number read back tells which of the two is in force. To see whether
 * a write was tried, the simulated registry refuses it and the test looks for the error code that
 * this leaves.
 */
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "platform/foundation/fixed.h"
#include "services/registry_speed.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

using platform::Value;

namespace {

// The major version is in the top byte and the minor one in the next: 0x01 and 0x09 give 1.9.
constexpr uint32_t kOldSibling = 0x01090000;  // 1.9
constexpr uint32_t kNewSibling = 0x02000000;  // 2.0.0

class Speed : public qvtest::MouseStoreFixture {
protected:
    void SetUp() override {
        MouseStoreFixture::SetUp();
        // The base's ASSERTs don't stop this function, and without the check a null mouse would be
        // used on the next line.
        if (HasFatalFailure()) return;
        mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
        ASSERT_TRUE(mouse->deviceObj);
        favourite = mouse->deviceObj->selectedCursorSpeed();
        ASSERT_TRUE(favourite);
        favourite->setValue("sensitivity", Value("800"));
        favourite->setValue("trackingSpeed", Value("1.5"));
        entry = mouse->registryList.at(0);
        pointing = plugged.interfaces[0].pointing;
        session.devices().setSystemAcceleration("HIDMouseAcceleration", 0.75);
    }
    void favouritesOff() { mouse->deviceObj->setValue("cursorSpeedDisabled", Value(true)); }
    platform::Dictionary properties() {
        platform::Dictionary d;
        EXPECT_EQ(platform::registry().properties(entry, &d), platform::kIOReturnSuccess);
        return d;
    }
    // Every property write on the pointing entry fails from now on, so a
    // write that happens leaves its code on the error stack.
    void refuseWrites() { session.devices().failPropertyWrites(pointing, platform::kIOReturnNotPermitted); }
    // Takes the whole stack, so a second call finds just what was pushed since the first.
    bool wrote(const char* code) {
        const auto stack = VT810takeErrorBuf();
        return std::find(stack.begin(), stack.end(), code) != stack.end();
    }

    VT805CursorSpeedClass* favourite = nullptr;
    // Borrowed from the object's registryList and not released here; pointing names the same entry
    // for calls to the simulator.
    platform::IOObject entry = 0;
    sim::EntryId pointing = 0;
};

TEST_F(Speed, CursorSpeedIsTheFavouriteOrTheSystemsOwn) {
    ASSERT_EQ(mouse->setCursorSpeed(kNewSibling), 0);
    EXPECT_EQ(VT828cursorAcclRegistry(entry), 1.5);
    EXPECT_EQ(mouse->curCursorSens, 800.0);

    favouritesOff();
    const platform::Dictionary before = properties();
    // With the favourite disabled this call answers 0 and leaves 1.5 in the registry. It takes
    // enableCursorSpeed() to put the system's 0.75 there and set the cached sensitivity to 0.
    EXPECT_EQ(mouse->setCursorSpeed(kNewSibling), 0);
    EXPECT_EQ(properties(), before);  // nothing written
    EXPECT_EQ(mouse->enableCursorSpeed(kNewSibling), 0);
    EXPECT_EQ(VT828cursorAcclRegistry(entry), 0.75);
    EXPECT_EQ(VT828cursorAcclTypeRegistry(entry), "HIDMouseAcceleration");
    EXPECT_EQ(mouse->curCursorSens, 0.0);
}

TEST_F(Speed, OldSiblingHasTheScrollSpeedFollowWhileActionsAreOff) {
    // What the cursor speed alone writes, on a twin device.
    auto twin = sim::plugUsbMouse(session.devices(), 5);
    const platform::IOObject twinEntry = session.devices().handle(twin.interfaces[0].pointing);
    const Value sens("800"), speed("1.5");
    ASSERT_EQ(VT828setCursorSpeed(twinEntry, &sens, &speed, false), 0);
    platform::Dictionary cursorOnly;
    ASSERT_EQ(platform::registry().properties(twinEntry, &cursorOnly), platform::kIOReturnSuccess);
    platform::registry().release(twinEntry);
    // The two devices are plugged at different locations, so LocationID would differ even where
    // the speeds agree.
    auto withoutLocation = [](platform::Dictionary d) {
        d.erase("LocationID");
        return d;
    };

    ASSERT_EQ(mouse->setCursorSpeed(kNewSibling), 0);
    EXPECT_EQ(withoutLocation(properties()), withoutLocation(cursorOnly));
    // For sibling 1.9 the same call changes scroll properties too, so the result no longer matches
    // the twin, which received the cursor speed alone.
    ASSERT_EQ(mouse->setCursorSpeed(kOldSibling), 0);
    EXPECT_NE(withoutLocation(properties()), withoutLocation(cursorOnly));
    EXPECT_EQ(VT830scrollAcclTypeRegistry(entry), VT830systemScrollAcclType(entry));  // its own type again
}

TEST_F(Speed, UnchangedScrollRequestsWriteNothingUntilTheCacheIsReset) {
    mouse->activateDeviceAction(true);
    ASSERT_TRUE(mouse->actionEnabled);
    EXPECT_EQ(mouse->curScrollSensFactor, -1.0);  // the activation's type change reset it
    // Writes while they are let through; then whether the next request
    // writes shows as the refused write's code.
    auto written = [&](std::function<void()> change) {
        // Status 0 lifts the refusal of the previous round, so the requests in change() get
        // through and fill the cache.
        session.devices().failPropertyWrites(pointing, 0);
        change();
        refuseWrites();
        // Empties the stack after change(), so a code pushed there isn't taken for one of the
        // request below.
        VT810takeErrorBuf();
        const bool answer = mouse->setScrollSensFactor(1.5, 0.5, false);
        // The answer is true when a write was tried, even if the registry refused it, so it has to
        // agree with the code on the stack.
        EXPECT_EQ(answer, wrote("414.0103"));
        return answer;
    };
    auto fill = [&] { mouse->setScrollSensFactor(1.5, 0.5, false); };
    EXPECT_FALSE(written(fill));
    // The cache now holds 2.0 while the helper asks for 1.5. The next case keeps both numbers and
    // differs in the last argument alone, which is enough to write again.
    EXPECT_TRUE(written([&] { mouse->setScrollSensFactor(2.0, 0.5, false); }));
    EXPECT_TRUE(written([&] { mouse->setScrollSensFactor(1.5, 0.5, true); }));
    EXPECT_TRUE(written([&] {
        fill();
        mouse->restoreScrollSpeed();
    }));
    EXPECT_TRUE(written([&] {
        fill();
        mouse->curCursorSens = 400;  // a new cursor speed
    }));
    EXPECT_TRUE(written([&] {
        fill();
        mouse->changeScrollAcclType();
    }));
    // The refused write ended nothing, and left the cache unknown.
    EXPECT_EQ(mouse->curScrollSensFactor, -1.0);
}

TEST_F(Speed, ClientPathCacheIgnoresTheCursorSensitivity) {
    auto events = platform::eventSystem().createClient();
    auto client = MouseClass::mouseWithClient(events->copyServices().at(0), &controller);
    ASSERT_TRUE(client);
    objects.push_back(client);
    client->loadMOC(moc.get(), std::nullopt, std::nullopt);
    client->activateDeviceAction(true);
    EXPECT_TRUE(client->setScrollSensFactor(2.0));
    EXPECT_EQ(client->curScrollAccl, 0.0);
    client->curCursorSens = 1234;
    // A new cursor sensitivity alone doesn't make the request count as changed on this path,
    // whereas it does for an object made from a registry entry.
    EXPECT_FALSE(client->setScrollSensFactor(2.0));
    // The cache holds factor 2.0 with acceleration 0.0, so asking for 0.5 is a change. After
    // restoreScrollSpeed() the same request goes out once more because the cache was reset.
    EXPECT_TRUE(client->setScrollSensFactor(2.0, 0.5, false));
    EXPECT_EQ(client->restoreScrollSpeed(), 0);
    EXPECT_TRUE(client->setScrollSensFactor(2.0, 0.5, false));
}

TEST_F(Speed, DelayedCursorSpeedAppliesOnceAfterTheLatestRequest) {
    // The second request, at 0.3 s, replaces the first, which was due at 0.5 s, and moves the
    // write to 0.8 s. So nothing is applied at 0.7 s, and 1.5 is there at 0.9 s.
    mouse->setCursorSpeedAfterDelay(0.5);
    advance(0.3);
    mouse->setCursorSpeedAfterDelay(0.5);
    advance(0.4);
    EXPECT_NE(VT828cursorAcclRegistry(entry), 1.5);
    advance(0.2);
    EXPECT_EQ(VT828cursorAcclRegistry(entry), 1.5);

    // Held by the device list, or gone: nothing.
    ASSERT_EQ(mouse->restoreCursorSpeed(), 0) << VT810takeErrorBuf()[0] << VT810takeErrorBuf()[1];
    controller.hold = 1;
    mouse->setCursorSpeedAfterDelay(0);
    advance(0.1);
    EXPECT_NE(VT828cursorAcclRegistry(entry), 1.5);
    controller.hold = 0;
    mouse->setCursorSpeedAfterDelay(0.2);
    // Clears the object before the 0.2 s are over; the request still waiting must then leave the
    // registry alone.
    mouse->clearInfo();
    advance(0.5);
    EXPECT_NE(VT828cursorAcclRegistry(entry), 1.5);
}

TEST_F(Speed, RestoringPutsTheSystemsValuesBack) {
    mouse->activateDeviceAction(true);
    ASSERT_EQ(mouse->setCursorSpeed(kNewSibling), 0);
    ASSERT_TRUE(mouse->setScrollSensFactor(3.0, 1.0, false));
    session.devices().setSystemAcceleration("HIDMouseScrollAcceleration", 0.25);
    // Three separate calls, since cursor speed, scroll speed and scroll acceleration type are
    // restored independently. The cached factor of -1.0 afterwards matches no real request, so the
    // next one is written.
    EXPECT_EQ(mouse->restoreCursorSpeed(), 0);
    EXPECT_EQ(mouse->restoreScrollSpeed(), 0);
    EXPECT_EQ(mouse->restoreScrollAcclType(), 0);
    EXPECT_EQ(VT828cursorAcclRegistry(entry), 0.75);
    EXPECT_EQ(VT828cursorAcclTypeRegistry(entry), "HIDMouseAcceleration");
    EXPECT_EQ(VT830scrollAcclTypeRegistry(entry), VT830systemScrollAcclType(entry));
    EXPECT_EQ(mouse->curScrollSensFactor, -1.0);
    EXPECT_EQ(mouse->curCursorSens, 0.0);
}

}  // namespace
