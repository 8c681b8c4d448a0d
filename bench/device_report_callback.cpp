// The input-report callback of a pointer interface for a plain pointer
// report, hundreds of times a second while the mouse moves: the sender and
// report-id test, the attribution bookkeeping, no setup pending.

#include "device_bench.h"

namespace {

void BM_PointerReportCallback(benchmark::State& state) {
    qvbench::MouseFixture f;
    f.mouse->activateDeviceAction(true);
    f.mouse->deviceStatus = 0;
    platform::HidDevice& sender = *f.mouse->ptInterfaceList[0].device;
    const uint8_t report[] = {0x01, 0x00, 0x03, 0x00, 0xFE, 0xFF, 0x00, 0x00};  // id 1: 3 right, 2 up
    qvbench::AllocationCount allocations;
    for (auto _ : state) {
        f.mouse->Device_Report_Callback(platform::kIOReturnSuccess, sender, platform::kIOHIDReportTypeInput, 1, report,
                                        sizeof report);
        benchmark::DoNotOptimize(f.mouse->accessTime);
    }
    allocations.report(state);
    if (f.controller.last != f.mouse.get()) state.SkipWithError("the report was not accepted");
}
BENCHMARK(BM_PointerReportCallback);

}  // namespace

BENCHMARK_MAIN();
