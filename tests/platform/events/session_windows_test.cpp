// The simulated login session's notifications, the window list, and the
// production platform's inert session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/host.h"
#include "platform/events/window_list.h"
#include "platform/platform.h"
#include "platform/workspace/session.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "sim/user_session.h"
#include "sim/window_list.h"
#include "sim/window_server.h"

namespace {

using namespace platform;

// The session's state changes inside each call, but observers are told later, when the loop runs
// its pending work. The test therefore makes all the calls first, checks that nothing was heard,
// then drains the loop and compares the order.
TEST(UserSession, ObserversHearEveryChangeInOrderOnTheMainLoop) {
    sim::Session session;
    auto& ws = session.system().workspace();
    auto& us = session.windowServer().userSession();
    const pid_t finder = ws.launch("com.apple.finder", "Finder");
    const pid_t menu = ws.launch("com.example.MenuExtra", "Menu Extra", false);

    std::vector<SessionNotification> heard;
    auto id = platform::userSession().addObserver([&](const SessionNotification& n) { heard.push_back(n); });
    EXPECT_TRUE(us.activate(menu));
    EXPECT_TRUE(us.activate(finder));
    // Activating an unknown pid fails and queues nothing: the expected list holds just two
    // activations.
    EXPECT_FALSE(us.activate(99999));
    us.lockScreen();
    us.sleep();
    us.wake();
    us.unlockScreen();
    us.resignActive();
    us.becomeActive();
    us.powerOff();
    EXPECT_TRUE(heard.empty());  // not inside the calls
    // The frontmost application has already changed although no notification has been delivered.
    EXPECT_EQ(ws.frontmostApplication()->pid, finder);
    session.runtime().runPending();

    std::vector<SessionChange> changes;
    for (auto& n : heard) changes.push_back(n.change);
    EXPECT_EQ(changes,
              (std::vector<SessionChange>{SessionChange::ApplicationActivated, SessionChange::ApplicationActivated,
                                          SessionChange::ScreenLocked, SessionChange::WillSleep, SessionChange::DidWake,
                                          SessionChange::ScreenUnlocked, SessionChange::SessionResignedActive,
                                          SessionChange::SessionBecameActive, SessionChange::WillPowerOff}));
    // Fatal because the next line dereferences the optional. Activations carry the application
    // concerned, while the screen lock checked below carries none.
    ASSERT_TRUE(heard[0].application);
    EXPECT_FALSE(heard[0].application->regular);
    EXPECT_EQ(heard[1].application->bundleIdentifier, "com.apple.finder");
    EXPECT_FALSE(heard[2].application);

    platform::userSession().removeObserver(id);
    us.lockScreen();
    session.runtime().runPending();
    // Still the nine from before: the second lock came after the observer was removed.
    EXPECT_EQ(heard.size(), 9u);
}

TEST(UserSession, ScreenLockStateOfTheSessionDictionary) {
    sim::Session session;
    auto& us = session.windowServer().userSession();
    EXPECT_EQ(platform::userSession().screenIsLocked(), false);
    us.lockScreen();
    EXPECT_EQ(platform::userSession().screenIsLocked(), true);
    // The screen is still locked here, but without the dictionary the answer is unknown rather
    // than false, so callers must handle three results.
    us.setHasSessionDictionary(false);
    EXPECT_EQ(platform::userSession().screenIsLocked(), std::nullopt);
}

TEST(WindowList, ListsRunningApplicationsWindowsFrontToBackByOption) {
    sim::Session session;
    auto& ws = session.system().workspace();
    auto& windows = session.windowServer().windows();
    const pid_t dock = ws.launch("com.apple.dock", "Dock", false);
    const pid_t editor = ws.launch("com.example.Editor", "Editor");
    // Most windows are needed only by number. The switcher is kept whole because focus() takes its
    // window member.
    const uint32_t desktop =
        windows.add(dock, {.controls = false, .layer = -2147483623, .desktopElement = true}).number;
    const uint32_t doc = windows.add(editor, {.title = "Untitled", .bounds = {{0, 0}, {800, 600}}}).number;
    const sim::AXWindow switcher = windows.add(dock, {.controls = false, .layer = 20});
    const uint32_t hidden = windows.add(editor, {.onScreen = false}).number;

    auto numbers = [&](uint32_t options) {
        std::vector<uint32_t> out;
        // The list needs a name of its own: looping directly over the dereferenced temporary would
        // leave the range dangling before C++23. The dereference also requires that the window
        // list is available.
        const auto list = platform::windows().windows(options);
        for (auto& w : *list) out.push_back(w.number);
        return out;
    };
    // The window added last comes first. This option also returns the off-screen window and the
    // desktop element.
    EXPECT_EQ(numbers(kCGWindowListOptionAll), (std::vector<uint32_t>{hidden, switcher.number, doc, desktop}));
    // On-screen only drops hidden, and the exclusion drops desktop, leaving two of the four.
    EXPECT_EQ(numbers(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements),
              (std::vector<uint32_t>{switcher.number, doc}));
    windows.focus(switcher.window);
    EXPECT_EQ(ws.frontmostApplication()->pid, dock) << "a raised window's application is frontmost";
    // Bringing the editor forward puts doc ahead of the switcher, even though the switcher was
    // focused last and has layer 20.
    ws.setFrontmost(editor);
    EXPECT_EQ(numbers(kCGWindowListOptionOnScreenOnly).front(), doc) << "the frontmost application's front window";

    auto list = *platform::windows().windows(kCGWindowListOptionOnScreenOnly);
    EXPECT_EQ(list[0].ownerName, "Editor");
    EXPECT_EQ(list[0].name, "Untitled");
    EXPECT_EQ(list[1].ownerName, "Dock");
    EXPECT_FALSE(list[1].name);

    // A quit application's windows go with it.
    ws.quit(dock);
    // doc now precedes hidden, the reverse of the first listing, because making the editor
    // frontmost raised its on-screen window.
    EXPECT_EQ(numbers(kCGWindowListOptionAll), (std::vector<uint32_t>{doc, hidden}));
    windows.setUnavailable(true);
    // An unavailable list is an empty optional, distinct from a list with no windows in it.
    EXPECT_FALSE(platform::windows().windows(kCGWindowListOptionAll));
}

// The production host accepts every request made here and reports success, yet delivers no events.
// Settings such as hot keys and the cursor position are remembered and can be read back.
TEST(HostEvents, ASessionWithNoInputThatAcceptsEverything) {
    HostEvents host = makeHostEvents();
    int calls = 0;
    // The mask has all bits set and the callback would count and pass on whatever arrived, so a
    // count of 0 cannot be blamed on filtering.
    auto tap = host.events->createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, ~0ull,
                                      [&](TapProxy, uint32_t, Event&) { return ++calls, true; });
    ASSERT_NE(tap, nullptr);
    tap->schedule();
    host.events->post(TapLocation::Session, makeMouseEvent(kCGEventLeftMouseDown, {}, 0));
    host.events->postThroughTap(tap->proxy(), makeMouseEvent(kCGEventLeftMouseUp, {}, 0));
    // Neither route reaches the callback, though the tap is scheduled and has not been disabled
    // yet.
    EXPECT_EQ(calls, 0);
    tap->setEnabled(false);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_NE(host.events->createSource(SourceState::CombinedSession), nullptr);
    EXPECT_EQ(host.events->postKeyboardEvent(0, 55, true), kCGErrorSuccess);
    EXPECT_EQ(host.events->flagsState(SourceState::CombinedSession), 0u);

    // Hot keys keep what the agent takes over and gives back.
    EXPECT_EQ(host.hotKeys->setEnabled(32, true), kCGErrorSuccess);
    EXPECT_EQ(host.hotKeys->setValue(32, {0xFFFF, 232, 0}), kCGErrorSuccess);
    HotKeyValue v;
    EXPECT_EQ(host.hotKeys->value(32, &v), kCGErrorSuccess);
    // The key code is the second of the three values stored above.
    EXPECT_EQ(v.virtualKeyCode, 232);
    EXPECT_TRUE(host.hotKeys->isEnabled(32));

    EXPECT_EQ(host.cursor->warp({3, 4}), kCGErrorSuccess);
    EXPECT_EQ(host.cursor->position(), (Point{3, 4}));
    // The list exists and is empty, so dereferencing it is valid here. The lock state below is
    // instead unknown, as in a session without a dictionary.
    EXPECT_TRUE(host.windows->windows(kCGWindowListOptionAll)->empty());
    EXPECT_EQ(host.userSession->screenIsLocked(), std::nullopt);
}

}  // namespace
