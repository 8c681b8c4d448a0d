// Agent control with the real agent program on a bus of its own: the pane
// starts it, keeps it while its bundle is unchanged, replaces it once the
// bundle changed, and quits it. No test sleeps: each waits for the agent to
// take or give up its name on the bus.

#include <gtest/gtest.h>

#include <signal.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/private_bus.h"
#include "platform/runtime/production_runtime.h"
#include "platform/system/programs.h"
#include "platform/workspace/login_items.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/agent_control.h"
#include "services/command_channel.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

// Answers done() once it holds, or false after a minute; between checks it
// waits for the bus to report a change of a name's owner.
bool waitForBus(const std::function<bool()>& done) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    bool ok = sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameOwnerChanged", nullptr, nullptr) >= 0;
    const double deadline = platform::clock().uptime() + 60;
    while (ok && !done()) {
        const double left = deadline - platform::clock().uptime();
        if (left <= 0) {
            ok = false;
            break;
        }
        if (sd_bus_process(bus, nullptr) > 0) continue;
        sd_bus_wait(bus, static_cast<uint64_t>(left * 1e6));
    }
    sd_bus_flush_close_unref(bus);
    return ok;
}

bool processGone(pid_t pid) { return kill(pid, 0) != 0; }

class AgentProcessTest : public ::testing::Test, public AgentControlHost, public AgentCommandsHost {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon";
        runtime_ = platform::ProductionRuntime::create();
        programs_ = platform::makeHostPrograms();
        platform::Platform p;
        runtime_->fill(p);
        p.programs = programs_.get();
        platform::install(p);

        // The pane's bundle, carrying the built agent's program and files.
        const fs::path built = fs::path(QV_AGENT_PATH).parent_path().parent_path().parent_path();
        const fs::path agent = paneBundle_ / "Contents/Resources" / kAgentControlBundleName;
        qvtest::writeBundle(paneBundle_, platform::Dictionary{{"CFBundleIdentifier", kQV724paneBundleIdentifier}});
        fs::create_directories(agent / "Contents/MacOS");
        fs::copy(built / "Contents/Info.plist", agent / "Contents/Info.plist");
        fs::copy(built / "Contents/Resources", agent / "Contents/Resources", fs::copy_options::recursive);
        fs::create_symlink(QV_AGENT_PATH, agent / "Contents/MacOS/Quorvel Manager");
        // Made well before any agent starts: the start dates of processes are
        // known to the second only.
        setModified(-3600);
    }
    void TearDown() override {
        for (const auto& p : platform::programs().running(kQV724agentBundleIdentifier)) kill(p.pid, SIGTERM);
        waitForBus([] { return platform::programs().running(kQV724agentBundleIdentifier).empty(); });
        platform::uninstall();
        runtime_.reset();
    }

    // --- AgentControlHost and AgentCommandsHost: a pane without a store.
    void setRestarting(bool) override {}
    void removeAllUndoActions() override {}
    void showAll() override {}
    VT814Context* managedObjectContext() const override { return nullptr; }
    void dropManagedObjectContext() override {}
    VT802DeviceClass* currentDevice() const override { return nullptr; }
    bool commitEditing() override { return true; }
    bool isAppListFilterSnapping() const override { return false; }
    VT803AppClass* selectedApplication() const override { return nullptr; }
    void abend(const platform::Error*, int64_t, int64_t) override {}

    // The agent's bundle dated that many seconds from now.
    void setModified(int seconds) {
        const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(seconds);
        const fs::path agent = *control_.tarnURL();
        fs::last_write_time(agent / "Contents/Info.plist", when);
        fs::last_write_time(agent, when);
    }
    // The running agent, once one other than `previous` has taken its name.
    pid_t agentOtherThan(pid_t previous) {
        pid_t found = 0;
        waitForBus([&] {
            auto running = platform::programs().running(kQV724agentBundleIdentifier);
            found = running.empty() || running.back().pid == previous ? 0 : running.back().pid;
            return found != 0;
        });
        return found;
    }
    size_t loginItemsFor(const fs::path& target) {
        size_t n = 0;
        for (const auto& item : platform::loginItems().value_or(std::vector<platform::LoginItem>{}))
            n += item.target == target && item.displayName == kAgentControlLoginItemName;
        return n;
    }

    qvtest::PrivateBus bus_;
    // This process's session bus is the test's own while the test runs.
    qvtest::ScopedEnv busAddress_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    std::unique_ptr<platform::ProductionRuntime> runtime_;
    std::unique_ptr<platform::Programs> programs_;
    qvtest::TempDir dir_{"agent-process"};
    fs::path paneBundle_ = dir_.path() / "Quorvel.prefPane";
    AgentCommands commands_{*this, kQV724paneBundleIdentifier};
    AgentControl control_{*this, commands_, paneBundle_, "test.preferences", kQV724paneBundleIdentifier};
};

TEST_F(AgentProcessTest, StartsKeepsReplacesAndQuitsTheAgent) {
    const fs::path agent = *control_.tarnURL();

    ASSERT_EQ(control_.launchTARN(), 0);
    const pid_t first = agentOtherThan(0);
    ASSERT_NE(first, 0) << "the agent took its name on the bus";
    auto running = platform::programs().running(kQV724agentBundleIdentifier);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(running[0].launchDate.has_value());
    EXPECT_EQ(loginItemsFor(agent), 1u);
    bool trusted = true;
    EXPECT_EQ(VT816sendAppleEvent(kQV724agentBundleIdentifier, kVT816axapiEnabledRequest, &trusted), 0)
        << "the agent answers the pane";

    // Unchanged bundle: the same agent, and the login items stay as they are.
    const auto items = platform::loginItems();
    ASSERT_TRUE(items);
    for (const auto& item : *items) platform::removeLoginItem(item);
    ASSERT_EQ(control_.launchTARN(), 0);
    running = platform::programs().running(kQV724agentBundleIdentifier);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].pid, first);
    EXPECT_EQ(loginItemsFor(agent), 0u);

    // The bundle was replaced after the agent started.
    setModified(3600);
    ASSERT_EQ(control_.launchTARN(), 0);
    EXPECT_TRUE(processGone(first)) << "the old agent ended before the new one was started";
    const pid_t second = agentOtherThan(first);
    ASSERT_NE(second, 0);
    EXPECT_EQ(loginItemsFor(agent), 1u);

    control_.quitTARN();
    EXPECT_TRUE(processGone(second));
    EXPECT_TRUE(waitForBus([] { return platform::programs().running(kQV724agentBundleIdentifier).empty(); }));
}

}  // namespace
