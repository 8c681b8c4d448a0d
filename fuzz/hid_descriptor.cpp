// Report descriptors come from devices: the parser must walk any bytes to
// their end without reading past them, and never answer a field that lies
// outside the longest possible report.
#include <cstddef>
#include <cstdint>
#include <span>

#include "services/hid_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    QV712ParserState state(bytes);
    uint8_t kind = 0, id = 0;
    uint16_t page = 0, usage = 0;
    uint32_t offset = 0, bits = 0;
    int answer;
    while ((answer = QV712processDescriptor(state, &kind, &id, &page, &usage, &offset, &bits)) != -1) {
        if (answer != 0 && answer != 1) __builtin_trap();
        if (bits == 0 || uint64_t(offset) + bits > kQV712MaxReportBits) __builtin_trap();
    }
    if (state.position > state.length) __builtin_trap();

    uint32_t xOffset = 0, yOffset = 0;
    (void)QV712axisInfo(bytes, &id, &bits, &xOffset, &yOffset);
    return 0;
}
