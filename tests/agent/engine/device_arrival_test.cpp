// Devices arriving and going while the agent runs, and the tap's own notices.

#include "engine_fixture.h"
#include "sim/user_session.h"

using namespace platform;

namespace qvtest {
namespace {

// Plugs and unplugs simulated mice around a running agent and checks which device objects the
// controller keeps, then feeds reports through the event tap to see what applications receive.
// Some tests plug in before start-up and others after it, so both ways of discovering a device are
// exercised. The tests rely on a loop pass, or on advancing virtual time, between a change and the
// check of its effect.
class Arrival : public EngineFixture {};

TEST_F(Arrival, TwoInterfacesAreOneDeviceThatGoesWithItsLastEntry) {
    startAgent();
    sim::PlugOptions sameLocation;
    // The shared location is what joins the two interfaces into one device.
    sameLocation.locationID = 0x14200000;
    auto first = sim::plugUsbMouse(session.devices(), 5, sameLocation);
    auto second = sim::plugUsbMouse(session.devices(), 5, sameLocation);
    runPending();
    ASSERT_EQ(devices().size(), 1u);
    // An interface may be recorded in either list, so only the sum is checked. It goes from 2 to 1
    // with the first unplug, which keeps the device, and the second unplug removes it.
    EXPECT_EQ(devices().front()->clientList.size() + devices().front()->registryList.size(), 2u);
    first.unplug();
    runPending();
    EXPECT_EQ(devices().size(), 1u);
    second.unplug();
    runPending();
    EXPECT_TRUE(devices().empty());
}

TEST_F(Arrival, OptionAndCommandAloneKeepADeviceUnmanaged) {
    struct Case {
        const char* what;
        uint64_t flags;
        bool managed;
    };
    const Case cases[] = {
        {"nothing held", 0, true},
        {"Option and Command", kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand, false},
        {"with Shift too", kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand | kCGEventFlagMaskShift, true},
        {"Option alone", kCGEventFlagMaskAlternate, true},
    };
    startAgent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flags must be set before plugging in, as they are judged when the device arrives.
        // Shift added to the pair makes the device managed again, so the match is on exactly these
        // two keys.
        stream().setKeyboardFlags(c.flags);
        auto mouse = sim::plugUsbMouse(session.devices(), 3);
        runPending();
        EXPECT_EQ(devices().size(), c.managed ? 1u : 0u);
        stream().setKeyboardFlags(0);
        mouse.unplug();
        runPending();
        // Each row must end with an empty list, or the next row's count would include a leftover
        // device.
        EXPECT_TRUE(devices().empty());
    }
}

TEST_F(Arrival, LockedAtStartTheDevicesWaitForTheUnlock) {
    session.windowServer().userSession().lockScreen();
    runPending();
    sim::plugUsbMouse(session.devices(), 3);
    startAgent();
    // This is the complete list, so the device is not merely hidden by the lock: it has not been
    // added yet.
    EXPECT_TRUE(devices().empty());
    session.windowServer().userSession().unlockScreen();
    runPending();
    EXPECT_EQ(devices().size(), 1u);
}

TEST_F(Arrival, ATimedOutTapIsEnabledAgainAndOneTheUserDisabledIsNot) {
    startAgent();
    ASSERT_TRUE(controller->eventTapInstalled());
    const TapProxy tap = controller->tapProxy();
    Event notice;
    EXPECT_TRUE(controller->eventTapCallback(tap, kCGEventTapDisabledByUserInput, notice));
    stream().disableTap(tap, kCGEventTapDisabledByTimeout);
    runPending();
    // Input passes the tap again, so a managed device's click is processed.
    auto mouse = sim::plugUsbMouse(session.devices(), 5);
    runPending();
    // Button 0 is mapped to a secondary click on purpose. A right press can then only come from
    // the tap's processing, whereas a tap still disabled would let a left press through.
    giveActions(onlyDevice(), {click(bit(0), "Secondary Click")});
    input.after(0.1, mouse, {.buttons = btn(0)});
    advance(0.1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().type, kCGEventRightMouseDown);
}

TEST_F(Arrival, APressKeepsItsActionWhenTheApplicationChanges) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    startAgent();
    MouseClass& mouse = onlyDevice();
    giveActions(mouse, {click(bit(2), "Secondary Click")});
    input.after(0.1, plugged, {.buttons = btn(2)});
    advance(0.1);
    // The pass-through buffer, where the button clicks as itself.
    ASSERT_TRUE(mouse.changeApplicationToMatchingKey(kVT400systemKey));
    // The release comes after the buffer was switched, but must still end the right click begun
    // under the old one. Were it looked up in the new buffer, button 2 would go up as itself and
    // the right button would stay down.
    input.after(0.1, plugged, {});
    advance(0.1);
    EXPECT_EQ(seen(), (std::vector<Seen>{{kCGEventRightMouseDown, 1, sim::Route::Input},
                                         {kCGEventRightMouseUp, 1, sim::Route::Input}}));
}

TEST_F(Arrival, APressEndsAutoScrollAndIsSwallowed) {
    auto plugged = sim::plugUsbMouse(session.devices(), 5);
    startAgent();
    controller->autoScroll(0, true, 1, false, 0, 0, nullptr);
    ASSERT_EQ(controller->autoScrollMode, 1u);
    input.after(0.1, plugged, {.buttons = btn(0)});
    advance(0.1);
    EXPECT_EQ(controller->autoScrollMode, 0u);
    EXPECT_FALSE(controller->autoScrollShown());
    // The press is used up by ending the scroll, so the application gets no click from it.
    EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(Arrival, TheSystemsScrollSliderReachesTheDevicesOnlyWhenItMoves) {
    sim::plugUsbMouse(session.devices(), 5);
    startAgent();
    MouseClass& mouse = onlyDevice();
    session.devices().setEventSystemProperty("HIDMouseScrollAcceleration", platform::Value(int64_t{0x8000}));
    runPending();
    // The property is fixed point with 16 fraction bits: 0x8000 / 0x10000 gives 0.5, and 0x10000
    // below gives 1.0.
    EXPECT_EQ(mouse.curScrollAccl, 0.5);
    // The same value again (an echo of a write) is no change.
    mouse.curScrollAccl = -1;
    session.devices().setEventSystemProperty("HIDMouseScrollAcceleration", platform::Value(int64_t{0x8000}));
    runPending();
    EXPECT_EQ(mouse.curScrollAccl, -1);
    session.devices().setEventSystemProperty("HIDMouseScrollAcceleration", platform::Value(int64_t{0x10000}));
    runPending();
    EXPECT_EQ(mouse.curScrollAccl, 1.0);
}

}  // namespace
}  // namespace qvtest
