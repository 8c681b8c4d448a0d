// Opening and loading the settings store with the real model, and saving one
// changed attribute: 10 devices with 50 applications of 40 actions each.
// Goals on the development machine: the read-only load under 20 ms, the save
// under 5 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "model_bundle.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/store.h"
#include "sim/session.h"

namespace {

// Writes a large settings store to disk once, then times opening it with every action read, and
// saving after one attribute has changed. The constructor's context ends with the constructor, so
// the benchmarks share only the file and the bundle and each opens a context of its own. The save
// benchmark writes to that same shared file, but changes just one number in it.
struct Fixture {
    sim::Session session;
    qvbench::ModelBundle model{"store", "bench.settings"};
    platform::Bundle* bundle = &*model.bundle;
    std::filesystem::path store = model.root / "Device.qvsetting";

    Fixture() {
        std::unique_ptr<VT814Context> moc;
        if (VT814createMOC(store, bundle, false, &moc) != 0) std::abort();
        for (uint32_t d = 0; d < 10; ++d) {
            VT802DeviceClass* device = VT814insertDevice(moc.get());
            device->setValue("vid", 0x46d);
            device->setValue("pid", 0xc000 + d);
            device->setValue("mid", 0);
            device->setValue("transport", "USB");
            device->setValue("pointerResolution", "800");
            device->insert5CursorSpeedsWithSens(-1, -1);
            device->insertDefApplication();
            // Starts at 1 because the default application is already there, which makes 50 with
            // these 49.
            for (int a = 1; a < 50; ++a)
                device->insertApplicationWithObject(
                    platform::Dictionary{{"matchingKey", "App" + std::to_string(a) + ".app"}});
            for (VT803AppClass* app : device->applications())
                for (int i = 0; i < 40; ++i) {
                    // Button and modifier value together differ for all 40 actions: i = 5 gives
                    // bit 5 with 0, i = 21 bit 5 with 1, i = 37 bit 5 with 2.
                    VT804ActionClass* act = app->insertActionWithButton(uint64_t{1} << (i % 16), "", i / 16);
                    const platform::Dictionary func{{"Selector", "Click"}, {"Click Count", i}};
                    act->setFuncWithDictionary(&func);
                }
        }
        if (VT814saveMOC(moc.get()) != 0) std::abort();
    }
};

// Built on first use and kept until the program exits, so the costly set-up runs once although the
// library may call a benchmark function several times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Visits each action of each application and reads its dictionary, so that a load includes
// reaching the data and not just opening the file. The sum gives the caller a result to keep
// alive.
size_t touchAll(VT814Context* moc) {
    size_t n = 0;
    for (VT802DeviceClass* device : VT814allDevices(moc))
        for (VT803AppClass* app : device->applications())
            for (VT804ActionClass* act : app->actions()) n += act->func() ? act->func()->size() : 0;
    return n;
}

void load(benchmark::State& state, bool readOnly) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration opens the store anew, and destroying the
        // context counts in the time.
        std::unique_ptr<VT814Context> moc;
        if (VT814createMOC(f.store, f.bundle, readOnly, &moc) != 0) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(touchAll(moc.get()));
    }
}

void BM_LoadReadOnly(benchmark::State& state) { load(state, true); }
void BM_LoadReadWrite(benchmark::State& state) { load(state, false); }

void BM_SaveOneAttribute(benchmark::State& state) {
    Fixture& f = fixture();
    std::unique_ptr<VT814Context> moc;
    if (VT814createMOC(f.store, f.bundle, false, &moc) != 0) state.SkipWithError("open failed");
    VT802DeviceClass* device = VT814allDevices(moc.get()).front();
    int64_t n = 0;
    for (auto _ : state) {
        // The number rises with each pass, so within a run each save has a value different from
        // the one before.
        device->setValue("applicationSelectedIndex", ++n);
        if (VT814saveMOC(moc.get()) != 0) state.SkipWithError("save failed");
    }
}

}  // namespace

BENCHMARK(BM_LoadReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
