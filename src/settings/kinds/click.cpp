/*
 * Reads, writes and describes the click function of an action, whose settings are held as func
 * values under the keys below. Defaults are not stored: the setters pass a null value for them,
 * and the getters turn an absent entry back into the default. The default op depends on the
 * action's button, so code that needs the op asks QV750clickOp and not the raw entry. The position
 * of an op in clickOpList carries meaning, for the button index as well as for the help text.
 * QV750registerClickKind connects these functions to the dispatch, through which the editor's
 * changes of key, button and op arrive.
 */
#include "settings/kinds/click.h"

#include <algorithm>

#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "services/key_names.h"
#include "settings/action.h"

using platform::Dictionary;
using platform::Value;

namespace {

// These names are the stored format: a changed name would leave values in existing settings
// unread.
constexpr const char* kOp = "Click Op";
constexpr const char* kModkeys = "Click Modkeys";
constexpr const char* kLayout = "Click Keyboard Layout";
constexpr const char* kType = "Click Keyboard Type";
constexpr const char* kCharacter = "Click Character";
constexpr const char* kKeycode = "Click Keycode";
constexpr const char* kKeyname = "Click Keyname";

// The first 32 entries of clickOpList are button clicks whose position equals the button index.
// The three special ops come after them, so this bound keeps a button index from selecting one of
// those.
constexpr std::size_t kButtonOps = 32;

// An empty string is passed on as a null value, so it counts as the default and not as a stored
// text.
void setString(VT804ActionClass& a, const char* key, std::string_view s) {
    a.setFuncValue(s.empty() ? Value() : Value(std::string(s)), key);
}

// The "-" is a menu separator, not an op: it is absent from clickOpList, and the menu code must
// neither localize nor store it.
const std::vector<std::string>& standardItems() {
    static const std::vector<std::string> items = {"Primary Click", "Secondary Click", "Middle Click", "-",
                                                   "Click Lock",    "Double Click",    "Triple Click"};
    return items;
}

// Made once: every click record of the runtime data looks its operation up
// in it.
const std::vector<std::string>& clickOpList() {
    // Three named clicks and the 29 numbered ones from 4 to 32 fill positions 0 to 31; the last
    // three ops take 32 to 34. "4th Click" thus stands at position 3. A new op may only go at the
    // end, or the positions used elsewhere shift.
    static const std::vector<std::string> ops = [] {
        std::vector<std::string> l = {"Primary Click", "Secondary Click", "Middle Click"};
        for (int n = 4; n <= 32; ++n) {
            const char* suffix = "th";
            // The exclusions keep 11, 12 and 13 at "th", while 21, 22 and 23 become "21st", "22nd"
            // and "23rd".
            if (n % 10 == 1 && n != 11)
                suffix = "st";
            else if (n % 10 == 2 && n != 12)
                suffix = "nd";
            else if (n % 10 == 3 && n != 13)
                suffix = "rd";
            l.push_back(std::to_string(n) + suffix + " Click");
        }
        l.insert(l.end(), {"Click Lock", "Double Click", "Triple Click"});
        return l;
    }();
    return ops;
}

}  // namespace

std::vector<std::string> QV750clickOps() { return clickOpList(); }

std::vector<std::string> QV752clickKeys() { return {kOp, kModkeys, kLayout, kType, kCharacter, kKeycode, kKeyname}; }

// A button clicks itself by default: button index 4 gives "5th Click". An index of 32 or more, as
// for a trigger that is no button, falls back to the primary click.
std::string QV750initialClickOp(const VT804ActionClass& action) {
    const std::size_t ix = action.buttonIX();
    if (ix < kButtonOps) return clickOpList()[ix];
    return "Primary Click";
}

// An action without a stored op follows its button: moved from button index 3 to 4, it reads "5th
// Click" instead of "4th Click".
std::string QV750clickOp(const VT804ActionClass& action) {
    std::string op = QV704funcString(action, kOp);
    return op.empty() ? QV750initialClickOp(action) : op;
}

// Choosing the op the button has anyway removes the stored one, so the action goes back to
// following its button.
void setQV750clickOp(VT804ActionClass& action, std::string_view op) {
    setString(action, kOp, op == QV750initialClickOp(action) ? std::string_view() : op);
}

// An op that is not in the list, for example from a damaged setting, answers kVT804notFound and
// not a usable position.
std::size_t QV750clickOpIX(const VT804ActionClass& action) {
    const auto& ops = clickOpList();
    auto it = std::find(ops.begin(), ops.end(), QV750clickOp(action));
    return it == ops.end() ? kVT804notFound : static_cast<std::size_t>(it - ops.begin());
}

uint64_t QV750clickModkeys(const VT804ActionClass& action) {
    return QV704funcUnsigned(action, kModkeys, UINT64_MAX, 0);
}
void setQV750clickModkeys(VT804ActionClass& action, uint64_t flags) {
    action.setFuncValue(flags ? Value(static_cast<unsigned long long>(flags)) : Value(), kModkeys);
}
std::vector<std::string> QV750selectedClickModkeys(const VT804ActionClass& action) {
    return QV704selectedModkeys(QV750clickModkeys(action));
}
void setQV750selectedClickModkeys(VT804ActionClass& action, const std::vector<std::string>& names) {
    setQV750clickModkeys(action, QV704modkeysFromSelected(names));
}

std::string QV750clickKBLayout(const VT804ActionClass& action) { return QV704funcString(action, kLayout); }
void setQV750clickKBLayout(VT804ActionClass& action, std::string_view layout) { setString(action, kLayout, layout); }
uint32_t QV750clickKBType(const VT804ActionClass& action) {
    return static_cast<uint32_t>(QV704funcUnsigned(action, kType, UINT32_MAX, 0));
}
void setQV750clickKBType(VT804ActionClass& action, uint32_t type) {
    action.setFuncValue(type ? Value(type) : Value(), kType);
}
std::string QV750clickCharacter(const VT804ActionClass& action) { return QV704funcString(action, kCharacter); }
void setQV750clickCharacter(VT804ActionClass& action, std::string_view c) { setString(action, kCharacter, c); }
// Absence is kQV712noKeycode here, not the zero used for the flags and the keyboard type. The
// setter, QV750funcWithClickOp and QV750isPurePrimaryClick test for the same marker.
uint16_t QV750clickKeycode(const VT804ActionClass& action) {
    return static_cast<uint16_t>(QV704funcUnsigned(action, kKeycode, 0xFFFF, kQV712noKeycode));
}
void setQV750clickKeycode(VT804ActionClass& action, uint16_t keycode) {
    action.setFuncValue(keycode == kQV712noKeycode ? Value() : Value(unsigned{keycode}), kKeycode);
}
std::string QV750clickKeyname(const VT804ActionClass& action) { return QV704funcString(action, kKeyname); }
void setQV750clickKeyname(VT804ActionClass& action, std::string_view name) { setString(action, kKeyname, name); }

// With button index 4 the list is "5th Click", "-" and the seven standard items; with index 0 to 2
// it is the standard items alone. Menu positions therefore shift by two between actions, and an
// index is valid only for the action it was made for.
std::vector<std::string> QV750clickOpItems(const VT804ActionClass& action) {
    std::vector<std::string> items;
    const std::string initial = QV750initialClickOp(action);
    const auto& standard = standardItems();
    if (std::find(standard.begin(), standard.end(), initial) == standard.end()) items = {initial, "-"};
    items.insert(items.end(), standard.begin(), standard.end());
    return items;
}

std::vector<std::string> QV750clickOpMenu(const VT804ActionClass& action) {
    std::vector<std::string> titles;
    for (const auto& item : QV750clickOpItems(action))
        titles.push_back(item == "-" ? item : QV704localized(item, "qv"));
    return titles;
}

std::size_t QV750clickOpMenuIX(const VT804ActionClass& action) {
    const auto items = QV750clickOpItems(action);
    auto it = std::find(items.begin(), items.end(), QV750clickOp(action));
    // A stored op can be missing from the menu, such as "7th Click" on button index 4. "Primary
    // Click" is among the standard items, so this second search finds an entry and the result is a
    // valid index.
    if (it == items.end()) it = std::find(items.begin(), items.end(), std::string("Primary Click"));
    return static_cast<std::size_t>(it - items.begin());
}

void setQV750clickOpMenuIX(VT804ActionClass& action, std::size_t index) {
    const auto items = QV750clickOpItems(action);
    // The separator and an index past the end leave the op as it is. The help text and the warning
    // are renewed in either case, and must come after this step because they depend on the op.
    if (index < items.size() && items[index] != "-") setQV750clickOp(action, items[index]);
    action.helpText = QV750clickHelpText(action);
    action.warning = QV704warning(action, nullptr);
}

// There is no action to compare with, so a given op is stored even if it would be the button's
// default. Pass an empty op to let the function follow the button.
Dictionary QV750funcWithClickOp(std::string_view op, uint64_t modkeys, std::string_view kbLayout, uint32_t kbType,
                                std::string_view character, uint16_t keycode, std::string_view keyname) {
    Dictionary f;
    f["Selector"] = "Click";
    if (!op.empty()) f[kOp] = std::string(op);
    if (modkeys) f[kModkeys] = static_cast<unsigned long long>(modkeys);
    if (!kbLayout.empty()) f[kLayout] = std::string(kbLayout);
    if (kbType) f[kType] = kbType;
    if (!character.empty()) f[kCharacter] = std::string(character);
    if (keycode != kQV712noKeycode) f[kKeycode] = unsigned{keycode};
    if (!keyname.empty()) f[kKeyname] = std::string(keyname);
    return f;
}

// Joins modifiers, key name and op with " + " and leaves out empty parts: a key name of "F"
// without modifiers gives "F + Primary Click" before localization.
std::string QV750displayClickFuncName(const VT804ActionClass& action) {
    std::string text = QV712modkeysName(QV750clickModkeys(action));
    const std::string key = QV750clickKeyname(action);
    if (!key.empty()) {
        if (!text.empty()) text += " + ";
        text += key;
    }
    if (!text.empty()) text += " + ";
    return text + QV704localized(QV750clickOp(action), "qv");
}

// The ops are compared after defaults are filled in. A stored "Primary Click" equals an unstored
// one on button index 0, but two actions without a stored op differ if their buttons do.
bool QV750isEqualToClickFuncOfAction(const VT804ActionClass& a, const VT804ActionClass& b) {
    // Strings compare by value: a collision of hashes must never make two
    // different functions equal (equal functions are purged as redundant).
    return a.selectorIX() == kQV704click && b.selectorIX() == kQV704click && QV750clickOp(a) == QV750clickOp(b) &&
           QV750clickModkeys(a) == QV750clickModkeys(b) && QV750clickKBLayout(a) == QV750clickKBLayout(b) &&
           QV750clickKBType(a) == QV750clickKBType(b) && QV750clickCharacter(a) == QV750clickCharacter(b) &&
           QV750clickKeycode(a) == QV750clickKeycode(b) && QV750clickKeyname(a) == QV750clickKeyname(b);
}

std::string QV750clickHelpText(const VT804ActionClass& action) {
    // The cases are positions in clickOpList and must change with it. Button clicks and an unknown
    // op share the default text.
    switch (QV750clickOpIX(action)) {
        case 32: return QV704localized("Keeps the Primary Click pressed.", "qv");
        case 33: return QV704localized("Presses the Primary Click twice.", "qv");
        case 34: return QV704localized("Presses the Primary Click three times.", "qv");
        default: return QV704localized("Executes a click.", "qv");
    }
}

// The op is judged on actual, while the warning is raised on action. A primary click needs none,
// since the button can then still drag.
bool QV750clickWarning(VT804ActionClass& action, const VT804ActionClass& actual, QV704Window* window) {
    if (QV750clickOp(actual) == "Primary Click") return false;
    return QV704repeatWarning(action,
                              QV704localized("This button is not able to drag. You need to assign the "
                                             "\u201cUndefined\u201d to the following chording operations if you "
                                             "would like to avoid it.",
                                             "qv"),
                              window);
}

std::optional<std::string> QV750validateClick(const VT804ActionClass&) { return std::nullopt; }

bool QV750isPrimaryClick(const VT804ActionClass& action) {
    return action.selectorIX() == kQV704click && QV750clickOp(action) == "Primary Click";
}

// Only modifiers and the keycode are tested; a key name, layout or character left without a
// keycode does not count as an extra key.
bool QV750isPurePrimaryClick(const VT804ActionClass& action) {
    return QV750isPrimaryClick(action) && QV750clickModkeys(action) == 0 &&
           QV750clickKeycode(action) == kQV712noKeycode;
}

std::string QV750clickIcon() { return "Click"; }

void QV750clickSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    // The button is set first so that the tests below see the new trigger. A click does not fit a
    // two-way or roll scroll, so the action then changes to another selector.
    action.setButton(button, scroll);
    if (action.isTwoWayScroll() || action.isRollScroll())
        QV704changeSelector(action, action.isChordingOperation() ? "Undefined" : "No Action");
}

std::string QV750changeKey(VT804ActionClass& action, const QV704KeyEvent& event) {
    const uint16_t code = event.keyCode;
    std::string name;
    std::string layout;
    uint32_t type = 0;
    std::string character;
    uint16_t storedCode = code;
    // These two codes clear the key field: the keycode becomes the marker for none and the other
    // four values stay empty, so the writes below remove the whole key.
    if (code == 51 || code == 117) {
        storedCode = kQV712noKeycode;
    } else if (auto named = QV712controlKeyname(code)) {
        name = *named;
    } else {
        // Only keys not named by QV712controlKeyname record layout, keyboard type and character,
        // because their name depends on the layout. Without a current layout the identifier stays
        // empty and the name is looked up with a null layout.
        auto& keyboard = platform::keyboard();
        auto source = keyboard.currentKeyboardLayout();
        if (source) layout = source->identifier;
        type = keyboard.keyboardType();
        character = event.characters;
        name = QV712letterKeyname(source ? &*source : nullptr, type, code);
    }
    // All five values are written on each path, so nothing of the previous key remains beside the
    // new one.
    setQV750clickKeycode(action, storedCode);
    setQV750clickKeyname(action, name);
    setQV750clickKBLayout(action, layout);
    setQV750clickKBType(action, type);
    setQV750clickCharacter(action, character);
    return name;
}

void QV750registerClickKind() {
    QV704KindOps ops;
    ops.displayFuncName = QV750displayClickFuncName;
    ops.isEqualToFuncOfAction = QV750isEqualToClickFuncOfAction;
    ops.funcKeys = QV752clickKeys;
    ops.validate = QV750validateClick;
    ops.iconName = [] { return std::optional<std::string>(QV750clickIcon()); };
    ops.setButton = QV750clickSetButton;
    ops.warning = QV750clickWarning;
    // The slot answers an optional, so the name is wrapped. A cleared key gives an empty string,
    // which is still a value and not nullopt.
    ops.changeKey = [](VT804ActionClass& a, const QV704KeyEvent& e) {
        return std::optional<std::string>(QV750changeKey(a, e));
    };
    ops.helpText = QV750clickHelpText;
    ops.initialOp = QV750initialClickOp;
    ops.opItems = QV750clickOpItems;
    QV704registerKind(kQV704click, std::move(ops));
}
