/*
 * Matches key events against a table of hot keys that one mutex guards. The enabled flag and the
 * binding of an entry are set by separate calls, and consume takes an event only for an entry that
 * has both. A match is recorded on key-down, then the observer is called after the lock is
 * released, so it may call back into this object.
 */
#include "sim/hot_keys.h"

#include <optional>

#include "platform/events/event_stream.h"

namespace sim {
namespace {

// Only these four bits are compared, so other flags on an event, such as Caps Lock, do not prevent
// a match.
constexpr uint64_t kModifierMasks = platform::kCGEventFlagMaskShift | platform::kCGEventFlagMaskControl |
                                    platform::kCGEventFlagMaskAlternate | platform::kCGEventFlagMaskCommand;

}  // namespace

bool HotKeys::isEnabled(int32_t hotKey) {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(hotKey);
    return it != keys_.end() && it->second.enabled;
}

int HotKeys::setEnabled(int32_t hotKey, bool enabled) {
    std::lock_guard lock(mutex_);
    if (failWrites_) return failWrites_;
    // Creates a missing entry without a binding: isEnabled then says true, but value still fails
    // and consume skips it.
    keys_[hotKey].enabled = enabled;
    return platform::kCGErrorSuccess;
}

int HotKeys::value(int32_t hotKey, platform::HotKeyValue* out) {
    if (!out) return platform::kCGErrorIllegalArgument;
    std::lock_guard lock(mutex_);
    auto it = keys_.find(hotKey);
    if (it == keys_.end() || !it->second.bound) return platform::kCGErrorFailure;
    *out = it->second.value;
    return platform::kCGErrorSuccess;
}

int HotKeys::setValue(int32_t hotKey, const platform::HotKeyValue& value) {
    std::lock_guard lock(mutex_);
    if (failWrites_) return failWrites_;
    auto& e = keys_[hotKey];
    e.value = value;
    e.bound = true;
    return platform::kCGErrorSuccess;
}

void HotKeys::define(int32_t hotKey, bool enabled, platform::HotKeyValue value) {
    std::lock_guard lock(mutex_);
    // Replaces the whole entry and ignores failWrites_, so a test can set up keys while sets are
    // failing.
    keys_[hotKey] = Entry{enabled, true, value};
}

void HotKeys::failWrites(int cgError) {
    std::lock_guard lock(mutex_);
    failWrites_ = cgError;
}

std::vector<HotKeys::Performed> HotKeys::performed() const {
    std::lock_guard lock(mutex_);
    return performed_;
}

void HotKeys::clearPerformed() {
    std::lock_guard lock(mutex_);
    performed_.clear();
}

bool HotKeys::consume(const platform::Event& event, double now) {
    if (event.type != platform::kCGEventKeyDown && event.type != platform::kCGEventKeyUp) return false;
    const bool down = event.type == platform::kCGEventKeyDown;
    std::optional<int32_t> hit;
    std::function<void(int32_t, bool)> observer;
    {
        std::lock_guard lock(mutex_);
        // The map is ordered by number, so of several entries that fit a key-down the lowest
        // number performs.
        for (const auto& [number, e] : keys_) {
            if (!e.enabled || !e.bound || e.value.virtualKeyCode != event.keyCode) continue;
            // A key-up skips this test because the modifiers may be let go first: after
            // Command-Space, a Space release without Command is still consumed.
            if (down && (event.flags & kModifierMasks) != (e.value.modifiers & kModifierMasks)) continue;
            if (down) performed_.push_back({number, now});
            hit = number;
            break;
        }
        if (!hit) return false;
        observer = observer_;
    }
    if (observer) observer(*hit, down);
    return true;
}

void HotKeys::observe(std::function<void(int32_t, bool)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace sim
