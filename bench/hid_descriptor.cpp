// Walking a report descriptor of at most 4 KB takes under 5 ms, whatever its
// shape: the HID analyzer walks the descriptor of every device a user picks.
// Each case is a descriptor of at most 4 KB built to make one cost as large as
// it can be.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/hid_descriptor.h"

namespace {

constexpr size_t kMaxDescriptor = 4096;

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::initializer_list<uint8_t> items) { b.insert(b.end(), items); }

// Report Size 1 and a 4-byte Report Count, so that one Input item declares
// the count's fields.
void oneBitFields(Bytes& b, uint32_t count) {
    append(b, {0x75, 0x01, 0x97, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)});
}

// Collections nested as deep as the bytes allow (1-byte items), then every
// field the descriptor may declare, looked up through all of them.
Bytes deepNesting() {
    Bytes b{0x05, 0x01, 0x09, 0x02};
    oneBitFields(b, uint32_t(kQV712MaxDescriptorFields));
    const size_t depth = kMaxDescriptor - b.size() - 2;
    b.insert(b.begin() + 4, depth, 0xA0);
    append(b, {0x81, 0x02});
    return b;
}

// Every report id in each of the three kinds, so the offset table is as large
// as it gets, with the descriptor's fields spread over all of them.
Bytes manyReportIds() {
    Bytes b;
    oneBitFields(b, uint32_t(kQV712MaxDescriptorFields / (256 * 3)));
    for (int id = 0; id < 256; ++id) append(b, {0x85, uint8_t(id), 0x81, 0x02, 0x91, 0x02, 0xB1, 0x02});
    return b;
}

// As many Usage items as fit, each taken by one field of one huge item.
Bytes manyUsages() {
    Bytes b{0x05, 0x01};
    oneBitFields(b, uint32_t(kQV712MaxDescriptorFields));
    while (b.size() + 4 <= kMaxDescriptor) append(b, {0x09, uint8_t(b.size())});
    append(b, {0x81, 0x02});
    return b;
}

// One-field main items, each with a usage of its own, as many as fit.
Bytes manySmallItems() {
    Bytes b{0x05, 0x01, 0x75, 0x08, 0x95, 0x01};
    while (b.size() + 4 <= kMaxDescriptor) append(b, {0x09, 0x30, 0x81, 0x02});
    return b;
}

// Report ids, nesting and usages at once: half the bytes nest, the rest
// declare the fields over many reports.
Bytes everythingAtOnce() {
    Bytes b{0x05, 0x01, 0x09, 0x02};
    b.insert(b.end(), 2000, 0xA0);
    oneBitFields(b, uint32_t(kQV712MaxDescriptorFields / (100 * 3)));
    for (int id = 1; id <= 100; ++id)
        append(b, {0x85, uint8_t(id), 0x09, 0x30, 0x81, 0x02, 0x09, 0x31, 0x91, 0x02, 0x09, 0x38, 0xB1, 0x02});
    while (b.size() < kMaxDescriptor) b.push_back(0xC0);
    return b;
}

struct Case {
    const char* name;
    Bytes (*build)();
};

const Case kCases[] = {
    {"deep nesting", deepNesting},        {"many report ids", manyReportIds},       {"many usages", manyUsages},
    {"many small items", manySmallItems}, {"everything at once", everythingAtOnce},
};

size_t walk(const Bytes& bytes) {
    QV712ParserState state(bytes);
    uint8_t kind = 0, id = 0;
    uint16_t page = 0, usage = 0;
    uint32_t offset = 0, size = 0;
    size_t fields = 0;
    while (QV712processDescriptor(state, &kind, &id, &page, &usage, &offset, &size) != -1) ++fields;
    if (state.malformed) std::abort();  // every case is a descriptor the parser accepts
    benchmark::DoNotOptimize(usage);
    return fields;
}

void BM_ParseWorstDescriptor(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const Bytes bytes = c.build();
    if (bytes.size() > kMaxDescriptor) std::abort();
    size_t fields = 0;
    for (auto _ : state) fields = walk(bytes);
    state.SetLabel(c.name);
    state.counters["bytes"] = double(bytes.size());
    state.counters["fields"] = double(fields);
}

}  // namespace

BENCHMARK(BM_ParseWorstDescriptor)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
