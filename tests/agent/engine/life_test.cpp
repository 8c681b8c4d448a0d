// Start-up and shut-down of the agent's controller.

#include <sys/xattr.h>

#include <csignal>

#include "engine_fixture.h"
#include "platform/foundation/value.h"
#include "settings/kinds/shortcut.h"
#include "sim/cursor.h"
#include "sim/user_session.h"

namespace qvtest {
namespace {

// Starts and stops the controller in a simulated session and checks what exists at each point:
// devices, event tap, observers, signal handlers and running loops. start() loads devices at once
// but leaves the tap to the first run-loop pass, so a test that looks at the tap needs
// startAgent() or runPending() first. stop() undoes this and may be called before a start, twice,
// or after a failed start. A fatal end is a thrown sim::ProcessEnded in the ordinary tests, while
// the crash tests let a child process really die.
class Life : public EngineFixture {};

TEST_F(Life, DevicesPresentAtLaunchLoadBeforeTheTapWhichComesOnTheFirstPass) {
    auto mouse = sim::plugUsbMouse(session.devices(), 5);
    auto ball = sim::plugTrackball(session.devices());
    // Called directly, without a run-loop pass, so that the state between start() and the first
    // pass can be seen.
    controller->start();
    EXPECT_EQ(devices().size(), 2u);
    for (const auto& d : devices()) EXPECT_NE(d->deviceObj, nullptr);
    EXPECT_EQ(stream().taps(), 0u);
    EXPECT_FALSE(controller->frontBundleID());

    // Brought to the front before the first pass, which therefore has to find it by itself.
    const pid_t finder = session.system().workspace().launch("com.example.finder", "Finder");
    session.system().workspace().setFrontmost(finder);
    runPending();
    EXPECT_EQ(stream().taps(), 1u);
    EXPECT_EQ(controller->frontBundleID(), "com.example.finder");  // the watcher ran after the tap
    // With a zero interval, macOS doesn't hold back the user's own hardware events after a
    // synthetic one is posted.
    EXPECT_EQ(stream().localEventsSuppressionInterval(), 0.0);
}

TEST_F(Life, ShutDownRunsOnceAndUndoesEverything) {
    sim::plugUsbMouse(session.devices(), 5);
    startAgent();
    ASSERT_EQ(stream().taps(), 1u);
    controller->stop();
    EXPECT_EQ(stream().taps(), 0u);
    EXPECT_EQ(controller->ioResourceList(), nullptr);
    EXPECT_EQ(controller->managedObjectContext(), nullptr);
    controller->stop();  // nothing left to undo, and nothing breaks
    EXPECT_TRUE(controller->stopped());
    // After shut-down the session's changes reach nothing.
    session.windowServer().userSession().lockScreen();
    runPending();
}

TEST_F(Life, StopBeforeStartAndAfterAFatalStartUpSkipWhatNeverStarted) {
    controller->stop();
    // Stopping a controller that was never started returns without marking it stopped, so
    // stopped() means that a real shut-down has run.
    EXPECT_FALSE(controller->stopped());  // nothing had started

    auto fresh = std::make_unique<AppControllerClass>(&*bundle);
    // Has to be set before the first pass. start() itself returns normally, and the failure comes
    // out of runPending(), where the tap is created.
    stream().failTapCreation(true);
    sim::plugUsbMouse(session.devices(), 5);
    fresh->start();
    // The simulated process end is an exception, so the test can go on and look at the exit
    // status.
    EXPECT_THROW(runPending(), sim::ProcessEnded);
    EXPECT_EQ(session.system().process().exitStatus(), kVT810fatalExitStatus);
    fresh->stop();
    EXPECT_EQ(stream().taps(), 0u);
}

TEST_F(Life, OtherRunningCopies) {
    struct Case {
        const char* version;
        bool fatal;
    };
    // The older copy, 4.9.9, is asked to quit and the agent starts; for 5.0.0 and 5.2.1 the agent
    // ends itself instead.
    for (const Case& c : {Case{"4.9.9", false}, Case{"5.0.0", true}, Case{"5.2.1", true}}) {
        SCOPED_TRACE(c.version);
        platform::Dictionary info;
        info["CFBundleIdentifier"] = kQV100agentBundleIdentifier;
        info["CFBundleShortVersionString"] = c.version;
        info["CFBundleVersion"] = c.version;
        // The running-application record below gets no version, so the agent can learn it just
        // from the bundle written at that path.
        const auto other = writeBundle(dir.path() / (std::string(c.version) + ".app"), info);
        platform::RunningApplication app;
        app.bundleIdentifier = kQV100agentBundleIdentifier;
        app.bundlePath = dir.path() / (std::string(c.version) + ".app");
        app.regular = false;
        const pid_t pid = session.system().workspace().launch(app);

        AppControllerClass agent(&*bundle);
        if (c.fatal) {
            EXPECT_THROW(agent.start(), sim::ProcessEnded);
            // When the agent gives way, it must leave the other copy alone.
            EXPECT_EQ(session.system().workspace().terminateRequests(pid), 0);
            const auto shown = session.system().alerts().shown();
            ASSERT_FALSE(shown.empty());
            ASSERT_TRUE(shown.back().error);
            EXPECT_NE(shown.back().error->recoverySuggestion.find("100.0769"), std::string::npos);
        } else {
            agent.start();
            EXPECT_EQ(session.system().workspace().terminateRequests(pid), 1);
        }
        agent.stop();
        // Removes this copy, so the next round meets a single other one.
        session.system().workspace().quit(pid);
    }
}

TEST_F(Life, MachineTicksAndSecondsOnAnOddTimebase) {
    // One tick is 125/3 ns, so 0.5 s is 500,000,000 * 3 / 125 = 12,000,000 ticks. It is set before
    // the agent starts, so that eventDelayMach is worked out with it.
    session.runtime().setTimebase(125, 3);
    startAgent();
    EXPECT_NEAR(controller->machToSec(controller->secToMach(0.5)), 0.5, 1e-9);
    EXPECT_EQ(controller->eventDelayMach, controller->secToMach(0.5));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// For tests whose body ends the process. GoogleTest runs suites with names ending in DeathTest
// before the others, while few threads exist.
class CrashDeathTest : public EngineFixture {
protected:
    void SetUp() override {
        // The threadsafe style runs the test binary anew for the child instead of just forking,
        // which matters because the agent has worker threads. It must be set before EXPECT_EXIT is
        // reached.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EngineFixture::SetUp();
    }
};

TEST_F(CrashDeathTest, AFatalSignalRestoresTheSystemsSpeedsAndEndsWithTheSignal) {
    // The block runs in the child, so the parent's controller stays unstarted. The child must die
    // of SIGSEGV itself, so the handler has to pass the signal on after its work. The pattern
    // wants both messages on standard error in this order, with line breaks allowed between them.
    EXPECT_EXIT(
        {
            sim::plugUsbMouse(session.devices(), 5);
            startAgent();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "has an error(.|\n)*speeds are restored");
}

TEST_F(CrashDeathTest, AnUncaughtExceptionTakesTheShutDownPath) {
    // The child must leave with status 1 and not by SIGABRT, which is what std::terminate raises
    // by default.
    EXPECT_EXIT(
        {
            sim::plugUsbMouse(session.devices(), 5);
            startAgent();
            std::terminate();
        },
        ::testing::ExitedWithCode(1), "speeds are restored");
}

TEST_F(CrashDeathTest, ShutDownHandsTheSignalsBack) {
    struct sigaction before {
    }, after{};
    // With no new action given, sigaction just reads the current one. This has to happen before
    // the agent installs its handlers.
    sigaction(SIGSEGV, nullptr, &before);
    startAgent();
    controller->stop();
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(Life, StartUpClearsTheQuarantineOfItsOwnBundle) {
    platform::Dictionary info;
    info["CFBundleIdentifier"] = kQV100agentBundleIdentifier;
    const auto agentBundle = writeBundle(dir.path() / "Quorvel Manager.app", info);
    const std::string path = agentBundle.path().string();
    // 5 is the length of the value without its terminator. Not all file systems support user
    // attributes, so a failure skips the test.
    if (setxattr(path.c_str(), "user.com.apple.quarantine", "0081;", 5, 0) != 0)
        GTEST_SKIP() << "the file system keeps no user attributes";
    // Start-up looks at the process's main bundle, so it must be in place first. It is global and
    // is reset below, so later tests don't inherit it.
    platform::setMainBundle(agentBundle);
    startAgent();
    platform::setMainBundle(std::nullopt);
    // A negative answer means that the attribute is gone; with no buffer, the call would otherwise
    // return its length.
    EXPECT_LT(getxattr(path.c_str(), "user.com.apple.quarantine", nullptr, 0), 0);
    EXPECT_TRUE(controller->started());
}

// The macro, auto-scroll and line-scroll loops run on workers; the
// controller going away must end them before its memory does.
TEST_F(Life, DestroyingTheControllerEndsItsRunningLoops) {
    startAgent();
    session.windowServer().cursor().moveTo({300, 300});
    const std::vector<platform::Dictionary> list = {
        QV754::shortcutWithOp("Enter Key", "com.apple.keylayout.US", 40, "c", "", 8, 0, "0"),
        QV754::shortcutWithOp("Wait", "", 0, "", "", 0xFFFF, 0, "0.5"),
    };
    controller->postKeyMacro(list, 0, true, 0.25, 0.1);
    controller->autoScroll(0, true, 0.3125, false, 0, 0, nullptr);
    controller->postLineScroll(-1, 0, 0, true, 0.3, 0.05);
    // At 0.2 s the macro is inside its 0.5 s wait and the line scroll inside its 0.3 s delay, so
    // the controller goes away while they still have work ahead.
    advance(0.2);
    // Makes sure that auto-scroll is really running; otherwise the silence below would prove
    // nothing.
    ASSERT_NE(controller->autoScrollMode, 0u);
    controller.reset();
    stream().clearReceived();
    // Long enough for the line scroll due at 0.3 and the macro's next pass at 0.78 to appear if
    // they had survived.
    advance(2.0);
    EXPECT_TRUE(stream().received().empty()) << "a loop outlived the controller";
}

}  // namespace
}  // namespace qvtest
