// Bookmark data travels in setting files and device definitions, so the
// reader sees outside bytes: it must refuse garbage without crashing, and
// whatever it accepts must write back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/workspace/bookmarks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Data bytes(data, data + size);
    (void)platform::isOwnBookmark(bytes);
    auto record = platform::decodeBookmark(bytes);
    if (!record) return 0;
    (void)record->url.absoluteString();
    (void)record->url.lastPathComponent();
    // The writer refuses text that is not UTF-8, which a reader may let by.
    platform::Data written = platform::encodeBookmark(*record);
    if (written.size() <= 5) return 0;
    auto again = platform::decodeBookmark(written);
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
