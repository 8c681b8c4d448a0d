#pragma once
// The window server's list of windows, front to back: what the agent reads to
// find the window under a point and to tell whether the system's application
// switcher is on screen.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ax/geometry.h"

namespace platform {

// List options (bits).
inline constexpr uint32_t kCGWindowListOptionAll = 0;
inline constexpr uint32_t kCGWindowListOptionOnScreenOnly = 1u << 0;
inline constexpr uint32_t kCGWindowListExcludeDesktopElements = 1u << 4;

struct WindowInfo {
    uint32_t number = 0;
    int32_t layer = 0;  // 0 for ordinary windows
    Rect bounds;        // global coordinates
    double alpha = 1.0;
    pid_t ownerPid = 0;
    std::string ownerName;
    std::optional<std::string> name;  // none when the window has no title
    bool onScreen = true;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // The windows the options select, front to back; none when the window
    // server gives no list.
    virtual std::optional<std::vector<WindowInfo>> windows(uint32_t options) = 0;
};

}  // namespace platform
