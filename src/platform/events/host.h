#pragma once
// The session part of the production platform on Linux, for now: an event
// stream with no input (taps are made and see nothing; posts go nowhere), an
// empty window list, a cursor that stays where it was warped, an overlay that
// is never on screen (nothing can start what it marks), hot keys kept
// in memory, and a session that reports no changes. Everything answers as a
// Mac session with no pointing device and no windows would. Backends over
// evdev, uinput and the display server can later implement the same
// interfaces.

#include <memory>

#include "platform/events/cursor.h"
#include "platform/events/event_stream.h"
#include "platform/events/hot_keys.h"
#include "platform/events/overlay.h"
#include "platform/events/window_list.h"
#include "platform/workspace/session.h"

namespace platform {

struct Platform;

struct HostEvents {
    std::unique_ptr<EventStream> events;
    std::unique_ptr<WindowList> windows;
    std::unique_ptr<Cursor> cursor;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<SymbolicHotKeys> hotKeys;
    std::unique_ptr<UserSession> userSession;

    // Points the six slots at these implementations; the HostEvents must
    // outlive the installed platform.
    void fill(Platform& p) const;
};

HostEvents makeHostEvents();

}  // namespace platform
