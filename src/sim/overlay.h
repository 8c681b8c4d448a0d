#pragma once
// The simulated session's overlay: it records what the agent shows and
// where, for tests to read.

#include <mutex>
#include <optional>
#include <vector>

#include "platform/events/overlay.h"

namespace sim {

class Overlay final : public platform::Overlay {
public:
    struct Shown {
        platform::OverlayMark mark;
        platform::Rect frame;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void show(platform::OverlayMark mark, const platform::Rect& frame) override;
    void hide() override;

    // What is on screen now; none while hidden.
    std::optional<Shown> shown() const;

private:
    mutable std::mutex mutex_;
    std::optional<Shown> shown_;
};

}  // namespace sim
