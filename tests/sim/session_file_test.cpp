// Session files: what the parser refuses (with the line and the fault), and
// a played script's input reaching the applications at its times.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/workspace/session.h"

#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/session_file.h"
#include "sim/session_player.h"
#include "sim/system.h"
#include "sim/virtual_run_loop.h"
#include "sim/window_server.h"

namespace {

constexpr const char* kHeader =
    "device mouse usb-mouse buttons=5\n"
    "app editor com.example.editor /Applications/Editor.app\n";

// Returns the parser's message for a text that must be refused. The check is an EXPECT because a
// function that returns a value cannot use ASSERT, so a text accepted by mistake is reported and
// the remaining cases still run.
std::string errorOf(const std::string& text) {
    std::string error;
    EXPECT_FALSE(sim::parseSessionFile(text, &error)) << text;
    return error;
}

TEST(SessionFileParser, RefusesBadLinesNamingTheLineAndTheFault) {
    struct Case {
        std::string body;  // after the header's two lines
        std::string error;
    };
    const Case cases[] = {
        {"device ball joystick", "line 3: unknown device kind \"joystick\" (usb-mouse, bluetooth-mouse or trackball)"},
        {"device mouse trackball", "line 3: a device named \"mouse\" exists already"},
        {"device ball trackball buttons=7", "line 3: only a usb-mouse has a chosen number of buttons"},
        {"device m2 usb-mouse buttons=40", "line 3: buttons must be between 1 and 32, not 40"},
        {"front browser", "line 3: no app is named \"browser\""},
        {"\n0.5 press mouse 6", "line 4: a button must be between 1 and 5, not 6"},
        {"0.5 press pen 1", "line 3: no device is named \"pen\""},
        {"0.5 press mouse", "line 3: expected: TIME press|release DEVICE BUTTON"},
        {"0.5 jump mouse", "line 3: unknown step \"jump\""},
        {"1.0 lock\n0.5 unlock", "line 4: the time 0.5 is earlier than the step before it"},
        {"0.5x lock", "line 3: a time must be a number of seconds, not \"0.5x\""},
        {"0.5 tilt mouse up", "line 3: a tilt goes left or right, not \"up\""},
        {"0.5 modifiers shift+meta", "line 3: unknown modifier key \"meta\" (shift, control, option, command)"},
        {"action mouse default 3+roll-up+roll-down Scroll",
         "line 3: the operation \"3+roll-up+roll-down\" has two wheel directions"},
        {"action mouse default shift Click", "line 3: the operation \"shift\" has no button and no wheel direction"},
        {"action mouse default 3+ Click", "line 3: the operation \"3+\" has an empty part"},
        {"action mouse default x Click",
         "line 3: \"x\" is not a button, a wheel direction (roll-up, roll-down, roll-left, roll-right, tilt-left, "
         "tilt-right) or a modifier key (shift, control, option, command)"},
        {"action mouse default 3 Click \"Middle Click\" Lone", "line 3: \"Lone\" is not KEY=VALUE"},
        {"action mouse default 3 \"Click", "line 3: a quote is not closed"},
        {"expect left-down via mail", "line 3: unknown route \"mail\" (input, session, hid, tap or keyboard)"},
        {"expect left-down input", "line 3: expect EVENT via ROUTE [to APP] [at TIME]"},
        {"expect left-down via input at soon", "line 3: a time must be a number of seconds, not \"soon\""},
        {"expect hot-key via input", "line 3: expected: expect hot-key N [at TIME]"},
        {"action mouse default 3 \"Keyboard Shortcut\" keys=hyper+8",
         "line 3: unknown modifier key \"hyper\" in key \"hyper+8\""},
        {"action mouse default 3 \"Keyboard Shortcut\" keys=8,,9",
         "line 3: \"\" is not a key code with its modifier keys (command+8) or a wait (wait:0.5)"},
        {"action mouse default 3 \"Keyboard Shortcut\" keys=wait:x",
         "line 3: a time must be a number of seconds, not \"x\""},
        {"expect other-down via input", "line 3: a button must be a whole number, not \"via\""},
        {"expect left-down via input to browser", "line 3: no app is named \"browser\""},
        {"expect double-click via input", "line 3: unknown event \"double-click\""},
        {"app default a.b /A.app", "line 3: the app name \"default\" is taken"},
        {"hello", "line 3: unknown item \"hello\""},
    };
    // The whole message is compared, so changing the wording in the parser means changing it here
    // too.
    for (const Case& c : cases) EXPECT_EQ(errorOf(std::string(kHeader) + c.body), c.error) << c.body;
}

TEST(SessionFileParser, ReadsEveryItem) {
    std::string error;
    // One text with each kind of item, including a trailing comment and uneven spacing. The steps
    // at 0.25 share a time, which is allowed; only a time earlier than the step before is refused.
    const auto file = sim::parseSessionFile(std::string(kHeader) +
                                                "device ball trackball unplugged   # comes later\n"
                                                "front editor\n"
                                                "action mouse editor command+4+5 \"Keyboard Shortcut\" Op Count=2\n"
                                                "action ball default roll-down Scroll\n"
                                                "0.25 modifiers shift+command\n"
                                                "0.25 wheel mouse -3\n"
                                                "1 plug ball\n"
                                                "expect  other-down 3   via tap  to editor\n"
                                                "expect wheel -3 0 via input\n"
                                                "action mouse default 3 \"Keyboard Shortcut\" "
                                                "keys=command+shift+8,wait:0.25,11\n"
                                                "expect hot-key 17 at 0.1\n",
                                            &error);
    // Stops the test here if parsing failed, since everything below reads through file.
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->devices.size(), 2u);
    EXPECT_FALSE(file->devices[1].pluggedAtStart);
    // A trackball has four buttons without being told; the script may not choose the number for
    // it.
    EXPECT_EQ(file->devices[1].buttons, 4);
    EXPECT_EQ(file->front, "editor");
    ASSERT_EQ(file->actions.size(), 3u);
    // The list keys=command+shift+8,wait:0.25,11 becomes three entries: key 8 with both modifiers
    // in its flags, a wait of 0.25 s with no key, and key 11 with no modifiers.
    const std::vector<sim::SessionKey> keys = {{false, 0, 8, 0x120000}, {true, 0.25, 0, 0}, {false, 0, 11, 0}};
    EXPECT_EQ(file->actions[2].keys, keys);
    const sim::SessionAction& a = file->actions[0];
    EXPECT_EQ(a.app, "editor");
    // Button n sets bit n - 1, so 4 and 5 give 0x08 + 0x10 = 0x18. The modifier in the same
    // operation goes to modkeys, which has its own numbering.
    EXPECT_EQ(a.buttons, 0x18u);
    EXPECT_EQ(a.modkeys, 0x08u);
    EXPECT_EQ(a.kind, "Keyboard Shortcut");
    EXPECT_EQ(a.op, "Op");
    // A word with "=" after the operation is a parameter, and its value stays text. The bare word
    // before it became op.
    EXPECT_EQ(a.parameters.at("Count"), "2");
    EXPECT_EQ(a.line, 5);
    EXPECT_EQ(file->actions[1].app, "");
    // The script's spelling "roll-down" is stored under the action's own name for the direction.
    EXPECT_EQ(file->actions[1].scroll, "Roll Down");
    ASSERT_EQ(file->steps.size(), 3u);
    // The step's flags carry the two low bits 0x02 and 0x08 beside the 0x120000 that the key list
    // above has for the same pair of modifiers.
    EXPECT_EQ(file->steps[0].flags, 0x120000u | 0x02 | 0x08);
    EXPECT_EQ(file->steps[1].dy, -3);
    EXPECT_EQ(file->steps[2].time, 1.0);
    ASSERT_EQ(file->expectations.size(), 3u);
    // Runs of spaces are reduced to one, so an expectation can be compared with a received event
    // as plain text.
    EXPECT_EQ(file->expectations[0].text, "other-down 3 via tap to editor");
    // This expectation names neither an application nor a time, so it accepts any of both. The
    // next one names the editor and therefore refuses an event that reached no application.
    EXPECT_TRUE(file->expectations[1].matches("wheel -3 0 via input to none", 7.0));
    EXPECT_FALSE(file->expectations[0].matches("other-down 3 via tap to none", 0));
    // A time is met to the millisecond.
    const sim::SessionExpectation& hotKey = file->expectations[2];
    // The time is always shown with three decimals, so 0.1 reads as 0.100.
    EXPECT_EQ(hotKey.describe(), "hot-key 17 at 0.100");
    EXPECT_TRUE(hotKey.matches(sim::describeHotKey(17), 0.1004));
    // 0.4 ms off is accepted above and 0.6 ms off is refused here, so the limit lies at about half
    // a millisecond.
    EXPECT_FALSE(hotKey.matches(sim::describeHotKey(17), 0.1006));
}

class SessionPlay : public ::testing::Test {
protected:
    // Parses the text and sets the player up, but does not start it: steps begin to count only
    // when the test calls start. The text has to be one the parser accepts. The player works on
    // parts of the fixture's session, so it must not outlive the test that holds it.
    std::unique_ptr<sim::SessionPlayer> play(const std::string& text) {
        std::string error;
        auto file = sim::parseSessionFile(text, &error);
        EXPECT_TRUE(file) << error;
        auto player = std::make_unique<sim::SessionPlayer>(*file, session.devices(), session.windowServer(),
                                                           session.system().workspace(), session.runtime().mainLoop());
        player->setUp();
        // Lets work queued by the setup finish, so that it does not mix with the script's own
        // steps.
        session.runtime().runPending();
        return player;
    }
    // What the applications received, with the virtual time of each.
    std::vector<std::pair<double, std::string>> received(const sim::SessionPlayer& player) {
        std::vector<std::pair<double, std::string>> out;
        // The stream identifies the receiver by pid. The player maps it back to the name used in
        // the script, giving texts such as "wheel 1 0 via input to mail".
        for (const sim::Received& r : session.windowServer().stream().received())
            out.emplace_back(r.time, sim::describeReceived(r, player.appName(r.pid)));
        return out;
    }
    sim::Session session;
};

TEST_F(SessionPlay, StepsRunAtTheirTimesAfterTheStart) {
    auto player = play(std::string(kHeader) +
                       "app mail com.example.mail /Applications/Mail.app\n"
                       "front editor\n"
                       "0.5 press mouse 3\n"
                       "0.5 release mouse 3\n"
                       "1.0 front mail\n"
                       "1.25 move mouse 4 -2\n"
                       "2 wheel mouse 1\n"
                       "2.5 end\n");
    // Longer than the 0.5 s of the first step, so a script that ran from its setup instead of from
    // start would already have sent a click.
    session.runtime().advance(1.0);  // the script is not playing yet
    EXPECT_TRUE(session.windowServer().stream().received().empty());
    // Step times are offsets from the moment of start, so expected times are this value plus the
    // number in the script.
    const double start = session.runtime().now();
    bool finished = false;
    player->start([&] { finished = true; });
    // Stops 0.1 s short of the "end" step, after the last input at 2.0.
    session.runtime().advance(2.4);
    EXPECT_FALSE(finished);
    const auto got = received(*player);
    // The change of front application at 1.0 is not input and has no entry of its own. It shows in
    // the receiver, which is the editor before it and mail after it.
    const std::vector<std::pair<double, std::string>> expected = {
        {start + 0.5, "other-down 3 via input to editor"},
        {start + 0.5, "other-up 3 via input to editor"},
        {start + 1.25, "move via input to mail"},
        {start + 2.0, "wheel 1 0 via input to mail"},
    };
    // Has to stop on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Both times are sums of doubles made along different paths, so they are compared within a
        // nanosecond.
        EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << i;
        EXPECT_EQ(got[i].second, expected[i].second) << i;
    }
    // Reaches 2.5, the "end" step, which calls the function given to start.
    session.runtime().advance(0.1);
    EXPECT_TRUE(finished);
    // The duration is the time of the script's last step, not the 3.5 s that have passed in the
    // session.
    EXPECT_EQ(player->duration(), 2.5);
}

TEST_F(SessionPlay, AnUnpluggedDeviceSendsNothingAndComesBackAtItsOwnLocationHoldingNothing) {
    auto player = play(std::string(kHeader) +
                       "device ball trackball unplugged\n"
                       "0.1 press ball 1\n"
                       "0.2 plug ball\n"
                       "0.3 press ball 1\n"
                       "0.4 unplug ball\n"
                       "0.5 release ball 1\n"
                       "0.6 plug ball\n"
                       "0.7 press ball 2\n");
    EXPECT_FALSE(player->plugged("ball"));
    // The device has a location before it is first plugged in, which is what the check after the
    // plug compares with.
    const uint32_t location = player->device("ball")->locationID;
    player->start({});
    // Past the press at 0.1, which is lost because the ball is unplugged, and the plug at 0.2.
    session.runtime().advance(0.25);
    EXPECT_TRUE(player->plugged("ball"));
    EXPECT_EQ(player->device("ball")->locationID, location);
    // Now at 0.55: the press at 0.3 got through, the ball went at 0.4 with button 1 still down,
    // and the release at 0.5 had no device to send it.
    session.runtime().advance(0.3);
    EXPECT_FALSE(player->plugged("ball"));
    // Now at 0.75, after the second plug at 0.6 and the press of button 2 at 0.7.
    session.runtime().advance(0.2);
    // Plugged in again, it holds nothing: no release of the button held when it went.
    std::vector<std::string> texts;
    for (auto& [t, text] : received(*player)) texts.push_back(text);
    // The script has no front item, so the events go "to none". A release sent at the second plug
    // would show here as an extra entry between the two.
    EXPECT_EQ(texts, (std::vector<std::string>{"left-down via input to none", "right-down via input to none"}));
}

TEST_F(SessionPlay, SessionStepsReachTheSessionsObservers) {
    auto player = play(std::string(kHeader) + "0.1 lock\n0.2 unlock\n0.3 front editor\n");
    std::vector<platform::SessionChange> changes;
    // Added after the setup and before the start, so the list holds only the changes that the
    // steps cause.
    platform::userSession().addObserver([&](const platform::SessionNotification& n) { changes.push_back(n.change); });
    player->start({});
    session.runtime().advance(0.4);
    // The step that brings the editor to the front is reported through the same observer as the
    // lock and unlock, and in script order.
    EXPECT_EQ(changes, (std::vector<platform::SessionChange>{platform::SessionChange::ScreenLocked,
                                                             platform::SessionChange::ScreenUnlocked,
                                                             platform::SessionChange::ApplicationActivated}));
}

}  // namespace
