#pragma once
// A small bundle written into a test's temporary folder: Info.plist plus
// string tables per language.

#include <filesystem>
#include <map>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"

namespace qvtest {

using StringTables = std::map<std::string, std::map<std::string, platform::Dictionary>>;  // lang -> table -> strings

inline platform::Bundle writeBundle(const std::filesystem::path& root, platform::Dictionary info,
                                    const StringTables& tables = {}) {
    platform::writePlistFile(root / "Contents/Info.plist", platform::Value(std::move(info)));
    for (const auto& [lang, byTable] : tables)
        for (const auto& [table, strings] : byTable)
            platform::writePlistFile(root / "Contents/Resources" / (lang + ".lproj") / (table + ".strings"),
                                     platform::Value(strings));
    return *platform::Bundle::open(root);
}

}  // namespace qvtest
