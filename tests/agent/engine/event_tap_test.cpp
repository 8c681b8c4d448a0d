// The event tap on the simulated session: attribution, remapped clicks,
// chords, tilts and rolls, and the release of held actions when a device
// goes.

#include "engine_fixture.h"
#include "platform/runtime/clock.h"

using namespace platform;

namespace qvtest {
namespace {

constexpr sim::Route kInput = sim::Route::Input;
constexpr sim::Route kProxy = sim::Route::ThroughTap;
constexpr sim::Route kSession = sim::Route::Session;

class Tap : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plugged = sim::plugUsbMouse(session.devices(), 5);
        startAgent();
        mouse = &onlyDevice();
        ASSERT_TRUE(mouse->actionEnabled);
    }
    // A step of the device, then its events through the tap.
    void step(double delay, sim::PointerReport report) {
        input.after(delay, plugged, report);
        advance(delay);
    }

    sim::PluggedDevice plugged;
    MouseClass* mouse = nullptr;
};

TEST_F(Tap, ClickRemappedToAnotherButtonAndOthersEventsUntouched) {
    giveActions(*mouse, {click(bit(0), "Primary Click"), click(bit(2), "Secondary Click")});
    step(0.1, {.buttons = btn(2)});
    step(0.1, {.buttons = btn(2), .dx = 3});
    step(0.1, {});
    EXPECT_EQ(seen(), (std::vector<Seen>{{kCGEventRightMouseDown, 1, kInput},
                                         {kCGEventRightMouseDragged, 1, kInput},
                                         {kCGEventRightMouseUp, 1, kInput}}));

    // A click of another device long after this one's last report passes as it came.
    stream().clearReceived();
    advance(1.0);
    stream().inject(makeMouseEvent(kCGEventOtherMouseDown, {}, 2));
    runPending();
    EXPECT_EQ(seen(), (std::vector<Seen>{{kCGEventOtherMouseDown, 2, kInput}}));
}

TEST_F(Tap, AttributionWindowIsStrictAndTimestampZeroBelongsToTheLastDevice) {
    giveActions(*mouse, {click(bit(3), "Secondary Click")});
    step(0.1, {.dx = 1});  // the device reports
    const uint64_t reported = mouse->accessTime;
    struct Case {
        const char* what;
        uint64_t timestamp;
        uint32_t expectType;
    };
    const Case cases[] = {
        {"timestamp 0", 0, kCGEventRightMouseDown},
        {"just inside the window", reported + controller->eventDelayMach - 1, kCGEventRightMouseDown},
        {"exactly the window", reported + controller->eventDelayMach, kCGEventOtherMouseDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream().clearReceived();
        Event down = makeMouseEvent(kCGEventOtherMouseDown, {}, 3);
        stream().inject(down, c.timestamp);
        Event up = makeMouseEvent(kCGEventOtherMouseUp, {}, 3);
        stream().inject(up, c.timestamp);
        runPending();
        ASSERT_EQ(seen().size(), 2u);
        EXPECT_EQ(seen()[0].type, c.expectType);
    }
}

TEST_F(Tap, ChordHoldsBackTheFirstButtonInEitherOrder) {
    // Buttons 3 and 4 begin chords; alone each clicks as itself.
    giveActions(*mouse, {click(bit(0), "Primary Click"), click(bit(3), "4th Click"), click(bit(4), "5th Click"),
                         kind(bit(3) | bit(4), "", "Mission Control")});
    ASSERT_NE(mouse->chordingButton, nullptr);
    struct Case {
        const char* what;
        uint32_t first, second;
    };
    for (const Case& c : {Case{"3 then 4", 3, 4}, Case{"4 then 3", 4, 3}}) {
        SCOPED_TRACE(c.what);
        stream().clearReceived();
        step(0.1, {.buttons = btn(c.first)});
        EXPECT_TRUE(seen().empty());  // held back
        step(0.1, {.buttons = btn(c.first) | btn(c.second)});
        step(0.1, {.buttons = btn(c.first)});
        step(0.1, {});
        EXPECT_TRUE(seen().empty()) << "no click of either button reaches the application";
        EXPECT_EQ(mouse->chording1stButtonIX, kNSIntegerMax);
    }

    // Alone: the press is replayed just before its release, through the tap.
    stream().clearReceived();
    step(0.1, {.buttons = btn(3)});
    step(0.1, {.buttons = btn(3), .dx = 2});  // its drags pass as moves
    step(0.1, {});
    EXPECT_EQ(seen(), (std::vector<Seen>{{kCGEventOtherMouseDown, 3, kProxy}, {kCGEventOtherMouseUp, 3, kInput}}));
}

TEST_F(Tap, ChordWithTheWheelSwallowsTheButton) {
    giveActions(*mouse,
                {click(bit(3), "4th Click"), kind(bit(3), "Roll Up", "Mission Control"), kind(0, "Roll Up", "Scroll")});
    step(0.1, {.buttons = btn(3)});
    step(0.1, {.buttons = btn(3), .wheel = 1});
    step(0.1, {});
    EXPECT_TRUE(seen().empty());
}

TEST_F(Tap, WheelAxesAndTilt) {
    giveActions(*mouse, {kind(0, "Roll Up", "Scroll"), kind(0, "Roll Down", "Scroll")});
    // Vertical rolls pass on.
    step(0.1, {.wheel = 1});
    step(0.1, {.wheel = -1});
    // With Tilt as the horizontal option, a horizontal burst is one tilt press and one release.
    mouse->hScrollOp = 0;
    giveActions(*mouse, {kind(0, "Roll Up", "Scroll"), kind(0, "Tilt Left", "Click")});
    step(0.1, {.pan = -1});
    step(0.02, {.pan = -1});
    advance(0.5);  // the device ends the tilt with a marker
    // With Roll, horizontal rolls pass as scrolls.
    mouse->hScrollOp = 1;
    giveActions(*mouse, {kind(0, "Roll Left", "Scroll"), kind(0, "Roll Right", "Scroll")});
    step(0.1, {.pan = 1});
    // With None the horizontal wheel is swallowed.
    mouse->hScrollOp = 2;
    step(0.1, {.pan = 1});

    std::vector<std::pair<uint32_t, int64_t>> got;
    for (const auto& r : stream().received()) {
        if (r.event.type == kCGEventScrollWheel)
            got.push_back({r.event.type, r.event.pointDelta[0] + 100 * r.event.pointDelta[1]});
        else if (r.event.type != kCGEventMouseMoved)
            got.push_back({r.event.type, r.event.buttonNumber});
    }
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0].first, kCGEventScrollWheel);
    EXPECT_GT(got[0].second, 0);
    EXPECT_LT(got[1].second, 0);
    // The tilt: one left press and one left release (the Click on a tilt is a Primary Click).
    EXPECT_EQ(got[2], (std::pair<uint32_t, int64_t>{kCGEventLeftMouseDown, 0}));
    EXPECT_EQ(got[3], (std::pair<uint32_t, int64_t>{kCGEventLeftMouseUp, 0}));
    EXPECT_EQ(got[4].first, kCGEventScrollWheel);
    EXPECT_EQ(got.size(), 5u);
}

TEST_F(Tap, ClickLockHoldsAcrossDevicesUntilTheNextPress) {
    auto other = sim::plugUsbMouse(session.devices(), 3);
    runPending();
    ASSERT_EQ(devices().size(), 2u);
    giveActions(*mouse, {click(bit(0), "Primary Click"), click(bit(3), "Click Lock")});
    giveActions(*devices()[1], {click(bit(0), "Primary Click")});
    step(0.1, {.buttons = btn(3)});
    step(0.1, {});
    EXPECT_NE(controller->clickLockEventnum, 0u);
    input.after(0.1, other, {.dx = 5});  // the other device's move becomes a left drag
    advance(0.1);
    input.after(0.1, other, {.buttons = btn(0)});  // its press ends the lock
    advance(0.1);
    EXPECT_EQ(controller->clickLockEventnum, 0u);
    std::vector<uint32_t> types;
    for (const auto& r : stream().received()) types.push_back(r.event.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{kCGEventLeftMouseDown, kCGEventLeftMouseDragged, kCGEventLeftMouseUp}));
}

TEST_F(Tap, UnpluggedWhileHeldPostsTheReleaseFirst) {
    giveActions(*mouse, {click(bit(2), "Secondary Click")});
    step(0.1, {.buttons = btn(2)});
    ASSERT_NE(mouse->buttonActData[2], nullptr);
    plugged.unplug();
    runPending();
    runPending();
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(controller->lastMouse(), nullptr);
    EXPECT_EQ(seen(), (std::vector<Seen>{{kCGEventRightMouseDown, 1, kInput}, {kCGEventRightMouseUp, 1, kSession}}));

    // The release went out ahead of the attribution window: nothing takes it back.
    stream().clearReceived();
    advance(1.0);
    EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace qvtest
