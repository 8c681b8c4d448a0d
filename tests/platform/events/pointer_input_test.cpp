// A plugged mouse used as the user would: its report, then the system's
// events of it.
#include "sim/pointer_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/events/event_stream.h"
#include "platform/platform.h"
#include "sim/catalogue.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/window_server.h"

namespace {

using namespace platform;

struct Made {
    uint32_t type;
    int64_t button;
    Point at;
};

// eventsFor takes the buttons held before, the new report, the cursor and the flags, so each case
// runs without a session. Bit n of the mask is button n: 0x4 | 0x8 yields buttons 2 and 3.
TEST(PointerInput, EventsOfAReport) {
    struct Case {
        const char* what;
        uint32_t before;
        sim::PointerReport report;
        std::vector<Made> events;
    };
    const Point c{100, 100};
    // Motion is added to the cursor, so {3, -2} from {100, 100} lands on {103, 98}. With 0x6 held,
    // buttons 1 and 2 are down and the drag belongs to button 1.
    const Case cases[] = {
        {"left press", 0, {.buttons = 1}, {{kCGEventLeftMouseDown, 0, c}}},
        {"right release", 2, {}, {{kCGEventRightMouseUp, 1, c}}},
        {"middle and back pressed together, lowest first",
         0,
         {.buttons = 0x4 | 0x8},
         {{kCGEventOtherMouseDown, 2, c}, {kCGEventOtherMouseDown, 3, c}}},
        {"move", 0, {.dx = 3, .dy = -2}, {{kCGEventMouseMoved, 0, {103, 98}}}},
        {"drag of the lowest held button",
         0x6,
         {.buttons = 0x6, .dx = 1},
         {{kCGEventRightMouseDragged, 1, {101, 100}}}},
        {"press with motion: press at the cursor, then the drag",
         0,
         {.buttons = 4, .dy = 5},
         {{kCGEventOtherMouseDown, 2, c}, {kCGEventOtherMouseDragged, 2, {100, 105}}}},
        {"nothing changed", 1, {.buttons = 1}, {}},
    };
    for (const auto& k : cases) {
        auto got = sim::PointerInput::eventsFor(k.before, k.report, c, kCGEventFlagMaskShift);
        // A fatal check, because the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), k.events.size()) << k.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, k.events[i].type) << k.what;
            EXPECT_EQ(got[i].buttonNumber, k.events[i].button) << k.what;
            EXPECT_EQ(got[i].location, k.events[i].at) << k.what;
            EXPECT_EQ(got[i].flags, kCGEventFlagMaskShift) << k.what;
        }
    }
    auto wheel = sim::PointerInput::eventsFor(0, {.wheel = -1, .pan = 2}, c, 0);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].type, kCGEventScrollWheel);
    EXPECT_EQ(wheel[0].lineDelta[0], -1);
    EXPECT_EQ(wheel[0].lineDelta[1], -2);  // a pan to the right counts negative
}

TEST(PointerInput, StepsFollowTheDevicesButtonsAndTheCursor) {
    sim::Session session;
    auto& ws = session.windowServer();
    auto mouse = sim::plugUsbMouse(session.devices(), 5);
    ws.cursor().moveTo({10, 10});
    // The cursor is placed first, since the reports carry only relative motion and the final
    // location {14, 10} is 10 + 4 from that start.
    sim::PointerInput input(ws.stream(), ws.cursor());
    input.after(0.1, mouse, {.buttons = 1});
    input.after(0.2, mouse, {.buttons = 1, .dx = 4});
    // An empty report means no button is held, which after the earlier press becomes the release.
    input.after(0.3, mouse, {});
    // The delays all count from the same moment, not from one another, so advancing by 0.3 reaches
    // all three steps, including the one due exactly then.
    session.runtime().advance(0.3);

    auto got = ws.stream().received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].event.type, kCGEventLeftMouseDown);
    EXPECT_EQ(got[1].event.type, kCGEventLeftMouseDragged);
    EXPECT_EQ(got[1].event.deltaX, 4);
    EXPECT_EQ(got[2].event.type, kCGEventLeftMouseUp);
    EXPECT_EQ(got[2].event.location, (Point{14, 10}));
    EXPECT_EQ(got[2].route, sim::Route::Input);
    // 0.3 - 0.1 is not exactly 0.2 in doubles, hence the tolerance.
    EXPECT_NEAR(got[2].time - got[0].time, 0.2, 1e-9);
}

}  // namespace
