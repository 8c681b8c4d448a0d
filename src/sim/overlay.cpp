#include "sim/overlay.h"

namespace sim {

void Overlay::show(platform::OverlayMark mark, const platform::Rect& frame) {
    std::lock_guard lock(mutex_);
    shown_ = Shown{mark, frame};
    ++shows_;
}

void Overlay::hide() {
    std::lock_guard lock(mutex_);
    if (!shown_) return;
    shown_.reset();
    ++hides_;
}

std::optional<Overlay::Shown> Overlay::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

int Overlay::showCount() const {
    std::lock_guard lock(mutex_);
    return shows_;
}

int Overlay::hideCount() const {
    std::lock_guard lock(mutex_);
    return hides_;
}

}  // namespace sim
