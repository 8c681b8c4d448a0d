// The event tap's lookup of an action in a device's runtime data, on every
// button event and wheel notch: a press with Shift held whose action is
// stored without modifier keys, a press of a button while another is held
// that falls back to the single button, and a roll that falls back to the
// scroll alone (three to six binary searches each).

#include "device_bench.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"

namespace {

void BM_ActionLookup(benchmark::State& state) {
    qvbench::MouseFixture f;
    VT803AppClass* def = f.mouse->deviceObj->defApplication();
    const platform::Dictionary func{{"Selector", "System Control"}};
    for (int b = 3; b < 16; ++b) def->insertActionWithButton(uint64_t{1} << b, "", 0)->setFuncWithDictionary(&func);
    f.mouse->loadMOC(f.moc.get(), std::nullopt, std::nullopt);
    struct Probe {
        uint32_t held;
        uint64_t button, scroll, flags;
    };
    const Probe probes[] = {
        {1u << 4, 4, kNSIntegerMax, 0x02}, {1u | 1u << 5, 5, kNSIntegerMax, 0}, {1u << 2, kNSIntegerMax, 0, 0x08}};
    for (const Probe& p : probes) {
        f.mouse->buttonStatus = p.held;
        if (!f.mouse->searchActDataForButtonIX(p.button, p.scroll, p.flags)) std::abort();
    }
    qvbench::AllocationCount allocations;
    size_t i = 0;
    for (auto _ : state) {
        const Probe& p = probes[i++ % 3];
        f.mouse->buttonStatus = p.held;
        benchmark::DoNotOptimize(f.mouse->searchActDataForButtonIX(p.button, p.scroll, p.flags));
    }
    allocations.report(state);
}
BENCHMARK(BM_ActionLookup);

}  // namespace

BENCHMARK_MAIN();
