// Keyed archives arrive inside setting files and pasteboard data from other
// machines: the reader must refuse anything malformed without crashing, and
// what it accepts must survive being archived again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/keyed_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    auto root = unarchiveRoot(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!root) return 0;
    if (!root->dictionary()) std::abort();
    // The writer may refuse (text that is not UTF-8, say); what it writes must
    // read back and archive to the same bytes again. Comparing bytes rather
    // than values keeps NaN from failing the check.
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        auto first = archiveRoot(*root, format);
        if (!first) continue;
        auto again = unarchiveRoot(*first);
        if (!again) std::abort();
        auto second = archiveRoot(*again, format);
        if (!second || *second != *first) std::abort();
    }
    return 0;
}
