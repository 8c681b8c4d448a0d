/*
 * Keeps the latest mark and frame under a mutex: show replaces them and hide empties them.
 */
#include "sim/overlay.h"

namespace sim {

void Overlay::show(platform::OverlayMark mark, const platform::Rect& frame) {
    std::lock_guard lock(mutex_);
    shown_ = Shown{mark, frame};
}

void Overlay::hide() {
    std::lock_guard lock(mutex_);
    shown_.reset();
}

std::optional<Overlay::Shown> Overlay::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace sim
