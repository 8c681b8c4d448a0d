#include "sim/window_list.h"

#include <algorithm>

namespace sim {

WindowList::WindowList(platform::Workspace& workspace) : workspace_(workspace) {}

std::optional<std::vector<platform::WindowInfo>> WindowList::windows(uint32_t options) {
    // Asked before the lock: the workspace has its own.
    const auto apps = workspace_.runningApplications();
    std::lock_guard lock(mutex_);
    if (unavailable_) return std::nullopt;
    std::vector<platform::WindowInfo> out;
    for (const auto& w : windows_) {
        if ((options & platform::kCGWindowListOptionOnScreenOnly) && !w.spec.onScreen) continue;
        if ((options & platform::kCGWindowListExcludeDesktopElements) && w.spec.desktopElement) continue;
        auto owner = std::find_if(apps.begin(), apps.end(),
                                  [&](const platform::RunningApplication& a) { return a.pid == w.spec.ownerPid; });
        if (owner == apps.end()) continue;
        platform::WindowInfo info;
        info.number = w.number;
        info.layer = w.spec.layer;
        info.bounds = w.spec.bounds;
        info.alpha = w.spec.alpha;
        info.ownerPid = w.spec.ownerPid;
        info.ownerName = owner->localizedName;
        info.name = w.spec.name;
        info.onScreen = w.spec.onScreen;
        out.push_back(std::move(info));
    }
    return out;
}

uint32_t WindowList::add(WindowSpec spec) {
    std::lock_guard lock(mutex_);
    const uint32_t number = next_++;
    windows_.insert(windows_.begin(), Window{number, std::move(spec)});
    return number;
}

void WindowList::remove(uint32_t number) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const Window& w) { return w.number == number; });
}

void WindowList::bringToFront(uint32_t number) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.number == number; });
    if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
}

void WindowList::setOnScreen(uint32_t number, bool onScreen) {
    std::lock_guard lock(mutex_);
    for (auto& w : windows_)
        if (w.number == number) w.spec.onScreen = onScreen;
}

void WindowList::setUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    unavailable_ = unavailable;
}

}  // namespace sim
