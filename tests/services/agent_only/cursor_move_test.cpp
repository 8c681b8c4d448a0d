// The cursor jump and glide on the virtual clock: steps, the final warp and
// event, and the glide giving way to the user.

#include "services/agent_only/cursor_move.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/events/event.h"
#include "platform/platform.h"
#include "platform/runtime/queues.h"
#include "services/errors.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/window_server.h"

using namespace platform;

namespace {

// Time here is virtual: it moves when the code under test waits or when a test advances the
// runtime, so step times can be compared almost exactly. The pointer and the event stream belong
// to the same simulated window server, which lets a test read both the warps made and the events
// posted.
class CursorMove : public ::testing::Test {
protected:
    CursorMove() { VT810errorBuf(true); }

    // Pending work runs first so that a move just posted has reached the stream. Other event types
    // are dropped, so an injected button press does not count.
    std::vector<sim::Received> mouseMoves() {
        session.runtime().runPending();
        std::vector<sim::Received> out;
        for (const auto& r : stream.received())
            if (r.event.type == kCGEventMouseMoved) out.push_back(r);
        return out;
    }
    // A glide on a worker, as the snapping callers run it.
    void glideOnWorker(Point from, Point to) {
        // The points are captured by value because the parameters may be gone when the worker
        // runs. The result goes into an atomic because another thread writes it; -1 means no glide
        // has returned yet.
        queues().dispatch([this, from, to] { status = VT846moveCursor(false, from.x, from.y, to.x, to.y); });
    }

    sim::Session session;
    sim::Cursor& mouse = session.windowServer().cursor();
    sim::EventStream& stream = session.windowServer().stream();
    std::atomic<int32_t> status{-1};
};

TEST_F(CursorMove, JumpPostsOneMouseMovedEventWithTheKeyboardFlags) {
    stream.setKeyboardFlags(kCGEventFlagMaskShift | 0x02);
    EXPECT_EQ(VT846moveCursor(true, 10, 10, 300.5, 200.25), 0);
    ASSERT_EQ(mouse.warps().size(), 1u);
    EXPECT_EQ(mouse.warps()[0].to, (Point{300.5, 200.25}));
    const auto moves = mouseMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].route, sim::Route::Session);
    EXPECT_EQ(moves[0].event.location, (Point{300.5, 200.25}));
    EXPECT_EQ(moves[0].event.flags, kCGEventFlagMaskShift | 0x02);
    EXPECT_EQ(moves[0].event.timestamp, UINT64_MAX);
}

TEST_F(CursorMove, GlideStepsEvery13msAndEndsOnTheTarget) {
    struct Case {
        Point from, to;
        size_t steps;  // warps before the final one
    };
    // The second offset, 300 by 400, is a 500 px diagonal: 500 / 70 keeps 7, plus 10 gives 17. The
    // last case has 699 / 70 = 9, plus 10, so 19.
    const Case cases[] = {
        {{0, 0}, {700, 0}, 20},        // 700 px: 700 / 70 + 10 steps of 35
        {{100, 100}, {400, 500}, 17},  // 500 px
        {{0, 0}, {69, 0}, 10},         // below 70 px: 10 steps
        {{50, 50}, {55, 50}, 0},       // too short for a first step of a pixel
        {{0.9, 0}, {700, 0}, 19},      // the distance counts whole pixels: 699
    };
    for (const Case& c : cases) {
        mouse.clearWarps();
        stream.clearReceived();
        // The clock runs on from case to case, so times are taken relative to this start.
        const double start = session.runtime().now();
        EXPECT_EQ(VT846moveCursor(false, c.from.x, c.from.y, c.to.x, c.to.y), 0);
        const auto warps = mouse.warps();
        // The extra one is the final warp, which happens even when there are no steps. The
        // assertion also guards the indexing below.
        ASSERT_EQ(warps.size(), c.steps + 1) << c.to.x;
        for (size_t i = 0; i < c.steps; ++i)
            EXPECT_NEAR(warps[i].time - start, kVT846glideStepSeconds * double(i), 1e-9) << i;
        EXPECT_EQ(warps.back().to, c.to);
        if (c.steps) {
            // Whole-pixel steps: the last one ends within a pixel of the target.
            EXPECT_NEAR(warps[c.steps - 1].to.x, c.to.x, 1.0);
            EXPECT_NEAR(warps[c.steps - 1].to.y, c.to.y, 1.0);
        }
        EXPECT_EQ(mouseMoves().size(), 1u);
    }
}

TEST_F(CursorMove, ButtonPressedDuringTheGlideStopsItWhereItIs) {
    glideOnWorker({0, 0}, {700, 0});
    // Warps at 0, 13, 26 and 39 ms come before this press at 50 ms, well short of the 20 steps a
    // full glide takes.
    stream.injectAfter(0.05, makeMouseEvent(kCGEventLeftMouseDown, {105, 0}, 0));
    session.runtime().advance(1.0);
    // A glide that gives way still counts as success.
    EXPECT_EQ(status, 0);
    const auto warps = mouse.warps();
    EXPECT_LT(warps.size(), 10u);
    EXPECT_NE(warps.back().to, (Point{700, 0}));
    EXPECT_TRUE(mouseMoves().empty());
}

TEST_F(CursorMove, UserMovingTheMouseIsToleratedOnceAndEndsTheGlideTheSecondTime) {
    for (int moves : {1, 2}) {
        mouse.clearWarps();
        stream.clearReceived();
        mouse.moveTo({0, 0});
        glideOnWorker({0, 0}, {700, 0});
        for (int i = 0; i < moves; ++i) {
            // Just over two steps pass before each user move, so the glide has warped again in
            // between and notices each displacement separately. The point used lies off the
            // glide's line, so the two cannot be confused.
            session.runtime().advance(0.03);
            mouse.moveTo({5, 300});
        }
        session.runtime().advance(1.0);
        EXPECT_EQ(status, 0);
        if (moves == 1) {
            EXPECT_EQ(mouse.warps().back().to, (Point{700, 0}));
            EXPECT_EQ(mouseMoves().size(), 1u);
        } else {
            EXPECT_EQ(mouse.position(), (Point{5, 300})) << "left where the user put it";
            EXPECT_TRUE(mouseMoves().empty());
        }
    }
}

TEST_F(CursorMove, FailedFinalWarpIsReportedAndPostsNothing) {
    mouse.setWarpResult(kCGErrorCannotComplete);
    // The caller gets the service's own code, while the system status, kCGErrorCannotComplete or
    // 1004, goes on the error stack as text.
    EXPECT_EQ(VT846moveCursor(true, 0, 0, 10, 10), 8460065);
    EXPECT_EQ(VT810takeErrorBuf()[0], "1004");
    EXPECT_TRUE(mouseMoves().empty());
}

}  // namespace
