#pragma once
// Bundles: a folder with an Info.plist, its resources and its string tables.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

// A bundle folder: <root>/Contents/Info.plist, resources in
// <root>/Contents/Resources. A flat bundle (Info.plist at the root, resources
// in <root>/Resources) also works. Copies share one string-table cache.
class Bundle {
public:
    // nullopt without a readable Info.plist dictionary (XML or binary).
    static std::optional<Bundle> open(const std::filesystem::path& root);

    const std::filesystem::path& path() const { return root_; }
    const Dictionary& info() const { return info_; }
    std::string identifier() const;      // CFBundleIdentifier or ""
    std::string executableName() const;  // CFBundleExecutable or ""
    std::string version() const;         // CFBundleVersion or ""
    std::string shortVersion() const;    // CFBundleShortVersionString or ""
    uint32_t versionNumber() const;      // packVersionString(version()), 0 if none
    std::filesystem::path resourcesFolder() const { return resources_; }
    std::optional<std::filesystem::path> executablePath() const;  // Contents/MacOS/<executable>

    // A resource by name and type ("xml", "plist", "png"...; empty when the
    // name carries its extension), optionally in a subfolder; looks in the
    // best matching <lang>.lproj first, then the resources folder itself.
    std::optional<std::filesystem::path> resource(std::string_view name, std::string_view type,
                                                  std::string_view subfolder = "") const;
    // All resources of a type (empty: any) in a subfolder of the resources
    // folder, name order.
    std::vector<std::filesystem::path> resources(std::string_view type, std::string_view subfolder) const;
    // The string of a key in <lang>.lproj/<table>.strings, trying the
    // preferred languages, then "en", "English", "Base"; the key itself when
    // no table has it.
    std::string localizedString(std::string_view key, std::string_view table) const;
    // Names of its .lproj folders, without the extension, name order.
    std::vector<std::string> localizations() const;

    struct Cache;

private:
    Bundle() = default;
    std::vector<std::string> languageOrder() const;
    std::filesystem::path root_;
    std::filesystem::path contents_;
    std::filesystem::path resources_;
    Dictionary info_;
    std::shared_ptr<Cache> cache_;
};

// The packed 32-bit bundle version of a version text ("5.1.2" 0x05128000,
// "10.0a5" 0x10004005, "1.2b" 0x01206000, ".5" 0x00508000), 0 when the text is
// not a version.
uint32_t packVersionString(std::string_view text);

// The process's main bundle (the deliverable's own); set by each main and by
// tests. nullptr until set.
const Bundle* mainBundle();
void setMainBundle(std::optional<Bundle> b);

// The user's preferred languages, best first: LANGUAGE (a colon list, entries
// as given, "de_CH:fr"), else the language of LC_ALL, LC_MESSAGES or LANG
// ("de_DE.UTF-8" -> "de"); "C" and "POSIX" mean "en"; never empty.
std::vector<std::string> preferredLanguages();

}  // namespace platform
