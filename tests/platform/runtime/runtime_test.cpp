// The production runtime pieces that need no real waiting: tick conversions,
// the poll loop's hand-offs and sources, and the thread queues.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/coordinator.h"
#include "platform/runtime/poll_run_loop.h"
#include "platform/runtime/thread_queues.h"

namespace {

// Each row is checked both ways, so a tick count must survive the round trip exactly. A tick lasts
// numer/denom nanoseconds: 24000000 ticks at 125/3 make 1000000000 ns, or 1 s. In the last row
// ticks times 125 no longer fits 64 bits, yet both directions must still be exact.
TEST(MachineTime, ConversionsAreExactAndClamped) {
    struct Case {
        uint64_t ticks;
        uint32_t numer, denom;
        double seconds;
    };
    const Case cases[] = {
        {0, 1, 1, 0.0},
        {1500000000, 1, 1, 1.5},
        {24000000, 125, 3, 1.0},
        {3, 125, 3, 125e-9},
        {18000000000000000000u, 1, 1, 18000000000.0},  // no overflow in the product
        {18000000000000000000u, 125, 3, 750000000000.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(platform::machineToSeconds(c.ticks, c.numer, c.denom), c.seconds) << c.ticks;
        EXPECT_EQ(platform::secondsToMachine(c.seconds, c.numer, c.denom), c.ticks) << c.seconds;
    }
    // A negative time and a zero numerator or denominator answer 0 instead of wrapping round or
    // dividing by zero.
    EXPECT_EQ(platform::secondsToMachine(-1.0, 1, 1), 0u);
    EXPECT_EQ(platform::secondsToMachine(0.5, 0, 1), 0u);
    EXPECT_EQ(platform::machineToSeconds(10, 1, 0), 0.0);
}

class PollLoop : public ::testing::Test {
protected:
    // The clock stays declared before the loop, which is built from it and is destroyed first.
    platform::SystemClock clock;
    platform::PollRunLoop loop{clock};
};

// The post may land before run() starts or while it waits. Either way the work must run, because
// nothing else stops the loop.
TEST_F(PollLoop, WorkPostedFromAnotherThreadWakesTheLoop) {
    std::atomic<bool> onMain{false};
    std::thread t([&] {
        loop.post([&] {
            onMain = loop.isMainThread();
            loop.stop();
        });
    });
    loop.run();
    t.join();
    EXPECT_TRUE(onMain);
}

TEST_F(PollLoop, SynchronousHandOffAndItsFailureAfterStop) {
    int level = 0;
    // late starts as true, so only a refused second call can turn it false. That call must also
    // return without waiting for a loop that has stopped, or join() would hang.
    bool first = false, late = true;
    std::thread t([&] {
        first = loop.runSync([&] { level = 3; });
        loop.stop();
        late = loop.runSync([&] { level = 4; });
    });
    loop.run();
    t.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(late);
    EXPECT_EQ(level, 3);
}

// Earlier due times run first and equal ones in the order they were added, which gives 1, 2, 3.
// The pipe already holds a byte, so its source is ready in the same run, but comes after the due
// timers and then stops the loop.
TEST_F(PollLoop, DueTimersAndSourcesRunWithoutWaiting) {
    std::vector<int> order;
    double past = clock.uptime() - 1;
    loop.addTimer(past, std::nullopt, [&] { order.push_back(2); });
    loop.addTimer(past - 1, std::nullopt, [&] { order.push_back(1); });
    loop.addTimer(past, std::nullopt, [&] { order.push_back(3); });
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.addSource(fds[0], POLLIN, [&](short) {
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        order.push_back(4);
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    close(fds[0]);
    close(fds[1]);
}

TEST(ThreadQueuesReal, SerialQueueOrderCountAndCancel) {
    platform::Coordinator co;
    platform::ThreadQueues queues(co);
    auto q = queues.makeSerialQueue("setup");
    std::promise<void> started, release;
    auto releaseF = release.get_future().share();
    std::vector<int> ran;
    q->addOperation([&] {
        started.set_value();
        releaseF.wait();
        ran.push_back(1);
    });
    q->addOperation([&] { ran.push_back(2); });
    // The first operation must be running before the count and the cancel; otherwise the cancel
    // could drop it too. The running operation counts, so the count goes from 2 to 1 when the
    // waiting one is cancelled, and the queue still accepts a third.
    started.get_future().wait();
    EXPECT_EQ(q->operationCount(), 2u);
    q->cancelAllOperations();
    EXPECT_EQ(q->operationCount(), 1u);
    std::promise<void> third;
    q->addOperation([&] {
        ran.push_back(3);
        third.set_value();
    });
    release.set_value();
    third.get_future().wait();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    std::promise<int> fromPool;
    queues.dispatch([&] { fromPool.set_value(7); });
    EXPECT_EQ(fromPool.get_future().get(), 7);
}

}  // namespace
