// Automatic scrolling in mouse mode on the simulated session, in virtual
// time: the pixel scrolls the front application receives and when, the dead
// zone, the quick click that leaves it running, the Shift lock.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_fixture.h"
#include "platform/hid/registry.h"
#include "sim/cursor.h"
#include "sim/descriptors.h"
#include "sim/devices.h"
#include "sim/overlay.h"
#include "sim/window_list.h"

using namespace platform;
using qvtest::EngineFixture;

namespace {

const Point kStart{500, 400};

struct Scroll {
    double time;
    int64_t axis1, axis2;
    uint64_t flags;
    pid_t pid;
};

class AutoScroll : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        startAgent();
        editor = frontWindow({{100, 100}, {800, 600}});
        moveCursor(kStart);
    }

    // A focused ordinary window of its own application; answers the pid.
    pid_t frontWindow(Rect bounds) {
        const pid_t pid = session.system().workspace().launch("com.example.doc" + std::to_string(++apps), "Doc");
        sim::WindowList& windows = session.windowServer().windows();
        windows.focus(windows.add(pid, {"Doc", bounds}).window);
        return pid;
    }

    void moveCursor(Point p) { session.windowServer().cursor().moveTo(p); }
    void press(double accl = 0.3125, bool reverse = false, double interval = 0, uint64_t modkeys = 0) {
        controller->autoScroll(0, true, accl, reverse, interval, modkeys, nullptr);
    }
    void release() { controller->autoScroll(0, false, 0.3125, false, 0, 0, nullptr); }

    // The scrolls received since the last call.
    std::vector<Scroll> scrolls() {
        std::vector<Scroll> out;
        for (const auto& r : stream().received())
            if (r.event.type == kCGEventScrollWheel)
                out.push_back({r.time - t0, r.event.pointDelta[0], r.event.pointDelta[1], r.event.flags, r.pid});
        stream().clearReceived();
        return out;
    }

    pid_t editor = 0;
    int apps = 0;
    double t0 = 0;
};

TEST_F(AutoScroll, DistanceSetsTheAmountAndTheWait) {
    const struct {
        Point offset;  // of the cursor from the start, moved 5 ms after the press
        bool reverse;
        double interval;
        int64_t axis1, axis2;
        std::vector<double> times;  // of the scrolls within 30 ms
    } cases[] = {
        {{0, 10}, false, 0, 0, 0, {}},  // inside the dead zone
        {{0, 45}, false, 0, -3, 0, {0.010, 0.011, 0.012, 0.013, 0.014, 0.015}},
        {{0, 45}, true, 0, 3, 0, {0.010, 0.011, 0.012, 0.013, 0.014, 0.015}},
        {{-45, 0}, false, 0, 0, 3, {0.010, 0.011, 0.012, 0.013, 0.014, 0.015}},
        // polled every 50 ms: the move is seen at the first slice's end
        {{0, -45}, false, 0.05, 3, 0, {0.050, 0.051, 0.052, 0.053, 0.054, 0.055}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << " reverse " << c.reverse);
        moveCursor(kStart);
        stream().clearReceived();
        t0 = platform::clock().uptime();
        press(0.3125, c.reverse, c.interval);
        advance(0.005);
        moveCursor({kStart.x + c.offset.x, kStart.y + c.offset.y});
        advance(c.interval == 0 ? 0.0105 : 0.0505);
        const std::vector<Scroll> got = scrolls();
        controller->stopAutoScroll();
        advance(0.1);
        ASSERT_EQ(got.size(), c.times.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].time, c.times[i], 1e-6) << i;
            EXPECT_EQ(got[i].axis1, c.axis1);
            EXPECT_EQ(got[i].axis2, c.axis2);
            EXPECT_EQ(got[i].pid, editor);
        }
        scrolls();
    }
}

TEST_F(AutoScroll, AShortDistanceWaitsLonger) {
    t0 = platform::clock().uptime();
    press();
    advance(0.005);
    // 10 past the dead zone: 1 px every 0.667 s, counted from the start of
    // the wait that was running when the cursor moved.
    moveCursor({kStart.x, kStart.y - 25});
    advance(1.5);
    const std::vector<Scroll> got = scrolls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].time, 1 - 10 * 0.0333, 1e-6);
    EXPECT_NEAR(got[1].time - got[0].time, 1 - 10 * 0.0333, 1e-6);
    EXPECT_EQ(got[0].axis1, 1);
    controller->stopAutoScroll();
    advance(0.1);
}

TEST_F(AutoScroll, AQuickClickKeepsItRunningAndAHeldButtonStopsOnRelease) {
    const sim::Overlay& overlay = session.windowServer().overlay();
    press();
    advance(0.1);
    release();
    EXPECT_TRUE(controller->autoScrollShown());
    // The mouse mark, centred where scrolling started, above every window.
    EXPECT_EQ(overlay.shown(), (sim::Overlay::Shown{OverlayMark::Mouse, {{484, 384}, {32, 32}}}));
    moveCursor({kStart.x, kStart.y + 45});
    advance(0.05);
    EXPECT_FALSE(scrolls().empty());

    press();  // the next press of the action stops it
    EXPECT_EQ(controller->autoScrollMode, 0u);
    EXPECT_FALSE(overlay.shown());
    advance(0.05);
    scrolls();
    advance(0.05);
    EXPECT_TRUE(scrolls().empty());

    moveCursor(kStart);
    press();
    moveCursor({kStart.x, kStart.y + 45});
    advance(0.3);
    release();
    EXPECT_FALSE(controller->autoScrollShown());
    advance(0.05);
    scrolls();
    advance(0.05);
    EXPECT_TRUE(scrolls().empty());

    release();  // a stray release starts nothing
    controller->autoScroll(0, true, 21, false, 0, 0, nullptr);
    EXPECT_FALSE(controller->autoScrollShown()) << "acceleration out of range";
}

TEST_F(AutoScroll, ARestartAfterAStopHasOneLoopPosting) {
    press();
    controller->stopAutoScroll();
    press();
    moveCursor({kStart.x, kStart.y + 45});
    advance(0.0205);
    scrolls();
    advance(0.010);
    EXPECT_EQ(scrolls().size(), 10u) << "one scroll a millisecond";
    controller->stopAutoScroll();
    advance(0.1);
}

TEST_F(AutoScroll, NothingScrollsWhereAWindowInFrontCoversTheOneUnderTheStart) {
    const pid_t other = frontWindow({{480, 440}, {100, 100}});
    ASSERT_NE(other, editor);
    press();
    moveCursor({kStart.x, kStart.y + 45});  // over the window in front
    advance(0.1);
    EXPECT_TRUE(scrolls().empty());

    moveCursor({kStart.x - 30, kStart.y + 45});  // beside it, still over the window under the start
    advance(0.0105);
    const std::vector<Scroll> got = scrolls();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().axis1, -3);
    EXPECT_EQ(got.back().pid, other) << "the front application receives it";
    controller->stopAutoScroll();
    advance(0.1);
}

TEST_F(AutoScroll, ShiftLocksTheDominantAxis) {
    press();
    moveCursor({kStart.x - 75, kStart.y - 45});  // mostly left: axis 2 dominates
    advance(0.0105);
    std::vector<Scroll> got = scrolls();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().axis1, 3);
    EXPECT_EQ(got.back().axis2, 6);

    stream().setKeyboardFlags(kCGEventFlagMaskShift);
    advance(0.005);
    scrolls();
    moveCursor({kStart.x - 40, kStart.y - 75});  // now mostly up: still locked to axis 2
    advance(0.005);
    got = scrolls();
    ASSERT_FALSE(got.empty());
    for (const auto& s : got) {
        EXPECT_EQ(s.axis1, 0);
        EXPECT_EQ(s.flags & kCGEventFlagMaskShift, kCGEventFlagMaskShift);
    }
    EXPECT_EQ(got.back().axis2, 2);

    stream().setKeyboardFlags(0);
    advance(0.005);
    got = scrolls();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().axis1, 6);
    EXPECT_EQ(got.back().axis2, 2);
    controller->stopAutoScroll();
    advance(0.1);
}

TEST_F(AutoScroll, TheActionsOwnModifierKeysAreLeftOutUntilTheUserChangesThem) {
    stream().setKeyboardFlags(kCGEventFlagMaskCommand | kCGEventFlagMaskAlternate);
    press(0.3125, false, 0, /*left Command*/ 0x08);
    moveCursor({kStart.x, kStart.y + 45});
    advance(0.0105);
    std::vector<Scroll> got = scrolls();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().flags, kCGEventFlagMaskAlternate);

    stream().setKeyboardFlags(kCGEventFlagMaskCommand);
    advance(0.005);
    stream().setKeyboardFlags(kCGEventFlagMaskCommand | kCGEventFlagMaskAlternate);
    advance(0.005);
    got = scrolls();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().flags, kCGEventFlagMaskCommand | kCGEventFlagMaskAlternate);
    controller->stopAutoScroll();
    advance(0.1);
}

}  // namespace

namespace {

// A trackball's pointer interface, open, whose ball a test rolls.
class TrackballAutoScroll : public AutoScroll {
protected:
    void SetUp() override {
        AutoScroll::SetUp();
        const sim::EntryId entry = session.devices().addEntry(0, "IOHIDDevice", {});
        ball = session.devices().hid(entry);
        ball.setDescriptor(sim::descriptors::trackball());
        const IOObject handle = session.devices().handle(entry);
        device = registry().createHidDevice(handle);
        registry().release(handle);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->open(0), kIOReturnSuccess);
    }
    void roll(int8_t x, int8_t y) {
        const uint8_t report[] = {0, static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
        ball.sendInputReport(report);
    }

    sim::HidInterface ball;
    std::shared_ptr<HidDevice> device;
};

TEST_F(TrackballAutoScroll, NewBallMotionScrollsOnceAndUpIsUp) {
    const struct {
        bool reverse;
        double interval;
        int64_t axis1;
    } cases[] = {
        {false, 0, 100},  // rolled up (-5) by 2: +10, as the cursor above the start
        {true, 0, -100},
        {false, 0.05, 200},  // two rolls inside one step of five polls add up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " interval " << c.interval);
        controller->autoScroll(1, true, 2, c.reverse, c.interval, 0, device);
        EXPECT_EQ(controller->autoScrollMode, 2u);
        ASSERT_TRUE(session.windowServer().overlay().shown());
        EXPECT_EQ(session.windowServer().overlay().shown()->mark, OverlayMark::Trackball);
        advance(0.015);
        roll(0, -5);
        if (c.interval != 0) {
            advance(0.01);
            roll(0, -5);
        }
        advance(0.2);
        const std::vector<Scroll> got = scrolls();
        ASSERT_EQ(got.size(), 1u) << "polls without new motion post nothing";
        EXPECT_EQ(got[0].axis1, c.axis1);
        EXPECT_EQ(got[0].axis2, 0);
        controller->stopAutoScroll();
        EXPECT_FALSE(session.windowServer().overlay().shown()) << "the stop through the tap takes the mark away";
        advance(0.1);
    }
}

}  // namespace
