/*
 * Builds the one-entry dictionaries that the registry's matching calls take, by provider class or
 * by entry id.
 */
#include "platform/hid/registry.h"

namespace platform {

Dictionary serviceMatching(std::string_view className) { return Dictionary{{kIOProviderClassKey, Value(className)}}; }

Dictionary registryEntryIDMatching(uint64_t entryID) {
    return Dictionary{{kIORegistryEntryIDKey, Value(static_cast<unsigned long long>(entryID))}};
}

}  // namespace platform
