/*
 * Reads, writes, checks and describes the settings of a scroll function, kept as keyed values
 * inside an action. Getters fill in a default for an absent key, and most setters remove a key
 * whose value equals that default, so an untouched setting follows the action's operation. Display
 * text, comparison, validation and the split of a two-way scroll are built on those getters, and
 * so work on effective values rather than on stored ones. The registration function at the end
 * hands these operations to the dispatch, which reaches them through its table.
 */
#include "settings/kinds/scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/text.h"
#include "services/format.h"
#include "services/key_names.h"
#include "services/registry_speed.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/device_options.h"
#include "settings/device_settings.h"

using platform::Dictionary;
using platform::Value;

namespace {

// These strings are the stored key names as well as the lookup names, so changing one makes values
// already saved under it read as absent.
constexpr const char* kDirection = "Scroll Direction";
constexpr const char* kAutoMode = "Scroll AutoMode";
constexpr const char* kReverse = "Scroll Reverse";
constexpr const char* kAutoInterval = "Scroll Auto Interval";
constexpr const char* kModkeys = "Scroll Modkeys";
constexpr const char* kLinear = "Scroll Linear Mode";
constexpr const char* kSensFactor = "Scroll SensFactor";
constexpr const char* kAcceleration = "Scroll Acceleration";
constexpr const char* kDisableAccl = "Scroll DisableAccl";
constexpr const char* kInterval = "Scroll Interval";
constexpr const char* kLines = "Scroll Lines";

// The text getters below repeat these defaults as "0.3125", "0.05" and "1.0". Change both
// together, or a setter will drop a value that the getter then reads back as something else. The
// interval is in seconds.
constexpr double kDefaultAcceleration = 0.3125;
constexpr double kDefaultInterval = 0.05;
constexpr double kDefaultLines = 1.0;

std::size_t indexIn(const std::vector<std::string>& items, std::string_view s) {
    // The match is exact and case-sensitive; an unlisted string gives kVT804notFound, which
    // callers must not use as an index.
    auto it = std::find(items.begin(), items.end(), s);
    return it == items.end() ? kVT804notFound : static_cast<std::size_t>(it - items.begin());
}

// Made once: every scroll record of the runtime data looks its direction
// and auto mode up in them.
const std::vector<std::string>& scrollDirList() {
    // The position in this list is the index that QV752scrollDirIX returns, so the order must
    // stay.
    static const std::vector<std::string> dirs = {"Up", "Down", "Left", "Right", "Vertical", "Horizontal", "Auto"};
    return dirs;
}

const std::vector<std::string>& autoModeList() {
    // Index 1 must remain "Trackball", since setQV752scrollAutoModeIX writes that name for 1.
    static const std::vector<std::string> modes = {"Mouse", "Trackball"};
    return modes;
}

// Off is stored as no value instead of false, so a cleared flag looks the same as one never set.
void setFlag(VT804ActionClass& a, const char* key, bool on) { a.setFuncValue(on ? Value(true) : Value(), key); }

// The number a numeric key holds (stored as text or as a number), or the
// default when absent or of another type.
double numberAt(const VT804ActionClass& a, const char* key, double fallback) {
    return QV704numberValue(a.funcValueForKey(key)).value_or(fallback);
}

// The stored text of a numeric key; a number stored by the function
// constructor reads as its "%g" text.
std::string textAt(const VT804ActionClass& a, const char* key, const char* fallback) {
    const Value* v = a.funcValueForKey(key);
    if (v) {
        // Empty text counts as absent and yields the fallback. A boolean is refused on the next
        // line because it also passes isNumber, and would otherwise be shown as a number.
        if (const std::string* s = v->string(); s && !s->empty()) return *s;
        if (v->isNumber() && v->type() != Value::Type::Boolean) return platform::formatG(*v->real());
    }
    return fallback;
}

// Both ends are included. The error may be null, which callers use when they want just the
// verdict.
bool inRange(double value, double minimum, double maximum, platform::Error* error) {
    if (value >= minimum && value <= maximum) return true;  // false for NaN
    if (error) *error = VT812speedRangeError(VT804ActionClass::VT804mainBundle(), value, minimum, maximum);
    return false;
}

double sensValue(const VT804ActionClass& a) { return numberAt(a, kSensFactor, 0); }
// Stored in seconds, compared and checked in milliseconds: the default 0.05 gives 50.
double intervalMS(const VT804ActionClass& a) { return numberAt(a, kInterval, kDefaultInterval) * 1000.0; }

}  // namespace

// Holds every key constant defined above; a new scroll setting has to be added here too, as this
// list is what the kind registers as its function keys.
std::vector<std::string> QV752scrollKeys() {
    return {kDirection,  kAutoMode,     kReverse,     kAutoInterval, kModkeys, kLinear,
            kSensFactor, kAcceleration, kDisableAccl, kInterval,     kLines};
}

std::vector<std::string> QV752scrollDirs() { return scrollDirList(); }

std::string QV752initialScrollDir(std::size_t scrollIX) {
    // Indexes 6, 7 and 8 share the directions of 2, 3 and 5. Any other index, including the one
    // for no scroll, falls to "Auto".
    switch (scrollIX) {
        case 0: return "Up";
        case 1: return "Down";
        case 2:
        case 6: return "Left";
        case 3:
        case 7: return "Right";
        case 4: return "Vertical";
        case 5:
        case 8: return "Horizontal";
        default: return "Auto";
    }
}

std::string QV752initialScrollDir(const VT804ActionClass& action) { return QV752initialScrollDir(action.scrollIX()); }

std::string QV752scrollDir(const VT804ActionClass& action) {
    // With nothing stored the answer depends on the action's current operation, so it can change
    // when the button or scroll changes. QV752scrollSetButton guards against that.
    std::string d = QV704funcString(action, kDirection);
    return d.empty() ? QV752initialScrollDir(action) : d;
}

void setQV752scrollDir(VT804ActionClass& action, std::string_view direction) {
    // A direction equal to the operation's own is not stored: "Up" on scroll index 0 removes the
    // key, while "Down" there is written.
    if (direction.empty() || direction == QV752initialScrollDir(action))
        action.setFuncValue(Value(), kDirection);
    else
        action.setFuncValue(Value(std::string(direction)), kDirection);
}

std::size_t QV752scrollDirIX(const VT804ActionClass& action) {
    return indexIn(scrollDirList(), QV752scrollDir(action));
}
bool QV752isAutoScrollDir(const VT804ActionClass& action) { return QV752scrollDir(action) == "Auto"; }

std::string QV752scrollAutoMode(const VT804ActionClass& action) {
    std::string m = QV704funcString(action, kAutoMode);
    return m.empty() ? "Mouse" : m;
}
void setQV752scrollAutoMode(VT804ActionClass& action, std::string_view mode) {
    // "Mouse" is the default and is represented by an absent key, matching the getter above.
    action.setFuncValue(mode.empty() || mode == "Mouse" ? Value() : Value(std::string(mode)), kAutoMode);
}
std::size_t QV752scrollAutoModeIX(const VT804ActionClass& action) {
    return indexIn(autoModeList(), QV752scrollAutoMode(action));
}
void setQV752scrollAutoModeIX(VT804ActionClass& action, std::size_t index) {
    // Any index but 1 selects the default mode.
    setQV752scrollAutoMode(action, index == 1 ? "Trackball" : "");
}

bool QV752scrollReverse(const VT804ActionClass& action) { return QV704funcBool(action, kReverse); }
void setQV752scrollReverse(VT804ActionClass& action, bool on) { setFlag(action, kReverse, on); }
bool QV752scrollReverseHidden(const VT804ActionClass& action) { return !action.isTwoWayScroll(); }

double QV752scrollAutoInterval(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kAutoInterval);
    // Only a stored number counts here; unlike the other numeric settings, text reads as 0,
    // meaning no auto interval.
    return v && v->isNumber() ? v->real().value_or(0) : 0;
}
void setQV752scrollAutoInterval(VT804ActionClass& action, double seconds) {
    // The agent knows one auto interval only; any other value selects it.
    action.setFuncValue(seconds != 0 ? Value(0.05) : Value(), kAutoInterval);
}

uint64_t QV752scrollModkeys(const VT804ActionClass& action) {
    return QV704funcUnsigned(action, kModkeys, UINT64_MAX, 0);
}
void setQV752scrollModkeys(VT804ActionClass& action, uint64_t flags) {
    // No modifier flags means no key, which the getter reads back as 0.
    action.setFuncValue(flags ? Value(static_cast<unsigned long long>(flags)) : Value(), kModkeys);
}
std::vector<std::string> QV752selectedScrollModkeys(const VT804ActionClass& action) {
    return QV704selectedModkeys(QV752scrollModkeys(action));
}
void setQV752selectedScrollModkeys(VT804ActionClass& action, const std::vector<std::string>& names) {
    setQV752scrollModkeys(action, QV704modkeysFromSelected(names));
}

bool QV752scrollLinearMode(const VT804ActionClass& action) {
    // An operation that is not a roll is linear whatever is stored, so switching the flag off
    // there does not change what this returns.
    return QV704funcBool(action, kLinear) || !action.isRollScroll();
}
void setQV752scrollLinearMode(VT804ActionClass& action, bool on) { setFlag(action, kLinear, on); }
// 1 is linear and 0 is the accelerated mode; QV752scrollOptionTabIX reuses these numbers as tab
// indexes.
std::size_t QV752scrollModeMenuIX(const VT804ActionClass& action) { return QV752scrollLinearMode(action) ? 1 : 0; }
void setQV752scrollModeMenuIX(VT804ActionClass& action, std::size_t index) {
    setQV752scrollLinearMode(action, index == 1);
}

std::string QV752scrollSensFactor(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kSensFactor);
    const double d = QV704numberValue(v).value_or(0);
    // Covers an absent key and unreadable text as well as a real 0, so below this point v is known
    // to point at a value.
    if (d == 0) return "+0";
    if (v->string()) return platform::formatC("%+g", d);
    // The stored type decides the precision: the number 0.256 shows as "+0.26", but the text
    // "0.256" shows as "+0.256". The number -12.345 shows as "-12.3".
    if (std::fabs(d) < 1) return platform::formatC("%+.2g", d);
    return platform::formatC("%+.3g", d);
}

void setQV752scrollSensFactor(VT804ActionClass& action, const Value& value) {
    const auto d = QV704numberValue(&value);
    // Values without a numeric reading and booleans clear the setting, just as 0 does. Anything
    // else keeps its type, because the getter formats text and numbers differently.
    if (!d || *d == 0 || (value.type() == Value::Type::Boolean))
        action.setFuncValue(Value(), kSensFactor);
    else
        action.setFuncValue(value, kSensFactor);
}

std::string QV752scrollAcceleration(const VT804ActionClass& action) { return textAt(action, kAcceleration, "0.3125"); }
void setQV752scrollAcceleration(VT804ActionClass& action, std::string_view text) {
    // Compared as a number, so "0.31250" also removes the key. The exact comparison works because
    // 0.3125 is 5/16, which a double holds without rounding.
    if (text.empty() || platform::doubleValue(text) == kDefaultAcceleration)
        action.setFuncValue(Value(), kAcceleration);
    else
        action.setFuncValue(Value(std::string(text)), kAcceleration);
}

bool QV752scrollDisableAcclSupported() { return QV704appKitVersion() < 1504; }
bool QV752scrollDisableAccl(const VT804ActionClass& action) {
    // A flag stored on another system version reads as off where the option is unsupported.
    return QV752scrollDisableAcclSupported() && QV704funcBool(action, kDisableAccl);
}
void setQV752scrollDisableAccl(VT804ActionClass& action, bool on) {
    // Where the option is unsupported, even a request to turn it on removes the key.
    setFlag(action, kDisableAccl, on && QV752scrollDisableAcclSupported());
}

std::string QV752scrollInterval(const VT804ActionClass& action) { return textAt(action, kInterval, "0.05"); }
void setQV752scrollInterval(VT804ActionClass& action, std::string_view text) {
    const double d = platform::doubleValue(text);
    if (d == 0 || d == kDefaultInterval)
        action.setFuncValue(Value(), kInterval);
    else
        action.setFuncValue(Value(std::string(text)), kInterval);
}
std::string QV752scrollIntervalMS(const VT804ActionClass& action) { return platform::formatG(intervalMS(action)); }
void setQV752scrollIntervalMS(VT804ActionClass& action, const Value& milliseconds) {
    double ms = 0;
    if (const std::string* s = milliseconds.string())
        ms = platform::doubleValue(*s);
    else if (milliseconds.isNumber())
        ms = static_cast<double>(milliseconds.integer().value_or(0));
    // Goes through the seconds setter, so the default rule applies: 50 becomes "0.05" and removes
    // the key, as does 0. The number 12.7 is cut to 12 and stored as "0.012", while the text
    // "12.7" is stored as "0.0127".
    setQV752scrollInterval(action, platform::formatG(ms / 1000.0));
}

std::string QV752scrollLines(const VT804ActionClass& action) { return textAt(action, kLines, "1.0"); }
void setQV752scrollLines(VT804ActionClass& action, std::string_view text) {
    // The comparison is numeric, so "1" and "1.0" both remove the key.
    if (text.empty() || platform::doubleValue(text) == kDefaultLines)
        action.setFuncValue(Value(), kLines);
    else
        action.setFuncValue(Value(std::string(text)), kLines);
}

std::size_t QV752scrollOptionTabIX(const VT804ActionClass& action) {
    // Auto comes first because its options replace those of both modes; otherwise 0 is the
    // accelerated tab and 1 the linear one.
    return QV752isAutoScrollDir(action) ? 2 : QV752scrollModeMenuIX(action);
}

// Sensitivity is lopsided on purpose of its range: far below zero is accepted, but nothing above
// 1.
bool validateQV752scrollSensFactor(double v, platform::Error* e) { return inRange(v, -100, 1, e); }
bool validateQV752scrollAcceleration(double v, platform::Error* e) { return inRange(v, 0, 20, e); }
// This limit is in seconds, while the interval check below takes milliseconds.
bool validateQV752scrollAutoInterval(double v, platform::Error* e) { return inRange(v, 0, 0.5, e); }
bool validateQV752scrollIntervalMS(double v, platform::Error* e) { return inRange(v, 1, 5000, e); }
bool validateQV752scrollLines(double v, platform::Error* e) { return inRange(v, 0, 1000, e); }

double QV752validatedScrollAutoInterval(const VT804ActionClass& action) {
    const double v = QV752scrollAutoInterval(action);
    return validateQV752scrollAutoInterval(v, nullptr) ? v : 0;
}
double QV752validatedScrollInterval(const VT804ActionClass& action) {
    const double ms = intervalMS(action);
    // Checked in milliseconds, returned in seconds: a stored 6 gives 6000, above 5000, so the
    // result is 0.05.
    return validateQV752scrollIntervalMS(ms, nullptr) ? ms / 1000.0 : kDefaultInterval;
}
double QV752validatedScrollLines(const VT804ActionClass& action) {
    // Reads through the text getter, so an absent key gives 1; a stored 1500 is out of range and
    // gives 1 as well.
    const double v = platform::doubleValue(QV752scrollLines(action));
    return validateQV752scrollLines(v, nullptr) ? v : kDefaultLines;
}

std::vector<std::string> QV752scrollDirItems(const VT804ActionClass& action) {
    // The operation limits the choice: two-way scrolls get the axes, rolls the four directions,
    // and only the remaining operations can start automatic scrolling. The "-" is a separator that
    // takes up an index.
    if (action.isTwoWayScroll()) return {"Vertical", "Horizontal"};
    if (action.isRollScroll()) return {"Up", "Down", "Left", "Right"};
    return {"Auto", "-", "Up", "Down", "Left", "Right"};
}
std::vector<std::string> QV752scrollDirMenu(const VT804ActionClass& action) {
    std::vector<std::string> titles;
    // Titles stay one to one with the items, separator included, so a menu index is valid for both
    // lists.
    for (const auto& item : QV752scrollDirItems(action))
        titles.push_back(item == "-" ? item : QV704localized(item, "qv"));
    return titles;
}
std::size_t QV752scrollDirMenuIX(const VT804ActionClass& action) {
    // Gives kVT804notFound when the stored direction is not offered for this operation.
    return indexIn(QV752scrollDirItems(action), QV752scrollDir(action));
}
void setQV752scrollDirMenuIX(VT804ActionClass& action, std::size_t index) {
    const auto items = QV752scrollDirItems(action);
    // Picking the separator or an index past the end leaves the direction alone.
    if (index < items.size() && items[index] != "-") setQV752scrollDir(action, items[index]);
    // The help text depends on the direction, so it is rebuilt after the change; the plain
    // direction setter does not do this.
    action.helpText = QV752scrollHelpText(action);
}

Dictionary QV752funcWithScrollDir(std::string_view direction, bool reverse, uint64_t modkeys, bool linearMode,
                                  std::string_view sensFactor, std::string_view acceleration, bool disableAccl,
                                  double interval, std::string_view lines) {
    // Just empty, false and zero arguments are left out. Unlike the setters, this keeps a value
    // equal to the default, and it stores the interval as a number, which textAt turns into text
    // when read.
    Dictionary f;
    f["Selector"] = "Scroll";
    if (!direction.empty()) f[kDirection] = std::string(direction);
    if (reverse) f[kReverse] = true;
    if (modkeys) f[kModkeys] = static_cast<unsigned long long>(modkeys);
    if (linearMode) f[kLinear] = true;
    if (!sensFactor.empty()) f[kSensFactor] = std::string(sensFactor);
    if (!acceleration.empty()) f[kAcceleration] = std::string(acceleration);
    if (disableAccl) f[kDisableAccl] = true;
    if (interval != 0) f[kInterval] = interval;
    if (!lines.empty()) f[kLines] = std::string(lines);
    return f;
}

std::string QV752displayScrollFuncName(const VT804ActionClass& action) {
    const std::string dir = QV752scrollDir(action);
    // Auto has no modifier, line or speed part, so it ends here.
    if (dir == "Auto") return QV704localized("Auto Scroll", "qv");
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"Up", "Scroll Up"},       {"Down", "Scroll Down"},           {"Left", "Scroll Left"},
        {"Right", "Scroll Right"}, {"Vertical", "Scroll Vertically"}, {"Horizontal", "Scroll Horizontally"}};
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& p) { return p.first == dir; });
    if (it == names.end()) return QV704localized(dir, "qv");
    std::string text = QV712modkeysName(QV752scrollModkeys(action));
    if (!text.empty()) text += " + ";
    text += QV704localized(it->second, "qv");
    // Before translation, a roll up with default settings reads "Scroll Up / A:0.3125 S:+0"; in
    // linear mode it reads "Scroll Up / 1.0 line". With acceleration disabled both numbers become
    // "-".
    if (QV752scrollLinearMode(action)) {
        text += formatString(QV704localized(" / %@ line", "qv"), {QV752scrollLines(action)});
    } else {
        const bool disabled = QV752scrollDisableAccl(action);
        text += formatString(QV704localized(" / A:%@ S:%@", "qv"),
                             {disabled ? std::string("-") : QV752scrollAcceleration(action),
                              disabled ? std::string("-") : QV752scrollSensFactor(action)});
    }
    return text;
}

bool QV752isEqualToScrollFuncOfAction(const VT804ActionClass& a, const VT804ActionClass& b) {
    if (a.selectorIX() != kQV704scroll || b.selectorIX() != kQV704scroll) return false;
    // Effective directions are compared, so a stored direction equals the same one implied by the
    // operation.
    if (QV752scrollDirIX(a) != QV752scrollDirIX(b)) return false;
    auto accel = [](const VT804ActionClass& x) { return platform::doubleValue(QV752scrollAcceleration(x)); };
    // Automatic scrolling is decided by these four settings alone; differences in modifiers, lines
    // or interval are ignored.
    if (QV752isAutoScrollDir(a))
        return QV752scrollAutoMode(a) == QV752scrollAutoMode(b) && accel(a) == accel(b) &&
               QV752scrollReverse(a) == QV752scrollReverse(b) &&
               QV752scrollAutoInterval(a) == QV752scrollAutoInterval(b);
    // Reverse matters just for two-way scrolls here, so a leftover flag on a one-way scroll does
    // not make actions differ.
    if (a.isTwoWayScroll() && QV752scrollReverse(a) != QV752scrollReverse(b)) return false;
    if (QV752scrollModkeys(a) != QV752scrollModkeys(b)) return false;
    if (QV752scrollLinearMode(a) != QV752scrollLinearMode(b)) return false;
    if (QV752scrollLinearMode(a)) {
        // Numbers are compared, not text, so "2" equals "2.0".
        if (platform::doubleValue(QV752scrollLines(a)) != platform::doubleValue(QV752scrollLines(b))) return false;
        // The interval is ignored for a roll and counts only for the other operations, which
        // scroll while held.
        return a.isRollScroll() || intervalMS(a) == intervalMS(b);
    }
    if (QV752scrollDisableAccl(a) != QV752scrollDisableAccl(b)) return false;
    // With acceleration disabled on both, the sensitivity and acceleration no longer distinguish
    // them.
    return QV752scrollDisableAccl(a) || (sensValue(a) == sensValue(b) && accel(a) == accel(b));
}

std::string QV752scrollHelpText(const VT804ActionClass& action) {
    std::string text = QV752isAutoScrollDir(action)
                           ? QV704localized("Scroll in the direction that moves the cursor.", "qv")
                           : QV704localized("Do scroll.", "qv");
    if (action.isVerticalScroll()) text += "\n" + QV704localized("Use Zoom for screen zoom.", "qv");
    return text;
}

std::vector<Dictionary> QV752scrollActDicsForTwoWayScroll(const VT804ActionClass& action) {
    const std::string dir = QV752scrollDir(action);
    std::pair<std::string, std::string> pair;
    if (dir == "Vertical")
        pair = {"Up", "Down"};
    else if (dir == "Horizontal")
        pair = {"Left", "Right"};
    else
        return {};
    // The directions above must be in the same order as these halves, since they are paired by
    // position below.
    auto halves = action.oneWayScrolls();
    if (!halves) return {};
    // Reversing swaps the directions while the halves stay put: for Vertical, the first half then
    // scrolls "Down" and the second "Up".
    if (QV752scrollReverse(action)) std::swap(pair.first, pair.second);
    std::vector<Dictionary> out;
    // Each half starts from a copy of the whole function, so speed, modifiers and the other
    // settings carry over; the direction is the one key adjusted.
    const Dictionary base = action.func() ? *action.func() : Dictionary{};
    for (auto [half, direction] : {std::pair{halves->first, pair.first}, std::pair{halves->second, pair.second}}) {
        Dictionary f = base;
        // Same rule as the direction setter: a half that already scrolls this way stores no
        // direction. The base may hold "Vertical" or "Horizontal", so the key has to be erased,
        // not merely skipped.
        if (direction == QV752initialScrollDir(VT804ActionClass::scrollIX(half)))
            f.erase(kDirection);
        else
            f[kDirection] = direction;
        out.push_back(VT804ActionClass::actDicWithButton(action.buttonVal(), half, action.modkeysVal(), "", &f, ""));
    }
    return out;
}

std::optional<std::string> QV752validateScroll(const VT804ActionClass& action) {
    // Quotes the stored text unchanged, or the plain number. The display getter would round: a
    // stored number -150.25 would appear as "-150" and hide what was rejected.
    auto text = [](const VT804ActionClass& a, const char* key, double value) {
        const Value* v = a.funcValueForKey(key);
        if (v && v->string()) return *v->string();
        return platform::formatG(value);
    };
    const double sens = sensValue(action);
    // Checks run in a fixed order and the first failure is the one reported; no value means that
    // all passed. Defaults lie within their ranges, so absent keys pass.
    if (!validateQV752scrollSensFactor(sens, nullptr))
        return formatString("ScrollSensFactor(%@) is illegal.", {text(action, kSensFactor, sens)});
    const double accel = platform::doubleValue(QV752scrollAcceleration(action));
    if (!validateQV752scrollAcceleration(accel, nullptr))
        return formatString("ScrollAcceleration(%@) is illegal.", {QV752scrollAcceleration(action)});
    const double autoInterval = QV752scrollAutoInterval(action);
    if (!validateQV752scrollAutoInterval(autoInterval, nullptr))
        return formatString("ScrollAutoInterval(%@) is illegal.", {platform::formatG(autoInterval)});
    if (!validateQV752scrollIntervalMS(intervalMS(action), nullptr))
        return formatString("ScrollInterval(%@) is illegal.", {QV752scrollIntervalMS(action)});
    const double lines = platform::doubleValue(QV752scrollLines(action));
    if (!validateQV752scrollLines(lines, nullptr))
        return formatString("ScrollLines(%@) is illegal.", {QV752scrollLines(action)});
    return std::nullopt;
}

std::string QV752scrollIcon() { return "Scroll"; }

void QV752scrollSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    // Must be read before setButton: a direction that is not stored comes from the old operation
    // and would be replaced by the new one's default.
    const std::string dir = QV752scrollDir(action);
    action.setButton(button, scroll);
    const auto items = QV752scrollDirItems(action);
    setQV752scrollDir(action, std::find(items.begin(), items.end(), dir) != items.end() ? dir : "???");
}

namespace {
double impliedSensitivity(const VT804ActionClass& action) {
    VT803AppClass* app = action.parentApplication();
    VT802DeviceClass* device = action.device();
    // Without an application, a device or smooth scrolling, the implied sensitivity is 0, the same
    // as an absent key.
    if (!app || !device || !QV703smoothScrollOn(*app)) return 0;
    return QV702smoothScrollSens(*device);
}
}  // namespace

double QV752systemScrollSpeed(const VT804ActionClass& action) {
    VT802DeviceClass* device = action.device();
    // An action without a device uses the mouse speed.
    const double speed = device && device->isAppleTrackpad() ? VT830systemScrollAcclForTrackpad()
                                                             : VT830systemScrollAcclForMouse();
    return VT812round1(4, speed);
}

bool QV752isSystemScrollSpeed(const VT804ActionClass& action) {
    // Exact comparison is workable because the system speed is rounded to 4 decimals and the
    // restore below writes it with "%g", whose six digits keep those decimals for speeds under
    // 100.
    return platform::doubleValue(QV752scrollAcceleration(action)) == QV752systemScrollSpeed(action) &&
           sensValue(action) == impliedSensitivity(action) && !QV752scrollDisableAccl(action);
}

void QV752restoreScrollSpeed(VT804ActionClass& action) {
    const double sens = impliedSensitivity(action);
    // Sets the three things QV752isSystemScrollSpeed tests. A sensitivity of 0 and a speed of
    // 0.3125 are kept as absent keys.
    setQV752scrollSensFactor(action, sens == 0 ? Value() : Value(sens));
    setQV752scrollAcceleration(action, platform::formatG(QV752systemScrollSpeed(action)));
    setQV752scrollDisableAccl(action, false);
}

void QV752showScrollHelp(QV704Window* window) {
    // The system's own text, wording included, and the key of its translations.
    QV704sheetAlert(window,
                    QV704localized("\u201cAcceleration\u201d is the same as System Preferences > Mouse > Scrolling "
                                   "Speed. Bigger values increase the distance the scrolling when rotate the scroll "
                                   "wheel quickly.\n\n\u201cSensitivity\u201d represents the distance the "
                                   "scrolling per notch (one increment of rotation). Decrease this value if too much "
                                   "scrolling, increase this value if too little scrolling.",
                                   "Localizable"),
                    "");
}

void QV752registerScrollKind() {
    // Until this has run, the dispatch has no entry from this code for kQV704scroll.
    QV704KindOps ops;
    ops.displayFuncName = QV752displayScrollFuncName;
    ops.isEqualToFuncOfAction = QV752isEqualToScrollFuncOfAction;
    ops.funcKeys = QV752scrollKeys;
    ops.actDicsForTwoWayScroll = QV752scrollActDicsForTwoWayScroll;
    ops.validate = QV752validateScroll;
    ops.iconName = [] { return std::optional<std::string>(QV752scrollIcon()); };
    ops.setButton = QV752scrollSetButton;
    ops.helpText = QV752scrollHelpText;
    // A lambda is needed because the function is overloaded, and its name alone would not say
    // whether the index or the action version is meant.
    ops.initialOp = [](const VT804ActionClass& a) { return QV752initialScrollDir(a); };
    ops.opItems = QV752scrollDirItems;
    QV704registerKind(kQV704scroll, std::move(ops));
}
