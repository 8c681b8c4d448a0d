/*
 * Builds, identifies, compares and orders the settings records of applications, both as stored
 * objects and as dictionaries. A record starts from a file, a running process or a dictionary; the
 * first two come together in initWithBookmark, while a dictionary is copied in and its actions
 * rebuilt one by one. Identity rests on the matching key, which is a package name or a path
 * shortened by the home directory, and an empty key marks the default application. Export and
 * import go through dictionaries, and the VT803 functions apply the same key, snapping and
 * comparison rules to them. Failures are pushed on the error stack and answered with null.
 */
#include "settings/application.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text.h"
#include "platform/workspace/bookmarks.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/device.h"
#include "settings/device_options.h"
#include "settings/dictionaries.h"
#include "settings/setting_files.h"
#include "settings/snapping.h"
#include "settings/store.h"

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

namespace {

// Returns a reference to the static pointer, so the setter assigns through it. The bundle is not
// owned here and must outlive its use.
const platform::Bundle*& classBundle() {
    static const platform::Bundle* bundle = nullptr;
    return bundle;
}

// The error_code overloads keep a missing or unreadable path from throwing; it counts as no
// package. Extensions are compared exactly, so a directory with another extension, or one in
// capitals, passes only if it contains Contents/Info.plist.
bool isFilePackage(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return false;
    static const char* kinds[] = {".app", ".bundle", ".prefPane", ".framework", ".plugin", ".kext", ".qlgenerator"};
    const std::string ext = p.extension().string();
    for (const char* k : kinds)
        if (ext == k) return true;
    return fs::exists(p / "Contents" / "Info.plist", ec);
}

// The attribute order of applications: the default first, then name, then
// matching key; none before any text; ties in byte order, so the order is
// the same on every file system.
int compareText(const std::string* a, const std::string* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    int c = platform::compareLocalized(*a, *b, platform::CompareOptions::CaseInsensitive);
    if (c != 0) return c;
    // Reached when the two differ at most in ways the localised comparison ignores: "Mail" against
    // "mail" gives -1, because 'M' is the lower byte.
    return a->compare(*b) < 0 ? -1 : (a->compare(*b) > 0 ? 1 : 0);
}

// The key decides what is a default, whether it is missing or empty, so a default sorts first
// whatever its name. Only between two defaults, or two others, do the name and then the key count.
bool lessBy(const std::string* nameA, const std::string* keyA, const std::string* nameB, const std::string* keyB) {
    const bool defA = !keyA || keyA->empty(), defB = !keyB || keyB->empty();
    if (defA != defB) return defA;
    if (int c = compareText(nameA, nameB)) return c < 0;
    return compareText(keyA, keyB) < 0;
}

// The bookmark calls answer no error of their own; a failure means the item
// could not be found.
void pushBookmarkFailure(int64_t code) {
    // The cause goes on first and the caller's own code after it, so the code tells which
    // initialiser failed.
    VT810stackError("NSPOSIXErrorDomain", ENOENT);
    VT810stackError(static_cast<const char*>(nullptr), code);
}

// Works on its own copy, so the caller's dictionary keeps its identity keys.
Dictionary withoutImportKeys(Dictionary d) {
    for (const auto& key : VT803AppClass::excludeAppKeysForImport()) d.erase(key);
    return d;
}

}  // namespace

void VT803AppClass::initClassVariablesWithController(const platform::Bundle* bundle) { classBundle() = bundle; }

const platform::Bundle* VT803AppClass::VT803mainBundle() {
    // Falls back to the process's main bundle until one has been set, and again after null is set.
    return classBundle() ? classBundle() : platform::mainBundle();
}

// --- construction

VT803AppClass* VT803AppClass::initWithObject(const VT803AppObject& object) {
    if (auto* url = std::get_if<fs::path>(&object)) return initWithURL(*url);
    if (auto* proc = std::get_if<platform::RunningApplication>(&object)) return initWithProc(*proc);
    if (auto* dic = std::get_if<Dictionary>(&object)) return initWithAppDic(*dic);
    // An empty object means the default application: the record is returned with nothing written
    // to it.
    return this;
}

VT803AppClass* VT803AppClass::initWithURL(const fs::path& url) {
    std::optional<platform::Data> bookmark;
    // An empty path makes no bookmark and so takes the failure branch, which returns before any
    // attribute of the record is written.
    if (!url.empty()) bookmark = platform::createBookmark(platform::Url::fileURL(url));
    if (!bookmark) {
        pushBookmarkFailure(8030171);
        return nullptr;
    }
    return initWithBookmark(&*bookmark, platform::displayNameAtPath(url), matchingKeyFromURL(url),
                            platform::bundleIdentifierAtPath(url));
}

VT803AppClass* VT803AppClass::initWithProc(const platform::RunningApplication& proc) {
    const fs::path url = urlFromProc(proc);
    std::optional<platform::Data> bookmark;
    if (!url.empty()) bookmark = platform::createBookmark(platform::Url::fileURL(url));
    if (!bookmark) {
        pushBookmarkFailure(8030195);
        return nullptr;
    }
    // The bundle identifier comes from the process itself, not from the file as in initWithURL.
    return initWithBookmark(&*bookmark, platform::displayNameAtPath(url), matchingKeyFromProc(proc),
                            proc.bundleIdentifier);
}

VT803AppClass* VT803AppClass::initWithBookmark(const platform::Data* bookmark, std::string_view name,
                                               std::string_view matchingKey, std::string_view bundleID) {
    // Has to come before the setters below. They skip empty arguments, so an attribute without an
    // argument stays as this call left it.
    VT812initAttributesOfManagedObject(*this);
    if (bookmark && !bookmark->empty()) setValue("bookmark", *bookmark);
    if (!name.empty()) setValue("name", std::string(name));
    if (!matchingKey.empty()) setValue("matchingKey", std::string(matchingKey));
    if (!bundleID.empty()) setValue("bundleID", std::string(bundleID));
    removeAllActions();
    return this;
}

VT803AppClass* VT803AppClass::initWithAppDic(const Dictionary& appDic) {
    // Comes first because the lookup below reads the bundle identifier from the record. If no
    // application or bookmark is found, the bookmark stays as this call left it.
    VT812setDictionaryToManagedObject(appDic, *this);
    // A bookmark from another machine rarely resolves here; the application
    // with the same identifier on this one gives a fresh bookmark.
    if (const std::string* bundleID = value("bundleID").string(); bundleID && !bundleID->empty())
        if (auto location = platform::applicationPathForBundleIdentifier(*bundleID))
            if (auto fresh = platform::createBookmark(platform::Url::fileURL(*location))) setValue("bookmark", *fresh);
    // Clears the old actions so that the record ends up with those of the dictionary alone. A
    // snapping dictionary yields no action list, so its record is left without actions.
    removeAllActions();
    if (const platform::Array* acts = VT803::actions(appDic))
        for (const Value& act : *acts)
            if (const Dictionary* d = act.dictionary()) insertActionWithObject(*d);
    return this;
}

// Merges settings into an existing record, which keeps its own identity: the excluded keys are not
// taken over. Existing actions are kept as objects and reused where the operation matches, rather
// than deleted and made again.
void VT803AppClass::importFromAppDic(const Dictionary& appDic) {
    VT812setDictionaryToManagedObject(appDic, *this, excludeAppKeysForImport());
    std::vector<VT804ActionClass*> snapshot = actions();
    // Every existing action is reset before the list is read, so one that the dictionary doesn't
    // mention keeps its operation but not its function. This happens even when the dictionary has
    // no action list.
    for (VT804ActionClass* action : snapshot) action->setFuncWithDictionary(nullptr);
    const platform::Array* acts = VT803::actions(appDic);
    if (!acts) return;
    for (const Value& act : *acts) {
        const Dictionary* d = act.dictionary();
        if (!d) continue;
        const uint64_t b = VT804::button(*d), m = VT804::modkeys(*d);
        const std::string s = VT804::scroll(*d);
        // Button, scroll and modifier keys must all agree. The search covers only the actions
        // present before the import, not those inserted by this loop.
        auto match = std::find_if(snapshot.begin(), snapshot.end(),
                                  [&](VT804ActionClass* a) { return a->isEqualToButton(b, s, m); });
        if (match != snapshot.end())
            (*match)->initWithObject(*d);
        else
            insertActionWithObject(*d);
    }
}

// Shared by the import and by the comparison of settings, so what an import leaves alone is also
// what a comparison ignores. A key added here changes both.
const std::set<std::string>& VT803AppClass::excludeAppKeysForImport() {
    static const std::set<std::string> keys = {"bookmark", "matchingKey", "bundleID", "index", "name"};
    return keys;
}

Dictionary VT803AppClass::appDic() const {
    Dictionary out = VT812managedObjectToDictionary(*this);
    // Shortens the key again on export, which leaves an already shortened one unchanged. For the
    // default application the key is empty and the entry is removed.
    VT803::setMatchingKey(out, pathWithoutHomeDirectory(matchingKey()));
    if (!isSnappingApp()) VT803::setActions(out, VT813actDicsFromActions(actions()));
    return out;
}

// --- identity

std::string VT803AppClass::pathWithoutHomeDirectory(const std::string& path) {
    // With HOME set to "/home/user", "/home/user/bin/tool" becomes "~/bin/tool" and finally
    // "bin/tool". Without HOME, only a leading "~/" already in the path is removed.
    const char* home = std::getenv("HOME");
    std::string abbreviated = path;
    if (home && *home) {
        // Trailing slashes are dropped so that the length can serve as the position of the
        // separator below; a HOME of "/" keeps its single character.
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        // The character after the prefix must be a slash: with "/home/user" as home,
        // "/home/user2/x" stays whole. The home directory itself becomes "~" and remains so.
        if (path == h)
            abbreviated = "~";
        else if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
            abbreviated = "~" + path.substr(h.size());
    }
    // Only the leading "~/" goes: a "~/" elsewhere is part of a name.
    if (abbreviated.rfind("~/", 0) == 0) abbreviated.erase(0, 2);
    return abbreviated;
}

std::string VT803AppClass::matchingKeyFromURL(const fs::path& url) {
    if (url.empty()) return std::string();
    // A folder's URL often ends in "/"; the item is the same without it.
    const fs::path path = platform::Url::fileURL(url).path();
    // A package is known by its name alone, so "/Applications/Mail.app" gives "Mail.app" and still
    // matches after a move. Anything else keeps its path.
    if (isFilePackage(path)) return path.filename().string();
    return pathWithoutHomeDirectory(path.string());
}

fs::path VT803AppClass::urlFromProc(const platform::RunningApplication& proc) {
    // The bundle wins over the executable inside it. If both are empty the result is empty, which
    // initWithProc treats as a failure.
    return proc.bundlePath.empty() ? proc.executablePath : proc.bundlePath;
}

std::string VT803AppClass::matchingKeyFromProc(const platform::RunningApplication& proc) {
    // Takes the last component without looking at the disk, unlike matchingKeyFromURL.
    if (!proc.bundlePath.empty()) return platform::Url::fileURL(proc.bundlePath).lastPathComponent();
    if (proc.executablePath.empty()) return std::string();
    return pathWithoutHomeDirectory(proc.executablePath.string());
}

bool VT803AppClass::compareMatchingKey(std::string_view a, std::string_view b) {
    // The default application matches only the default; an empty key is no wildcard.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    // The added slash makes a match begin at a whole path component. "Applications/Mail.app"
    // matches "Mail.app", since "/applications/mail.app" ends in "/mail.app", but it doesn't match
    // "ail.app". The test is one-sided: a may be the longer path, b may not.
    const std::string la = platform::lowercased("/" + std::string(a));
    const std::string lb = platform::lowercased("/" + std::string(b));
    return la.size() >= lb.size() && la.compare(la.size() - lb.size(), lb.size(), lb) == 0;
}

bool VT803AppClass::compareMatchingKey(std::string_view a, const platform::RunningApplication& proc) {
    return compareMatchingKey(a, matchingKeyFromProc(proc));
}

std::string VT803AppClass::matchingKey() const {
    const std::string* s = value("matchingKey").string();
    return s ? *s : std::string();
}

bool VT803AppClass::isEqualToMatchingKey(std::string_view key) const { return compareMatchingKey(matchingKey(), key); }

bool VT803AppClass::isEqualToMatchingKeyInURL(const fs::path& url) const {
    return isEqualToMatchingKey(matchingKeyFromURL(url));
}

bool VT803AppClass::isEqualToMatchingKeyInProc(const platform::RunningApplication& proc) const {
    return isEqualToMatchingKey(matchingKeyFromProc(proc));
}

bool VT803AppClass::isEqualToMatchingKeyInAppDic(const Dictionary& appDic) const {
    // A snapping target and a standard record for the same application are different records, even
    // with equal keys.
    if (isSnappingApp() != VT803::isSnappingApp(appDic)) return false;
    return isEqualToMatchingKey(VT803::matchingKey(appDic));
}

bool VT803AppClass::isEqualToMatchingKeyInObject(const VT803AppObject& object) const {
    if (auto* url = std::get_if<fs::path>(&object)) return isEqualToMatchingKeyInURL(*url);
    if (auto* proc = std::get_if<platform::RunningApplication>(&object)) return isEqualToMatchingKeyInProc(*proc);
    if (auto* dic = std::get_if<Dictionary>(&object)) return isEqualToMatchingKeyInAppDic(*dic);
    // An empty object matches nothing here, not even the default application.
    return false;
}

bool VT803AppClass::isEqualToImportSettingsInAppDic(const Dictionary& appDic) const {
    // Exports this record first, so both sides are compared as dictionaries, with the actions
    // included for a standard application.
    return VT803::isEqualToImportSettingsInAppDic(this->appDic(), appDic);
}

bool VT803AppClass::isEqualToAppDic(const Dictionary& appDic) const {
    return isEqualToMatchingKey(VT803::matchingKey(appDic)) && isEqualToImportSettingsInAppDic(appDic);
}

// --- display

std::string VT803AppClass::nameForDefault() {
    const platform::Bundle* b = VT803mainBundle();
    return b ? b->localizedString("Default", "qvdr") : std::string("Default");
}

// Reads only: a stale bookmark is still used for the name but is not renewed, as url() does.
std::string VT803AppClass::originalName() const {
    const platform::Data* bookmark = value("bookmark").data();
    if (!bookmark) return std::string();
    auto resolved = platform::resolveBookmark(*bookmark);
    if (!resolved || !resolved->url.isFileURL()) return std::string();
    return platform::displayNameAtPath(resolved->url.path());
}

std::optional<fs::path> VT803AppClass::url() {
    const platform::Data* bookmark = value("bookmark").data();
    if (!bookmark) return std::nullopt;
    auto resolved = platform::resolveBookmark(*bookmark);
    if (!resolved || !resolved->url.isFileURL()) return std::nullopt;
    // If no fresh bookmark can be made, the stale one stays and the resolved path is still
    // returned. The renewal writes to the record, which is why this method is not const.
    if (resolved->stale)
        if (auto fresh = platform::createBookmark(resolved->url)) setValue("bookmark", *fresh);
    return resolved->url.path();
}

std::string VT803AppClass::displayName() const {
    // Tested before the stored name, so a name on the default record is not shown. The bookmark is
    // resolved only when there is no name, and the matching key is the last resort.
    if (isDefault()) return nameForDefault();
    if (const std::string* n = value("name").string(); n && !n->empty()) return *n;
    std::string original = originalName();
    if (!original.empty()) return original;
    return matchingKey();
}

// --- actions and device options

VT804ActionClass* VT803AppClass::insertActionWithButton(uint64_t button, std::string_view scroll, uint64_t modkeys) {
    VT804ActionClass* action = context() ? VT814insertAction(context()) : nullptr;
    if (!action) {
        VT810stackError(static_cast<const char*>(nullptr), 8030559);
        return nullptr;
    }
    // The action joins the application before it is initialised, so initWithButton runs on an
    // action that is already in the list; insertActionWithObject does it in the opposite order.
    addObject("actions", action);
    action->initWithButton(button, scroll, modkeys);
    return action;
}

VT804ActionClass* VT803AppClass::insertActionWithObject(const Dictionary& actDic) {
    VT804ActionClass* action = context() ? VT814insertAction(context()) : nullptr;
    if (!action) {
        VT810stackError(static_cast<const char*>(nullptr), 8030585);
        return nullptr;
    }
    action->initWithObject(actDic);
    addObject("actions", action);
    return action;
}

void VT803AppClass::removeAllActions() {
    // The loop runs over a local copy because removeObject changes the relation. Each action is
    // detached before its deletion; a record without a context only detaches them.
    std::vector<platform::store::Object*> list = objects("actions");
    for (platform::store::Object* a : list) {
        removeObject("actions", a);
        if (context()) context()->deleteObject(a);
    }
}

std::vector<VT804ActionClass*> VT803AppClass::actions() const {
    std::vector<VT804ActionClass*> out;
    for (platform::store::Object* o : objects("actions"))
        if (auto* a = dynamic_cast<VT804ActionClass*>(o)) out.push_back(a);
    return out;
}

const Value* VT803AppClass::setupCommandForKey(std::string_view key) const { return value("setupCommand").find(key); }

void VT803AppClass::setSetupCommand(const Value& v, const std::string& key) {
    setStoredDictionaryEntry(*this, "setupCommand", key, v);
}

VT802DeviceClass* VT803AppClass::device() const { return objectAs<VT802DeviceClass>("device"); }

// Uses the same order as appDicLess, so stored records and their dictionaries sort alike. Pointers
// are passed on so that a missing text stays distinct from an empty one.
bool VT803AppClass::appLess(const VT803AppClass& a, const VT803AppClass& b) {
    return lessBy(a.value("name").string(), a.value("matchingKey").string(), b.value("name").string(),
                  b.value("matchingKey").string());
}

bool VT803AppClass::appDicLess(const Dictionary& a, const Dictionary& b) {
    return lessBy(platform::stringAt(a, "name"), platform::stringAt(a, "matchingKey"), platform::stringAt(b, "name"),
                  platform::stringAt(b, "matchingKey"));
}

namespace VT803 {

std::string matchingKey(const Dictionary& d) {
    const std::string* s = platform::stringAt(d, "matchingKey");
    return s ? *s : std::string();
}

std::string bundleID(const Dictionary& d) {
    const std::string* s = platform::stringAt(d, "bundleID");
    return s ? *s : std::string();
}

const platform::Array* actions(const Dictionary& d) {
    // A snapping dictionary answers null even if it holds an "actions" entry, which keeps both
    // initWithAppDic and the import from making actions for it.
    if (!isStandardApp(d)) return nullptr;
    return platform::arrayAt(d, "actions");
}

bool isDefault(const Dictionary& d) { return matchingKey(d).empty(); }
// The presence of a string decides, not its content, so an empty string also marks a snapping
// target.
bool isSnappingApp(const Dictionary& d) { return platform::stringAt(d, "snapping") != nullptr; }
bool isStandardApp(const Dictionary& d) { return !isSnappingApp(d); }

// Stops at the stored name: unlike the record's displayName it tries neither bookmark nor key, so
// the result can be empty.
std::string displayName(const Dictionary& d) {
    if (isDefault(d)) return VT803AppClass::nameForDefault();
    const std::string* n = platform::stringAt(d, "name");
    return n ? *n : std::string();
}

bool isEqualToMatchingKey(const Dictionary& d, std::string_view key) {
    return VT803AppClass::compareMatchingKey(matchingKey(d), key);
}

bool isEqualToImportSettingsInAppDic(const Dictionary& a, const Dictionary& b) {
    // Identity keys are taken out of both sides, so two applications with different names and keys
    // but the same settings compare equal.
    return Value(withoutImportKeys(a)) == Value(withoutImportKeys(b));
}

bool isEqualToAppDic(const Dictionary& a, const Dictionary& b) {
    // The key of a is the side that may be the longer path, so swapping the arguments can change
    // the answer.
    return isEqualToMatchingKey(a, matchingKey(b)) && isEqualToImportSettingsInAppDic(a, b);
}

void setMatchingKey(Dictionary& d, std::string_view key) {
    // An empty key is stored as no entry at all, which gives the default application a single
    // form.
    if (key.empty())
        d.erase("matchingKey");
    else
        d["matchingKey"] = std::string(key);
}

void setActions(Dictionary& d, platform::Array acts) {
    // A snapping dictionary is left untouched. For others an empty list removes the entry, so a
    // dictionary without actions has one form and compares equal to another such one.
    if (isSnappingApp(d)) return;
    if (acts.empty())
        d.erase("actions");
    else
        d["actions"] = std::move(acts);
}

}  // namespace VT803

// Joins the keys from the device options and from snapping for the same key; repeated entries are
// not filtered out.
std::vector<std::string> VT803AppClass::keysAffecting(std::string_view key) const {
    std::vector<std::string> keys = QV603keysAffecting(key);
    for (std::string& k : VT803snapping::keysAffecting(key)) keys.push_back(std::move(k));
    return keys;
}
