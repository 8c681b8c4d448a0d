// The gaming mice's vendor reports come from devices: each parser must read
// only within the length received, and answer only the bits it owns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "agent/device/logitech_gaming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte says whether the value has the vendor usage; the rest is
    // the report, in a buffer of exactly its size.
    const uint8_t selector = data[0];
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> report(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(report.get(), data + 1, length);

    if (auto b = logitech_gaming::g403Buttons(report.get(), length); b && (*b & ~0x38u)) __builtin_trap();
    const bool vendor = selector & 1;
    if (auto v = logitech_gaming::g600Buttons(vendor ? 0xFF80 : 0xFF00, 0x80, report.get(), length);
        v && (!vendor || *v > 0xFF))
        __builtin_trap();
    (void)logitech_gaming::g403Buttons(nullptr, length);
    return 0;
}
