#pragma once
// The simulated session's window server part: the event stream with its taps,
// the session's windows (sim::WindowList, which the accessibility elements
// also read), the cursor, the symbolic hot keys, and the login session
// (front application, screen lock, sleep, user switching) that it reports.
//
//   auto& ws = session.windowServer();
//   ws.stream().injectAfter(0.5, platform::makeMouseEvent(platform::kCGEventLeftMouseDown, {}, 0));
//   ws.userSession().lockScreen();

#include <memory>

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

class WindowServer {
public:
    // On any loop and clock: the session's virtual ones, or the real ones
    // when a session file is played in real time.
    WindowServer(platform::RunLoop& loop, platform::Clock& clock, Workspace& workspace);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    // Puts this part's implementations into the slots events, windows,
    // cursor, hotKeys and userSession.
    void fill(platform::Platform& p);

    EventStream& stream() { return *stream_; }
    WindowList& windows() { return *windows_; }
    Cursor& cursor() { return *cursor_; }
    HotKeys& hotKeys() { return *hotKeys_; }
    UserSession& userSession() { return *userSession_; }

private:
    std::unique_ptr<Cursor> cursor_;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<WindowList> windows_;
    std::unique_ptr<EventStream> stream_;
    std::unique_ptr<UserSession> userSession_;
};

}  // namespace sim
