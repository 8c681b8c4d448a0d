// Agent control in the simulated session: when the agent is started, kept
// or replaced, the login item, the reconnect, and the Accessibility grant
// that follows the shake-to-locate setting.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "platform/workspace/login_items.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/agent_control.h"
#include "services/command_channel.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/local_distributed.h"
#include "sim/programs.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;

// Runs the pane's AgentControl against a simulated session and reads the effects from the
// session's records: launches, terminate requests, posted notifications, login items and alert
// sheets. The fixture serves as the host of both AgentControl and AgentCommands and notes several
// of their callbacks in plain fields. Work put off to a later pass or second runs when a test
// advances the runtime. The records pile up within a test, so counts include agents the test
// launched itself unless they are cleared.
constexpr char kHostDomain[] = "test.preferences";

// Writes a bundle the session can launch as the agent. Identifier and executable name are fixed,
// so the path and the version are what tell an old agent from the current one.
platform::Bundle writeApp(const fs::path& root, const std::string& version) {
    qvtest::writeFile(root / "Contents/MacOS/Quorvel Manager", "#!/bin/true\n");
    return qvtest::writeBundle(root, Dictionary{{"CFBundleIdentifier", kQV724agentBundleIdentifier},
                                                {"CFBundleExecutable", "Quorvel Manager"},
                                                {"CFBundleVersion", version}});
}

// The host bases are constructed before the members, so commands and control can take *this in
// their initializers. currentDevice and selectedApplication answer null throughout, which makes
// this a pane with nothing selected.
class AgentControlTest : public ::testing::Test, public AgentControlHost, public AgentCommandsHost {
protected:
    void SetUp() override {
        qvtest::writeBundle(paneBundle, Dictionary{{"CFBundleIdentifier", kQV724paneBundleIdentifier}});
        writeApp(agentBundle(), "5.2.1");
        // 1500 takes the branch with per-application Accessibility access; the grant test switches
        // to 1264 for the older advice.
        session.system().facts().setAppKitVersionNumber(1500);
        VT810takeErrorBuf();
    }

    // --- AgentControlHost
    void setRestarting(bool on) override { restarting = on; }
    void removeAllUndoActions() override { ++undoClears; }
    void showAll() override { ++showAlls; }
    // --- AgentCommandsHost
    VT814Context* managedObjectContext() const override { return moc.get(); }
    void dropManagedObjectContext() override { moc.reset(); }
    VT802DeviceClass* currentDevice() const override { return nullptr; }
    bool commitEditing() override { return true; }
    bool isAppListFilterSnapping() const override { return false; }
    VT803AppClass* selectedApplication() const override { return nullptr; }
    void abend(const platform::Error*, int64_t, int64_t code2) override { abendCode = code2; }

    fs::path agentBundle() const { return paneBundle / "Contents/Resources" / kAgentControlBundleName; }
    sim::Programs& programs() { return session.programs(); }
    sim::Workspace& workspace() { return session.system().workspace(); }
    sim::Alerts& alerts() { return session.system().alerts(); }
    std::vector<pid_t> agents() {
        std::vector<pid_t> pids;
        for (const auto& p : programs().running(kQV724agentBundleIdentifier)) pids.push_back(p.pid);
        return pids;
    }
    std::vector<fs::path> loginItemTargets() {
        std::vector<fs::path> targets;
        for (const auto& item : platform::loginItems().value_or(std::vector<platform::LoginItem>{}))
            targets.push_back(item.target);
        return targets;
    }
    // The agent, running since the date.
    pid_t runAgent(std::optional<double> launchDate) {
        // The launch is recorded like one made by the control, so tests that use this helper start
        // with one launch on the books.
        const pid_t pid = programs().launch(agentBundle(), {});
        programs().setLaunchDate(pid, launchDate);
        return pid;
    }
    // Answers the command in each post's user info, or the notification's name where there is
    // none. The records are cleared as well, so a second call sees just what was posted since the
    // first.
    std::vector<std::string> postedNames() {
        std::vector<std::string> names;
        for (const auto& p : session.runtime().distributed().posts()) {
            const std::string* command = platform::stringAt(p.userInfo, kVT824commandKey);
            names.push_back(command ? *command : p.name);
        }
        session.runtime().distributed().clearRecords();
        return names;
    }

    qvtest::TempHome home;
    qvtest::TempDir dir{"agent-control"};
    sim::Session session;
    fs::path paneBundle = dir.path() / "Quorvel.prefPane";
    std::unique_ptr<VT814Context> moc;
    AgentCommands commands{*this, kQV724paneBundleIdentifier};
    // It takes commands and paneBundle, so both must stay declared above it: members are
    // initialized in the order of declaration.
    AgentControl control{*this, commands, paneBundle, kHostDomain, kQV724paneBundleIdentifier};
    bool restarting = false;
    int undoClears = 0;
    int showAlls = 0;
    int64_t abendCode = 0;
};

TEST_F(AgentControlTest, NoAgentRunning) {
    ASSERT_EQ(control.launchTARN(), 0);
    ASSERT_EQ(programs().launches().size(), 1u);
    EXPECT_EQ(programs().launches()[0].bundle, agentBundle());
    EXPECT_TRUE(programs().launches()[0].arguments.empty());
    EXPECT_EQ(loginItemTargets(), std::vector<fs::path>{agentBundle()});

    // A pane on a simulated session starts its agent on the same one.
    const std::vector<std::string> arguments{"--session", "demo.session"};
    control.setAgentArguments(arguments);
    control.restartTARN();
    ASSERT_EQ(programs().launches().size(), 2u);
    EXPECT_EQ(programs().launches()[1].arguments, arguments);
}

TEST_F(AgentControlTest, AnOldAgentIsAskedToTerminateAndTheCurrentOneStarts) {
    const fs::path old = dir.path() / "Old" / kAgentControlBundleName;
    // Same identifier and file name as the current agent, but in another folder and with 4.6.2
    // against 5.2.1.
    writeApp(old, "4.6.2");
    const pid_t oldPid = programs().launch(old, {});
    ASSERT_EQ(control.launchTARN(), 0);
    EXPECT_EQ(workspace().terminateRequests(oldPid), 1);
    // Entry 0 is the old agent started by the test, entry 1 the one the control started.
    ASSERT_EQ(programs().launches().size(), 2u);
    EXPECT_EQ(programs().launches()[1].bundle, agentBundle());
    EXPECT_EQ(loginItemTargets(), std::vector<fs::path>{agentBundle()});
}

// A current agent stays unless its bundle changed after it started; without
// a launch date nothing says it did.
TEST_F(AgentControlTest, ACurrentAgentStaysUnlessItsBundleChangedSinceItStarted) {
    // The bundle was written in SetUp, so a start at 0.0 lies before its date and one at 1e12
    // after it. The replacing case has to come last: it adds a login item, and the other cases
    // expect the list to be empty.
    struct Case {
        const char* what;
        std::optional<double> launchDate;
        bool replaced;
    } cases[] = {
        {"bundle older than the agent", 1e12, false},
        {"no launch date", std::nullopt, false},
        {"bundle newer than the agent", 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t running = runAgent(c.launchDate);
        const size_t launches = programs().launches().size();
        session.runtime().distributed().clearRecords();
        ASSERT_EQ(control.launchTARN(), 0);
        if (c.replaced) {
            EXPECT_EQ(postedNames(), std::vector<std::string>{kAgentControlQuitNotification});
            EXPECT_GE(workspace().terminateRequests(running), 1);
            EXPECT_EQ(programs().launches().size(), launches + 1);
            EXPECT_EQ(loginItemTargets(), std::vector<fs::path>{agentBundle()});
        } else {
            EXPECT_EQ(agents(), std::vector<pid_t>{running});
            EXPECT_EQ(workspace().terminateRequests(running), 0);
            EXPECT_EQ(programs().launches().size(), launches);
            EXPECT_TRUE(loginItemTargets().empty()) << "login items untouched";
        }
        // Ends whichever agent is left, kept or new, so that the next case starts with a single
        // one.
        for (pid_t pid : agents()) workspace().quit(pid);
    }
}

TEST_F(AgentControlTest, QuitAsksUntilTheAgentIsGone) {
    const pid_t pid = runAgent(0.0);
    // The agent goes at the third request; 0 below means it never does.
    workspace().setTerminateBehaviour(pid, true, 3);
    control.quitTARN();
    EXPECT_EQ(workspace().terminateRequests(pid), 3);
    EXPECT_TRUE(agents().empty());
    const auto posts = session.runtime().distributed().posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, kAgentControlQuitNotification);
    EXPECT_EQ(posts[0].object, kQV724agentBundleIdentifier);
    EXPECT_TRUE(posts[0].allSessions);

    // One that never goes is asked ten times, 0.3 s apart.
    const pid_t stubborn = runAgent(0.0);
    workspace().setTerminateBehaviour(stubborn, true, 0);
    control.quitTARN();
    EXPECT_EQ(workspace().terminateRequests(stubborn), kAgentControlQuitAttempts);
}

TEST_F(AgentControlTest, FailuresAreCodes) {
    // A plain file where the login items' folder belongs makes adding the item fail.
    qvtest::writeFile(home.configHome() / "autostart", "not a folder");
    EXPECT_EQ(control.launchTARN(), kAgentControlLoginItemFailed);
    EXPECT_NE(VT810takeErrorBuf()[0], "") << "the login items' status is pushed";
    // No launch happens, so the login item is dealt with before the agent is started.
    EXPECT_TRUE(programs().launches().empty());

    fs::remove_all(agentBundle());
    // The autostart file still stands in the way, yet the missing bundle is what gets reported: it
    // is looked for first.
    EXPECT_EQ(control.launchTARN(), kAgentControlMissingAgent);
    EXPECT_FALSE(control.tarnURL());
}

// The sheet, or a restart, comes once per change of the two states.
TEST_F(AgentControlTest, ShakeToLocateWarningFollowsChangesOnly) {
    // sheets and launches are running totals, since no step closes a sheet or clears the records.
    // The first step opens a sheet, gaining access in the third restarts the agent, and losing
    // trust with the setting off opens nothing; turning it on again brings the second sheet.
    struct Step {
        const char* what;
        bool shakeOn;
        bool trusted;
        size_t sheets;  // sheets open afterwards
        size_t launches;
    } steps[] = {
        {"first check, not trusted", true, false, 1, 0},
        {"nothing changed", true, false, 1, 0},
        {"access granted", true, true, 1, 1},
        {"granted, again", true, true, 1, 1},
        {"shake-to-locate off, trust lost", false, false, 1, 1},
        {"on again, still not trusted", true, false, 2, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        platform::defaults::set("CGDisableCursorLocationMagnification", !s.shakeOn, platform::kAnyApplication);
        control.showFindMyCursorWarning(s.trusted);
        EXPECT_EQ(alerts().openSheets(), s.sheets);
        EXPECT_EQ(programs().launches().size(), s.launches);
        // The trust given is written to the host's defaults at each step, changed or not.
        EXPECT_EQ(platform::defaults::get(kAgentControlAXAPIKey, kHostDomain), platform::Value(s.trusted));
    }
    EXPECT_EQ(alerts().shown().back().alert.message, kAgentControlGrantForShakeText);
}

TEST_F(AgentControlTest, GrantShowsEveryPaneAndAsksTheAgentForThePrompt) {
    control.clickSnappingWarning();
    ASSERT_EQ(alerts().openSheets(), 1u);
    const auto shown = alerts().shown().back().alert;
    EXPECT_EQ(shown.message, kAgentControlGrantForFunctionText);
    ASSERT_EQ(shown.buttons.size(), 2u);
    EXPECT_EQ(shown.buttons[0], "Grant");
    EXPECT_EQ(shown.buttons[1], "Cancel");

    ASSERT_TRUE(alerts().endSheet(1));  // Cancel
    // Sheet answers are handled on the runtime's next pass; without advancing, the zero would
    // prove nothing about Cancel.
    session.runtime().advance(0);
    EXPECT_EQ(showAlls, 0);
    EXPECT_TRUE(postedNames().empty());

    control.clickSnappingWarning();
    ASSERT_TRUE(alerts().endSheet(0));
    EXPECT_EQ(showAlls, 0) << "on the next pass";
    session.runtime().advance(0);
    EXPECT_EQ(showAlls, 1);
    const auto posts = session.runtime().distributed().posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].userInfo.at(kVT824commandKey), platform::Value(kVT824accessibilityWarningCmd));
    EXPECT_EQ(posts[0].userInfo.at(kVT824receiverKey), platform::Value(kQV724agentBundleIdentifier));
    EXPECT_EQ(posts[0].object, kQV724paneBundleIdentifier);

    // Before per-application access, the old system's advice instead.
    session.system().facts().setAppKitVersionNumber(1264);
    // The two earlier sheets are cleared out, so that index 0 is the new alert.
    alerts().clear();
    control.clickSnappingWarning();
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].alert.message, kAgentControlAssistiveDevicesText);
    EXPECT_TRUE(alerts().shown()[0].alert.buttons.empty());
}

TEST_F(AgentControlTest, ReconnectPurgesSavesAndRestartsTheAgent) {
    auto bundle = qvtest::makeModelBundle(dir.path());
    ASSERT_TRUE(bundle);
    ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc), 0);
    VT802DeviceClass* device = VT814insertDevice(moc.get());
    // An action with an empty name, which the purge in reconnect is expected to remove.
    VT804ActionClass* purgeable = device->insertDefApplication()->insertActionWithButton(8, "", 0);
    const pid_t old = runAgent(0.0);

    control.reconnect();
    EXPECT_TRUE(restarting);
    EXPECT_TRUE(purgeable->isDeleted() || !purgeable->context());
    // The purge itself changes the context, so having no changes left shows that the save came
    // after it.
    EXPECT_FALSE(moc->hasChanges());
    EXPECT_TRUE(fs::exists(dir.path() / "Device.qvsetting"));
    EXPECT_EQ(undoClears, 1);
    EXPECT_EQ(workspace().terminateRequests(old), 1);
    EXPECT_EQ(programs().launches().size(), 2u);

    // 0.99 s and then 0.01 s pin the delay to one second: until it is over the pane counts as
    // restarting and no sheet opens.
    session.runtime().advance(0.99);
    EXPECT_TRUE(restarting);
    EXPECT_EQ(alerts().openSheets(), 0u);
    session.runtime().advance(0.01);
    EXPECT_FALSE(restarting);
    ASSERT_EQ(alerts().openSheets(), 1u);
    EXPECT_EQ(alerts().shown().back().alert.message, kAgentControlReconfiguredText);
}

}  // namespace
