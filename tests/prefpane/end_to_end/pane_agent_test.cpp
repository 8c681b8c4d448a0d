// The pane and the agent as two processes on a bus of their own: an edit
// made through the pane's commands changes what the agent does with the next
// press of the button. The agent plays a session file on the real clock; no
// test sleeps: each waits for the agent's own lines, or for its reply.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/platform.h"
#include "platform/runtime/private_bus.h"
#include "platform/runtime/production_runtime.h"
#include "prefpane/pane/agent_commands.h"
#include "services/command_channel.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/store.h"
#include "support/agent_process.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

// The pane as its commands see it: one device, no editors, no lists.
class PaneSide final : public AgentCommandsHost {
public:
    VT814Context* managedObjectContext() const override { return moc.get(); }
    void dropManagedObjectContext() override { moc.reset(); }
    VT802DeviceClass* currentDevice() const override { return device; }
    bool commitEditing() override { return true; }
    void removeAllUndoActions() override {}
    bool isAppListFilterSnapping() const override { return false; }
    VT803AppClass* selectedApplication() const override { return nullptr; }
    void abend(const platform::Error*, int64_t code1, int64_t code2) override {
        ADD_FAILURE() << "the pane ended with " << code1 << " " << code2;
    }

    std::unique_ptr<VT814Context> moc;
    VT802DeviceClass* device = nullptr;
};

class PaneAndAgent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon";
        runtime_ = platform::ProductionRuntime::create();
        platform::Platform p;
        runtime_->fill(p);
        platform::install(p);
        ASSERT_TRUE(runtime_->distributed().connected());
    }
    void TearDown() override {
        platform::uninstall();
        runtime_.reset();
    }

    qvtest::PrivateBus bus_;
    // This process's session bus is the test's own while the test runs.
    qvtest::ScopedEnv busAddress_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    std::unique_ptr<platform::ProductionRuntime> runtime_;
};

TEST_F(PaneAndAgent, AnEditInThePaneChangesWhatTheNextPressDoes) {
    qvtest::TempDir dir("pane-agent");
    const auto session = dir.path() / "edit.session";
    // The second click comes long after the first, so the edit is in place
    // by then even on a slow machine.
    qvtest::writeFile(session,
                      "device mouse usb-mouse buttons=5\n"
                      "app    editor com.example.editor /Applications/Editor.app\n"
                      "front  editor\n"
                      "action mouse default 4 Click \"Secondary Click\"\n"
                      "0.0  press   mouse 4\n"
                      "0.1  release mouse 4\n"
                      "6.0  press   mouse 4\n"
                      "6.1  release mouse 4\n"
                      "3600 end\n");
    // In this test's home, so that the agent and the pane read one store.
    qvtest::AgentProcess agent = qvtest::startAgent(QV_AGENT_PATH, session, {"--home", std::getenv("HOME")});
    ASSERT_GT(agent.pid, 0);
    std::string out = qvtest::readUntil(agent.out, "receives right-up");
    ASSERT_NE(out.find("receives right-down"), std::string::npos) << out;

    // The pane opens the store the agent plays from and makes button 4 a
    // middle click.
    const std::optional<platform::Bundle> model = qvtest::makeModelBundle(dir.path() / "model");
    ASSERT_TRUE(model);
    PaneSide pane;
    platform::Error error;
    ASSERT_EQ(VT814openMOC(&*model, false, &pane.moc, &error), 0) << error.description;
    const std::vector<VT802DeviceClass*> devices = VT814allDevices(pane.moc.get());
    ASSERT_EQ(devices.size(), 1u);
    pane.device = devices[0];
    ASSERT_TRUE(pane.device->defApplication());
    VT804ActionClass* side = nullptr;
    for (VT804ActionClass* a : pane.device->defApplication()->actions())
        if (a->isEqualToButton(uint64_t{1} << 3, "", 0)) side = a;
    ASSERT_TRUE(side);
    platform::Dictionary middle{{"Selector", "Click"}, {"Click Op", "Middle Click"}};
    side->setFuncWithDictionary(&middle);
    AgentCommands commands(pane, kQV724paneBundleIdentifier);
    commands.changeDeviceAction(pane.device);
    bool trusted = false;
    ASSERT_EQ(VT816sendAppleEvent(kQV724agentBundleIdentifier, kVT816axapiEnabledRequest, &trusted), 0)
        << "the agent answers once it has handled the command";

    out = qvtest::readUntil(agent.out, "receives other-up");
    EXPECT_NE(out.find("receives other-down 3"), std::string::npos) << out;
    EXPECT_EQ(out.find("receives right-down"), std::string::npos) << out;

    ASSERT_EQ(kill(agent.pid, SIGTERM), 0);
    const int status = qvtest::waitForExit(agent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
