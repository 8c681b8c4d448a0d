// The run loop over Qt's event loop: performs and timers, their cancelling,
// descriptor sources, and work handed over from other threads. Real time
// cannot be simulated here, so every case waits only for work already due,
// by processing events a bounded number of times.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "prefpane/host/qt_run_loop.h"
#include "prefpane/qt_application.h"

namespace {

class QtRunLoopTest : public ::testing::Test {
protected:
    // Processes what is pending until the condition holds; a bounded count,
    // never a sleep.
    static bool settle(const std::function<bool()>& done,
                       QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
        for (int i = 0; i < 200 && !done(); ++i) QCoreApplication::processEvents(flags);
        return done();
    }
    static void drain() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    // Before the loop: it joins the application's event dispatcher.
    QApplication& application = qvtest::qtApplication();
    platform::SystemClock clock;
    QtRunLoop loop{clock};
};

TEST_F(QtRunLoopTest, PerformsRunOncePerKeyAndCancelledOnesNever) {
    std::vector<std::string> ran;
    const int target = 0;
    platform::PerformKey save{&target, "save", {}};
    loop.performAfter(0, save, [&] { ran.push_back("first save"); });
    loop.performAfter(0, save, [&] { ran.push_back("latest save"); });
    loop.performAfter(0, {&target, "send", {}}, [&] { ran.push_back("send"); });
    loop.performAfter(0, {&target, "dropped", {}}, [&] { ran.push_back("dropped"); });
    loop.cancelPerform({&target, "dropped", {}});
    EXPECT_TRUE(loop.hasPendingPerform(save));
    EXPECT_TRUE(settle([&] { return ran.size() >= 2; }));
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"latest save", "send"}));
    EXPECT_FALSE(loop.hasPendingPerform(save));
}

TEST_F(QtRunLoopTest, TimersFireWhenDueAndNotOnceInvalidated) {
    int fired = 0, invalid = 0;
    const platform::TimerId kept = loop.addTimer(clock.uptime(), std::nullopt, [&] { ++fired; });
    const platform::TimerId gone = loop.addTimer(clock.uptime(), std::nullopt, [&] { ++invalid; });
    loop.invalidate(gone);
    // Disarmed until moved: then it fires too, and stays valid.
    int moved = 0;
    const platform::TimerId later = loop.addTimer(std::nullopt, platform::kNever, [&] { ++moved; });
    loop.setFireDate(later, clock.uptime());
    EXPECT_TRUE(settle([&] { return fired == 1 && moved == 1; }));
    drain();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(invalid, 0);
    EXPECT_FALSE(loop.isValid(kept));
    EXPECT_TRUE(loop.isValid(later));
}

TEST_F(QtRunLoopTest, WorkFromAnotherThreadRunsOnTheMainThread) {
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> posted{false};
    std::thread::id postedOn;
    std::thread poster([&] {
        loop.post([&] {
            postedOn = std::this_thread::get_id();
            posted = true;
        });
    });
    poster.join();
    EXPECT_TRUE(settle([&] { return posted.load(); }));
    EXPECT_EQ(postedOn, main);

    // runSync waits for the main thread, which keeps processing events
    // (waiting for them: the hand-off arrives as one).
    std::atomic<bool> ran{false}, result{false};
    std::thread::id syncOn;
    std::thread waiter([&] {
        result = loop.runSync([&] {
            syncOn = std::this_thread::get_id();
            ran = true;
        });
    });
    EXPECT_TRUE(settle([&] { return ran.load(); }, QEventLoop::WaitForMoreEvents));
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(syncOn, main);
}

TEST_F(QtRunLoopTest, SourcesHearTheirDescriptorAndRunEndsAtStop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int heard = 0;
    const platform::SourceId source = loop.addSource(fds[0], POLLIN, [&](short revents) {
        char byte;
        if (revents & POLLIN && read(fds[0], &byte, 1) == 1) ++heard;
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(settle([&] { return heard == 1; }));
    loop.removeSource(source);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    drain();
    EXPECT_EQ(heard, 1);
    close(fds[0]);
    close(fds[1]);

    // run() returns once the work it runs stops the loop; after that
    // nothing more is taken.
    loop.post([&] { loop.stop(); });
    loop.run();
    EXPECT_TRUE(loop.stopped());
    bool late = false;
    loop.post([&] { late = true; });
    std::atomic<bool> refused{false};
    std::thread([&] { refused = !loop.runSync([] {}); }).join();
    drain();
    EXPECT_FALSE(late);
    EXPECT_TRUE(refused);
}

}  // namespace
