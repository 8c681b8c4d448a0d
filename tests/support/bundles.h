#pragma once
// Bundles written into a test's folder: an Info.plist, string tables per
// language, and the source tree's store model.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/value.h"

namespace qvtest {

using StringTables = std::map<std::string, std::map<std::string, platform::Dictionary>>;  // lang -> table -> strings

// root/Contents/Info.plist holding info, and each table as
// Contents/Resources/<lang>.lproj/<table>.strings; answers the bundle opened
// there.
platform::Bundle writeBundle(const std::filesystem::path& root, platform::Dictionary info,
                             const StringTables& tables = {});

// <dir>/Test.bundle identified as identifier, with resources/Device.model.plist
// among its resources unless withModel is false. A bundle identified as the
// pane carries the agent's bundle in its resources, as the pane's does.
std::optional<platform::Bundle> makeModelBundle(const std::filesystem::path& dir, bool withModel = true,
                                                const std::string& identifier = "test.settings");

}  // namespace qvtest
