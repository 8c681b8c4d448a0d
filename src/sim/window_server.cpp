#include "sim/window_server.h"

#include "platform/platform.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/hot_keys.h"
#include "sim/system.h"
#include "sim/user_session.h"
#include "sim/window_list.h"

namespace sim {

WindowServer::WindowServer(platform::RunLoop& loop, platform::Clock& clock, Workspace& workspace)
    : cursor_(std::make_unique<Cursor>()),
      hotKeys_(std::make_unique<HotKeys>()),
      windows_(std::make_unique<WindowList>(workspace)),
      stream_(std::make_unique<EventStream>(loop, clock, workspace, *cursor_, *hotKeys_)),
      userSession_(std::make_unique<UserSession>(loop, workspace)) {}

WindowServer::~WindowServer() = default;

void WindowServer::fill(platform::Platform& p) {
    p.events = stream_.get();
    p.windows = windows_.get();
    p.cursor = cursor_.get();
    p.hotKeys = hotKeys_.get();
    p.userSession = userSession_.get();
}

}  // namespace sim
