#pragma once
// What the device benchmarks share: a counting global operator new (each
// program includes this header once, in its only source file), a controller
// that only remembers the last reporting device, and a store with one plugged
// mouse's device object.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "agent/device/controller.h"
#include "agent/device/mouse.h"
#include "model_bundle.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/catalogue.h"
#include "sim/session.h"

namespace qvbench {
inline std::atomic<uint64_t> g_allocations{0};
}  // namespace qvbench

// GCC pairs the free below with the new of the call site it was inlined
// into and takes it for a mismatch; both sides are this file's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    qvbench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace qvbench {

// Allocations since the mark, per iteration, as the counter "allocs".
class AllocationCount {
public:
    AllocationCount() : start_(g_allocations.load()) {}
    void report(benchmark::State& state) const {
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - start_),
                                                      benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t start_;
};

class BenchController final : public MouseController {
public:
    MouseClass* last = nullptr;
    MouseClass* lastMouse() override { return last; }
    void setLastMouse(MouseClass* mouse) override { last = mouse; }
    uint32_t ioResourceListStatus() override { return 0; }
    double machToSec(uint64_t ticks) override { return platform::machineToSeconds(ticks, 1, 1); }
    void postTiltReleaseEvent(const void*) override {}
    void postClickEvent(uint64_t, bool, const void*) override {}
    std::optional<std::filesystem::path> qv4PrefsFile() override { return std::nullopt; }
};

// The realistic setting set of the benchmarks: 50 applications (the default
// one included) of 40 actions each, single buttons, chords and wheel actions
// under four sets of modifier keys, of several kinds.
inline void addFiftyApplications(VT802DeviceClass* device) {
    for (int a = 1; a < 50; ++a)
        device->insertApplicationWithObject(platform::Dictionary{{"matchingKey", "App" + std::to_string(a) + ".app"}});
    const char* kinds[] = {"Click", "Keyboard Shortcut", "System Control", "Music Control", "Mission Control"};
    const char* scrolls[] = {"Roll Up", "Roll Down", "Tilt Left", "Tilt Right", "Roll Vertically"};
    for (VT803AppClass* app : device->applications())
        for (int i = 0; i < 40; ++i) {
            const uint64_t modkeys = uint64_t(i / 10) * 0x02;  // none, Shift, ...
            const int slot = i % 10;
            const uint64_t button = slot < 6 ? uint64_t{1} << (slot + 2) : slot < 8 ? uint64_t{6} << slot : 0;
            const std::string scroll = slot >= 8 ? scrolls[(i / 2) % 5] : "";
            VT804ActionClass* act = app->insertActionWithButton(button, scroll, modkeys + (slot == 9 ? 0x20 : 0));
            const platform::Dictionary func{{"Selector", scroll.empty() ? kinds[i % 5] : "Scroll"}};
            act->setFuncWithDictionary(&func);
        }
}

struct MouseFixture {
    sim::Session session;
    ModelBundle model{"device", "bench.device"};
    std::unique_ptr<VT814Context> moc;
    BenchController controller;
    sim::PluggedDevice plugged;
    std::shared_ptr<MouseClass> mouse;

    explicit MouseFixture(int buttons = 5) {
        if (VT814createMOC(model.root / "Device.qvsetting", &*model.bundle, false, &moc) != 0) std::abort();
        plugged = sim::plugUsbMouse(session.devices(), buttons);
        const platform::IOObject entry = session.devices().handle(plugged.interfaces[0].pointing);
        mouse = MouseClass::mouseWithRegistry(entry, &controller);
        platform::registry().release(entry);
        if (!mouse) std::abort();
        mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
    }
    ~MouseFixture() {
        mouse.reset();
        MouseClass::shutdownSetupQueue();
    }
};

}  // namespace qvbench
