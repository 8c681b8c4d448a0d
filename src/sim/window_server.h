#pragma once
// The simulated session's window server part: the event stream with its taps,
// the session's windows (sim::WindowList, which the accessibility elements
// also read), the cursor, the agent's overlay, the symbolic hot keys, and the
// login session (front application, screen lock, sleep, user switching) that
// it reports.
//
//   auto& ws = session.windowServer();
//   ws.stream().injectAfter(0.5, platform::makeMouseEvent(platform::kCGEventLeftMouseDown, {}, 0));
//   ws.userSession().lockScreen();
//
// The application switcher's hot key (71) shows the switcher, a window of
// the Dock at layer 498, from its key-down until as many key-ups followed
// (a click of the hot key while it is shown keeps it up); the Dock must run.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ax/accessibility.h"

namespace platform {
struct Platform;
class Clock;
class RunLoop;
}  // namespace platform

namespace sim {

class Workspace;
class EventStream;
class WindowList;
class Cursor;
class HotKeys;
class UserSession;
class Overlay;

class WindowServer {
public:
    // On any loop and clock: the session's virtual ones, or the real ones
    // when a session file is played in real time.
    WindowServer(platform::RunLoop& loop, platform::Clock& clock, Workspace& workspace);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    // Puts this part's implementations into the slots events, windows,
    // cursor, overlay, hotKeys and userSession.
    void fill(platform::Platform& p);

    EventStream& stream() { return *stream_; }
    WindowList& windows() { return *windows_; }
    Cursor& cursor() { return *cursor_; }
    Overlay& overlay() { return *overlay_; }
    HotKeys& hotKeys() { return *hotKeys_; }
    UserSession& userSession() { return *userSession_; }

    static constexpr int32_t kAppSwitcherHotKey = 71;
    bool appSwitcherShown() const;

private:
    void appSwitcherKey(bool down);

    std::unique_ptr<Cursor> cursor_;
    std::unique_ptr<Overlay> overlay_;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<WindowList> windows_;
    std::unique_ptr<EventStream> stream_;
    std::unique_ptr<UserSession> userSession_;
    Workspace& workspace_;
    mutable std::mutex switcherMutex_;
    int switcherPresses_ = 0;
    platform::AXUIElement switcherWindow_;  // empty while hidden
};

}  // namespace sim
