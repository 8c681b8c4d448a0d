/*
 * Reads, changes and displays the op of three kinds of action: system, music and mission control.
 * Each kind keeps its op as text in the action's func, with a default that depends on the scroll,
 * so an unset op is worked out again at each read. Menus are lists of op names chosen by position
 * and, for system and mission, by AppKit version; a menu index is turned back into a name before
 * it is stored. When a button or scroll changes, the op is carried over only if the new menu has
 * it. Two-way actions can be split into two one-way dictionaries.
 */
#include "settings/kinds/system_music_mission.h"

#include <algorithm>
#include <cmath>

#include "services/utilities.h"
#include "settings/action.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Initial ops by scroll: buttons, Roll Up, Roll Down, Roll Left, Roll Right,
// Tilt Left, Tilt Right, and every two-way scroll.
struct InitialOps {
    // Used for plain buttons and also for any scroll name that initialFor does not recognise.
    const char* button;
    const char* rollUp;
    const char* rollDown;
    const char* rollLeft;
    const char* rollRight;
    const char* tiltLeft;
    const char* tiltRight;
    const char* twoWay;
};

// Tries the one-way names first, then the two-way test, and falls back to the button op. An empty
// or unknown scroll therefore still yields an op.
std::string initialFor(const InitialOps& t, std::string_view scroll) {
    if (scroll == "Roll Up") return t.rollUp;
    if (scroll == "Roll Down") return t.rollDown;
    if (scroll == "Roll Left") return t.rollLeft;
    if (scroll == "Roll Right") return t.rollRight;
    if (scroll == "Tilt Left") return t.tiltLeft;
    if (scroll == "Tilt Right") return t.tiltRight;
    if (VT804ActionClass::isTwoWayScroll(scroll)) return t.twoWay;
    return t.button;
}

constexpr InitialOps kSystemInitial{"Spotlight", "Zoom In", "Zoom Out", "Zoom In",
                                    "Zoom Out",  "Zoom In", "Zoom Out", "Zoom"};
// Up raises the volume but left lowers it, so the vertical and horizontal defaults run opposite
// ways. QV762musicActDicsForTwoWayScroll orders its halves to match.
constexpr InitialOps kMusicInitial{"Play",      "Volume Up",   "Volume Down", "Volume Down",
                                   "Volume Up", "Volume Down", "Volume Up",   "Change Volume"};
constexpr InitialOps kMissionInitial{"Mission Control",    "Move Left a Space",  "Move Right a Space",
                                     "Move Left a Space",  "Move Right a Space", "Move Left a Space",
                                     "Move Right a Space", "Move a Space"};

// These strings are keys in the action's func dictionary. With a changed spelling, a func written
// under the former one would read as unset and fall back to the initial op.
const std::string kSystemOp = "System Op";
const std::string kSystemZoomReverse = "System Zoom Reverse";
const std::string kMusicOp = "Music Op";
const std::string kMusicOpReverse = "Music Op Reverse";
const std::string kMusicFinetune = "Music Fine-tune Volume";
const std::string kMissionOp = "Mission Op";
const std::string kMissionOpReverse = "Mission Op Reverse";

// Rounding down drops the minor part, so 1038.36 still counts as the older Spaces while 1039 does
// not.
bool oldSpaces() { return std::floor(QV704appKitVersion()) <= 1038; }

bool isKind(const VT804ActionClass& action, std::size_t selectorIX) { return action.selectorIX() == selectorIX; }

// An empty op leaves the key out, so the action later reads as the initial op of its scroll. A
// given op is stored even if it equals a default, because no scroll is known here.
Dictionary funcWithOp(const char* selector, const std::string& key, std::string_view op) {
    Dictionary f;
    f["Selector"] = std::string(selector);
    if (!op.empty()) f[key] = std::string(op);
    return f;
}

// Separators count towards the index, so this is a position in the menu and not in the op table.
// In the longest system menu "Zoom In" is at 6, while its table index is 0.
std::size_t menuIX(const std::vector<std::string>& items, const std::string& op) { return QV756indexIn(items, op); }

// Turns a menu choice into an op name. An index past the end or on a separator returns false and
// leaves *op untouched, so the callers change nothing.
bool setFromMenu(const std::vector<std::string>& items, std::size_t index, std::string* op) {
    if (index >= items.size() || items[index] == "-") return false;
    *op = items[index];
    return true;
}

}  // namespace

// ---- helpers

QV756Position QV756positionOfScroll(std::string_view scroll) {
    if (VT804ActionClass::isTwoWayScroll(scroll)) return QV756Position::twoWay;
    std::size_t ix = VT804ActionClass::scrollIX(scroll);
    // Scroll indexes 0 to 3 are the one-way rolls. Tilts go on to the button case and so get the
    // full button menus, although their initial ops differ from a button's.
    if (ix <= 3) return QV756Position::oneWayRoll;
    return QV756Position::button;
}

QV756Position QV756position(const VT804ActionClass& action) { return QV756positionOfScroll(action.scroll()); }

// The comparison is exact and the first match wins, which matters for "-", since a menu can hold
// it several times.
std::size_t QV756indexIn(const std::vector<std::string>& table, std::string_view name) {
    auto it = std::find(table.begin(), table.end(), name);
    return it == table.end() ? kVT804notFound : static_cast<std::size_t>(it - table.begin());
}

bool QV756flag(const VT804ActionClass& action, const std::string& key) {
    const Value* v = action.funcValueForKey(key);
    return v && v->boolean().value_or(false);
}

// Off is written as an empty Value and not as false, so a flag switched off reads the same as one
// that was never set.
void QV756setFlag(VT804ActionClass& action, const std::string& key, bool on) {
    action.setFuncValue(on ? Value(true) : Value(), key);
}

// The fallback is not written back. An action without the key reads "Spotlight" on a button and
// "Zoom In" on "Roll Up", so a caller that wants to keep the op across a move must read it first.
std::string QV756opValue(const VT804ActionClass& action, const std::string& key, const std::string& initial) {
    const Value* v = action.funcValueForKey(key);
    const std::string* s = v ? v->string() : nullptr;
    return s && !s->empty() ? *s : initial;
}

// The initial op must be that of the action's present scroll, so the button is set before the op.
// "Zoom In" on "Roll Up" removes the key, but on a plain button it is stored because the default
// there is "Spotlight".
void QV756setOpValue(VT804ActionClass& action, const std::string& key, std::string_view op,
                     const std::string& initial) {
    if (op.empty() || op == initial)
        action.setFuncValue(Value(), key);
    else
        action.setFuncValue(Value(std::string(op)), key);
}

std::vector<Dictionary> QV756splitHalves(const VT804ActionClass& action, const std::string& opKey,
                                         const std::string& firstOp, const std::string& secondOp,
                                         std::string (*initialOp)(std::string_view scroll)) {
    // Without a pair of one-way scrolls there is nothing to split, and the caller gets an empty
    // list.
    auto halves = action.oneWayScrolls();
    if (!halves) return {};
    std::vector<Dictionary> out;
    // Pointers avoid copying the strings; they refer to halves and to the parameters, which
    // outlive the loop.
    const std::pair<const std::string*, const std::string*> parts[] = {{&halves->first, &firstOp},
                                                                       {&halves->second, &secondOp}};
    for (const auto& [scroll, op] : parts) {
        // Each half starts from its own copy of the func, so erasing or setting the op for one
        // does not affect the other. Other keys, the reverse flag included, go along unchanged.
        Dictionary f = action.func() ? *action.func() : Dictionary{};
        // The comparison uses the half's own scroll, not the two-way scroll of the action. An
        // unreversed "Zoom" gives "Zoom In" and "Zoom Out", which are the defaults of "Roll Up"
        // and "Roll Down", so neither half stores the key; reversed, both do.
        if (*op == initialOp(*scroll))
            f.erase(opKey);
        else
            f[opKey] = *op;
        out.push_back(VT804ActionClass::actDicWithButton(action.buttonVal(), *scroll, action.modkeysVal(), "", &f, ""));
    }
    return out;
}

void QV756moveKeepingOp(VT804ActionClass& action, uint64_t button, std::string_view scroll,
                        std::string (*op)(const VT804ActionClass&), void (*setOp)(VT804ActionClass&, std::string_view),
                        std::vector<std::string> (*items)(const VT804ActionClass&)) {
    // Must be read before setButton: an op that was only a default would otherwise come out as the
    // default of the new scroll.
    std::string remembered = op(action);
    action.setButton(button, scroll);
    auto offered = items(action);
    // The separator is ruled out first because the lookup would find it in a menu that has one.
    // Moving a button's "Spotlight" to "Roll Up" finds only the two zoom ops, so the op becomes
    // the lost marker; a button's "Zoom In" is kept.
    bool kept = remembered != "-" && QV756indexIn(offered, remembered) != kVT804notFound;
    // The setter compares with the default of the new scroll, so a kept op that equals it is
    // removed from the func. The lost marker equals no default and is stored, which stops the
    // action from silently taking on another op.
    setOp(action, kept ? remembered : std::string(kQV756lostOp));
}

void QV756moveToButtonsOnly(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    // The move comes first because the position test and the chording test below both ask about
    // the action as it is now.
    action.setButton(button, scroll);
    if (QV756position(action) == QV756Position::button) return;
    QV704changeSelector(action, action.isChordingOperation() ? "Undefined" : "No Action");
}

std::vector<std::string> QV756localizedItems(const std::vector<std::string>& items, std::string_view table) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(QV704localized(item, table));
    return out;
}

// ---- System Control

const std::vector<std::string>& QV756systemOpList() {
    // The order carries meaning: QV756systemWarning takes indexes 0 to 2 as the zoom ops. A name
    // offered in a menu also needs an entry here, or QV756systemOpIX reports it as not found.
    static const std::vector<std::string> list = {
        "Zoom In",   "Zoom Out", "Zoom", "Launchpad", "Spotlight", "Notification Center",
        "Front Row", "Look Up",  "Siri", "Power",     "Eject"};
    return list;
}

std::string QV756initialSystemOp(std::string_view scroll) { return initialFor(kSystemInitial, scroll); }
std::string QV756initialSystemOp(const VT804ActionClass& action) { return QV756initialSystemOp(action.scroll()); }
std::string QV756systemOp(const VT804ActionClass& action) {
    return QV756opValue(action, kSystemOp, QV756initialSystemOp(action));
}
void QV756setSystemOp(VT804ActionClass& action, std::string_view op) {
    QV756setOpValue(action, kSystemOp, op, QV756initialSystemOp(action));
}
std::size_t QV756systemOpIX(const VT804ActionClass& action) {
    return QV756indexIn(QV756systemOpList(), QV756systemOp(action));
}

// Separators are part of the list, so its indexes match the displayed menu one for one. The
// two-way and roll menus do not depend on the system version.
std::vector<std::string> QV756systemOpItems(const VT804ActionClass& action) {
    switch (QV756position(action)) {
        case QV756Position::twoWay: return {"Zoom"};
        case QV756Position::oneWayRoll: return {"Zoom In", "Zoom Out"};
        case QV756Position::button: break;
    }
    double v = QV704appKitVersion();
    // Tested from the highest version down, since a high version would also pass the lower bounds.
    // For example, 1200 fails here and takes the 1187 menu, which has "Notification Center" but no
    // "Siri".
    if (v >= 1504)
        return {"Spotlight", "Look Up", "Notification Center", "Launchpad", "Siri", "-", "Zoom In", "Zoom Out", "-",
                "Power",     "Eject"};
    if (v >= 1187)
        return {"Spotlight", "Look Up", "Notification Center", "Launchpad", "-", "Zoom In", "Zoom Out", "-",
                "Power",     "Eject"};
    if (v >= 1138) return {"Spotlight", "Look Up", "Launchpad", "-", "Zoom In", "Zoom Out", "-", "Power", "Eject"};
    return {"Spotlight", "Front Row", "-", "Zoom In", "Zoom Out", "-", "Power", "Eject"};
}

std::vector<std::string> QV756systemOpMenu(const VT804ActionClass& action) {
    return QV756localizedItems(QV756systemOpItems(action), "qv");
}
std::size_t QV756systemOpMenuIX(const VT804ActionClass& action) {
    return menuIX(QV756systemOpItems(action), QV756systemOp(action));
}
// Looks the index up in the same list that QV756systemOpMenu localizes, so the menu must have been
// built for the action's present position. A separator or an index out of range changes nothing,
// and the warning is not refreshed either.
void QV756setSystemOpMenuIX(VT804ActionClass& action, std::size_t index) {
    std::string op;
    if (!setFromMenu(QV756systemOpItems(action), index, &op)) return;
    QV756setSystemOp(action, op);
    // Has to follow the store, because whether the zoom warning applies depends on the op.
    QV704updateWarning(action);
}

bool QV756systemZoomReverse(const VT804ActionClass& action) { return QV756flag(action, kSystemZoomReverse); }
void QV756setSystemZoomReverse(VT804ActionClass& action, bool on) { QV756setFlag(action, kSystemZoomReverse, on); }
// A two-way scroll offers only "Zoom", so there is no op to choose. The reverse option takes its
// place: exactly one of the two is hidden at a time.
bool QV756systemOpHidden(const VT804ActionClass& action) { return action.isTwoWayScroll(); }
bool QV756systemZoomReverseHidden(const VT804ActionClass& action) { return !action.isTwoWayScroll(); }
Dictionary QV756funcWithSystemOp(std::string_view op) { return funcWithOp("System Control", kSystemOp, op); }

std::string QV756displaySystemFuncName(const VT804ActionClass& action) {
    return QV704localized(QV756systemOp(action), "qv");
}

// Rolls and two-way scrolls offer only zoom ops, so there the kind is shown as "Zoom". The two
// titles come from different string tables.
std::string QV756displaySystemSelector(const VT804ActionClass& action) {
    if (QV756position(action) != QV756Position::button) return QV704localized("Zoom", "qv");
    return QV704localized("System Control", "qvdr");
}

// Compares the ops as read, so an action relying on its default equals one that stores the same
// op. Buttons and scrolls are not compared, and the reverse flag counts only when the action sits
// on a two-way scroll.
bool QV756isEqualToSystemFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (!isKind(action, kQV704system) || !isKind(other, kQV704system)) return false;
    if (QV756systemOp(action) != QV756systemOp(other)) return false;
    if (action.isTwoWayScroll() && QV756systemZoomReverse(action) != QV756systemZoomReverse(other)) return false;
    return true;
}

std::vector<std::string> QV756systemKeys() { return {kSystemOp, kSystemZoomReverse}; }

std::vector<Dictionary> QV756systemActDicsForTwoWayScroll(const VT804ActionClass& action) {
    // Any other op, such as the lost marker, has no pair of halves, so the result is empty.
    if (QV756systemOp(action) != "Zoom") return {};
    bool reverse = QV756systemZoomReverse(action);
    // Reversing swaps the ops and leaves the order of the scrolls alone. The parameter type picks
    // the overload of the initial op that takes a scroll name.
    return QV756splitHalves(action, kSystemOp, reverse ? "Zoom Out" : "Zoom In", reverse ? "Zoom In" : "Zoom Out",
                            &QV756initialSystemOp);
}

void QV756systemSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveKeepingOp(action, button, scroll, &QV756systemOp, &QV756setSystemOp, &QV756systemOpItems);
}

// The op is judged on the actual action, while the repeat check is given the action itself. The
// zoom check goes first, so the repeat check runs only when no zoom warning applies.
bool QV756systemWarning(VT804ActionClass& action, const VT804ActionClass& actual, QV704Window* window) {
    std::size_t ix = QV756systemOpIX(actual);
    bool zoomOp = ix <= 2;
    // Either kind of zoom being switched on is enough to suppress this warning.
    if (zoomOp && !QV812scrollZoomEnabled() && !QV812keyZoomEnabled()) {
        // The window only decides whether the alert is shown; without one the caller still gets
        // true.
        if (window) {
            const char* info = QV704appKitVersion() >= 1187
                                   ? "System Preferences > Accessibility > Zoom > “Use keyboard shortcuts to zoom”."
                                   : "System Preferences > Universal Access > Zoom.";
            QV704sheetAlert(window, QV704localized("You need to turn on the following setting.", "qv"),
                            QV704localized(info, "qv"));
        }
        return true;
    }
    return QV704repeatWarning(action, std::nullopt, window);
}

// ---- Music Control

const std::vector<std::string>& QV762musicOpList() {
    // volumeOpIX relies on this order: 3 is "Volume Up", 4 "Volume Down" and 8 "Change Volume".
    static const std::vector<std::string> list = {"Play", "Next",  "Previous",     "Volume Up",    "Volume Down",
                                                  "Mute", "Eject", "Change Music", "Change Volume"};
    return list;
}

std::string QV762initialMusicOp(std::string_view scroll) { return initialFor(kMusicInitial, scroll); }
std::string QV762initialMusicOp(const VT804ActionClass& action) { return QV762initialMusicOp(action.scroll()); }
std::string QV762musicOp(const VT804ActionClass& action) {
    return QV756opValue(action, kMusicOp, QV762initialMusicOp(action));
}
void QV762setMusicOp(VT804ActionClass& action, std::string_view op) {
    QV756setOpValue(action, kMusicOp, op, QV762initialMusicOp(action));
}
std::size_t QV762musicOpIX(const VT804ActionClass& action) {
    return QV756indexIn(QV762musicOpList(), QV762musicOp(action));
}

// Unlike the other two kinds, this menu depends on the position alone. A two-way scroll has two
// ops to choose from, so the op menu stays useful there and no function hides it.
std::vector<std::string> QV762musicOpItems(const VT804ActionClass& action) {
    switch (QV756position(action)) {
        case QV756Position::twoWay: return {"Change Music", "Change Volume"};
        case QV756Position::oneWayRoll: return {"Next", "Previous", "-", "Volume Up", "Volume Down"};
        case QV756Position::button: break;
    }
    return {"Play", "Next", "Previous", "-", "Volume Up", "Volume Down", "Mute", "-", "Eject"};
}

std::vector<std::string> QV762musicOpMenu(const VT804ActionClass& action) {
    return QV756localizedItems(QV762musicOpItems(action), "qv");
}
std::size_t QV762musicOpMenuIX(const VT804ActionClass& action) {
    return menuIX(QV762musicOpItems(action), QV762musicOp(action));
}
void QV762setMusicOpMenuIX(VT804ActionClass& action, std::size_t index) {
    std::string op;
    if (setFromMenu(QV762musicOpItems(action), index, &op)) QV762setMusicOp(action, op);
}

bool QV762musicOpReverse(const VT804ActionClass& action) { return QV756flag(action, kMusicOpReverse); }
void QV762setMusicOpReverse(VT804ActionClass& action, bool on) { QV756setFlag(action, kMusicOpReverse, on); }
bool QV762musicFinetuneVol(const VT804ActionClass& action) { return QV756flag(action, kMusicFinetune); }
void QV762setMusicFinetuneVol(VT804ActionClass& action, bool on) { QV756setFlag(action, kMusicFinetune, on); }
bool QV762musicOpReverseShown(const VT804ActionClass& action) { return action.isTwoWayScroll(); }

namespace {
// Picks out the ops that change the volume by table index; "Mute" at 5 is not one of them. It
// decides both whether fine-tuning is shown and whether it counts in comparisons.
bool volumeOpIX(std::size_t ix) { return ix == 3 || ix == 4 || ix == 8; }
}  // namespace

bool QV762musicFinetuneVolShown(const VT804ActionClass& action) { return volumeOpIX(QV762musicOpIX(action)); }
Dictionary QV762funcWithMusicOp(std::string_view op) { return funcWithOp("Music Control", kMusicOp, op); }

std::string QV762displayMusicFuncName(const VT804ActionClass& action) {
    return QV704localized(QV762musicOp(action), "qv");
}

// Flags count only where they apply: reverse on a two-way scroll, fine-tuning with a volume op. A
// fine-tune flag left over on "Play" does not make two actions differ.
bool QV762isEqualToMusicFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (!isKind(action, kQV704music) || !isKind(other, kQV704music)) return false;
    if (QV762musicOp(action) != QV762musicOp(other)) return false;
    if (action.isTwoWayScroll() && QV762musicOpReverse(action) != QV762musicOpReverse(other)) return false;
    if (volumeOpIX(QV762musicOpIX(action)) && QV762musicFinetuneVol(action) != QV762musicFinetuneVol(other))
        return false;
    return true;
}

// Lists the fine-tune key as well as the op and its reverse flag, so this kind has three keys
// where the others have two.
std::vector<std::string> QV762musicKeys() { return {kMusicOp, kMusicOpReverse, kMusicFinetune}; }

std::vector<Dictionary> QV762musicActDicsForTwoWayScroll(const VT804ActionClass& action) {
    std::string op = QV762musicOp(action);
    std::string up, down;  // the ops of the "more" and the "less" direction
    if (op == "Change Music") {
        up = "Next";
        down = "Previous";
    } else if (op == "Change Volume") {
        up = "Volume Up";
        down = "Volume Down";
    } else {
        // An op without two directions, the lost marker included, cannot be split.
        return {};
    }
    // Rolling up means more; on the horizontal pairs the first half (left)
    // means less.
    bool vertical = action.scroll() == "Roll Vertically";
    // For "Change Volume" on a horizontal pair, first is "Volume Down" and second "Volume Up".
    // These are the defaults of the left and right rolls, so the halves carry no op key.
    std::string first = vertical ? up : down, second = vertical ? down : up;
    // The swap comes after the direction is settled, so reverse means the opposite of the natural
    // order on both axes.
    if (QV762musicOpReverse(action)) std::swap(first, second);
    return QV756splitHalves(action, kMusicOp, first, second, &QV762initialMusicOp);
}

void QV762musicSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveKeepingOp(action, button, scroll, &QV762musicOp, &QV762setMusicOp, &QV762musicOpItems);
}

// ---- Mission Control

const std::vector<std::string>& QV764missionOpList() {
    // missionOpTitle depends on positions 0 and 6 to 9 of this table. Inserting a name before them
    // would give the wrong ops the older titles.
    static const std::vector<std::string> list = {"Mission Control",
                                                  "Application Windows",
                                                  "Desktop",
                                                  "Dashboard",
                                                  "Move Left a Space",
                                                  "Move Right a Space",
                                                  "Switch to Desktop 1",
                                                  "Switch to Desktop 2",
                                                  "Switch to Desktop 3",
                                                  "Switch to Desktop 4",
                                                  "Switch to Desktop 5",
                                                  "Move a Space",
                                                  "Spaces",
                                                  "Move Up a Space",
                                                  "Move Down a Space"};
    return list;
}

std::string QV764initialMissionOp(std::string_view scroll) { return initialFor(kMissionInitial, scroll); }
std::string QV764initialMissionOp(const VT804ActionClass& action) { return QV764initialMissionOp(action.scroll()); }
std::string QV764missionOp(const VT804ActionClass& action) {
    return QV756opValue(action, kMissionOp, QV764initialMissionOp(action));
}
void QV764setMissionOp(VT804ActionClass& action, std::string_view op) {
    QV756setOpValue(action, kMissionOp, op, QV764initialMissionOp(action));
}
// Lets missionOpTitle look up a bare name; the overload below passes in the op read from an
// action.
std::size_t QV764missionOpIX(std::string_view op) { return QV756indexIn(QV764missionOpList(), op); }
std::size_t QV764missionOpIX(const VT804ActionClass& action) { return QV764missionOpIX(QV764missionOp(action)); }

std::vector<std::string> QV764missionOpItems(const VT804ActionClass& action) {
    QV756Position pos = QV756position(action);
    // Decided before the version check, since the two-way menu is the same on both kinds of
    // system.
    if (pos == QV756Position::twoWay) return {"Move a Space"};
    if (!oldSpaces()) {
        if (pos == QV756Position::oneWayRoll) return {"Move Left a Space", "Move Right a Space"};
        return {"Mission Control",
                "Application Windows",
                "Desktop",
                "Dashboard",
                "-",
                "Move Left a Space",
                "Move Right a Space",
                "-",
                "Switch to Desktop 1",
                "Switch to Desktop 2",
                "Switch to Desktop 3",
                "Switch to Desktop 4",
                "Switch to Desktop 5"};
    }
    // The older Spaces can also move up and down, so rolls get four ops here instead of two. The
    // button menu likewise adds "Spaces" and stops at "Switch to Desktop 4".
    if (pos == QV756Position::oneWayRoll)
        return {"Move Up a Space", "Move Down a Space", "Move Left a Space", "Move Right a Space"};
    return {"Mission Control",
            "Application Windows",
            "Desktop",
            "Dashboard",
            "-",
            "Spaces",
            "-",
            "Move Up a Space",
            "Move Down a Space",
            "Move Left a Space",
            "Move Right a Space",
            "-",
            "Switch to Desktop 1",
            "Switch to Desktop 2",
            "Switch to Desktop 3",
            "Switch to Desktop 4"};
}

namespace {
// The shown text of an op: on systems with the older Spaces, op 0 and the
// desktop switches carried other names.
std::string missionOpTitle(const std::string& op) {
    // Only the shown text changes; the stored op keeps its table name, so a func does not depend
    // on the system it was made on.
    if (oldSpaces()) {
        std::size_t ix = QV764missionOpIX(op);
        if (ix == 0) return QV704localized("All Windows", "qv");
        // Indexes 6 to 9 become spaces 1 to 4: "Switch to Desktop 3" is at 8, and 8 - 5 gives
        // "Switch to Space 3". "Switch to Desktop 5" at 10 keeps its name, as the older menu does
        // not offer it.
        if (ix >= 6 && ix <= 9) return QV704localized("Switch to Space " + std::to_string(ix - 5), "qv");
    }
    return QV704localized(op, "qv");
}
}  // namespace

std::vector<std::string> QV764missionOpMenu(const VT804ActionClass& action) {
    std::vector<std::string> out;
    // One title per item, separators included, so an index into the titles also fits
    // QV764setMissionOpMenuIX.
    for (const auto& item : QV764missionOpItems(action)) out.push_back(missionOpTitle(item));
    return out;
}
std::size_t QV764missionOpMenuIX(const VT804ActionClass& action) {
    return menuIX(QV764missionOpItems(action), QV764missionOp(action));
}
void QV764setMissionOpMenuIX(VT804ActionClass& action, std::size_t index) {
    std::string op;
    if (setFromMenu(QV764missionOpItems(action), index, &op)) QV764setMissionOp(action, op);
}

bool QV764missionOpReverse(const VT804ActionClass& action) { return QV756flag(action, kMissionOpReverse); }
void QV764setMissionOpReverse(VT804ActionClass& action, bool on) { QV756setFlag(action, kMissionOpReverse, on); }
Dictionary QV764funcWithMissionOp(std::string_view op) { return funcWithOp("Mission Control", kMissionOp, op); }

std::string QV764displayMissionFuncName(const VT804ActionClass& action) {
    return missionOpTitle(QV764missionOp(action));
}

std::string QV764displayMissionSelector(const VT804ActionClass& action) {
    // Scroll positions are named after the move between spaces. The button titles below are
    // returned as they stand, without a localization lookup.
    if (QV756position(action) != QV756Position::button) return missionOpTitle("Move a Space");
    return oldSpaces() ? "Exposé" : "Mission Control";
}

// Follows the same rules as the system kind: ops are compared as read, and the reverse flag
// matters only on a two-way scroll.
bool QV764isEqualToMissionFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (!isKind(action, kQV704mission) || !isKind(other, kQV704mission)) return false;
    if (QV764missionOp(action) != QV764missionOp(other)) return false;
    if (action.isTwoWayScroll() && QV764missionOpReverse(action) != QV764missionOpReverse(other)) return false;
    return true;
}

std::vector<std::string> QV764missionKeys() { return {kMissionOp, kMissionOpReverse}; }

std::vector<Dictionary> QV764missionActDicsForTwoWayScroll(const VT804ActionClass& action) {
    if (QV764missionOp(action) != "Move a Space") return {};
    bool reverse = QV764missionOpReverse(action);
    // Left goes to the first half, which matches the defaults of "Roll Up" and "Roll Left" alike.
    // An unreversed split thus stores no op key on either axis, and no vertical check is needed as
    // it is for music.
    return QV756splitHalves(action, kMissionOp, reverse ? "Move Right a Space" : "Move Left a Space",
                            reverse ? "Move Left a Space" : "Move Right a Space", &QV764initialMissionOp);
}

void QV764missionSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    // Going from a two-way scroll to a button loses "Move a Space", which no button menu offers.
    // "Move Left a Space" survives a move between a button and a one-way roll on either kind of
    // system.
    QV756moveKeepingOp(action, button, scroll, &QV764missionOp, &QV764setMissionOp, &QV764missionOpItems);
}
