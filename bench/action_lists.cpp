// Building a device's effective action lists as the agent does on every
// reload: the default list once, then one application list and one
// chording-button list per application, for a device with 50 applications
// (the default one included) of 20 actions each, some of them chords and
// two-way scrolls. The base list is cached across iterations, as it is
// across reloads of a device whose definition did not change.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "model_bundle.h"
#include "settings/action.h"
#include "settings/action_lists.h"
#include "settings/application.h"
#include "settings/chords.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/store.h"
#include "sim/session.h"

namespace {

struct Fixture {
    sim::Session session;
    qvbench::ModelBundle model{"lists", "bench.lists"};
    std::unique_ptr<VT814Context> moc;
    VT802DeviceClass* device = nullptr;

    Fixture() {
        if (VT814createMOC(model.root / "Device.qvsetting", &*model.bundle, false, &moc) != 0) std::abort();
        device = VT814insertDevice(moc.get());
        device->insertDefApplication();
        for (int a = 1; a < 50; ++a)
            device->insertApplicationWithObject(
                platform::Dictionary{{"matchingKey", "App" + std::to_string(a) + ".app"}});
        const char* scrolls[] = {"Roll Vertically", "Tilt Horizontally", "Roll Up"};
        for (VT803AppClass* app : device->applications())
            for (int i = 0; i < 20; ++i) {
                const uint64_t button = i < 12 ? uint64_t{1} << (i + 1) : uint64_t{6} << (i % 4);
                const std::string scroll = i >= 17 ? scrolls[i - 17] : "";
                VT804ActionClass* act = app->insertActionWithButton(i >= 17 ? 0 : button, scroll, (i % 3) * 8);
                const platform::Dictionary func{{"Selector", i >= 17 ? "Scroll" : "No Action"}};
                act->setFuncWithDictionary(&func);
            }
    }
};

void BM_ReloadListsFor50Applications(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        VT804ActionList def = QV702defActionList(*f.device);
        std::size_t total = def.size();
        for (VT803AppClass* app : f.device->applications()) {
            VT804ActionList list = QV702appActionListForApp(*f.device, app, def);
            auto chords = QV704chordingButtonListObjForActionList(list);
            total += list.size() + (chords ? chords->size() : 0);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReloadListsFor50Applications)->Unit(benchmark::kMillisecond);

void BM_BaseListAfterADefinitionChange(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        setQV702baseActionList(*f.device, std::nullopt);
        benchmark::DoNotOptimize(QV702baseActionList(*f.device).size());
    }
}
BENCHMARK(BM_BaseListAfterADefinitionChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
