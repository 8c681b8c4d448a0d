#pragma once
// User defaults: one binary property list per domain in the user's
// Preferences folder (<Preferences>/<domain>.plist).

#include <optional>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform {

// A domain is an application identifier or kAnyApplication.
inline constexpr std::string_view kAnyApplication = ".GlobalPreferences";

namespace defaults {
// The value of a key for the current user, any host.
std::optional<Value> get(std::string_view key, std::string_view domain);
// Null removes. Writes the file (binary plist, atomically). A damaged file is
// replaced by one holding just this key.
bool set(std::string_view key, const Value& value, std::string_view domain);
bool remove(std::string_view key, std::string_view domain);
// All keys; empty for a missing or damaged file.
Dictionary domain(std::string_view domain);
// Deletes the domain's file; true when it is gone afterwards.
bool removeDomain(std::string_view domain);
// Drops any cached copy and rereads; false when the file exists but is damaged.
bool synchronize(std::string_view domain);
}  // namespace defaults

}  // namespace platform
