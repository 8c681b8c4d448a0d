// Building the runtime action data of one device as every reload of the
// store does: the effective list and the sorted records of each of 50
// applications (the default one included) of 40 actions each, chords and
// wheel actions among them, and the pass-through buffer.

#include "device_bench.h"

namespace {

void BM_BuildRuntimeData50Apps(benchmark::State& state) {
    qvbench::MouseFixture f;
    VT802DeviceClass* device = f.mouse->deviceObj;
    qvbench::addFiftyApplications(device);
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
