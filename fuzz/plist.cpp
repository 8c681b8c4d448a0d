// Property lists come from outside (device definitions, web answers, setting
// files): the reader must refuse garbage without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto v = platform::parsePlist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (v) (void)platform::serializePlist(*v, platform::PlistFormat::Binary);
    return 0;
}
