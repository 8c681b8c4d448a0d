/*
 * Builds the parts of the simulated window server, lends them to the platform's slots as raw
 * pointers, and opens or closes a Dock window as the count of held switcher key presses leaves or
 * returns to zero.
 */
#include "sim/window_server.h"

#include <algorithm>

#include "platform/platform.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/hot_keys.h"
#include "sim/overlay.h"
#include "sim/system.h"
#include "sim/user_session.h"
#include "sim/window_list.h"

namespace sim {

// The event stream takes references to the cursor and the hot keys, so the header has to declare
// those two members before stream_.
WindowServer::WindowServer(platform::RunLoop& loop, platform::Clock& clock, Workspace& workspace)
    : cursor_(std::make_unique<Cursor>()),
      overlay_(std::make_unique<Overlay>()),
      hotKeys_(std::make_unique<HotKeys>()),
      windows_(std::make_unique<WindowList>(workspace)),
      stream_(std::make_unique<EventStream>(loop, clock, workspace, *cursor_, *hotKeys_)),
      userSession_(std::make_unique<UserSession>(loop, workspace)),
      workspace_(workspace) {
    hotKeys_->observe([this](int32_t hotKey, bool down) {
        if (hotKey == kAppSwitcherHotKey) appSwitcherKey(down);
    });
}

void WindowServer::appSwitcherKey(bool down) {
    std::lock_guard lock(switcherMutex_);
    // A key-up without a matching key-down stops at zero, so it can't cancel the next press.
    switcherPresses_ = down ? switcherPresses_ + 1 : std::max(0, switcherPresses_ - 1);
    if (switcherPresses_ > 0 && !switcherWindow_) {
        const auto docks = workspace_.runningApplicationsWithBundleIdentifier("com.apple.dock");
        // The press stays counted without a Dock, so a further key-down tries again.
        if (docks.empty()) return;
        NewWindow shape;
        shape.bounds = {{420, 350}, {600, 200}};
        shape.controls = false;
        shape.layer = 498;
        switcherWindow_ = windows_->add(docks.front().pid, shape).window;
    } else if (switcherPresses_ == 0 && switcherWindow_) {
        windows_->close(switcherWindow_);
        switcherWindow_ = {};
    }
}

bool WindowServer::appSwitcherShown() const {
    std::lock_guard lock(switcherMutex_);
    return static_cast<bool>(switcherWindow_);
}

// Defined here because unique_ptr needs the complete types to delete the parts.
WindowServer::~WindowServer() = default;

void WindowServer::fill(platform::Platform& p) {
    p.events = stream_.get();
    p.windows = windows_.get();
    p.cursor = cursor_.get();
    p.overlay = overlay_.get();
    p.hotKeys = hotKeys_.get();
    p.userSession = userSession_.get();
}

}  // namespace sim
