#pragma once
// The simulated window server's symbolic hot keys. A hot key has a binding
// once the test defines it or the product sets one; a key-down reaching the
// end of the session's stream that matches an enabled binding (key code and
// the four modifier masks) performs the hot key and goes no further; so does
// a key-up of a bound key code, whatever its flags.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/events/event.h"
#include "platform/events/hot_keys.h"

namespace sim {

class HotKeys final : public platform::SymbolicHotKeys {
public:
    struct Performed {
        int32_t hotKey = 0;
        double time = 0;  // virtual uptime
    };

    bool isEnabled(int32_t hotKey) override;
    int setEnabled(int32_t hotKey, bool enabled) override;
    // A hot key never defined answers kCGErrorFailure.
    int value(int32_t hotKey, platform::HotKeyValue* out) override;
    int setValue(int32_t hotKey, const platform::HotKeyValue& value) override;

    // Test side.
    void define(int32_t hotKey, bool enabled, platform::HotKeyValue value);
    // Every set answers this status (0 lets them through again).
    void failWrites(int cgError);
    std::vector<Performed> performed() const;
    void clearPerformed();

    // The window server's part: true when the key event belongs to an
    // enabled hot key and goes no further (a key-down performs it).
    bool consume(const platform::Event& event, double now);
    // Told of every key-down that performs a hot key (down) and every key-up
    // of a bound hot key (not down), outside the lock.
    void observe(std::function<void(int32_t hotKey, bool down)> observer);

private:
    struct Entry {
        bool enabled = false;
        bool bound = false;
        platform::HotKeyValue value;
    };
    mutable std::mutex mutex_;
    std::map<int32_t, Entry> keys_;
    int failWrites_ = 0;
    std::vector<Performed> performed_;
    std::function<void(int32_t, bool)> observer_;
};

}  // namespace sim
