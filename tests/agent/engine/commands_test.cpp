// The pane's commands and the session's changes.

#include "engine_fixture.h"
#include "services/command_channel.h"
#include "settings/device.h"
#include "sim/accessibility.h"
#include "sim/local_distributed.h"
#include "sim/user_session.h"

using namespace platform;

namespace qvtest {
namespace {

// Sends the controller commands as distributed notifications and takes the user session through
// application switches, logout, lock, sleep and wake, then reads the results off one mouse and the
// controller. Notifications and session changes are followed by runPending, which turns the
// simulated loop, before their effect is asserted. A command leaves up to three traces that the
// tests look for: a new managed object context, status bits on the device and an accessibility
// prompt.
constexpr uint32_t kOtherUser = 501;

class Commands : public EngineFixture {
protected:
    // The mouse is plugged in before the agent starts, so start-up has to find it; onlyDevice()
    // reads the front of the list and needs an entry there. The raw pointer is kept for the whole
    // test, so a reload must refresh this device object in place, not replace it.
    void SetUp() override {
        EngineFixture::SetUp();
        plugged = sim::plugUsbMouse(session.devices(), 5);
        startAgent();
        mouse = &onlyDevice();
    }
    // A receiver of nullopt leaves the key out altogether, which is a different message from one
    // carrying an empty string. The command and the device's identity are written after the extras
    // are moved in, so they win over equal keys in extra. The closing pass delivers the
    // notification, so callers can assert at once.
    void send(const std::string& command, std::optional<std::string> receiver = std::nullopt, uint32_t uid = kOwnUser,
              Dictionary extra = {}) {
        Dictionary info = std::move(extra);
        info[kVT824commandKey] = command;
        if (receiver) info[kVT824receiverKey] = *receiver;
        info[kVT824vidKey] = int64_t{mouse->vid};
        info[kVT824pidKey] = int64_t{mouse->pid};
        info[kVT824midKey] = int64_t{mouse->mid};
        if (mouse->transport) info[kVT824transportKey] = *mouse->transport;
        session.runtime().distributed().inject(kVT824notificationName, kQV724paneBundleIdentifier, info, uid);
        runPending();
    }
    sim::UserSession& user() { return session.windowServer().userSession(); }

    static constexpr uint32_t kOwnUser = 0;
    sim::PluggedDevice plugged;
    MouseClass* mouse = nullptr;
};

TEST_F(Commands, EachCommandIsActedOnAndStrangersAreIgnored) {
    // reloads tells whether the command must leave the controller with a different managed object
    // context.
    struct Case {
        const char* command;
        std::optional<std::string> receiver;
        uint32_t uid;
        bool reloads;
    };
    // The first three rows differ only in the receiver: absent, empty and the agent's own
    // identifier all count as addressed to the agent. The last two repeat the same command with
    // another user's uid and with a foreign receiver, and neither may have an effect.
    const Case cases[] = {
        {kVT824deviceActionCmd, std::nullopt, kOwnUser, true},
        {kVT824deviceActionCmd, std::string(""), kOwnUser, true},
        {kVT824deviceActionCmd, std::string(kQV100agentBundleIdentifier), kOwnUser, true},
        {kVT824deviceActionActivateCmd, std::nullopt, kOwnUser, true},
        {kVT824cursorSpeedCmd, std::nullopt, kOwnUser, true},
        {kVT824cursorSpeedActivateCmd, std::nullopt, kOwnUser, true},
        {kVT824autoCursorSnappingCmd, std::nullopt, kOwnUser, true},
        {kVT824uploadCursorSpeedCmd, std::nullopt, kOwnUser, true},
        {kVT824changeSettingApplicationCmd, std::nullopt, kOwnUser, false},
        {kVT824accessibilityWarningCmd, std::nullopt, kOwnUser, false},
        {"Format Disk Cmd", std::nullopt, kOwnUser, false},
        {kVT824deviceActionCmd, std::nullopt, kOtherUser, false},
        {kVT824deviceActionCmd, std::string("vantorel.tarn.Driftel"), kOwnUser, false},
    };
    session.accessibility().setTrusted(false);  // so the warning prompts
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " for " + c.receiver.value_or("(none)") + " from " +
                     std::to_string(c.uid));
        // Clears what the previous row left behind; otherwise a setupChanged bit from one device
        // action would still be set when the next command is judged.
        mouse->setDeviceStatus(0);
        const VT814Context* before = controller->managedObjectContext();
        // The prompt counter runs on across rows, so each row compares the difference, not the
        // total.
        const int prompts = session.accessibility().prompts();
        send(c.command, c.receiver, c.uid);
        EXPECT_EQ(controller->managedObjectContext() != before, c.reloads);
        ASSERT_EQ(devices().size(), 1u);
        EXPECT_NE(mouse->deviceObj, nullptr);
        // Works out acceptance from the row itself: the last row has uid 0 but a foreign receiver,
        // so own is false and the expected bits are 0.
        const bool own = c.uid == kOwnUser && c.receiver != std::optional<std::string>("vantorel.tarn.Driftel");
        // Reloading and marking the device are separate effects. The cursor speed commands and the
        // Activate variant replace the context too, yet only the plain device action leaves
        // setupChanged set.
        EXPECT_EQ(mouse->deviceStatus & kVT400setupChanged,
                  own && c.command == std::string(kVT824deviceActionCmd) ? kVT400setupChanged : 0u);
        EXPECT_EQ(session.accessibility().prompts() - prompts,
                  c.command == std::string(kVT824accessibilityWarningCmd) ? 1 : 0);
    }
}

TEST_F(Commands, ChangeSettingApplicationTakesEffectWhileSystemPreferencesIsFront) {
    Dictionary extra;
    extra[kVT824applicationMatchingKeyKey] = kVT400systemKey;
    send(kVT824changeSettingApplicationCmd, std::nullopt, kOwnUser, extra);
    EXPECT_EQ(controller->settingApp(), kVT400systemKey);
    // The setting device is named by an index built from vid, pid, mid and transport, with an
    // empty string standing in for a missing transport, so the expectation has to build it the
    // same way.
    EXPECT_EQ(controller->settingDevice(),
              VT802DeviceClass::indexWithVID(mouse->vid, mouse->pid, mouse->mid, mouse->transport.value_or("")));
    const MouseAppDataRef shownBefore = mouse->appDataObj;
    EXPECT_NE(mouse->appDataObj, nullptr);

    const pid_t prefs = session.system().workspace().launch(kQV100systemPreferencesIdentifier, "System Preferences");
    user().activate(prefs);
    runPending();
    // The shown device now performs the pane's pass-through buffer.
    MouseAppDataRef system;
    // The table holds pairs of application key and buffer; the one filed under the system key is
    // what the device must now be using.
    for (const auto& [key, buffer] : mouse->appDataList)
        if (key == kVT400systemKey) system = buffer;
    EXPECT_EQ(mouse->appDataObj, system);
    EXPECT_EQ(controller->frontBundleID(), kQV100systemPreferencesIdentifier);
}

// The front identifier follows the accessory, but the device keeps the buffer it had.
TEST_F(Commands, AnAccessoryApplicationChangesOnlyTheFrontIdentifier) {
    const MouseAppDataRef before = mouse->appDataObj;
    const pid_t menu = session.system().workspace().launch("com.example.menubar", "Menu", false);
    user().activate(menu);
    runPending();
    EXPECT_EQ(controller->frontBundleID(), "com.example.menubar");
    EXPECT_EQ(mouse->appDataObj, before);
}

TEST_F(Commands, LogoutLockSleepAndWakeInOrder) {
    giveActions(*mouse, {click(bit(2), "Secondary Click")});
    input.after(0.1, plugged, {.buttons = btn(2)});
    advance(0.1);
    ASSERT_NE(mouse->buttonActData[2], nullptr);
    // Sets pending bits beforehand, so the zero expected after logout shows that they were
    // cleared.
    mouse->setDeviceStatus(kVT400setupFull);

    // Logout: pending bits cleared, the held click released, then the list held.
    user().resignActive();
    runPending();
    runPending();
    EXPECT_EQ(mouse->deviceStatus.load(), 0u);
    EXPECT_EQ(mouse->buttonActData[2], nullptr);
    EXPECT_EQ(mouse->buttonStatus, 0u);
    // The list's status is a set of bits, one per reason for holding; comparing the whole value
    // also shows that no other hold is in force.
    EXPECT_EQ(controller->ioResourceList()->status(), 1u << kVT823holdLoggedOut);
    // The simulated button is never let go, so the second event can only come from the logout. The
    // first is the right press made earlier.
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[1].type, kCGEventRightMouseUp);

    // Login: the hold lifted and the login bit pending.
    user().becomeActive();
    runPending();
    EXPECT_EQ(controller->ioResourceList()->status(), 0u);
    EXPECT_EQ(mouse->deviceStatus & kVT400setupLogin, kVT400setupLogin);

    // Lock hides the devices from broadcasts of the visible list; bits still reach them.
    user().lockScreen();
    runPending();
    EXPECT_EQ(controller->ioResourceList()->status(), 1u << kVT823holdLocked);
    // Sleep and wake both happen under the lock, so the wake bit has to reach a device that is
    // hidden at that moment.
    user().sleep();
    user().wake();
    runPending();
    EXPECT_EQ(mouse->deviceStatus & kVT400setupWake, kVT400setupWake);
    user().unlockScreen();
    runPending();
    EXPECT_EQ(controller->ioResourceList()->status(), 0u);
}

TEST_F(Commands, AReloadWhileLockedReachesTheHiddenDevicesToo) {
    user().lockScreen();
    runPending();
    // Kept only to compare addresses. The reload closes the context this record belongs to, so it
    // must not be dereferenced afterwards.
    const VT802DeviceClass* before = mouse->deviceObj;
    send(kVT824deviceActionCmd);
    EXPECT_NE(mouse->deviceObj, before);  // not a record of the closed context
    user().unlockScreen();
    runPending();
    input.after(0.1, plugged, {.buttons = btn(1)});
    // Both delays count from the same moment, so advancing 0.2 covers the press at 0.1 and the
    // release at 0.2; two events seen show that the device still works after the reload.
    input.after(0.2, plugged, {});
    advance(0.2);
    EXPECT_EQ(seen().size(), 2u);
}

// The answer is an optional, so "not trusted" (false) stays distinct from "not my request" (no
// value).
TEST_F(Commands, AccessibilityQueryAnswersOnlyItsOwnRequest) {
    EXPECT_EQ(controller->handleAppleEvent(kVT816axapiEnabledRequest), std::optional<bool>(true));
    session.accessibility().setTrusted(false);
    EXPECT_EQ(controller->handleAppleEvent(kVT816axapiEnabledRequest), std::optional<bool>(false));
    EXPECT_EQ(session.accessibility().prompts(), 0);  // the query never prompts
    EXPECT_FALSE(controller->handleAppleEvent("Something Else Req").has_value());
}

}  // namespace
}  // namespace qvtest
