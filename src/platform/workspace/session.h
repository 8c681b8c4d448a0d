#pragma once
// The user's login session as the workspace reports it: which application
// became active, the screen locking and unlocking, the machine sleeping and
// waking, the session being switched away from and back to (fast user
// switching), and the session ending. Observers run on the main thread, in
// the order the changes happened.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/workspace/workspace.h"

namespace platform {

enum class SessionChange {
    ApplicationActivated,  // application: the one that became active
    ScreenLocked,
    ScreenUnlocked,
    WillSleep,
    DidWake,
    SessionBecameActive,    // the user switched back to this session
    SessionResignedActive,  // another user's session took the screen
    WillPowerOff,           // logout, restart or shut-down is under way
};

struct SessionNotification {
    SessionChange change = SessionChange::ApplicationActivated;
    std::optional<RunningApplication> application;
};

class UserSession {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const SessionNotification&)>;

    virtual ~UserSession() = default;
    virtual ObserverId addObserver(Handler handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    // The session dictionary's screen-lock entry: none when the session
    // gives no dictionary, false when the entry is false or absent.
    virtual std::optional<bool> screenIsLocked() = 0;
};

// The Linux session, for now: no dictionary and no changes. A backend over
// logind and the display server can later report them.
std::unique_ptr<UserSession> makeHostUserSession();

}  // namespace platform
