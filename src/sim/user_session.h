#pragma once
// The simulated user session: a test switches the front application, locks
// and unlocks the screen, puts the machine to sleep and wakes it, switches
// to another user and back, and ends the session. Observers hear of each
// change on the next pass of the main loop, in order.
//
// A new session is active and unlocked and has a session dictionary.

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/runtime/run_loop.h"
#include "platform/workspace/session.h"

namespace sim {

class Workspace;

class UserSession final : public platform::UserSession {
public:
    UserSession(platform::RunLoop& loop, Workspace& workspace);
    ~UserSession() override;

    ObserverId addObserver(Handler handler) override;
    void removeObserver(ObserverId id) override;
    std::optional<bool> screenIsLocked() override;

    // Test side. activate makes a running application frontmost (false for
    // a pid that does not run); the others change the session's state and
    // tell the observers, also when nothing changed (as the system does).
    bool activate(pid_t pid);
    void lockScreen();
    void unlockScreen();
    void sleep();
    void wake();
    void resignActive();
    void becomeActive();
    void powerOff();
    // Whether the session gives a dictionary at all (the lock state's).
    void setHasSessionDictionary(bool has);
    bool active() const;

private:
    struct Shared;
    void tell(platform::SessionNotification n);

    platform::RunLoop& loop_;
    Workspace& workspace_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace sim
