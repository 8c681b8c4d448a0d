/*
 * Holds the session's flags and observers and delivers each change through the run loop. A change
 * sets its flag at once under the mutex and then posts a notification, so screenIsLocked and
 * active may show the new state before observers hear of it. Flags and observers live in a shared
 * block that posted work refers to weakly, so a notification still queued when the session is
 * destroyed is dropped.
 */
#include "sim/user_session.h"

#include <algorithm>
#include <vector>

#include "sim/system.h"

namespace sim {

struct UserSession::Shared {
    std::mutex m;
    std::map<ObserverId, std::shared_ptr<Handler>> observers;
    ObserverId next = 1;
    bool locked = false;
    bool hasDictionary = true;
    bool active = true;
};

UserSession::UserSession(platform::RunLoop& loop, Workspace& workspace)
    : loop_(loop), workspace_(workspace), shared_(std::make_shared<Shared>()) {}

UserSession::~UserSession() = default;

platform::UserSession::ObserverId UserSession::addObserver(Handler handler) {
    std::lock_guard lock(shared_->m);
    // Ids count up from 1 and are not reused, so the map's order is also the order of
    // registration.
    const ObserverId id = shared_->next++;
    // Shared ownership keeps a handler alive while it runs, even if it removes itself.
    shared_->observers[id] = std::make_shared<Handler>(std::move(handler));
    return id;
}

void UserSession::removeObserver(ObserverId id) {
    std::lock_guard lock(shared_->m);
    shared_->observers.erase(id);
}

std::optional<bool> UserSession::screenIsLocked() {
    std::lock_guard lock(shared_->m);
    // Without a dictionary the lock state is unknown, not false; the flag itself is kept and shows
    // again when the dictionary returns.
    if (!shared_->hasDictionary) return std::nullopt;
    return shared_->locked;
}

void UserSession::tell(platform::SessionNotification n) {
    loop_.post([weak = std::weak_ptr<Shared>(shared_), n = std::move(n)] {
        auto s = weak.lock();
        if (!s) return;
        std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> observers;
        {
            std::lock_guard lock(s->m);
            // The snapshot is taken at delivery: an observer added after the post but before this
            // pass is told, one added by a handler during the pass waits for the next
            // notification. Handlers run without the mutex, so they may add or remove observers.
            observers.assign(s->observers.begin(), s->observers.end());
        }
        for (auto& [id, handler] : observers) {
            {
                // An observer removed by an earlier one hears nothing more.
                std::lock_guard lock(s->m);
                if (!s->observers.count(id)) continue;
            }
            (*handler)(n);
        }
    });
}

bool UserSession::activate(pid_t pid) {
    auto apps = workspace_.runningApplications();
    auto it = std::find_if(apps.begin(), apps.end(),
                           [&](const platform::RunningApplication& a) { return a.pid == pid; });
    // An unknown pid changes nothing and posts nothing.
    if (it == apps.end()) return false;
    workspace_.setFrontmost(pid);
    // Carries the application as it was listed before it came to the front.
    tell({platform::SessionChange::ApplicationActivated, *it});
    return true;
}

void UserSession::lockScreen() {
    {
        std::lock_guard lock(shared_->m);
        shared_->locked = true;
    }
    tell({platform::SessionChange::ScreenLocked, std::nullopt});
}

void UserSession::unlockScreen() {
    {
        std::lock_guard lock(shared_->m);
        shared_->locked = false;
    }
    tell({platform::SessionChange::ScreenUnlocked, std::nullopt});
}

// Sleep, wake and power-off keep no state here; they are only announced.
void UserSession::sleep() { tell({platform::SessionChange::WillSleep, std::nullopt}); }
void UserSession::wake() { tell({platform::SessionChange::DidWake, std::nullopt}); }

void UserSession::resignActive() {
    {
        std::lock_guard lock(shared_->m);
        shared_->active = false;
    }
    tell({platform::SessionChange::SessionResignedActive, std::nullopt});
}

void UserSession::becomeActive() {
    {
        std::lock_guard lock(shared_->m);
        shared_->active = true;
    }
    tell({platform::SessionChange::SessionBecameActive, std::nullopt});
}

void UserSession::powerOff() { tell({platform::SessionChange::WillPowerOff, std::nullopt}); }

// Changes only what screenIsLocked answers; observers are not told.
void UserSession::setHasSessionDictionary(bool has) {
    std::lock_guard lock(shared_->m);
    shared_->hasDictionary = has;
}

bool UserSession::active() const {
    std::lock_guard lock(shared_->m);
    return shared_->active;
}

}  // namespace sim
