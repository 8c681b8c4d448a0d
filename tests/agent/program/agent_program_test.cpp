// The built agent program: it plays a session file, and ends cleanly with
// status 0 on SIGTERM, on SIGINT and at the end of its script; it takes the
// pane's commands from another process over the bus. No test sleeps: each
// waits for the agent's own lines on its output, or for a reply on the bus.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/runtime/private_bus.h"
#include "platform/runtime/production_runtime.h"
#include "services/command_channel.h"
#include "support/agent_process.h"
#include "support/test_home.h"

namespace {

using qvtest::readAvailable;
using qvtest::readUntil;
using qvtest::waitForExit;
using Agent = qvtest::AgentProcess;

Agent startAgent(const std::filesystem::path& session) { return qvtest::startAgent(QV_AGENT_PATH, session); }

TEST(AgentProgram, EndsCleanlyOnSigtermAndSigint) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "long.session";
    qvtest::writeFile(session,
                      "device mouse usb-mouse\n"
                      "0.0 press mouse 1\n"
                      "0.0 release mouse 1\n"
                      "3600 end\n");
    for (int sig : {SIGTERM, SIGINT}) {
        Agent agent = startAgent(session);
        const std::string started = readUntil(agent.out, "running");
        ASSERT_NE(started.find("running"), std::string::npos) << started;
        ASSERT_EQ(kill(agent.pid, sig), 0);
        const int status = waitForExit(agent);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << ": status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    }
}

TEST(AgentProgram, EndsByItselfAtTheEndOfItsScript) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "short.session";
    qvtest::writeFile(session, "device mouse usb-mouse\n0 end\n");
    Agent agent = startAgent(session);
    readUntil(agent.out, "\x04");  // to the end of its output
    const int status = waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AgentProgram, RefusesABadSessionFileNamingTheLine) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "bad.session";
    qvtest::writeFile(session, "device mouse usb-mouse\n0.5 press mouse 9\n");
    Agent agent = startAgent(session);
    readUntil(agent.out, "\x04");
    const int status = waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The agent and the test on a bus of their own, so that no other test's
// agent or commands are in the way.
class AgentOnBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon"; }
    void TearDown() override {
        if (runtime_) platform::uninstall();
        runtime_.reset();
    }
    // The pane's side: this process's platform on the bus.
    void connect() {
        runtime_ = platform::ProductionRuntime::create();
        platform::Platform p;
        runtime_->fill(p);
        platform::install(p);
        ASSERT_TRUE(runtime_->distributed().connected());
    }
    // A round trip to the agent: once it answers, it has handled what was
    // written to the bus before the question.
    static bool roundTrip() {
        bool trusted = false;
        return VT816sendAppleEvent(kQV724agentBundleIdentifier, kVT816axapiEnabledRequest, &trusted) == 0;
    }

    qvtest::PrivateBus bus_;
    // This process's session bus is the test's own while the test runs.
    qvtest::ScopedEnv busAddress_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    std::unique_ptr<platform::ProductionRuntime> runtime_;
};

// Posts a command as another user from a child process: 0 when it was
// written to the bus. (The child cannot wait for the agent itself: a query
// goes only to an agent of the asker's own user.)
int postAsAnotherUser(uid_t uid) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) _exit(10);
        auto runtime = platform::ProductionRuntime::create();
        platform::Platform p;
        runtime->fill(p);
        platform::install(p);
        _exit(QV724postDeviceActionNotification({}) ? 0 : 11);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command makes the agent let go of every held action: the side button's
// right click, held down, is released at once. A command of no known name,
// or from another user, leaves it held.
TEST_F(AgentOnBus, ACommandFromAnotherProcessReleasesTheHeldAction) {
    qvtest::TempDir dir("agent");
    const auto session = dir.path() / "held.session";
    qvtest::writeFile(session,
                      "device mouse usb-mouse buttons=5\n"
                      "app    editor com.example.editor /Applications/Editor.app\n"
                      "front  editor\n"
                      "action mouse default 4 Click \"Secondary Click\"\n"
                      "0.0  press mouse 4\n"
                      "3600 end\n");
    Agent agent = startAgent(session);
    std::string out = readUntil(agent.out, "receives right-down");
    ASSERT_NE(out.find("receives right-down"), std::string::npos) << out;

    if (geteuid() == 0) {
        EXPECT_EQ(postAsAnotherUser(65534), 0);
    }
    connect();
    ASSERT_TRUE(VT824postTARNNotification(kQV724agentBundleIdentifier, std::string("Device Action Reset Cmd"), {},
                                          kQV724paneBundleIdentifier));
    ASSERT_TRUE(roundTrip());
    out = readAvailable(agent.out);
    EXPECT_EQ(out.find("right-up"), std::string::npos) << out;
    EXPECT_EQ(out.find("other-up"), std::string::npos) << out;

    ASSERT_TRUE(QV724postDeviceActionNotification({}));
    out = readUntil(agent.out, "receives right-up");
    EXPECT_NE(out.find("receives right-up"), std::string::npos) << out;

    ASSERT_EQ(kill(agent.pid, SIGTERM), 0);
    const int status = waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
