#pragma once
// The Application entity: the settings that apply while one application is
// frontmost, owned by a device (actions and device options) or by none (a
// cursor-snapping target). The record without a matching key is the default.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/fetch.h"
#include "platform/store/object.h"
#include "platform/workspace/workspace.h"

namespace platform {
class Bundle;
}

class VT802DeviceClass;
class VT804ActionClass;

// What an application record can be made from: nothing (the default
// application), a file, a running application or an application dictionary.
using VT803AppObject =
    std::variant<std::monostate, std::filesystem::path, platform::RunningApplication, platform::Dictionary>;

class VT803AppClass : public platform::store::Object {
public:
    static void initClassVariablesWithController(const platform::Bundle* bundle);
    static const platform::Bundle* VT803mainBundle();

    // --- construction
    VT803AppClass* initWithObject(const VT803AppObject& object);
    VT803AppClass* initWithURL(const std::filesystem::path& url);
    VT803AppClass* initWithProc(const platform::RunningApplication& proc);
    VT803AppClass* initWithBookmark(const platform::Data* bookmark, std::string_view name, std::string_view matchingKey,
                                    std::string_view bundleID);
    VT803AppClass* initWithAppDic(const platform::Dictionary& appDic);
    void importFromAppDic(const platform::Dictionary& appDic);
    static const std::set<std::string>& excludeAppKeysForImport();
    platform::Dictionary appDic() const;

    // --- identity
    static std::string matchingKeyFromURL(const std::filesystem::path& url);
    static std::string matchingKeyFromProc(const platform::RunningApplication& proc);
    static std::string pathWithoutHomeDirectory(const std::string& path);
    static std::filesystem::path urlFromProc(const platform::RunningApplication& proc);
    // Both empty, or b a trailing path of a, ignoring case.
    static bool compareMatchingKey(std::string_view a, std::string_view b);
    static bool compareMatchingKey(std::string_view a, const platform::RunningApplication& proc);
    std::string matchingKey() const;  // "" when none
    bool isDefault() const { return matchingKey().empty(); }
    bool isSnappingApp() const { return value("snapping").string() != nullptr; }
    bool isEqualToMatchingKey(std::string_view key) const;
    bool isEqualToMatchingKeyInURL(const std::filesystem::path& url) const;
    bool isEqualToMatchingKeyInProc(const platform::RunningApplication& proc) const;
    bool isEqualToMatchingKeyInAppDic(const platform::Dictionary& appDic) const;
    bool isEqualToMatchingKeyInObject(const VT803AppObject& object) const;
    bool isEqualToImportSettingsInAppDic(const platform::Dictionary& appDic) const;
    bool isEqualToAppDic(const platform::Dictionary& appDic) const;

    // --- display
    static std::string nameForDefault();
    // The display name of the file the bookmark resolves to; "" when it does
    // not resolve.
    std::string originalName() const;
    std::string displayName() const;
    // Where the bookmark resolves to (without asking the user or mounting
    // anything); a stale bookmark is replaced by a fresh one of that place.
    std::optional<std::filesystem::path> url();
    // Icons are drawn by the pane, which looks them up itself.
    std::optional<platform::Data> icon() const { return std::nullopt; }

    // --- actions and device options
    VT804ActionClass* insertActionWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys);
    VT804ActionClass* insertActionWithObject(const platform::Dictionary& actDic);
    void removeAllActions();
    // The actions in insertion order.
    std::vector<VT804ActionClass*> actions() const;
    const platform::Value* setupCommandForKey(std::string_view key) const;
    void setSetupCommand(const platform::Value& value, const std::string& key);
    // The debug view's one-line text (settings/debug_text.h); the setter
    // refuses a text that is not a dictionary.
    std::string setupCommandDebug() const;
    bool setSetupCommandDebug(std::string_view text);

    VT802DeviceClass* device() const;

    // The application order: the default first, then name, then matching
    // key, localised and case-insensitive (none before any text).
    static bool appLess(const VT803AppClass& a, const VT803AppClass& b);
    static bool appDicLess(const platform::Dictionary& a, const platform::Dictionary& b);

protected:
    // The derived keys of the device options and of cursor snapping, so that
    // an observer of one hears of changes to the stored keys beneath it.
    std::vector<std::string> keysAffecting(std::string_view key) const override;
};

// The read side of application dictionaries.
namespace VT803 {
std::string matchingKey(const platform::Dictionary& appDic);  // "" when none
std::string bundleID(const platform::Dictionary& appDic);
const platform::Array* actions(const platform::Dictionary& appDic);  // standard dictionaries only
bool isDefault(const platform::Dictionary& appDic);
bool isSnappingApp(const platform::Dictionary& appDic);
bool isStandardApp(const platform::Dictionary& appDic);
std::string displayName(const platform::Dictionary& appDic);
bool isEqualToMatchingKey(const platform::Dictionary& appDic, std::string_view key);
bool isEqualToImportSettingsInAppDic(const platform::Dictionary& a, const platform::Dictionary& b);
bool isEqualToAppDic(const platform::Dictionary& a, const platform::Dictionary& b);
void setMatchingKey(platform::Dictionary& appDic, std::string_view key);
void setActions(platform::Dictionary& appDic, platform::Array actions);
}  // namespace VT803
