/*
 * Reads and writes the settings of two action kinds, the application switcher and the opening of
 * files and addresses, through the action's function values, so nothing is kept here between
 * calls. Getters turn an absent or wrongly typed value into an empty result, and the setters pass
 * an empty Value when there is nothing to store. The switcher part first settles which op applies
 * at the action's button or scroll position, then how its target application is recorded and found
 * again. The open part loads its whole bookmark list, changes the copy and writes it back.
 * Validation in both kinds renews stale bookmarks before it judges the settings, so it can write
 * to the action.
 */
#include "settings/kinds/switcher_open.h"

#include <algorithm>
#include <set>

#include "services/format.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/kinds/system_music_mission.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

namespace {

// These texts are the keys under which the values are kept in the function, so changing one makes
// existing values unreadable. A new key must also be added to the kind's key list further down.
const std::string kSwitcherOp = "Switcher Op";
const std::string kSwitcherMatchingKey = "Switcher MatchingKey";
const std::string kSwitcherBookmark = "Switcher Bookmark";
const std::string kSwitcherBundleID = "Switcher BundleID";
const std::string kSwitcherReverse = "Switcher Switch Reverse";
const std::string kOpenList = "Open List";

// A missing value and one that is not a string both read as "", so callers cannot tell them apart.
std::string stringFunc(const VT804ActionClass& action, const std::string& key) {
    const Value* v = action.funcValueForKey(key);
    const std::string* s = v ? v->string() : nullptr;
    return s ? *s : std::string();
}

void setStringFunc(VT804ActionClass& action, const std::string& key, std::string_view s) {
    action.setFuncValue(s.empty() ? Value() : Value(std::string(s)), key);
}

}  // namespace

// ---- Application Switcher: ops and menus

const std::vector<std::string>& QV760switcherOpList() {
    // The order matters: QV760switcherOpIX answers a position in this list, so moving an entry
    // changes the index of an op.
    static const std::vector<std::string> list = {"Show Switcher Window", "Specific Application", "Next Application",
                                                  "Previous Application", "Application Switcher"};
    return list;
}

// The single directions are tested before the two-way case. "Roll Left" gives "Previous
// Application" and "Tilt Right" gives "Next Application"; a scroll that matches neither group,
// such as a plain button's, gives "Show Switcher Window".
std::string QV760initialSwitcherOp(std::string_view scroll) {
    if (scroll == "Roll Up" || scroll == "Roll Left" || scroll == "Tilt Left") return "Previous Application";
    if (scroll == "Roll Down" || scroll == "Roll Right" || scroll == "Tilt Right") return "Next Application";
    if (VT804ActionClass::isTwoWayScroll(scroll)) return "Application Switcher";
    return "Show Switcher Window";
}
std::string QV760initialSwitcherOp(const VT804ActionClass& action) { return QV760initialSwitcherOp(action.scroll()); }
std::string QV760switcherOp(const VT804ActionClass& action) {
    // The fallback follows the action's current scroll, and the setter hands over the same one.
    // Keep the two in step, or an op could be written against one default and read against
    // another.
    return QV756opValue(action, kSwitcherOp, QV760initialSwitcherOp(action));
}
void QV760setSwitcherOp(VT804ActionClass& action, std::string_view op) {
    QV756setOpValue(action, kSwitcherOp, op, QV760initialSwitcherOp(action));
}
// This is the index in the full op list, not in the menu: "Next Application" is 2 here, but 3 in a
// button's menu, where the separator takes a place.
std::size_t QV760switcherOpIX(const VT804ActionClass& action) {
    return QV756indexIn(QV760switcherOpList(), QV760switcherOp(action));
}
bool QV760isSpecificOp(const VT804ActionClass& action) { return QV760switcherOp(action) == "Specific Application"; }

std::vector<std::string> QV760switcherOpItems(const VT804ActionClass& action) {
    switch (QV756position(action)) {
        case QV756Position::twoWay: return {"Application Switcher"};
        case QV756Position::oneWayRoll: return {"Next Application", "Previous Application"};
        case QV756Position::button: break;
    }
    // The "-" is a separator and counts as an item, so menu indexes include it.
    return {"Show Switcher Window", "Specific Application", "-", "Next Application", "Previous Application"};
}
std::vector<std::string> QV760switcherOpMenu(const VT804ActionClass& action) {
    return QV756localizedItems(QV760switcherOpItems(action), "qv");
}
std::size_t QV760switcherOpMenuIX(const VT804ActionClass& action) {
    return QV756indexIn(QV760switcherOpItems(action), QV760switcherOp(action));
}
// An index past the end or on the separator leaves the action as it is. For a button, 2 does
// nothing and 3 sets "Next Application".
void QV760setSwitcherOpMenuIX(VT804ActionClass& action, std::size_t index) {
    auto items = QV760switcherOpItems(action);
    if (index < items.size() && items[index] != "-") QV760setSwitcherOp(action, items[index]);
}
// A two-way scroll has just one op to offer, so the op choice gives way to the reverse switch; the
// next method is the exact opposite, and one of the two controls is shown at a time.
bool QV760switcherOpHidden(const VT804ActionClass& action) { return action.isTwoWayScroll(); }
bool QV760switcherSwitchReverseHidden(const VT804ActionClass& action) { return !action.isTwoWayScroll(); }

// ---- Application Switcher: the target

std::string QV760switcherMatchingKey(const VT804ActionClass& action) {
    return stringFunc(action, kSwitcherMatchingKey);
}
void QV760setSwitcherMatchingKey(VT804ActionClass& action, std::string_view key) {
    setStringFunc(action, kSwitcherMatchingKey, key);
}
std::optional<Data> QV760switcherBookmark(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kSwitcherBookmark);
    const Data* d = v ? v->data() : nullptr;
    // Empty data counts as no bookmark, in line with the setter, which does not store empty data
    // either.
    if (!d || d->empty()) return std::nullopt;
    return *d;
}
void QV760setSwitcherBookmark(VT804ActionClass& action, const std::optional<Data>& bookmark) {
    action.setFuncValue(bookmark && !bookmark->empty() ? Value(*bookmark) : Value(), kSwitcherBookmark);
}
// When no bookmark can be made for the path, the empty result is passed on and takes the place of
// the earlier bookmark.
void QV760setSwitcherBookmarkWithURL(VT804ActionClass& action, const fs::path& url) {
    QV760setSwitcherBookmark(action, platform::createBookmark(platform::Url::fileURL(url)));
}
std::string QV760switcherBundleID(const VT804ActionClass& action) { return stringFunc(action, kSwitcherBundleID); }
void QV760setSwitcherBundleID(VT804ActionClass& action, std::string_view bundleID) {
    setStringFunc(action, kSwitcherBundleID, bundleID);
}
bool QV760switcherSwitchReverse(const VT804ActionClass& action) { return QV756flag(action, kSwitcherReverse); }
void QV760setSwitcherSwitchReverse(VT804ActionClass& action, bool on) { QV756setFlag(action, kSwitcherReverse, on); }

// All three records are replaced together. Setting just one would leave the others pointing to the
// previous application, and lookup and comparison use different ones.
void QV760setSwitcherWithURL(VT804ActionClass& action, const fs::path& url) {
    QV760setSwitcherMatchingKey(action, VT803AppClass::matchingKeyFromURL(url));
    QV760setSwitcherBookmarkWithURL(action, url);
    QV760setSwitcherBundleID(action, platform::bundleIdentifierAtPath(url));
}

void QV760setSwitcherWithProc(VT804ActionClass& action, const platform::RunningApplication& proc) {
    QV760setSwitcherMatchingKey(action, VT803AppClass::matchingKeyFromProc(proc));
    fs::path location = VT803AppClass::urlFromProc(proc);
    // A process without a location still overwrites the bookmark, with none. Otherwise the
    // previous application's bookmark would stay and be found first, ahead of the new bundle
    // identifier.
    QV760setSwitcherBookmark(
        action, location.empty() ? std::nullopt : platform::createBookmark(platform::Url::fileURL(location)));
    QV760setSwitcherBundleID(action, proc.bundleIdentifier);
}

void QV760setSwitcherWithObject(VT804ActionClass& action, const VT803AppObject& object) {
    if (const auto* url = std::get_if<fs::path>(&object))
        QV760setSwitcherWithURL(action, *url);
    else if (const auto* proc = std::get_if<platform::RunningApplication>(&object))
        QV760setSwitcherWithProc(action, *proc);
}

namespace {

// The outcome of a lookup, kept apart from writing so that the read-only and the updating callers
// can share it.
struct Located {
    std::optional<fs::path> path;
    bool renew = false;  // the bookmark should be replaced by one of path
};

// The bookmark is tried first and the bundle identifier second. A bookmark that does not resolve,
// or resolves to something other than a file, falls through to the identifier.
Located locate(const VT804ActionClass& action) {
    if (auto bookmark = QV760switcherBookmark(action)) {
        auto r = platform::resolveBookmark(*bookmark);
        // An application is a file; an address is no location of one.
        if (r && r->url.isFileURL()) return {r->url.path(), r->stale};
    }
    auto found = platform::applicationPathForBundleIdentifier(QV760switcherBundleID(action));
    // A path found this way did not come from a usable bookmark, so renewal is asked for whenever
    // there is a path.
    return {found, found.has_value()};
}

}  // namespace

std::optional<fs::path> QV760switcherURLAndUpdateBookmark(VT804ActionClass& action, bool refresh) {
    Located l = locate(action);
    if (refresh && l.renew && l.path) {
        // If no fresh bookmark can be made, the old one stays and the path found is still
        // returned.
        if (auto fresh = platform::createBookmark(platform::Url::fileURL(*l.path)))
            QV760setSwitcherBookmark(action, fresh);
    }
    return l.path;
}

std::optional<fs::path> QV760switcherURL(const VT804ActionClass& action) { return locate(action).path; }

// Without a bookmark the answer is empty even if the bundle identifier would find the application.
// With one, the name may come from whichever way the lookup succeeded, then from the name recorded
// in the bookmark, and last the question marks.
std::string QV760switcherName(const VT804ActionClass& action) {
    auto bookmark = QV760switcherBookmark(action);
    if (!bookmark) return std::string();
    if (auto location = QV760switcherURL(action)) {
        std::string name = platform::displayNameAtPath(*location);
        if (!name.empty()) return name;
    }
    auto stored = platform::bookmarkStoredName(*bookmark);
    if (stored && !stored->empty()) return *stored;
    return "???";
}

// ---- Application Switcher: the kind's operations

std::string QV760displaySwitcherFuncName(const VT804ActionClass& action) {
    std::string op = QV760switcherOp(action);
    if (op == "Specific Application")
        return formatString(QV704localized("Switch to %@", "qv"), {QV760switcherName(action)});
    return QV704localized(op, "qv");
}

// The target is compared by matching key alone, so differing bookmarks or bundle identifiers do
// not make two actions unequal. The reverse flag counts for two-way scrolls and the key for
// "Specific Application"; leftovers of these settings under another op are ignored.
bool QV760isEqualToSwitcherFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (action.selectorIX() != kQV704switcher || other.selectorIX() != kQV704switcher) return false;
    std::string op = QV760switcherOp(action);
    if (op != QV760switcherOp(other)) return false;
    if (action.isTwoWayScroll() && QV760switcherSwitchReverse(action) != QV760switcherSwitchReverse(other))
        return false;
    if (op == "Specific Application" &&
        !VT803AppClass::compareMatchingKey(QV760switcherMatchingKey(action), QV760switcherMatchingKey(other)))
        return false;
    return true;
}

std::vector<std::string> QV760switcherKeys() {
    return {kSwitcherOp, kSwitcherMatchingKey, kSwitcherBookmark, kSwitcherBundleID, kSwitcherReverse};
}

// Splits the two-way op into one op for each half: "Previous Application" then "Next Application",
// or the other way round when reversed. Any other op gives no halves.
std::vector<Dictionary> QV760switcherActDicsForTwoWayScroll(const VT804ActionClass& action) {
    if (QV760switcherOp(action) != "Application Switcher") return {};
    bool reverse = QV760switcherSwitchReverse(action);
    return QV756splitHalves(action, kSwitcherOp, reverse ? "Next Application" : "Previous Application",
                            reverse ? "Previous Application" : "Next Application", &QV760initialSwitcherOp);
}

// The renewal runs for every op, but a missing target is an error just for "Specific Application".
// The test looks at the matching key, so an application that cannot be located at present still
// passes.
std::optional<std::string> QV760validateSwitcher(VT804ActionClass& action) {
    QV760switcherURLAndUpdateBookmark(action, true);
    if (QV760isSpecificOp(action) && QV760switcherMatchingKey(action).empty()) return "Application is not assigned.";
    return std::nullopt;
}

void QV760switcherSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveKeepingOp(action, button, scroll, &QV760switcherOp, &QV760setSwitcherOp, &QV760switcherOpItems);
}

// ---- Open

std::vector<Data> QV769openList(const VT804ActionClass& action) {
    std::vector<Data> out;
    const Value* v = action.funcValueForKey(kOpenList);
    const Array* a = v ? v->array() : nullptr;
    if (!a) return out;
    // Items that are not data are skipped, so indexes used by the methods below refer to the
    // filtered list, and writing that list back drops the skipped items.
    for (const Value& item : *a)
        if (const Data* d = item.data()) out.push_back(*d);
    return out;
}

void QV769setOpenList(VT804ActionClass& action, const std::vector<Data>& list) {
    if (list.empty()) {
        action.setFuncValue(Value(), kOpenList);
        return;
    }
    Array a;
    a.reserve(list.size());
    for (const Data& d : list) a.emplace_back(d);
    action.setFuncValue(Value(std::move(a)), kOpenList);
}

// Works on a copy and keeps each item's position. An item is left untouched when it does not
// resolve, is not stale, or cannot be made anew, so the number of items never changes.
bool QV769updateOpenList(VT804ActionClass& action) {
    auto list = QV769openList(action);
    bool changed = false;
    for (Data& item : list) {
        auto r = platform::resolveBookmark(item);
        if (!r || !r->stale) continue;
        if (auto fresh = platform::createBookmark(r->url)) {
            item = std::move(*fresh);
            changed = true;
        }
    }
    if (changed) QV769setOpenList(action, list);
    return changed;
}

// An index beyond the end appends: with three items, 10 becomes 3, and 3 is returned. The limit on
// the list's length is checked in QV769validateOpen, not here.
std::size_t QV769insertBookmark(VT804ActionClass& action, const std::optional<Data>& bookmark, std::size_t index) {
    if (!bookmark || bookmark->empty()) return kVT804notFound;
    auto list = QV769openList(action);
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), *bookmark);
    QV769setOpenList(action, list);
    return index;
}

std::size_t QV769insertURL(VT804ActionClass& action, const platform::Url& url, std::size_t index) {
    return QV769insertBookmark(action, QV769bookmarkWithURL(url), index);
}

void QV769moveBookmarkAtIndexes(VT804ActionClass& action, const std::vector<std::size_t>& indexes,
                                std::size_t toIndex) {
    auto list = QV769openList(action);
    // The set drops repeated indexes and sorts them, so the block keeps the list's order, whatever
    // order the indexes came in.
    std::set<std::size_t> taken;
    for (std::size_t i : indexes)
        if (i < list.size()) taken.insert(i);
    if (taken.empty()) return;
    toIndex = std::min(toIndex, list.size());
    // The target counts positions before the taken items are removed, so those below it must be
    // subtracted. Moving 0 and 2 of A B C D E to 4: two lie below, the rest is B D E, the block
    // goes in at 2, giving B D A C E. The count is of distinct indexes under the target, so the
    // subtraction cannot go below zero.
    std::size_t below = static_cast<std::size_t>(
        std::count_if(taken.begin(), taken.end(), [&](std::size_t i) { return i < toIndex; }));
    std::vector<Data> block, rest;
    for (std::size_t i = 0; i < list.size(); ++i) (taken.count(i) ? block : rest).push_back(list[i]);
    std::size_t at = std::min(toIndex - below, rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    if (rest != list) QV769setOpenList(action, rest);
}

// Names the action after its first item. A file is cut to the part after the last slash, so
// "Docs/notes.txt" shows as "notes.txt"; a text ending in a slash, an address and the recorded
// name of an unresolvable bookmark are shown whole.
std::string QV769displayOpenFuncName(const VT804ActionClass& action) {
    auto list = QV769openList(action);
    std::string text;
    if (!list.empty()) {
        text = QV769bookmarkPath(list.front());
        auto url = QV769bookmarkURL(list.front());
        if (url && url->isFileURL()) {
            auto slash = text.rfind('/');
            if (slash != std::string::npos && slash + 1 < text.size()) text = text.substr(slash + 1);
        }
    }
    return text.empty() ? "Not Found" : text;
}

// Compares the bookmark data itself, in order. The same items in another order, or another
// bookmark of the same file with different bytes, count as unequal.
bool QV769isEqualToOpenFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (action.selectorIX() != kQV704open || other.selectorIX() != kQV704open) return false;
    return QV769openList(action) == QV769openList(other);
}

std::vector<std::string> QV769openKeys() { return {kOpenList}; }

// The stale items are renewed first, even if the list is then rejected. Fifty items pass and
// fifty-one do not.
std::optional<std::string> QV769validateOpen(VT804ActionClass& action) {
    QV769updateOpenList(action);
    std::size_t n = QV769openList(action).size();
    if (n > kQV769maxOpenList) return formatString("Number of OpenList (%d) is illegal.", {n});
    if (n == 0) return "File or URL is not assigned.";
    return std::nullopt;
}

void QV769openSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveToButtonsOnly(action, button, scroll);
}

// ---- bookmark data

std::optional<Data> QV769bookmarkWithURL(const platform::Url& url) { return platform::createBookmark(url); }

std::optional<platform::Url> QV769bookmarkURL(const Data& bookmark, bool* isStale) {
    auto r = platform::resolveBookmark(bookmark);
    // The flag is written on failure too, as false, so the caller's variable is set whatever the
    // outcome.
    if (isStale) *isStale = r && r->stale;
    if (!r) return std::nullopt;
    return r->url;
}

std::string QV769bookmarkPath(const Data& bookmark) {
    if (auto url = QV769bookmarkURL(bookmark)) {
        if (!url->isFileURL()) return url->absoluteString();
        return platform::displayPathAtPath(url->path());
    }
    return platform::bookmarkStoredName(bookmark).value_or(std::string());
}
