#pragma once
// Reading the binary property lists in which the store keeps dictionary
// attributes. A loaded store decodes thousands of small blobs, so the common
// forms are read straight into values; anything else (UTF-16 text, 128-bit
// integers, malformed or deeply nested data) answers none, and the caller
// falls back to the general property-list reader, which decides.

#include <optional>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform::store::detail {

std::optional<Value> readBinaryBlob(std::string_view bytes);

}  // namespace platform::store::detail
