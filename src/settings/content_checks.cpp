#include "settings/content_checks.h"

#include <set>
#include <string>

#include "platform/foundation/text.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"

using platform::Value;

bool VT813validateAppDics(const platform::Array& list, bool defaultRequired) {
    if (list.empty()) return false;
    std::set<std::string> keys;
    bool hasDefault = false;
    for (const Value& entry : list) {
        const platform::Dictionary* d = entry.dictionary();
        if (!d) return false;
        // A matching key of the wrong type counts as none, so the entry is
        // a second default rather than a key nobody can compare.
        const std::string key = platform::lowercased(VT803::matchingKey(*d));
        if (key.empty()) hasDefault = true;
        if (!keys.insert(key).second) return false;
    }
    return !defaultRequired || hasDefault;
}

bool VT813validateCSDics(const platform::Array& list) {
    if (list.size() != 5) return false;
    std::set<std::optional<int64_t>> indexes;
    for (const Value& entry : list) {
        const platform::Dictionary* d = entry.dictionary();
        if (!d || !VT805::csValidate(*d)) return false;
        if (!indexes.insert(platform::integerAt(*d, "index")).second) return false;
    }
    return true;
}
