// Building the runtime action data of one device as every reload of the
// store does: the effective list and the sorted records of each of 50
// applications (the default one included) of 40 actions each, chords and
// wheel actions among them, and the pass-through buffer.

#include "device_bench.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"

namespace {

void BM_BuildRuntimeData50Apps(benchmark::State& state) {
    qvbench::MouseFixture f;
    VT802DeviceClass* device = f.mouse->deviceObj;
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
    f.mouse->buildAppDataList(f.moc.get());
    if (f.mouse->appDataList.size() != 51) std::abort();
    qvbench::AllocationCount allocations;
    for (auto _ : state) {
        f.mouse->buildAppDataList(f.moc.get());
        benchmark::DoNotOptimize(f.mouse->appDataList.data());
    }
    allocations.report(state);
}
BENCHMARK(BM_BuildRuntimeData50Apps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
