#pragma once
// The error object: a domain and code with texts for the user, optionally
// wrapping the error that caused it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

struct Error {
    std::string domain;
    int64_t code = 0;
    std::string description;                  // localized description ("" when none)
    std::string recoverySuggestion;           // "" when none
    std::shared_ptr<const Error> underlying;  // the underlying error, or null
    Dictionary userInfo;                      // any further information
};

}  // namespace platform
