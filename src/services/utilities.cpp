/*
 * Holds free functions that sit between the program and the platform layer: they find files and
 * preference panes, read versions and system settings, look up machine facts, and do small work on
 * dictionaries, numbers and text. Nothing is cached here, so each call asks the platform again and
 * the functions can be called in any order. Failure mostly shows in the result, as an empty
 * optional, zero, false or an empty string. VT812GetModelName also pushes onto the error stack,
 * which VT812initForPlugin resets, so that reset belongs before any work whose errors matter.
 */
#include "services/utilities.h"

#include <curl/curl.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/fixed.h"
#include "platform/foundation/text.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/system/facts.h"
#include "platform/workspace/login_items.h"
#include "services/errors.h"
#include "services/format.h"

namespace fs = std::filesystem;

namespace {

// The name without its last extension, as the platform's path helpers strip
// it: "Quorvel Manager.app" -> "Quorvel Manager"; a leading dot is no extension.
std::string withoutExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

// The search order of VT812urlForDirectory: the mask only says which domains take part, and this
// array decides which of them wins.
constexpr platform::Domain kDomainOrder[] = {platform::Domain::User, platform::Domain::Local, platform::Domain::Network,
                                             platform::Domain::System};

constexpr std::string_view kUniversalAccess = "com.apple.universalaccess";

bool defaultsFlag(std::string_view key, std::string_view domain) {
    // A missing key and a value that has no boolean reading both count as false.
    auto v = platform::defaults::get(key, domain);
    return v && v->boolean().value_or(false);
}

// Appends a name to a folder as the platform's URLs append a path component:
// a leading "/" does not make it replace the folder.
fs::path appending(const fs::path& folder, std::string_view component) {
    return folder / fs::path(component).relative_path();
}

}  // namespace

// ---- Login items and files

int VT812addFileToLoginItems(const fs::path& file) {
    if (file.empty()) return 8120024;
    if (!platform::loginItems()) return 8120028;
    if (!platform::addLoginItem(file)) return 8120038;
    return 0;
}

// Names are compared without their extension on both sides, so "Quorvel Manager.app" also removes
// an item displayed as "Quorvel Manager".
void VT812removeFileFromLoginItems(std::string_view fileName) {
    const std::string wanted = withoutExtension(fileName);
    // The list is fetched anew for each pass, so no pass works on items from before a removal. A
    // pass that removes nothing ends the loop: a single matching item normally takes two passes,
    // and five is the limit if matches keep turning up.
    for (int scan = 0; scan < 5; ++scan) {
        auto items = platform::loginItems();
        if (!items) return;
        bool removed = false;
        for (const auto& item : *items)
            if (withoutExtension(item.displayName) == wanted && platform::removeLoginItem(item)) removed = true;
        if (!removed) return;
    }
}

std::optional<fs::path> VT812getFileURL(platform::Domain domain, platform::Folder kind, std::string_view name,
                                        bool* reachable) {
    // Set before the first early return, so the caller never reads a stale flag. The path itself
    // is returned even when nothing exists there; only this flag tells the difference.
    if (reachable) *reachable = false;
    auto dir = platform::folder(kind, domain, true);
    if (!dir) return std::nullopt;
    fs::path url = appending(*dir, name);
    if (reachable) *reachable = platform::isReachable(url);
    return url;
}

// The first selected domain whose folder can be had settles the result, even if the component is
// not reachable in it; later domains are then not tried. VT812prefPaneURLForName differs in that
// it goes on until something is reachable.
std::optional<fs::path> VT812urlForDirectory(platform::DomainMask domains, platform::Folder kind,
                                             std::optional<std::string_view> component, bool* reachable) {
    if (reachable) *reachable = false;
    for (platform::Domain d : kDomainOrder) {
        if (!(domains & static_cast<unsigned>(d))) continue;
        auto dir = platform::folder(kind, d, false);
        if (!dir) continue;
        fs::path url = component ? appending(*dir, *component) : *dir;
        if (reachable) *reachable = platform::isReachable(url);
        return url;
    }
    return std::nullopt;
}

std::optional<std::vector<fs::path>> VT812contentsOfDirectory(const fs::path& folder) {
    auto entries = platform::listDirectory(folder);
    if (!entries) return std::nullopt;
    std::vector<fs::path> out;
    for (const auto& e : *entries) {
        if (e.hidden || e.isFolder) continue;
        // Aliases that can be read are left out, while one that cannot be read stays in the result
        // as an ordinary entry.
        if (e.isAlias && e.aliasReadable) continue;
        out.push_back(e.path);
    }
    // An empty result and a folder that cannot be listed look the same to the caller, who in
    // return never gets an empty vector.
    if (out.empty()) return std::nullopt;
    return out;
}

bool VT812isExecutableFileAtURL(const fs::path& url) {
    if (url.empty()) return false;
    std::error_code ec;
    auto st = fs::status(url, ec);
    if (ec) return false;
    // A folder counts by its ".app" extension alone, compared with case; its contents and
    // permissions are not looked at. The execute permission is tested for regular files only, and
    // links are followed by the status call above.
    if (fs::is_directory(st)) return url.extension() == ".app";
    return fs::is_regular_file(st) && ::access(url.c_str(), X_OK) == 0;
}

// ---- Preference panes and versions

std::optional<fs::path> VT812prefPaneURLForName(std::string_view bundleFileName) {
    // An empty name would append nothing, and the first reachable pane folder would itself pass
    // for the pane.
    if (bundleFileName.empty()) return std::nullopt;
    for (const auto& dir : platform::folders(platform::Folder::PreferencePanes, platform::kAllDomains)) {
        fs::path p = appending(dir, bundleFileName);
        if (platform::isReachable(p)) return p;
    }
    return std::nullopt;
}

std::optional<fs::path> VT812prefPaneURLForQuorvel() { return VT812prefPaneURLForName("Quorvel.prefPane"); }
std::optional<fs::path> VT812prefPaneURLForDriftel() { return VT812prefPaneURLForName("Driftel.prefPane"); }

uint32_t VT812BundleVersion(const fs::path& bundle) {
    if (bundle.empty()) return 0;
    auto b = platform::Bundle::open(bundle);
    return b ? b->versionNumber() : 0;
}

uint32_t VT812BundleVersionFromProc(const platform::RunningApplication& app) {
    return VT812BundleVersion(app.bundlePath);
}

// Zero stands for a pane that was not found as well as for a bundle that could not be opened.
uint32_t VT812QuorvelVersion() {
    auto p = VT812prefPaneURLForQuorvel();
    return p ? VT812BundleVersion(*p) : 0;
}

uint32_t VT812DriftelVersion() {
    auto p = VT812prefPaneURLForDriftel();
    return p ? VT812BundleVersion(*p) : 0;
}

std::optional<std::string> VT812applicationVersion(const platform::RunningApplication& app) {
    if (app.bundlePath.empty()) return std::nullopt;
    auto b = platform::Bundle::open(app.bundlePath);
    if (!b) return std::nullopt;
    const std::string* v = platform::stringAt(b->info(), "CFBundleShortVersionString");
    if (!v) return std::nullopt;
    return *v;
}

uint32_t VT812versionNumberFromString(std::string_view text) { return platform::packVersionString(text); }

// The upper two bytes hold one decimal digit per four bits, then come a stage byte and a release
// byte. 0x02138004 gives "2.1.3", and 0x02104005 gives "2.1a5": a maintenance digit of zero is
// left out.
std::string VT812stringFromVersionNumver(uint32_t version) {
    unsigned tens = (version >> 28) & 0xF, units = (version >> 24) & 0xF;
    unsigned minor = (version >> 20) & 0xF, maintenance = (version >> 16) & 0xF;
    unsigned stage = (version >> 8) & 0xFF, release = version & 0xFF;
    std::string s = tens ? platform::formatC("%u%u", tens, units) : platform::formatC("%u", units);
    s += platform::formatC(".%u", minor);
    if (maintenance) s += platform::formatC(".%u", maintenance);
    // Stage 0x80 is a final release and gets no suffix, so its release byte is dropped. Every
    // stage other than 0x80, 0x20 and 0x40 is written as "b".
    if (stage != 0x80) {
        char letter = stage == 0x20 ? 'd' : stage == 0x40 ? 'a' : 'b';
        s += platform::formatC("%c%u", letter, release);
    }
    return s;
}

// ---- The previous major version's preferences file

std::optional<fs::path> VT812rect() {
    // The file is recognised by its Finder type and creator, not by its name; the first match in
    // listing order wins.
    auto prefs = platform::folder(platform::Folder::Preferences, platform::Domain::User);
    if (!prefs) return std::nullopt;
    auto entries = platform::listDirectory(*prefs);
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
        if (e.isAlias || e.isFolder) continue;
        auto info = platform::finderInfo(e.path);
        if (info && info->type == platform::fourCharCode("pref") && info->creator == platform::fourCharCode("ExAp"))
            return e.path;
    }
    return std::nullopt;
}

void VT812rectCS(const std::optional<fs::path>& file, double* sensitivity, double* trackingSpeed) {
    // The defaults stand unless the resource is found and holds at least eight bytes, so both
    // values change together or not at all. Either output pointer may be null.
    double sens = kVT812defaultSensitivity, tracking = kVT812defaultTrackingSpeed;
    if (file) {
        auto res = platform::resourceForkResource(*file, platform::fourCharCode("HnDp"), 128);
        if (res && res->size() >= 8) {
            // Two 16.16 numbers in the machine's byte order.
            platform::Fixed values[2];
            std::memcpy(values, res->data(), sizeof values);
            // The tracking speed is stored first and the sensitivity second, the reverse of the
            // parameter order. A stored 0x00018000 reads as 1.5.
            tracking = platform::Fix2X(values[0]);
            sens = platform::Fix2X(values[1]);
        }
    }
    if (sensitivity) *sensitivity = sens;
    if (trackingSpeed) *trackingSpeed = tracking;
}

// ---- System settings

void QV812getScrollZoom(bool* enabled, int64_t* modifiers) {
    platform::defaults::synchronize(kUniversalAccess);
    bool on = defaultsFlag("closeViewScrollWheelToggle", kUniversalAccess);
    // The modifiers stay 0 while the zoom is off, even if a value for them is stored.
    int64_t mods = 0;
    if (on)
        if (auto v = platform::defaults::get("closeViewScrollWheelModifiersInt", kUniversalAccess))
            mods = v->integer().value_or(0);
    if (enabled) *enabled = on;
    if (modifiers) *modifiers = mods;
}

bool QV812scrollZoomEnabled() {
    bool enabled = false;
    QV812getScrollZoom(&enabled, nullptr);
    return enabled;
}

bool QV812keyZoomEnabled() {
    platform::defaults::synchronize(kUniversalAccess);
    const bool newer = platform::facts().appKitVersionNumber() >= 1187;
    return defaultsFlag(newer ? "closeViewHotkeysEnabled" : "closeViewDriver", kUniversalAccess);
}

bool QV812FindMyCursorEnabled() {
    if (platform::facts().appKitVersionNumber() <= 1349) return false;
    // The stored flag switches the feature off, so a missing key means enabled.
    return !defaultsFlag("CGDisableCursorLocationMagnification", platform::kAnyApplication);
}

// ---- Running applications

std::optional<platform::RunningApplication> VT812frontmostApplication() {
    return platform::workspace().frontmostApplication();
}

void VT812terminateApp(std::string_view bundleIdentifier) {
    auto apps = platform::workspace().runningApplicationsWithBundleIdentifier(bundleIdentifier);
    if (apps.empty()) return;
    // Only the last application in the list is asked to quit; other running copies with the same
    // identifier are left alone.
    const pid_t pid = apps.back().pid;
    // The request is repeated every 0.3 seconds until it is refused, as happens once the process
    // is gone, or until ten requests, about three seconds, have been made. The caller waits that
    // long and is not told whether the application quit.
    for (int i = 0; i < 10; ++i) {
        if (!platform::workspace().terminate(pid)) return;
        platform::clock().sleepFor(0.3);
    }
}

// ---- Machine facts

std::optional<std::string> VT812GetModelName() {
    std::string model;
    if (int status = platform::facts().modelIdentifier(model); status != 0) {
        // The platform's status goes onto the stack first and this function's own code second, so
        // the cause lies beneath the context.
        VT810stackError(nullptr, status);
        VT810stackError(nullptr, 8120953);
        return std::nullopt;
    }
    // Shortened before the lookup, so the shortened text is both the key searched for and the
    // fallback result.
    model = platform::truncateUtf8(model, 99);
    if (auto list = platform::facts().machineAttributes()) {
        const platform::Dictionary* entry = platform::dictionaryAt(*list, model);
        const platform::Dictionary* loc = entry ? platform::dictionaryAt(*entry, "_LOCALIZABLE_") : nullptr;
        if (loc) {
            // The marketing name is preferred, then model and processor together. If either of
            // those two is missing, the plain identifier is returned below.
            if (const std::string* marketing = platform::stringAt(*loc, "marketingModel")) return *marketing;
            const std::string* name = platform::stringAt(*loc, "model");
            const std::string* processor = platform::stringAt(*loc, "processor");
            if (name && processor) return formatString("%@ %@", {*name, *processor});
        }
    }
    return model;
}

std::optional<std::string> VT812GetMachineID() {
    auto& r = platform::registry();
    platform::IOObject expert = r.getMatchingService(platform::serviceMatching("IOPlatformExpertDevice"));
    if (!expert) return std::nullopt;
    std::optional<platform::Value> serial = r.property(expert, "IOPlatformSerialNumber");
    // Released before the serial number is checked, so neither return below can leak the object.
    // The text used afterwards belongs to the local value, not to the registry entry.
    r.release(expert);
    const std::string* text = serial ? serial->string() : nullptr;
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// ---- Dictionaries

std::optional<platform::Dictionary> VT812changedDictionary(const platform::Dictionary* dictionary,
                                                           std::optional<std::string_view> key,
                                                           const platform::Value* value) {
    // Works on a copy, so the caller's dictionary is untouched. A null pointer or a null value
    // removes the key, and without a key the copy is returned as it is.
    platform::Dictionary copy = dictionary ? *dictionary : platform::Dictionary{};
    if (key) {
        if (value && !value->isNull())
            copy.insert_or_assign(std::string(*key), *value);
        else if (auto it = copy.find(*key); it != copy.end())
            copy.erase(it);
    }
    // No entries left is reported as none: removing "a" from a dictionary holding only "a" gives
    // no dictionary rather than an empty one.
    if (copy.empty()) return std::nullopt;
    return copy;
}

// Keeps the order and the repeats of the first array: [1, 1, 2] with [1, 3] gives [1, 1]. Leaving
// the inner loop at the first match stops repeats in the second array from multiplying the result.
platform::Array VT812intersectObjects(const platform::Array& array, const platform::Array& collection) {
    platform::Array out;
    for (const auto& v : array)
        for (const auto& c : collection)
            if (v == c) {
                out.push_back(v);
                break;
            }
    return out;
}

const platform::Value* VT812localizedValueForKey(const platform::Dictionary* dictionary, std::string_view key) {
    if (!dictionary || key.empty()) return nullptr;
    // Two letters of the first preferred language form the suffix: with "de-DE", the key "name" is
    // looked up as "name_de" and then as plain "name". The returned pointer leads into the
    // dictionary and holds only while that entry exists.
    std::string lang = platform::preferredLanguages().front().substr(0, 2);
    std::string localizedKey = formatString("%@_%@", {key, lang});
    if (auto it = dictionary->find(localizedKey); it != dictionary->end()) return &it->second;
    if (auto it = dictionary->find(key); it != dictionary->end()) return &it->second;
    return nullptr;
}

// ---- Numbers and text

double VT812round1(int digits, double value) {
    if (!std::isfinite(value)) return value;
    digits = std::clamp(digits, 0, 17);
    // Rounds by printing and parsing back, so the result is the double nearest to the decimal
    // text. The exact binary value decides: 1.005 lies slightly below its decimal form, so two
    // digits give 1 and not 1.01.
    return platform::parseDouble(platform::formatC("%.*f", digits, value)).value_or(value);
}

int64_t VT812BitIndex(uint64_t value) {
    // Zero and values with several bits set have no single index and give INT64_MAX; 8 gives 3.
    if (!std::has_single_bit(value)) return INT64_MAX;
    return std::countr_zero(value);
}

// Moves to the next multiple of 10^-digit in the wanted direction, counting in units a tenth of
// that size. With digit 1, 0.34 becomes 34 units: up gives 40, so 0.4, and down gives 30, so 0.3.
double VT812numberCounterAtDigit(int digit, bool up, double value) {
    const double c = std::pow(10.0, digit + 1);
    // The 0.9 makes up for products that land just below a whole number: 0.29 * 100 is
    // 28.999999999999996 and would otherwise be cut to 28.
    const double n = std::trunc(std::fabs(value) * c + 0.9);
    // Negative zero counts as positive here.
    const bool negative = std::signbit(value) && value != 0;
    const bool away = up != negative;  // up moves a positive value away from zero
    const double tens = std::floor(n / 10.0) * 10.0;
    double m;
    if (away)
        m = tens + 10.0;
    else
        m = (tens == n) ? n - 10.0 : tens;
    // Dividing whole numbers only at the end gives the double nearest to the decimal, so 100 /
    // 1000 equals the literal 0.1 that VT812numberCounter compares with.
    return (negative ? -m : m) / c;
}

double VT812numberCounter(bool up, int decimals, double value) {
    const double magnitude = std::fabs(value);
    const bool away = up != (std::signbit(value) && value != 0);
    // Steps are ten times finer below 0.1, and at exactly 0.1 the direction decides. With decimals
    // 0, 0.1 goes up to 0.11 but down to 0.099; each further decimal makes both steps ten times
    // larger.
    const bool coarse = magnitude > 0.1 || (magnitude == 0.1 && away);
    return VT812numberCounterAtDigit((coarse ? 2 : 3) - decimals, up, value);
}

platform::Error VT812speedRangeError(const platform::Bundle* bundleIn, double value, double minimum, double maximum) {
    const platform::Bundle* bundle = bundleIn ? bundleIn : platform::mainBundle();
    // The key is also the English format, used as it stands when there is neither a given nor a
    // main bundle.
    static constexpr std::string_view kKey = "A value of %g is out of range.\nAcceptable values are %g to %g.";
    platform::Error error;
    error.domain = bundle ? bundle->identifier() : std::string();
    error.code = 0;
    error.description = formatString(bundle ? bundle->localizedString(kKey, "qvdr") : std::string(kKey),
                                     {value, minimum, maximum});
    return error;
}

std::string VT812addingPercentEscapes(std::string_view text) {
    // curl takes the length as an int, and a length of 0 makes it measure the text up to a
    // terminator, which a string_view need not have.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
    std::unique_ptr<char, void (*)(void*)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

// ---- Process set-up

void VT812initForPlugin() {
    // The registry names and built-in acceleration tables are made on first
    // use by their own module and never change, so only the stack is reset.
    VT810errorBuf(true);
}
