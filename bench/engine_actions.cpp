// What two held actions cost the agent per step: a Keyboard Shortcut
// (Command-A) from the button's press to its posted key events and back up,
// and one post of the held line scroll. Posts go to the host's event stream,
// which drops them, so the figures are the agent's own work and not the
// simulated applications' record.

#include <string>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "device_bench.h"
#include "platform/events/host.h"
#include "sim/runtime.h"
#include "support/test_home.h"

namespace {

struct ActionsFixture {
    qvtest::TempHome home;
    sim::Session session;
    qvbench::ModelBundle model{"engine", "bench.actions"};
    AppControllerClass controller{&*model.bundle};
    platform::HostEvents host = platform::makeHostEvents();
    platform::Platform simulated;
    const std::string layout = "com.apple.keylayout.US";
    const std::string character = "a";

    ActionsFixture() {
        controller.start();
        session.runtime().runPending();  // the tap
        simulated = platform::installed();
        platform::Platform p = simulated;
        p.events = host.events.get();
        platform::install(p);
    }
    ~ActionsFixture() {
        platform::install(simulated);
        controller.stop();
        MouseClass::shutdownSetupQueue();
    }
    _400ActData shortcut() const {
        _400ActData d{};
        d.sel_ix = kVT400shortcut;
        d.shortcut.shortcut_count = 1;
        d.shortcut.shortcut_kblayout = &layout;
        d.shortcut.shortcut_kbtype = 40;
        d.shortcut.shortcut_character = &character;
        d.shortcut.shortcut_keycode = 0;
        d.shortcut.shortcut_modkeys = 0x100000;
        d.shortcut.shortcut_new_keycode = 0xFFFF;
        return d;
    }
};

void BM_ShortcutAction(benchmark::State& state) {
    ActionsFixture f;
    _400ActData record = f.shortcut();
    const platform::TapProxy proxy = f.controller.tapProxy();
    // The first press starts the repeat loop, which then only follows.
    f.controller.shortcutClickProc(proxy, kVT400press, 0, record);
    f.controller.shortcutClickProc(proxy, kVT400release, 0, record);
    const qvbench::AllocationCount allocs;
    for (auto _ : state) {
        f.controller.shortcutClickProc(proxy, kVT400press, 0, record);
        f.controller.shortcutClickProc(proxy, kVT400release, 0, record);
        benchmark::DoNotOptimize(record);
    }
    allocs.report(state);
}
BENCHMARK(BM_ShortcutAction);

void BM_LineScrollTick(benchmark::State& state) {
    ActionsFixture f;
    const uint64_t ahead = 2 * f.controller.eventDelayMach;
    const qvbench::AllocationCount allocs;
    for (auto _ : state) AppControllerClass::postLineScrollTick(-1, 0, 0x20000, ahead);
    allocs.report(state);
}
BENCHMARK(BM_LineScrollTick);

}  // namespace

BENCHMARK_MAIN();
