/*
 * Reads, edits, validates and names the list of keys and waits stored in an action's function. The
 * entry setters leave default values out, so the readers must supply those same defaults. The list
 * belongs to the action, while the editor's selection lives in a table here, keyed by the action's
 * address. An edit copies the selected entry, changes the copy and writes the whole list back
 * through QV754replaceSelectedShortcut, which also puts the selection back.
 * QV754registerShortcutKind hands the functions of the kind to the dispatcher.
 */
#include "settings/kinds/shortcut.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "services/format.h"
#include "services/key_names.h"
#include "services/utilities.h"
#include "settings/action.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// These strings are the keys under which functions and entries are stored, so renaming one leaves
// existing data unread.
constexpr const char* kList = "Shortcut List";
constexpr const char* kContinuous = "Shortcut Continuous";

constexpr const char* kOp = "Op";
constexpr const char* kLayout = "Keyboard Layout";
constexpr const char* kType = "Keyboard Type";
constexpr const char* kCharacter = "Character";
constexpr const char* kKeyname = "Keyname";
constexpr const char* kKeycode = "Keycode";
constexpr const char* kModkeys = "Modkeys";
constexpr const char* kInterval = "Interval";

// A default is removed rather than written, so an entry reset to its defaults holds the same keys
// as one that was never set.
void setOrErase(Dictionary& d, const char* key, bool erase, Value v) {
    if (erase)
        d.erase(key);
    else
        d[key] = std::move(v);
}

// The wait as a number, for range checks; QV754::interval gives the text. A missing or unreadable
// value comes out as 0, which isValidWait rejects.
double intervalValue(const Dictionary& entry) {
    auto it = entry.find(kInterval);
    return QV704numberValue(it == entry.end() ? nullptr : &it->second).value_or(0);
}

// The selection of each action in the editor (main thread only). An entry
// also holds a token that only an observation on the action keeps alive, so
// the selection of an action that has gone is recognised, and a new action
// at the same address starts with none.
struct Selection {
    // Expires once the action's observer is gone, because that observer holds the token's
    // shared_ptr.
    std::weak_ptr<int> alive;
    platform::store::Observation observation;
    std::vector<std::size_t> indexes;
};

// The table does not own the actions, so an entry can outlast its action. Test the token before
// relying on an entry found by address.
std::map<const VT804ActionClass*, Selection>& selections() {
    static std::map<const VT804ActionClass*, Selection> s;
    return s;
}

// The pointer leads into the table and holds only until the entry is changed or erased, so use or
// copy it at once. A stale entry is removed on the way.
const std::vector<std::size_t>* selectionOf(const VT804ActionClass& action) {
    auto it = selections().find(&action);
    if (it == selections().end()) return nullptr;
    if (it->second.alive.expired()) {
        selections().erase(it);
        return nullptr;
    }
    return &it->second.indexes;
}

void keepSelection(const VT804ActionClass& action, std::vector<std::size_t> indexes) {
    auto& all = selections();
    // Entries of actions that are gone are swept here too, since their addresses may not be looked
    // up again. Taking the iterator that erase returns keeps the loop valid.
    for (auto it = all.begin(); it != all.end();) it = it->second.alive.expired() ? all.erase(it) : std::next(it);
    Selection& entry = all[&action];
    // The empty weak_ptr of a new entry also counts as expired, so this covers first use. An
    // action with a live token keeps its observation and only the indexes change.
    if (entry.alive.expired()) {
        // The local shared_ptr ends with this block and leaves the copy captured by the callback
        // as the owner. The callback has nothing to do; it only ties the token to the action's
        // life. A shared_ptr kept in the table entry would stop the token from expiring.
        auto token = std::make_shared<int>(0);
        entry.alive = token;
        entry.observation = const_cast<VT804ActionClass&>(action).observe(
            "QV754shortcutListSelection", [token](platform::store::Object&, const std::string&) {});
    }
    entry.indexes = std::move(indexes);
}

// The highest selected index counts. With {0, 2} selected and only two entries left in the list, 2
// is out of range and the result is none, not 0.
std::optional<std::size_t> selectedIndex(const VT804ActionClass& action) {
    const auto* selection = selectionOf(action);
    if (!selection || selection->empty()) return std::nullopt;
    const std::size_t ix = selection->back();
    if (ix >= QV754shortcutList(action).size()) return std::nullopt;
    return ix;
}

// Both paths return a value, so callers dereference the result without a test. Without a layout or
// a keyboard type the character is empty.
std::optional<std::string> characterFor(const std::optional<platform::InputSource>& source, uint32_t type,
                                        uint16_t keycode, uint64_t flags) {
    if (!source || type == 0) return std::string();
    return QV712characterFromInputSource(&*source, type, keycode, flags).value_or("");
}

}  // namespace

// ---- entries

namespace QV754 {

// Since an absent op reads as "Enter Key", an empty dictionary is an Enter Key entry; setOp
// removes the key for that op to match.
std::string op(const Dictionary& e) {
    std::string s = QV704dictString(e, kOp);
    return s.empty() ? "Enter Key" : s;
}
std::string keyboardLayout(const Dictionary& e) { return QV704dictString(e, kLayout); }
uint32_t keyboardType(const Dictionary& e) { return static_cast<uint32_t>(QV704dictUnsigned(e, kType, UINT32_MAX, 0)); }
std::string character(const Dictionary& e) { return QV704dictString(e, kCharacter); }
std::string keyname(const Dictionary& e) { return QV704dictString(e, kKeyname); }
uint16_t keycode(const Dictionary& e) {
    return static_cast<uint16_t>(QV704dictUnsigned(e, kKeycode, 0xFFFF, kQV712noKeycode));
}
uint64_t modkeys(const Dictionary& e) { return QV704dictUnsigned(e, kModkeys, UINT64_MAX, 0); }
// A non-empty string is returned as stored, without parsing, and a number is formatted. A Boolean
// is excluded by its type, so a stored true reads as "0".
std::string interval(const Dictionary& e) {
    auto it = e.find(kInterval);
    if (it != e.end()) {
        if (const std::string* s = it->second.string(); s && !s->empty()) return *s;
        if (it->second.isNumber() && it->second.type() != Value::Type::Boolean)
            return platform::formatG(*it->second.real());
    }
    return "0";
}

bool isEnter(const Dictionary& e) { return op(e) == "Enter Key"; }
bool isWait(const Dictionary& e) { return op(e) == "Wait"; }
// Without a key code the modifiers decide: none means unassigned, some make the modifier-only
// shortcut that isModkey recognises.
bool isNokey(const Dictionary& e) { return keycode(e) == kQV712noKeycode && modkeys(e) == 0; }
bool isModkey(const Dictionary& e) { return keycode(e) == kQV712noKeycode && modkeys(e) != 0; }
// Defined by exclusion: a key code that has no control-key name. Such keys depend on the layout,
// which is why setQV754shortcutModkeys recomputes their character.
bool isLetterKey(const Dictionary& e) { return keycode(e) != kQV712noKeycode && !QV712controlKeyname(keycode(e)); }
// An empty entry is an Enter Key by default but has neither code nor modifiers, so it fails here
// and the default one-entry list does not count as assigned.
bool isValidEnter(const Dictionary& e) { return isEnter(e) && !isNokey(e); }
bool isValidWait(const Dictionary& e) {
    const double v = intervalValue(e);
    return isWait(e) && v != 0 && validateQV754shortcutInterval(v, nullptr);
}

// Key names are not compared, so entries that differ only in their label are equal. For ops other
// than Enter Key and Wait, the same op is enough.
bool isEqualToShortcut(const Dictionary& a, const Dictionary& b) {
    if (op(a) != op(b)) return false;
    if (isEnter(a))
        return keyboardLayout(a) == keyboardLayout(b) && keyboardType(a) == keyboardType(b) &&
               character(a) == character(b) && keycode(a) == keycode(b) && modkeys(a) == modkeys(b);
    if (isWait(a)) return interval(a) == interval(b);
    return true;
}

// A modifier-only entry shows just its modifiers and a bare key just its name; the " + " appears
// only between the two. A Wait is named even when its interval is not valid.
std::optional<std::string> shortcutDisplayName(const Dictionary& e) {
    if (isValidEnter(e)) {
        const std::string mods = QV712modkeysName(modkeys(e));
        const std::string key = keyname(e);
        return mods + (!mods.empty() && !key.empty() ? " + " : "") + key;
    }
    if (isWait(e)) return formatString(QV704localized("(Wait %@ seconds.)", "qv"), {interval(e)});
    return std::nullopt;
}

void setOp(Dictionary& e, std::string_view v) { setOrErase(e, kOp, v.empty() || v == "Enter Key", Value(v)); }
void setKeyboardLayout(Dictionary& e, std::string_view v) { setOrErase(e, kLayout, v.empty(), Value(v)); }
void setKeyboardType(Dictionary& e, uint32_t v) { setOrErase(e, kType, v == 0, Value(v)); }
void setCharacter(Dictionary& e, std::string_view v) { setOrErase(e, kCharacter, v.empty(), Value(v)); }
void setKeyname(Dictionary& e, std::string_view v) { setOrErase(e, kKeyname, v.empty(), Value(v)); }
void setKeycode(Dictionary& e, uint16_t v) { setOrErase(e, kKeycode, v == kQV712noKeycode, Value(unsigned{v})); }
void setModkeys(Dictionary& e, uint64_t v) {
    setOrErase(e, kModkeys, v == 0, Value(static_cast<unsigned long long>(v)));
}
// The text is kept as typed, but one that converts to 0 is removed: "0.0" ends as an absent key
// and reads back as "0".
void setInterval(Dictionary& e, std::string_view v) {
    setOrErase(e, kInterval, v.empty() || platform::doubleValue(v) == 0, Value(v));
}

// Going through the setters keeps defaults out: "Enter Key" with no key, modifiers, layout, type,
// character, name or interval gives an empty dictionary.
Dictionary shortcutWithOp(std::string_view op, std::string_view kbLayout, uint32_t kbType, std::string_view character,
                          std::string_view keyname, uint16_t keycode, uint64_t modkeys, std::string_view interval) {
    Dictionary e;
    setOp(e, op);
    setKeyboardLayout(e, kbLayout);
    setKeyboardType(e, kbType);
    setCharacter(e, character);
    setKeyname(e, keyname);
    setKeycode(e, keycode);
    setModkeys(e, modkeys);
    setInterval(e, interval);
    return e;
}

}  // namespace QV754

bool validateQV754shortcutInterval(double seconds, platform::Error* error) {
    // Both ends are allowed. NaN fails both comparisons and is refused like a number out of range.
    if (seconds >= 0 && seconds <= 30) return true;
    if (error) *error = VT812speedRangeError(VT804ActionClass::VT804mainBundle(), seconds, 0, 30);
    return false;
}

// ---- the list

std::vector<std::string> QV754shortcutKeys() { return {kList, kContinuous}; }
// The order is the numbering that QV754shortcutOpIX and its setter use, and the strings are the
// stored values, so neither can change freely.
std::vector<std::string> QV754shortcutOps() { return {"Enter Key", "Wait", "No Action"}; }

std::vector<Dictionary> QV754shortcutList(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kList);
    // A stored array wins even when it yields no dictionaries; the default below is only for a
    // missing or non-array value. Since other entries are skipped, indexes count positions in the
    // returned list, not in the stored array.
    if (const Array* a = v ? v->array() : nullptr) {
        std::vector<Dictionary> list;
        for (const Value& entry : *a)
            if (const Dictionary* d = entry.dictionary()) list.push_back(*d);
        return list;
    }
    if (action.isTwoWayScroll()) return {};
    // The empty entry gives the editor an index 0 to select; the first edit of it stores a real
    // list.
    return {Dictionary{}};
}

void setQV754shortcutList(VT804ActionClass& action, const std::vector<Dictionary>& list) {
    // An empty list is stored as no value, so the next read gives the default list again rather
    // than an empty one.
    if (list.empty()) {
        action.setFuncValue(Value(), kList);
        return;
    }
    Array a(list.begin(), list.end());
    action.setFuncValue(Value(std::move(a)), kList);
}

bool QV754shortcutListCanRemove(const VT804ActionClass& action) { return QV754shortcutList(action).size() > 1; }

// Continuous is the default: a missing or non-numeric value reads as true, so the setter below has
// to store only false.
bool QV754shortcutContinuous(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kContinuous);
    return !(v && v->isNumber()) || v->boolean().value_or(true);
}
void setQV754shortcutContinuous(VT804ActionClass& action, bool on) {
    action.setFuncValue(on ? Value() : Value(false), kContinuous);
}

// Unassigned keys, zero or out-of-range waits and "No Action" entries are dropped. Waits alone
// give none, since at least one key must be typed.
std::optional<std::vector<Dictionary>> QV754validShortcutList(const VT804ActionClass& action) {
    std::vector<Dictionary> valid;
    bool anyKey = false;
    for (const Dictionary& e : QV754shortcutList(action)) {
        if (QV754::isValidEnter(e)) {
            anyKey = true;
            valid.push_back(e);
        } else if (QV754::isValidWait(e)) {
            valid.push_back(e);
        }
    }
    if (!anyKey) return std::nullopt;
    return valid;
}

// ---- selection

std::vector<std::size_t> QV754shortcutListSelectionIndexes(const VT804ActionClass& action) {
    const auto* selection = selectionOf(action);
    return selection ? *selection : std::vector<std::size_t>{};
}
// Sorting puts the highest index last, where selectedIndex looks for it: {3, 1, 3} becomes {1, 3}
// and entry 3 is the selected one.
void setQV754shortcutListSelectionIndexes(const VT804ActionClass& action, std::vector<std::size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // An unchanged selection is not announced, so an observer that sets the same indexes again
    // does not start a loop.
    if (indexes == QV754shortcutListSelectionIndexes(action)) return;
    if (indexes.empty())
        selections().erase(&action);
    else
        keepSelection(action, std::move(indexes));
    // The selection is the editor's, not the store's: observers hear of it,
    // but nothing is recorded for undo or saved.
    const_cast<VT804ActionClass&>(action).didChangeValueForKey("QV754shortcutListSelectionIndexes");
}
void QV754forgetShortcutListSelection(const VT804ActionClass& action) { selections().erase(&action); }

std::optional<Dictionary> QV754shortcutAtIndex(const VT804ActionClass& action, std::size_t index) {
    auto list = QV754shortcutList(action);
    if (index >= list.size()) return std::nullopt;
    return list[index];
}

std::optional<Dictionary> QV754selectedShortcut(const VT804ActionClass& action) {
    auto ix = selectedIndex(action);
    return ix ? QV754shortcutAtIndex(action, *ix) : std::nullopt;
}

// Writes back the filtered list, so stored entries that are not dictionaries disappear with the
// first edit. A null entry resets the selected one to an unassigned Enter Key.
void QV754replaceSelectedShortcut(VT804ActionClass& action, const Dictionary* entry) {
    auto ix = selectedIndex(action);
    if (!ix) return;
    // Copied before the list is written and set again afterwards, so that observers of the list
    // change cannot leave the selection altered.
    const auto selection = QV754shortcutListSelectionIndexes(action);
    auto list = QV754shortcutList(action);
    list[*ix] = entry ? *entry : Dictionary{};
    setQV754shortcutList(action, list);
    setQV754shortcutListSelectionIndexes(action, selection);
}

// ---- the selected entry

namespace {
// The change works on a copy and reaches the store as one list write, however many keys it
// touches. With nothing selected it is not called.
template <class F>
void editSelected(VT804ActionClass& action, F change) {
    auto e = QV754selectedShortcut(action);
    if (!e) return;
    change(*e);
    QV754replaceSelectedShortcut(action, &*e);
}
}  // namespace

std::string QV754shortcutOp(const VT804ActionClass& action) {
    auto e = QV754selectedShortcut(action);
    return e ? QV754::op(*e) : std::string();
}
void setQV754shortcutOp(VT804ActionClass& action, std::string_view op) {
    editSelected(action, [&](Dictionary& e) { QV754::setOp(e, op); });
}
// With nothing selected the op is an empty string, which matches no item and gives kVT804notFound.
std::size_t QV754shortcutOpIX(const VT804ActionClass& action) {
    const auto ops = QV754shortcutOps();
    auto it = std::find(ops.begin(), ops.end(), QV754shortcutOp(action));
    return it == ops.end() ? kVT804notFound : static_cast<std::size_t>(it - ops.begin());
}
void setQV754shortcutOpIX(VT804ActionClass& action, std::size_t index) {
    const auto ops = QV754shortcutOps();
    if (index < ops.size()) setQV754shortcutOp(action, ops[index]);
}
std::string QV754shortcutInterval(const VT804ActionClass& action) {
    auto e = QV754selectedShortcut(action);
    return e ? QV754::interval(*e) : std::string();
}
void setQV754shortcutInterval(VT804ActionClass& action, std::string_view interval) {
    editSelected(action, [&](Dictionary& e) { QV754::setInterval(e, interval); });
}
std::string QV754shortcutKeyname(const VT804ActionClass& action) {
    auto e = QV754selectedShortcut(action);
    return e ? QV754::keyname(*e) : std::string();
}
uint64_t QV754shortcutModkeys(const VT804ActionClass& action) {
    auto e = QV754selectedShortcut(action);
    return e ? QV754::modkeys(*e) : 0;
}
void setQV754shortcutModkeys(VT804ActionClass& action, uint64_t flags) {
    editSelected(action, [&](Dictionary& e) {
        QV754::setModkeys(e, flags);
        // The character depends on the modifiers, so it must follow them. With no stored layout,
        // or one that is not found, it is cleared; the key name stays as it was.
        if (QV754::isLetterKey(e)) {
            const std::string id = QV754::keyboardLayout(e);
            auto source = id.empty() ? std::nullopt : platform::keyboard().find(id);
            QV754::setCharacter(e, *characterFor(source, QV754::keyboardType(e), QV754::keycode(e), flags));
        }
    });
}
std::vector<std::string> QV754selectedShortcutModkeys(const VT804ActionClass& action) {
    return QV704selectedModkeys(QV754shortcutModkeys(action));
}
void setQV754selectedShortcutModkeys(VT804ActionClass& action, const std::vector<std::string>& names) {
    setQV754shortcutModkeys(action, QV704modkeysFromSelected(names));
}

// Replaces the six key fields together, so nothing of the previous key remains, and leaves the
// entry's op and interval alone. The key code picks one of three cases; an empty string or a
// keyboard type of 0 means that the value is to be worked out here.
std::optional<std::string> QV754setKBLayout(VT804ActionClass& action, std::string_view kbLayout, uint32_t kbType,
                                            std::string_view character, std::string_view keyname, uint16_t keycode,
                                            uint64_t modkeys) {
    auto e = QV754selectedShortcut(action);
    if (!e) return std::nullopt;
    std::string layout, chars, name;
    uint32_t type = 0;
    // Without a key code only the given name and the modifiers are kept; layout, type and
    // character are removed.
    if (keycode == kQV712noKeycode) {
        name = std::string(keyname);
    } else if (auto named = QV712controlKeyname(keycode)) {
        // A control key is stored without layout, type or character, even if the caller passed
        // them.
        name = keyname.empty() ? *named : std::string(keyname);
    } else {
        auto& keyboard = platform::keyboard();
        std::optional<platform::InputSource> source;
        if (!kbLayout.empty()) {
            source = keyboard.find(kbLayout);
            // The requested identifier is stored even when that layout is not found, in which case
            // a character that was not given stays empty.
            layout = std::string(kbLayout);
        } else {
            source = keyboard.currentKeyboardLayout();
            if (source) layout = source->identifier;
        }
        type = kbType ? kbType : keyboard.keyboardType();
        chars = !character.empty() ? std::string(character) : *characterFor(source, type, keycode, modkeys);
        name = !keyname.empty() ? std::string(keyname) : QV712letterKeyname(source ? &*source : nullptr, type, keycode);
    }
    QV754::setKeyboardLayout(*e, layout);
    QV754::setKeyboardType(*e, type);
    QV754::setCharacter(*e, chars);
    QV754::setKeyname(*e, name);
    QV754::setKeycode(*e, keycode);
    QV754::setModkeys(*e, modkeys);
    QV754replaceSelectedShortcut(action, &*e);
    return name;
}

std::optional<std::string> QV754changeKey(VT804ActionClass& action, const QV704KeyEvent& event) {
    // The empty layout and type 0 select the current keyboard. The mask drops flags other than
    // Shift, Control, Option and Command, which would otherwise make equal shortcuts compare as
    // different.
    return QV754setKBLayout(action, "", 0, event.characters, "", event.keyCode,
                            event.modifierFlags & kQV754recordedFlags);
}

std::optional<std::string> QV754changeKeyByComboBox(VT804ActionClass& action, std::size_t item,
                                                    std::string_view itemText) {
    auto e = QV754selectedShortcut(action);
    if (!e) return std::nullopt;
    const uint64_t flags = QV754::modkeys(*e);
    // The modifiers survive, so clearing the key of a combination leaves a modifier-only shortcut.
    if (item == 0) return QV754setKBLayout(action, "", 0, "", "", kQV712noKeycode, flags);
    if (item == 1 || item == 2) {
        const auto languages = platform::preferredLanguages();
        const std::string lang = languages.empty() ? std::string() : languages.front();
        // Searching from position 0 matches only at the start, so "de-AT" counts as "de". An empty
        // language matches none of them and ends at the US preset.
        auto is = [&](const char* prefix) { return lang.rfind(prefix, 0) == 0; };
        const bool back = item == 1;
        // The presets bring their own modifiers and ignore those of the entry. German below 1343
        // matches no later test either and also takes the US preset.
        if ((is("de") && QV704appKitVersion() >= 1343) || is("fi") || is("da")) {
            const char* layout = is("de")   ? "com.apple.keylayout.German"
                                 : is("fi") ? "com.apple.keylayout.Finnish"
                                            : "com.apple.keylayout.Danish";
            return QV754setKBLayout(action, layout, 2, "", "", back ? 41 : 39, kQV704flagCommand);
        }
        if (is("sv"))
            return QV754setKBLayout(action, "com.apple.keylayout.Swedish", 2, "", "", back ? 41 : 39,
                                    kQV704flagCommand | kQV704flagShift);
        if (is("fr") || is("nb")) return QV754setKBLayout(action, "", 2, "", "", back ? 123 : 124, kQV704flagCommand);
        return QV754setKBLayout(action, "com.apple.keylayout.US", 2, "", "", back ? 33 : 30, kQV704flagCommand);
    }
    const uint16_t code = QV712controlKeycode(itemText);
    // An unknown name leaves the entry as it was.
    if (code == kQV712noKeycode) return std::nullopt;
    return QV754setKBLayout(action, "", 0, "", "", code, flags);
}

// ---- derived keys

std::vector<std::string> QV754keysAffecting(std::string_view key) {
    // Each answer is one step, to be followed further: QV754shortcutOpIX leads to QV754shortcutOp,
    // then QV754selectedShortcut, then the list and the selection, and from the list to "func". A
    // new derived key needs a line here, or it is reported as depending on nothing.
    if (key == "QV754shortcutList" || key == "QV754shortcutContinuous") return {"func"};
    if (key == "QV754shortcutListCanRemove") return {"QV754shortcutList"};
    if (key == "QV754selectedShortcut") return {"QV754shortcutList", "QV754shortcutListSelectionIndexes"};
    if (key == "QV754shortcutOp" || key == "QV754shortcutModkeys" || key == "QV754shortcutKeyname" ||
        key == "QV754shortcutInterval")
        return {"QV754selectedShortcut"};
    if (key == "QV754shortcutOpIX") return {"QV754shortcutOp"};
    if (key == "QV754selectedShortcutModkeys") return {"QV754shortcutModkeys"};
    return {};
}

// ---- the kind

Dictionary QV754funcWithShortcutOp(std::string_view op, std::string_view kbLayout, uint32_t kbType,
                                   std::string_view character, std::string_view keyname, uint16_t keycode,
                                   uint64_t modkeys, std::string_view interval, bool continuous) {
    Dictionary f;
    f["Selector"] = "Keyboard Shortcut";
    // The character stands in for a missing key name, because the display name is built from the
    // key name alone.
    f[kList] = Array{Value(QV754::shortcutWithOp(op, kbLayout, kbType, character, keyname.empty() ? character : keyname,
                                                 keycode, modkeys, interval))};
    if (continuous) f[kContinuous] = true;
    return f;
}

std::string QV754displayShortcutFuncName(const VT804ActionClass& action) {
    std::string text;
    std::size_t shown = 0;
    for (const Dictionary& e : QV754shortcutList(action)) {
        if (!QV754::isValidEnter(e)) continue;
        // Tested before adding, so the eleventh valid key ends the loop. Waits and unassigned
        // entries are skipped without being counted.
        if (shown == kQV754maxDisplayedNames) break;
        if (shown++) text += ", ";
        text += QV754::shortcutDisplayName(e).value_or("");
    }
    return shown ? text : QV704kindName(action);
}

bool QV754isEqualToShortcutFuncOfAction(const VT804ActionClass& a, const VT804ActionClass& b) {
    if (a.selectorIX() != kQV704shortcut || b.selectorIX() != kQV704shortcut) return false;
    const auto la = QV754shortcutList(a), lb = QV754shortcutList(b);
    if (la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i)
        if (!QV754::isEqualToShortcut(la[i], lb[i])) return false;
    // The continuous setting counts only for a roll scroll; elsewhere a difference in it is
    // ignored.
    return !a.isRollScroll() || QV754shortcutContinuous(a) == QV754shortcutContinuous(b);
}

std::string QV754shortcutHelpText(const VT804ActionClass&) { return QV704localized("Enter keyboard shortcuts.", "qv"); }

bool QV754shortcutWarning(VT804ActionClass& action, QV704Window* window) {
    return QV704repeatWarning(
        action,
        QV704localized("Assigned Keys do not repeat. You need to assign the \u201cUndefined\u201d "
                       "to the following chording operations if you would like to avoid it.",
                       "qv"),
        window);
}

std::optional<std::string> QV754validateShortcut(const VT804ActionClass& action) {
    // This comes first because the default list of a two-way scroll is empty and would be reported
    // as a missing key instead.
    if (action.isTwoWayScroll()) return std::string("This is not assignable.");
    const auto list = QV754shortcutList(action);
    if (std::none_of(list.begin(), list.end(), QV754::isValidEnter)) return std::string("Key is not assigned.");
    if (list.size() > kQV754maxEntries)
        return formatString("Number of shortcutList(%d) is illegal.", {static_cast<unsigned long long>(list.size())});
    // A wait of 0 passes here although isValidWait refuses it; QV754validShortcutList simply
    // leaves it out.
    for (const Dictionary& e : list)
        if (QV754::isWait(e) && !validateQV754shortcutInterval(intervalValue(e), nullptr))
            return formatString("shortcutInterval(%@) is illegal.", {QV754::interval(e)});
    return std::nullopt;
}

std::string QV754shortcutIcon() { return "Shortcut"; }

void QV754registerShortcutKind() {
    QV704KindOps ops;
    ops.displayFuncName = QV754displayShortcutFuncName;
    ops.isEqualToFuncOfAction = QV754isEqualToShortcutFuncOfAction;
    ops.funcKeys = QV754shortcutKeys;
    ops.validate = QV754validateShortcut;
    ops.iconName = [] { return std::optional<std::string>(QV754shortcutIcon()); };
    // The dispatcher passes a second action that this kind does not need, so the lambda drops it.
    ops.warning = [](VT804ActionClass& a, const VT804ActionClass&, QV704Window* w) {
        return QV754shortcutWarning(a, w);
    };
    ops.changeKey = QV754changeKey;
    ops.helpText = QV754shortcutHelpText;
    QV704registerKind(kQV704shortcut, std::move(ops));
}
