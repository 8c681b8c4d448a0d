// Resource forks come with files from other machines: a lookup must stay
// inside the bytes whatever their offsets and counts claim.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first six bytes choose what to look up; the rest is the fork.
    if (size < 6) return 0;
    const uint32_t type = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    const int16_t id = static_cast<int16_t>((data[4] << 8) | data[5]);
    const platform::Data fork(data + 6, data + size);
    auto found = platform::findForkResource(fork, type, id);
    if (found && found->size() > fork.size()) __builtin_trap();
    (void)platform::findForkResource(fork, platform::fourCharCode("HnDp"), 128);
    return 0;
}
