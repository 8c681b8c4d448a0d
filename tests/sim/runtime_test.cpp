// The simulated session's runtime: virtual time drives timers, performs and
// sleeping workers in order, and never waits for real time.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/distributed.h"
#include "platform/runtime/notifications.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/facts.h"
#include "sim/local_distributed.h"
#include "sim/runtime.h"
#include "sim/session.h"

namespace {

using platform::PerformKey;

// A log of (what, virtual seconds since the fixture began), written from any thread.
class Log {
public:
    // start is an uptime in seconds; every entry is stamped relative to it, so it must come from
    // the same clock that add reads.
    explicit Log(double start) : start_(start) {}
    // The clock is read while the lock is held, so when a worker and the main thread log close
    // together, the order of the entries agrees with the order of their stamps.
    void add(const std::string& what) {
        std::lock_guard lock(m_);
        double t = platform::clock().uptime() - start_;
        // Adding 0.5 before the cast rounds to the nearest millisecond. A wake at 0.0499999 s,
        // which the cast alone would turn into 49, is logged as "@50".
        entries_.push_back(what + "@" + std::to_string(static_cast<long>(t * 1000 + 0.5)));
    }
    // Taking also empties the log, so each check sees only what was added since the previous take.
    std::vector<std::string> take() {
        std::lock_guard lock(m_);
        return std::exchange(entries_, {});
    }

private:
    double start_;
    std::mutex m_;
    std::vector<std::string> entries_;
};

// Members are initialised in the order they are declared: the session has to exist before rt, loop
// and t0 are read from it, and log needs t0. Keep that order when adding fields.
class SimRuntime : public ::testing::Test {
protected:
    sim::Session session;
    sim::Runtime& rt = session.runtime();
    platform::RunLoop& loop = platform::mainLoop();
    // The origin of each test's timeline. Timers take absolute uptimes, so due dates are written
    // as t0 plus an offset, while advance takes a span.
    double t0 = rt.now();
    Log log{t0};
    using V = std::vector<std::string>;
};

TEST_F(SimRuntime, TimersFireInDueOrderWithMovedAndDisarmedDates) {
    loop.addTimer(t0 + 0.3, std::nullopt, [&] { log.add("a"); });
    auto b = loop.addTimer(t0 + 0.1, std::nullopt, [&] { log.add("b"); });
    auto c = loop.addTimer(t0 + 0.2, std::nullopt, [&] { log.add("c"); });
    // With no first date the timer exists but is not armed; setFireDate below gives it its first
    // one.
    auto d = loop.addTimer(std::nullopt, std::nullopt, [&] { log.add("d"); });
    // Equal dates fire in the order they were armed.
    loop.addTimer(t0 + 0.3, std::nullopt, [&] { log.add("a2"); });
    // Moving goes in each direction here: c comes forward from 200 to 50 ms, b loses its date, and
    // d gains one at 250 ms.
    loop.setFireDate(c, t0 + 0.05);
    loop.setFireDate(b, std::nullopt);
    loop.setFireDate(d, t0 + 0.25);

    // The window ends just before 300 ms, so both timers due then must still be waiting.
    rt.advance(0.29);
    EXPECT_EQ(log.take(), (V{"c@50", "d@250"}));
    // This reaches 300 ms exactly. A timer due at the very end of a window fires in it.
    rt.advance(0.01);
    EXPECT_EQ(log.take(), (V{"a@300", "a2@300"}));
    EXPECT_FALSE(loop.isValid(c));  // one-shot: gone once fired
    EXPECT_TRUE(loop.isValid(b));   // disarmed, still there
    // A long run past every date used above shows that the disarmed b does not fire at its old
    // one.
    rt.advance(10);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(SimRuntime, RepeatingAndNeverTimers) {
    // Repeats from its previous date; fire date is reported on the uptime scale.
    auto r = loop.addTimer(t0 + 0.1, 0.1, [&] { log.add("r"); });
    // A "never" timer fires only when moved, and stays valid after firing.
    auto n = loop.addTimer(std::nullopt, platform::kNever, [&] { log.add("n"); });
    // Moved on every event, as the tilt timer is: only the last date counts.
    for (int i = 0; i < 3; ++i) {
        // The date is relative to now, so the three rounds set 230, then 330 (from 100), then 430
        // (from 200). Each move comes before the earlier date is reached, and only 430 is left to
        // fire.
        loop.setFireIn(n, 0.23);
        rt.advance(0.1);
    }
    rt.advance(0.2);
    EXPECT_EQ(log.take(), (V{"r@100", "r@200", "r@300", "r@400", "n@430", "r@500"}));
    EXPECT_TRUE(loop.isValid(n));
    // After firing, n has no date but keeps its id, so it could be armed again with setFireIn.
    EXPECT_FALSE(loop.fireDate(n).has_value());
    // The fifth firing was at 0.5, and the next date is that date plus the interval of 0.1.
    EXPECT_DOUBLE_EQ(*loop.fireDate(r), t0 + 0.6);
    loop.invalidate(r);
    rt.advance(1);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(SimRuntime, TimerCallbackMayMoveOrInvalidateItself) {
    // The callback captures self by reference because the id is known only once addTimer has
    // returned. By the first firing it holds the real value.
    platform::TimerId self = 0;
    int fired = 0;
    self = loop.addTimer(t0 + 0.1, 0.1, [&] {
        // The firings are at 0.1 and 0.2. The second invalidates a repeating timer from inside its
        // own callback, and that must win over the rearming for 0.3.
        if (++fired == 2) loop.invalidate(self);
    });
    platform::TimerId mover = 0;
    int moves = 0;
    // The kNever interval keeps the timer valid after it fires, which is what lets the callback
    // arm it again. A one-shot timer would be gone afterwards.
    mover = loop.addTimer(t0 + 0.05, platform::kNever, [&] {
        ++moves;
        loop.setFireIn(mover, 0.5);
    });
    rt.advance(1.0);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(loop.isValid(self));
    EXPECT_EQ(moves, 2);  // at 0.05 and 0.55
    // The firing at 0.55 moved the date to 1.05, beyond the window of one second, so it is still
    // pending.
    EXPECT_DOUBLE_EQ(*loop.fireDate(mover), t0 + 1.05);
}

TEST_F(SimRuntime, DelayedPerformReplacedByNewRequestRunsOnce) {
    int target = 0, other = 0;
    // A request is identified by target, name and argument together. The closure takes no part, so
    // a new closure under an equal key replaces the old one.
    auto key = [&](const void* who, platform::Value arg) { return PerformKey{who, "setCursorSpeed", arg}; };
    // Due at 500 ms, but the equal request made at 300 ms drops it and starts the delay afresh,
    // giving 800.
    loop.performAfter(0.5, key(&target, 1), [&] { log.add("first"); });
    rt.advance(0.3);
    // Same target, work and an equal argument (1.0 == 1): replaces it.
    loop.performAfter(0.5, key(&target, 1.0), [&] { log.add("second"); });
    // Another argument or another target is separate work.
    loop.performAfter(0.1, key(&target, 2), [&] { log.add("arg2"); });
    loop.performAfter(0.1, key(&other, 1), [&] { log.add("other"); });
    rt.advance(1.0);
    // The two short requests were made at 300 ms with a delay of 100, so both are due at 400 and
    // run in the order they were made.
    EXPECT_EQ(log.take(), (V{"arg2@400", "other@400", "second@800"}));
}

TEST_F(SimRuntime, CancelByKeyAndByTarget) {
    int a = 0, b = 0;
    loop.performAfter(0.1, {&a, "x", "one"}, [&] { log.add("a-x"); });
    loop.performAfter(0.1, {&a, "y", platform::Value()}, [&] { log.add("a-y"); });
    loop.performAfter(0.1, {&b, "x", "one"}, [&] { log.add("b-x"); });
    loop.performAfter(0.1, {&b, "y", "two"}, [&] { log.add("b-y"); });
    // Cancelling by target alone drops both requests for a, whatever their names and arguments.
    loop.cancelPerforms(&a);
    loop.cancelPerform({&b, "y", "other"});  // argument differs: nothing
    EXPECT_TRUE(loop.hasPendingPerform({&b, "y", "two"}));
    loop.cancelPerform({&b, "y", "two"});
    EXPECT_FALSE(loop.hasPendingPerform({&b, "y", "two"}));
    rt.advance(1);
    // b-x has the same name and argument as the cancelled a-x. It survives because its target
    // differs.
    EXPECT_EQ(log.take(), (V{"b-x@100"}));
}

TEST_F(SimRuntime, ZeroDelayMeansNextPass) {
    int k = 0;
    // The perform is requested before the inner post, yet it logs last: work posted during a pass
    // runs ahead of a perform with zero delay.
    loop.post([&] {
        loop.performAfter(0, {&k, "later", {}}, [&] { log.add("perform"); });
        loop.post([&] { log.add("posted-again"); });
        log.add("posted");
    });
    rt.runPending();
    EXPECT_EQ(log.take(), (V{"posted@0", "posted-again@0", "perform@0"}));
    // Running what is pending must not move the clock, even with a delayed perform in the queue.
    EXPECT_EQ(rt.now(), t0);
}

TEST_F(SimRuntime, WorkerPollingEveryHundredthRunsExactlyTenTimesInATenth) {
    // The counters are atomic because a worker thread writes them while the test thread reads
    // them.
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};
    platform::queues().dispatch([&] {
        auto& clock = platform::clock();
        double end = clock.uptime() + 0.1;
        // The worker runs at 0, 10, 20 and so on up to 90 ms. On waking at 100 the condition
        // fails, so there are ten runs and not eleven.
        while (clock.uptime() < end) {
            ++runs;
            clock.sleepFor(0.01);
        }
        done = true;
    });
    rt.advance(0.05);
    // Those at 0, 10, 20, 30, 40 and 50 ms: six, counting the wake exactly at the end of the
    // window.
    EXPECT_EQ(runs, 6);  // what is due at the end of the window runs in it
    rt.advance(0.05);
    EXPECT_EQ(runs, 10);
    // The wake at 100 ms is also due at the end of its window, so the worker has left its loop by
    // now.
    EXPECT_TRUE(done);
}

TEST_F(SimRuntime, LongVirtualSleepsTakeNoRealTime) {
    std::atomic<int> retries{0};
    std::atomic<bool> stop{false};
    platform::queues().dispatch([&] {
        while (!stop) {
            platform::clock().sleepFor(3.0);
            ++retries;
        }
    });
    rt.advance(3600 * 24);
    // 86400 seconds divided by 3 gives 28800 wakes, the last of them exactly at the end of the
    // day.
    EXPECT_EQ(retries, 28800);
    // The worker is asleep again at this point. The advance below lets it wake, see the flag and
    // return before the locals it captured by reference go away.
    stop = true;
    rt.advance(3.0);
}

TEST_F(SimRuntime, WorkersAndTimersInterleaveInTimeOrder) {
    platform::queues().dispatch([&] {
        platform::clock().sleepFor(0.03);
        log.add("A");
    });
    platform::queues().dispatch([&] {
        platform::clock().sleepFor(0.02);
        log.add("B1");
        // A timer armed by a worker inside the window still fires in it.
        platform::mainLoop().addTimer(platform::clock().uptime() + 0.005, std::nullopt, [&] { log.add("T2"); });
        // This sleep starts at 20 ms, so B2 comes at 40, after T2 at 25, A at 30 and T at 35.
        platform::clock().sleepFor(0.02);
        log.add("B2");
    });
    loop.addTimer(t0 + 0.035, std::nullopt, [&] { log.add("T"); });
    rt.advance(0.1);
    EXPECT_EQ(log.take(), (V{"B1@20", "T2@25", "A@30", "T@35", "B2@40"}));
}

TEST_F(SimRuntime, MainThreadSleepMovesTimeButRunsNoTimers) {
    std::atomic<int> woke{0};
    platform::queues().dispatch([&] {
        platform::clock().sleepFor(0.02);
        ++woke;
    });
    // Due in the middle of the main thread's sleep, when the loop is still inside the posted
    // callback and cannot fire it.
    loop.addTimer(t0 + 0.01, std::nullopt, [&] { log.add("timer"); });
    loop.post([&] {
        platform::clock().sleepFor(0.06);  // a vendor report pause on main
        log.add("after-sleep");
    });
    rt.runPending();
    // The worker's wake at 20 ms lies within the main thread's sleep of 60, so it ran on the way.
    EXPECT_EQ(woke, 1);
    EXPECT_EQ(rt.now(), t0 + 0.06);
    rt.runPending();  // the timer was due while main slept: it runs late, now
    EXPECT_EQ(log.take(), (V{"after-sleep@60", "timer@60"}));
}

TEST_F(SimRuntime, SynchronousHandOffFromQueueAndItsFailureAfterStop) {
    std::atomic<int> answers{0};
    std::atomic<bool> onMain{false};
    std::atomic<bool> result{false};
    platform::queues().dispatch([&] {
        int level = 0;
        // runSync holds the worker until the main thread has run the block. That is why level can
        // be a plain int written on one thread and read on the other.
        result = platform::mainLoop().runSync([&] {
            onMain = platform::mainLoop().isMainThread();
            level = 3;
        });
        answers = level;
    });
    // The worker waits for the main loop here, so this call has to serve the hand-off as well as
    // let the worker go on.
    rt.runPending();
    EXPECT_TRUE(result);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(answers, 3);

    // A worker already waiting when the loop stops is released with false...
    std::atomic<int> ran{0};
    // -1 means no result yet. The first hand-off stores its bool, so a refusal reads as 0; the
    // second stores 1 or 2, so its result cannot be mistaken for what the first left behind.
    std::atomic<int> outcome{-1};
    platform::queues().dispatch([&] { outcome = platform::mainLoop().runSync([&] { ++ran; }); });
    platform::clock().sleepFor(0.001);  // main busy: the worker posts and waits
    // The stop comes while the block is posted but not yet run, because the main thread has not
    // returned to its loop since.
    loop.stop();
    rt.advance(0.001);
    EXPECT_EQ(outcome, 0);
    // ...and one that asks afterwards fails at once.
    platform::queues().dispatch([&] { outcome = platform::mainLoop().runSync([&] { ++ran; }) ? 1 : 2; });
    rt.advance(0.001);
    EXPECT_EQ(outcome, 2);
    // Neither refused block ran: false means the work was not done, not that it was done late.
    EXPECT_EQ(ran, 0);
    // On the main thread the work just runs.
    EXPECT_TRUE(loop.runSync([&] { ++ran; }));
    // No loop pass is needed on the main thread, so this works even after the stop.
    EXPECT_EQ(ran, 1);
}

TEST_F(SimRuntime, RunForAndRunUntilStop) {
    loop.addTimer(t0 + 0.5, std::nullopt, [&] { log.add("half"); });
    loop.addTimer(t0 + 2.0, std::nullopt, [&] {
        log.add("stop");
        loop.stop();
    });
    loop.addTimer(t0 + 3.0, std::nullopt, [&] { log.add("never"); });
    // Fires the timer at 500 ms and then carries the clock to the full second, although nothing is
    // due there.
    loop.runFor(1.0);
    EXPECT_EQ(rt.now(), t0 + 1.0);
    // run has no end time of its own. It jumps to the timer at 2.0, whose callback stops the loop,
    // so the one at 3.0 is not reached.
    loop.run();
    EXPECT_EQ(log.take(), (V{"half@500", "stop@2000"}));
    EXPECT_EQ(rt.now(), t0 + 2.0);
    rt.advance(5);  // a stopped loop fires nothing more
    EXPECT_TRUE(log.take().empty());
}

TEST_F(SimRuntime, SerialQueueRunsInOrderAndCancelsWhatHasNotStarted) {
    auto q = platform::makeSerialQueue("setup");
    // Each operation captures i by value, since the loop variable is gone by the time it runs.
    for (int i = 1; i <= 3; ++i)
        q->addOperation([&, i] {
            platform::clock().sleepFor(0.06);
            log.add("op" + std::to_string(i));
        });
    rt.runPending();
    // The count includes the running operation, which is asleep until 60 ms.
    EXPECT_EQ(q->operationCount(), 3u);  // one running, two waiting
    rt.advance(0.06);
    EXPECT_EQ(q->operationCount(), 2u);
    // At 60 ms op1 is done and op2 has started, so only op3 is dropped; op2 still ends at 120.
    q->cancelAllOperations();
    EXPECT_EQ(q->operationCount(), 1u);  // the running one finishes
    rt.advance(1);
    EXPECT_EQ(q->operationCount(), 0u);
    // Cancelling does not close the queue: an operation added later runs normally, here at 60 +
    // 1000 ms.
    q->addOperation([&] { log.add("op4"); });
    rt.runPending();
    EXPECT_EQ(log.take(), (V{"op1@60", "op2@120", "op4@1060"}));
}

TEST_F(SimRuntime, DestroyingAQueueWaitsForItsRunningOperationOnVirtualTime) {
    auto q = platform::makeSerialQueue("setup");
    q->addOperation([&] {
        platform::clock().sleepFor(0.2);
        log.add("done");
    });
    q->addOperation([&] { log.add("dropped"); });
    // Starts the first operation, so that the reset finds it asleep part way through and the
    // second still waiting.
    rt.runPending();
    // Blocks until the running operation ends, which moves the clock to 200 ms with no call to
    // advance. The waiting operation is discarded.
    q.reset();
    EXPECT_EQ(log.take(), (V{"done@200"}));
}

// A worker letting go of a queue waits as a sleeper does: the clock moves on
// to the operation's wake time instead of waiting for the waiter.
TEST_F(SimRuntime, AWorkerDestroyingAQueueWaitsOnVirtualTimeToo) {
    platform::queues().dispatch([&] {
        auto q = platform::makeSerialQueue("setup");
        q->addOperation([&] {
            platform::clock().sleepFor(0.2);
            log.add("done");
        });
        platform::clock().sleepFor(0.01);  // the operation has started
        // Called at 10 ms while the operation sleeps until 200. Both threads are then waiting, so
        // the clock must move for either to go on, and "released" carries the same time as "done".
        q.reset();
        log.add("released");
    });
    rt.advance(1);
    EXPECT_EQ(log.take(), (V{"done@200", "released@200"}));
}

// Work a stop drops in the middle of a pass goes after the loop's lock is
// released, since what it holds may post as it goes.
TEST_F(SimRuntime, WorkDroppedByAStopMidPassMayPostAsItGoes) {
    struct PostsWhenGone {
        std::atomic<bool>& gone;
        ~PostsWhenGone() {
            platform::mainLoop().post([] {});
            // Set only after post has returned, so a true value shows that the call into the loop
            // came back.
            gone = true;
        }
    };
    std::atomic<bool> gone{false};
    // Runs first in the pass and stops the loop, so the closure posted next is dropped without
    // being run.
    loop.post([&] { loop.stop(); });
    // The closure holds the only reference, so destroying it runs the destructor above.
    loop.post([g = std::make_shared<PostsWhenGone>(gone)] {});
    rt.runPending();
    EXPECT_TRUE(gone);
}

TEST_F(SimRuntime, TimebaseAndAbsoluteTime) {
    auto& clock = platform::clock();
    uint32_t n = 0, d = 0;
    ASSERT_TRUE(clock.timebase(n, d));
    // The default ratio is 1/1, which makes a machine tick one nanosecond.
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(d, 1u);
    rt.setTimebase(125, 3);
    // Read after the ratio changes, since the same instant gives another tick count under another
    // ratio.
    uint64_t before = clock.machineTime();
    double abs = clock.absoluteTime();
    rt.advance(1.0);
    EXPECT_EQ(clock.machineTime() - before, 24000000u);  // 1e9 ns * 3 / 125
    ASSERT_TRUE(clock.timebase(n, d));
    // Multiplying the ticks by n/d has to lead back to the runtime's own time in seconds.
    EXPECT_DOUBLE_EQ(platform::machineToSeconds(clock.machineTime(), n, d), rt.now());
    EXPECT_DOUBLE_EQ(clock.absoluteTime() - abs, 1.0);
    rt.setTimebaseFails(true);
    EXPECT_FALSE(clock.timebase(n, d));
}

TEST_F(SimRuntime, FileDescriptorSource) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    auto src = loop.addSource(fds[0], POLLIN, [&](short revents) {
        char buf[16];
        // Reading only when POLLIN is set keeps the main thread from blocking on an empty pipe.
        if (revents & POLLIN) got.append(buf, static_cast<size_t>(read(fds[0], buf, sizeof buf)));
    });
    rt.runPending();
    EXPECT_EQ(got, "");
    ASSERT_EQ(write(fds[1], "hid", 3), 3);
    rt.runPending();
    EXPECT_EQ(got, "hid");
    loop.removeSource(src);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The byte stays unread in the pipe: the descriptor is readable, but its source has been
    // removed.
    rt.runPending();
    EXPECT_EQ(got, "hid");
    close(fds[0]);
    close(fds[1]);
}

TEST_F(SimRuntime, LocalNotificationsByNameAndObjectOnTheMainThread) {
    auto& nc = platform::notifications();
    int ctx = 0, otherCtx = 0, owner = 0;
    // The first argument names the owner used for removal, and the third limits delivery to posts
    // about that object.
    nc.addObserver(&owner, "changed", &ctx, [&](const platform::Notification& n) { log.add("ctx:" + n.name); });
    nc.addObserver(&owner, "", nullptr, [&](const platform::Notification& n) { log.add("any:" + n.name); });
    auto late = nc.addObserver(nullptr, "changed", nullptr, [&](const platform::Notification&) { log.add("late"); });
    // Registered after "late", so during the first post "late" still runs before this observer
    // removes it.
    nc.addObserver(nullptr, "changed", nullptr, [&](const platform::Notification&) { nc.removeObserver(late); });

    // Delivery on the main thread happens inside post, so the log can be checked with no pass in
    // between. The other object keeps the ctx observer silent.
    nc.post("changed", &otherCtx);
    EXPECT_EQ(log.take(), (V{"any:changed@0", "late@0"}));
    nc.post("changed", &ctx);  // "late" was removed by the observer after it
    EXPECT_EQ(log.take(), (V{"ctx:changed@0", "any:changed@0"}));

    std::atomic<bool> deliveredOnMain{false};
    nc.addObserver(nullptr, "fromWorker", nullptr,
                   [&](const platform::Notification&) { deliveredOnMain = platform::mainLoop().isMainThread(); });
    platform::queues().dispatch([&] { platform::notifications().post("fromWorker"); });
    // A post from a worker is delivered on the main thread, so it needs a pass of the loop.
    rt.runPending();
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(log.take(), (V{"any:fromWorker@0"}));
    // Removes both observers registered under this owner at once. The one that removes "late"
    // remains, but it logs nothing.
    nc.removeObservers(&owner);
    nc.post("changed", &ctx);
    EXPECT_EQ(log.take(), V{});
}

TEST_F(SimRuntime, DistributedNotificationsCarryTheSendersUid) {
    auto& dc = platform::distributed();
    std::vector<platform::DistributedNotification> got;
    dc.addObserver("vantorel.qvdr", std::nullopt,
                   [&](const platform::DistributedNotification& n) { got.push_back(n); });
    // This observer accepts one object only, so the injected "not-this" is filtered out and two
    // notifications arrive, not three.
    dc.addObserver("other", std::string("only-this"),
                   [&](const platform::DistributedNotification& n) { got.push_back(n); });

    platform::Dictionary info{{"Command", "Device Action Cmd"}, {"VID", 1133}};
    ASSERT_TRUE(dc.post("vantorel.qvdr", "vantorel.prefpane.Quorvel", info));
    // Injection stands for another process, here with uid 502, while post uses the session's own
    // user.
    rt.distributed().inject("vantorel.qvdr", "x", {}, 502);
    rt.distributed().inject("other", "not-this", {}, 501);
    EXPECT_TRUE(got.empty());  // delivered on the next pass, as from outside
    rt.runPending();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].senderUid, platform::facts().userID());  // the session's own user
    EXPECT_EQ(got[0].object, "vantorel.prefpane.Quorvel");
    EXPECT_EQ(got[0].userInfo, info);
    EXPECT_EQ(got[1].senderUid, 502u);
    // Only what the code under test posted is recorded; the injected notifications do not count.
    ASSERT_EQ(rt.distributed().posts().size(), 1u);
    rt.distributed().setPostFails(true);
    EXPECT_FALSE(dc.post("vantorel.qvdr", "", {}));
}

TEST_F(SimRuntime, QueryAnswersAndTimesOut) {
    auto& dc = platform::distributed();
    const std::string agent = "vantorel.tarn.Quorvel";
    EXPECT_EQ(dc.query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::NoService);
    uint32_t seenUid = 0;
    // The handler has three outcomes for the asker: true, false, or no value, which the query
    // reports as NoAnswer.
    ASSERT_TRUE(dc.serveQueries(agent, [&](const std::string& req, uint32_t uid) -> std::optional<bool> {
        seenUid = uid;
        if (req == "AXAPIEnabled Req") return true;
        return std::nullopt;
    }));
    // An agent name can have one server at a time. The second is refused and the first goes on
    // answering.
    EXPECT_FALSE(dc.serveQueries(agent, [](const std::string&, uint32_t) { return std::optional<bool>(); }));
    auto r = dc.query(agent, "AXAPIEnabled Req", 1.0);
    EXPECT_EQ(r.status, platform::QueryStatus::Answered);
    EXPECT_TRUE(r.answer);
    EXPECT_EQ(seenUid, platform::facts().userID());
    EXPECT_EQ(dc.query(agent, "Other Req", 1.0).status, platform::QueryStatus::NoAnswer);
    rt.distributed().setUnresponsive(agent, true);
    EXPECT_EQ(dc.query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::TimedOut);
    // Exactly one second has passed, so the earlier queries, answered or not, took no virtual
    // time.
    EXPECT_EQ(rt.now(), t0 + 1.0);  // the pane waited out its second
    dc.stopServing(agent);
    EXPECT_EQ(dc.query(agent, "AXAPIEnabled Req", 1.0).status, platform::QueryStatus::NoService);
}

}  // namespace
