/*
 * Implements the session interfaces for a host without input, windows or an overlay on screen.
 * What little state there is lives in memory: each tap's enabled flag, the cursor's position and
 * the hot key table. makeHostEvents creates the objects and owns them through HostEvents, and fill
 * then lends plain pointers to the Platform.
 */
#include "platform/events/host.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/platform.h"

namespace platform {
namespace {

// Remembers only whether it is enabled; scheduling has no effect, since no event ever arrives.
class IdleTap final : public EventTap {
public:
    explicit IdleTap(uint64_t id) : id_(id) {}
    void schedule() override {}
    void unschedule() override {}
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool isEnabled() override { return enabled_; }
    TapProxy proxy() override { return {id_}; }

private:
    uint64_t id_;
    std::atomic<bool> enabled_{true};
};

class IdleEventStream final : public EventStream {
public:
    // Ignores its arguments, so the callback is dropped uncalled. A tap is returned for every
    // request, never the null that stands for a refusal.
    std::unique_ptr<EventTap> createTap(TapLocation, TapPlacement, TapOptions, uint64_t, TapCallback) override {
        return std::make_unique<IdleTap>(nextTap_++);
    }
    std::unique_ptr<EventSource> createSource(SourceState state) override {
        return std::make_unique<EventSource>(state);
    }
    void post(TapLocation, const Event&) override {}
    void postThroughTap(TapProxy, const Event&) override {}
    int postKeyboardEvent(uint16_t, uint16_t, bool) override { return kCGErrorSuccess; }
    uint64_t flagsState(SourceState) override { return 0; }
    bool buttonState(SourceState, uint32_t) override { return false; }
    void setLocalEventsSuppressionInterval(double) override {}
    bool secureEventInputEnabled() override { return false; }

private:
    // Starts at 1 because a TapProxy of 0 means no tap. The atomic increment gives taps made on
    // different threads different numbers.
    std::atomic<uint64_t> nextTap_{1};
};

class NoWindows final : public WindowList {
public:
    // An empty list, not an absent one: absent would mean that the window server gave no answer.
    std::optional<std::vector<WindowInfo>> windows(uint32_t) override { return std::vector<WindowInfo>{}; }
};

class StillCursor final : public Cursor {
public:
    Point position() override {
        std::lock_guard lock(mutex_);
        return at_;
    }
    int warp(Point to) override {
        // The same lock covers reading, so position() cannot see a half-written point.
        std::lock_guard lock(mutex_);
        at_ = to;
        return kCGErrorSuccess;
    }

private:
    std::mutex mutex_;
    Point at_;
};

class HiddenOverlay final : public Overlay {
public:
    void show(OverlayMark, const Rect&) override {}
    void hide() override {}
};

class MemoryHotKeys final : public SymbolicHotKeys {
public:
    bool isEnabled(int32_t hotKey) override {
        std::lock_guard lock(mutex_);
        // Looks up without inserting, so asking about an unknown hot key adds no entry and answers
        // disabled.
        auto it = keys_.find(hotKey);
        return it != keys_.end() && it->second.enabled;
    }
    int setEnabled(int32_t hotKey, bool enabled) override {
        std::lock_guard lock(mutex_);
        // Creates the entry if needed. Enabled state and value are independent: setValue on a new
        // number leaves it disabled.
        keys_[hotKey].enabled = enabled;
        return kCGErrorSuccess;
    }
    int value(int32_t hotKey, HotKeyValue* out) override {
        // An unknown hot key is no error: out receives a default value and the status is success.
        // Only a null out is refused.
        if (!out) return kCGErrorIllegalArgument;
        std::lock_guard lock(mutex_);
        auto it = keys_.find(hotKey);
        *out = it == keys_.end() ? HotKeyValue{} : it->second.value;
        return kCGErrorSuccess;
    }
    int setValue(int32_t hotKey, const HotKeyValue& value) override {
        std::lock_guard lock(mutex_);
        keys_[hotKey].value = value;
        return kCGErrorSuccess;
    }

private:
    struct Entry {
        bool enabled = false;
        HotKeyValue value;
    };
    std::mutex mutex_;
    std::map<int32_t, Entry> keys_;
};

}  // namespace

// Ownership stays here. Moving the HostEvents keeps the slots valid, because the objects
// themselves do not move.
void HostEvents::fill(Platform& p) const {
    p.events = events.get();
    p.windows = windows.get();
    p.cursor = cursor.get();
    p.overlay = overlay.get();
    p.hotKeys = hotKeys.get();
    p.userSession = userSession.get();
}

HostEvents makeHostEvents() {
    HostEvents h;
    h.events = std::make_unique<IdleEventStream>();
    h.windows = std::make_unique<NoWindows>();
    h.cursor = std::make_unique<StillCursor>();
    h.overlay = std::make_unique<HiddenOverlay>();
    h.hotKeys = std::make_unique<MemoryHotKeys>();
    h.userSession = makeHostUserSession();
    return h;
}

}  // namespace platform
