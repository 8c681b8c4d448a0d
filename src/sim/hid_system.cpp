/*
 * Answers pointer acceleration, click and key repeat settings from the simulated world and records
 * posted events there. The facade keeps no state of its own, so what a test changes in the world
 * shows in the next call.
 */
#include "sim/hid_system.h"

#include "platform/foundation/fixed.h"
#include "platform/hid/empty.h"

namespace sim {

using namespace platform;

namespace {

class HidSystemFacade final : public HidSystem {
public:
    explicit HidSystemFacade(std::shared_ptr<World> w) : w_(std::move(w)) {
        // Creating a facade writes the defaults over any values the world already had for those
        // keys; other keys stay.
        for (const auto& [key, value] : defaultAccelerations()) w_->accelerations[key] = X2Fix(value);
    }
    HidSystemHandle open() override {
        std::lock_guard lock(w_->m);
        // A handle of 0 means failure, and the acceleration calls and postEvent refuse it.
        if (w_->hidSystemOpenFails) return 0;
        return w_->nextHidSystem;
    }
    void close(HidSystemHandle) override {}
    IOReturn getAccelerationWithKey(HidSystemHandle h, std::string_view key, double* value) override {
        std::lock_guard lock(w_->m);
        if (!h || !value || key.empty()) return kIOReturnBadArgument;
        // A failure set for the key wins over a stored value, and *value is left untouched.
        if (auto f = w_->accelerationFailures.find(key); f != w_->accelerationFailures.end()) return f->second;
        auto it = w_->accelerations.find(key);
        if (it == w_->accelerations.end()) return kIOReturnNotFound;
        *value = Fix2X(it->second);
        return kIOReturnSuccess;
    }
    IOReturn setAccelerationWithKey(HidSystemHandle h, std::string_view key, double value) override {
        std::lock_guard lock(w_->m);
        if (!h || key.empty()) return kIOReturnBadArgument;
        if (auto f = w_->accelerationFailures.find(key); f != w_->accelerationFailures.end()) return f->second;
        // Kept as a fixed-point number and converted back on reading: 0.5 returns exactly, while
        // 0.1 comes back slightly off. An unknown key is added.
        w_->accelerations[std::string(key)] = X2Fix(value);
        return kIOReturnSuccess;
    }
    double clickTime(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->clickTime;
    }
    double keyRepeatThreshold(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->repeatThreshold;
    }
    double keyRepeatInterval(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->repeatInterval;
    }
    IOReturn postEvent(HidSystemHandle h, const HidSystemEvent& event) override {
        std::lock_guard lock(w_->m);
        if (!h) return kIOReturnBadArgument;
        // The event is only recorded; nothing here passes it on to the event stream.
        w_->posted.push_back(event);
        return kIOReturnSuccess;
    }

private:
    std::shared_ptr<World> w_;
};

}  // namespace

std::unique_ptr<HidSystem> createHidSystem(std::shared_ptr<World> w) {
    return std::make_unique<HidSystemFacade>(std::move(w));
}

}  // namespace sim
