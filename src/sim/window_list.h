#pragma once
// The simulated window server's window list: the windows of the running
// applications, front to back. A window belongs to its owner's process: it is
// listed only while that application runs, under the application's name.
//
//   auto dock = session.system().workspace().launch("com.apple.dock", "Dock", false);
//   session.events().windows().add({.ownerPid = dock, .layer = 20});   // the switcher

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/window_list.h"
#include "platform/workspace/workspace.h"

namespace sim {

struct WindowSpec {
    pid_t ownerPid = 0;
    int32_t layer = 0;
    platform::Rect bounds{};
    double alpha = 1.0;
    std::optional<std::string> name{};
    bool onScreen = true;
    bool desktopElement = false;  // the desktop picture, its icons
};

class WindowList final : public platform::WindowList {
public:
    explicit WindowList(platform::Workspace& workspace);

    std::optional<std::vector<platform::WindowInfo>> windows(uint32_t options) override;

    // Test side. A new window goes in front of the others; answers its number.
    uint32_t add(WindowSpec spec);
    void remove(uint32_t number);
    void bringToFront(uint32_t number);
    void setOnScreen(uint32_t number, bool onScreen);
    // The window server gives no list while set.
    void setUnavailable(bool unavailable);

private:
    struct Window {
        uint32_t number;
        WindowSpec spec;
    };
    platform::Workspace& workspace_;
    std::mutex mutex_;
    std::vector<Window> windows_;  // front first
    uint32_t next_ = 100;
    bool unavailable_ = false;
};

}  // namespace sim
