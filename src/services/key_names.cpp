/*
 * Turns key codes and modifier masks into display text, and modifier masks from one encoding into
 * another, by scanning small constant tables. Text for a typing key flows from the input source to
 * its layout data, then through the modifier conversion into the platform's translator. Apart from
 * these lookups, a version range selects an upgrade message, and one atomic pointer publishes the
 * current pane, which its destructor withdraws.
 */
#include "services/key_names.h"

#include <atomic>

#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/modifier_keys.h"

namespace {

constexpr int64_t kTranslateFailed = 7120110;

struct NamedKey {
    const char* name;
    uint16_t code;
};

// Each name and each code occurs once, so the two lookups are exact inverses; with a duplicate,
// the first match would hide the later entry. The array order is also the order
// QV712controlKeyTable returns.
constexpr NamedKey kNamedKeys[] = {
    {"home", 0x73},        {"end", 0x77},       {"help", 0x72},         {"\u232B", 0x33},    {"tab", 0x30},
    {"PgUp", 0x74},        {"PgDn", 0x79},      {"return", 0x24},       {"\u2191", 0x7E},    {"\u2193", 0x7D},
    {"\u2190", 0x7B},      {"\u2192", 0x7C},    {"space", 0x31},        {"\u2326", 0x75},    {"esc", 0x35},
    {"clear", 0x47},       {"英数", 0x66},      {"かな", 0x68},         {"F1", 0x7A},        {"F2", 0x78},
    {"F3", 0x63},          {"F4", 0x76},        {"F5", 0x60},           {"F6", 0x61},        {"F7", 0x62},
    {"F8", 0x64},          {"F9", 0x65},        {"F10", 0x6D},          {"F11", 0x67},       {"F12", 0x6F},
    {"F13", 0x69},         {"F14", 0x6B},       {"F15", 0x71},          {"F16", 0x6A},       {"F17", 0x40},
    {"F18", 0x4F},         {"F19", 0x50},       {"F20", 0x5A},          {"Ten0", 0x52},      {"Ten1", 0x53},
    {"Ten2", 0x54},        {"Ten3", 0x55},      {"Ten4", 0x56},         {"Ten5", 0x57},      {"Ten6", 0x58},
    {"Ten7", 0x59},        {"Ten8", 0x5B},      {"Ten9", 0x5C},         {"Ten=", 0x51},      {"Ten/", 0x4B},
    {"Ten*", 0x43},        {"Ten-", 0x4E},      {"Ten+", 0x45},         {"Ten.", 0x41},      {"Ten,", 0x5F},
    {"enter", 0x4C},       {"enter(PB)", 0x34}, {"cmd", 0x37},          {"right cmd", 0x36}, {"shift", 0x38},
    {"right shift", 0x3C}, {"option", 0x3A},    {"right option", 0x3D}, {"control", 0x3B},   {"right control", 0x3E},
    {"caps", 0x39},        {"fn", 0x3F},
};

// One bit of the mask is enough to name the group, so flags that carry just a left or right bit
// still produce its text.
struct ModGroup {
    const char* text;
    uint64_t mask;
};

// The event flag plus the left and right device-dependent bits.
constexpr ModGroup kModGroups[] = {
    {"cmd", kQV704flagCommand | kVT804leftCommand | kVT804rightCommand},
    {"sht", kQV704flagShift | kVT804leftShift | kVT804rightShift},
    {"opt", kQV704flagOption | kVT804leftOption | kVT804rightOption},
    {"ctr", kQV704flagControl | kVT804leftControl | kVT804rightControl},
};

// Pairs one event flag with one older bit, and both conversions read this table, so a new row
// serves both directions. Caps Lock has a row here but no group above, so it affects translation
// and is never named.
struct ModPair {
    uint64_t cocoa;
    uint32_t carbon;
};

constexpr uint64_t kCapsLockFlag = platform::kCGEventFlagMaskAlphaShift;

constexpr ModPair kModPairs[] = {
    {kQV704flagCommand, 0x0100}, {kQV704flagShift, 0x0200},   {kCapsLockFlag, 0x0400},
    {kQV704flagOption, 0x0800},  {kQV704flagControl, 0x1000},
};

// The lower bound is inclusive and the upper one exclusive.
constexpr uint32_t kSiblingMinimum = 0x01330000;       // 1.3.3
constexpr uint32_t kSiblingIncompatible = 0x02000000;  // 2.0

// Not owned: the pointer is swapped atomically, but the pane's lifetime is managed elsewhere.
std::atomic<const QV712KeyValueObject*> g_prefPane{nullptr};

}  // namespace

std::vector<std::pair<std::string, uint16_t>> QV712controlKeyTable() {
    std::vector<std::pair<std::string, uint16_t>> table;
    table.reserve(std::size(kNamedKeys));
    for (const auto& k : kNamedKeys) table.emplace_back(k.name, k.code);
    return table;
}

std::string QV712modkeysName(uint64_t modkeys) {
    std::string out;
    for (const auto& g : kModGroups) {
        // Holding left Command and right Shift gives "cmd + sht"; no matching group gives an empty
        // string.
        if (!(modkeys & g.mask)) continue;
        if (!out.empty()) out += " + ";
        out += g.text;
    }
    return out;
}

uint16_t QV712controlKeycode(std::string_view name) {
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.code;
    return kQV712noKeycode;
}

std::optional<std::string> QV712controlKeyname(uint16_t keycode) {
    for (const auto& k : kNamedKeys)
        if (k.code == keycode) return std::string(k.name);
    return std::nullopt;
}

std::optional<std::string> QV712characterFromUCKeyLayout(std::string_view keyLayout, uint32_t kbType, uint16_t keycode,
                                                         uint64_t modkeys) {
    // The translator takes the older bits shifted down into one byte. Shift with Option is 0x0200
    // | 0x0800 = 0x0A00, which becomes 0x0A; even Control, 0x1000, still fits as 0x10.
    uint32_t state = (QV712convertCocoaModkeysToCarbon(modkeys) >> 8) & 0xFF;
    platform::KeyTranslation t = platform::keyboard().translate(keyLayout, kbType, keycode, state);
    // A failure and a key that types nothing both answer none, but only the failure reaches the
    // error stack: the specific status first, then the general code.
    if (t.status != 0) {
        VT810stackError(nullptr, t.status);
        VT810stackError(nullptr, kTranslateFailed);
        return std::nullopt;
    }
    if (t.text.empty()) return std::nullopt;
    return t.text;
}

std::optional<std::string> QV712characterFromInputSource(const platform::InputSource* source, uint32_t kbType,
                                                         uint16_t keycode, uint64_t modkeys) {
    // A null source becomes an empty layout, so it takes the same failure path as a source without
    // layout data.
    return QV712characterFromUCKeyLayout(source ? std::string_view(source->keyLayout) : std::string_view(), kbType,
                                         keycode, modkeys);
}

std::string QV712letterKeyname(const platform::InputSource* source, uint32_t kbType, uint16_t keycode) {
    // Caps Lock converts to 0x0400 and reaches the translator as state 0x04.
    auto text = QV712characterFromInputSource(source, kbType, keycode, kCapsLockFlag);
    return text ? *text : std::string("unknown");
}

uint32_t QV712convertCocoaModkeysToCarbon(uint64_t modkeys) {
    // Command with Shift gives 0x0100 | 0x0200 = 0x0300.
    uint32_t out = 0;
    for (const auto& p : kModPairs)
        if (modkeys & p.cocoa) out |= p.carbon;
    return out;
}

uint64_t QV712convertCarbonModkeysToCocoa(uint64_t carbonModkeys) {
    // 0x0900, for example, yields the Command and Option flags.
    const uint64_t low = carbonModkeys & 0xFFFF;
    uint64_t out = 0;
    for (const auto& p : kModPairs)
        if (low & p.carbon) out |= p.cocoa;
    return out;
}

std::optional<std::string> QV712driftelError() { return QV712driftelError(VT812DriftelVersion()); }

std::optional<std::string> QV712driftelError(uint32_t siblingVersion) {
    // Version 0 must be handled first: it is also below the minimum and would otherwise ask for an
    // upgrade of a pane that is not installed.
    if (siblingVersion == 0) return std::nullopt;
    if (siblingVersion < kSiblingMinimum) return std::string(kQV712upgradeDriftel);
    if (siblingVersion < kSiblingIncompatible) return std::nullopt;
    return std::string(kQV712upgradeQuorvel);
}

// Clears the reference only while it still points at this object, so destroying an old pane after
// a new one was set leaves the new one in place. The local copy is needed because a failed
// exchange overwrites its expected value.
QV712KeyValueObject::~QV712KeyValueObject() {
    const QV712KeyValueObject* self = this;
    g_prefPane.compare_exchange_strong(self, nullptr);
}

// The last call wins, whatever was set before.
void QV712setPrefPane(const QV712KeyValueObject* pane) { g_prefPane.store(pane); }

std::optional<platform::Value> QV712prefpaneValue(std::string_view key) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the reference in between.
    const QV712KeyValueObject* pane = g_prefPane.load();
    if (!pane) return std::nullopt;
    return pane->QV712valueForKey(key);
}
