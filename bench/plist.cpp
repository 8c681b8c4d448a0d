// Reading large property lists: a binary array of 100 000 integers (about
// 1.2 MB) reads within 50 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/foundation/plist.h"

using namespace platform;

namespace {

// Serializes one big array once, outside the timing, then parses those bytes in each iteration.
// The values are all different and run from 70000 to 791962081, so none fits in two bytes and each
// fits in four.
std::string largeBinaryArray() {
    Array numbers;
    numbers.reserve(100000);
    for (long long i = 0; i < 100000; ++i) numbers.push_back(70000 + i * 7919);
    auto bytes = serializePlist(numbers, PlistFormat::Binary);
    if (!bytes) std::abort();
    return *bytes;
}

void BM_ReadLargeBinaryArray(benchmark::State& state) {
    const std::string bytes = largeBinaryArray();
    for (auto _ : state) {
        // The null test comes first, so the size is read only from a successful parse.
        auto v = parsePlist(bytes);
        if (!v || v->array()->size() != 100000) std::abort();
        benchmark::DoNotOptimize(v);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_ReadLargeBinaryArray)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
