#include "platform/foundation/defaults.h"

namespace platform::defaults {
std::optional<Value> get(std::string_view, std::string_view) { return std::nullopt; }
bool set(std::string_view, const Value&, std::string_view) { return false; }
bool remove(std::string_view, std::string_view) { return false; }
Dictionary domain(std::string_view) { return {}; }
bool removeDomain(std::string_view) { return false; }
bool synchronize(std::string_view) { return false; }
}  // namespace platform::defaults
