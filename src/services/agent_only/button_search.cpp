/*
 * Finds a dialog's default or cancel button by walking its element tree and choosing among the
 * buttons collected. VT844buttonPosition first rules out windows by application title and subrole,
 * then VT844collectBtnElementInfo recurses through the children and has VT844btnElementInfo judge
 * the leaves. A walk that ends with 0 has met the wanted title; otherwise the choice falls to
 * position on screen. The records sit in one vector owned by VT844buttonPosition, filled in tree
 * order.
 */
#include "services/agent_only/button_search.h"

#include <string>
#include <variant>

#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "services/agent_only/ax_queries.h"
#include "services/errors.h"

using namespace platform;

namespace {

// Elements at depths 0 to 9 have their children read; one at depth 10 is tested as a leaf whatever
// it contains.
constexpr int kDeepestLevel = 9;
constexpr double kNarrowestButton = 20.0;
// Only the space reserved up front, not a limit: a window with more buttons makes the vector grow.
constexpr size_t kUsualRecords = 10;

// The text of an attribute, empty when it cannot be read or is no text.
std::string textAttribute(AXUIElement element, const char* attribute) {
    AXValue value;
    if (accessibility().copyAttributeValue(element, attribute, &value) != kAXErrorSuccess) return {};
    const std::string* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

// The whole title has to match, apart from case: "ok" is OK, but "Cancel All" is Other.
int32_t kindOfTitle(const std::string& title) {
    if (equalsIgnoringCase(title, "OK")) return kVT844ButtonOK;
    // The system's localised Cancel title is "Cancel" in this session: there
    // is no toolkit table to take another from.
    if (equalsIgnoringCase(title, "Cancel")) return kVT844ButtonCancel;
    return kVT844ButtonOther;
}

// Applications whose windows the search leaves alone, and those whose
// standard windows it still searches.
bool refusesSearch(const std::string& appTitle) { return appTitle == "Chrome" || appTitle == "1Password mini"; }
bool searchesStandardWindows(const std::string& appTitle) {
    return appTitle == "Finder" || appTitle == "SecurityAgent";
}

// The bottom-right candidate, and the rightmost other one on its row (the
// bottom-right one itself when it is alone there).
void bottomRightPair(const std::vector<VT844ButtonRecord>& records, size_t* d, size_t* e) {
    *d = 0;
    // The largest x + y wins, and a tie keeps the earlier record. With Cancel at (300, 200) and
    // Save at (400, 200) the sums are 500 and 600, so d is Save and e becomes Cancel.
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].centre.x + records[i].centre.y > records[*d].centre.x + records[*d].centre.y) *d = i;
    *e = *d;
    // Needed because e starts as d, which already has the largest x on its row. Without the flag
    // no neighbour could beat it and e would stay on d.
    bool found = false;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == *d || records[i].centre.y != records[*d].centre.y) continue;
        if (!found || records[i].centre.x > records[*e].centre.x) *e = i;
        found = true;
    }
}

}  // namespace

int32_t VT844btnElementInfo(AXUIElement element, const Rect& windowRect, VT844ButtonRecord* record) {
    if (!element || !record) return 8440268;
    Accessibility& ax = accessibility();
    AXValue value;
    if (AXError e = ax.copyAttributeValue(element, kAXRoleAttribute, &value); e != kAXErrorSuccess) {
        return VT810failed(e, 8440276);
    }
    if (value != AXValue(std::string(kAXButtonRole))) {
        VT810stackError(nullptr, 8440273);
        return 8440276;
    }
    // Here a successful read is the refusal: a plain push button has no subrole to read.
    if (ax.copyAttributeValue(element, kAXSubroleAttribute, &value) == kAXErrorSuccess) return 8440283;
    if (AXError e = ax.copyAttributeValue(element, kAXSizeAttribute, &value); e != kAXErrorSuccess) {
        return VT810failed(e, 8440298);
    }
    const Size* size = std::get_if<Size>(&value);
    if (!size || size->width < kNarrowestButton) return 8440301;

    Point c;
    if (int32_t s = VT842elementPosition(element, &c); s != 0) return VT810failed(s, 8440305);
    if (!contains(windowRect, c)) return 8440308;
    if (AXError e = ax.copyAttributeValue(element, kAXTitleAttribute, &value); e != kAXErrorSuccess) {
        return VT810failed(e, 8440312);
    }
    const std::string* title = std::get_if<std::string>(&value);
    if (!title || title->empty()) return 8440316;

    VT844ButtonRecord r;
    r.centre = c;
    r.kind = kindOfTitle(*title);
    AXValue enabled;
    // An unusable button is still recorded, so it keeps its place in the choice by position.
    // Enabled must read as true, while a hit test that names nothing is accepted.
    r.usable = ax.copyAttributeValue(element, kAXEnabledAttribute, &enabled) == kAXErrorSuccess &&
               enabled == AXValue(true) && VT842withinScreen(c.x, c.y) && VT842hitAtCentre(c) != VT842Hit::Covered;
    *record = r;
    return 0;
}

int32_t VT844collectBtnElementInfo(AXUIElement element, const Rect& windowRect, int depth, int32_t wantedKind,
                                   std::vector<VT844ButtonRecord>* records) {
    if (!element || !records) return 8440197;
    // A role that cannot be read comes back empty and does not stop the walk. The nonzero answer
    // for a toolbar lets the caller go on to its siblings.
    if (textAttribute(element, kAXRoleAttribute) == kAXToolbarRole) return 8440206;

    AXValue value;
    const std::vector<AXUIElement>* children = nullptr;
    // children points into value, which belongs to this call, so the recursion below cannot
    // disturb the list being looped over.
    if (depth <= kDeepestLevel &&
        accessibility().copyAttributeValue(element, kAXChildrenAttribute, &value) == kAXErrorSuccess)
        children = std::get_if<std::vector<AXUIElement>>(&value);
    // Only elements without children are tested as buttons; one with children is treated as a
    // container.
    if (!children || children->empty()) {
        VT844ButtonRecord record;
        if (int32_t s = VT844btnElementInfo(element, windowRect, &record); s != 0) return s;
        records->push_back(record);
        return record.kind == wantedKind ? 0 : 8440245;
    }
    int32_t status = 8440224;
    for (AXUIElement child : *children) {
        // A failing child does not end the loop, since most leaves are no candidates. Only 0 stops
        // it, and that 0 passes up through each level to end the whole walk.
        status = VT844collectBtnElementInfo(child, windowRect, depth + 1, wantedKind, records);
        if (status == 0) break;
    }
    return status;
}

int32_t VT844buttonPosition(AXUIElement window, int32_t wantedKind, Point* centre) {
    if (!window || !centre) return 8440027;

    std::string appTitle;
    AXValue parent;
    // If the parent or its title cannot be read, appTitle stays empty, matches neither list, and a
    // standard window is then refused.
    if (accessibility().copyAttributeValue(window, kAXParentAttribute, &parent) == kAXErrorSuccess)
        if (const AXUIElement* app = std::get_if<AXUIElement>(&parent))
            appTitle = textAttribute(*app, kAXTitleAttribute);
    if (refusesSearch(appTitle)) return 8440092;
    // The search is for dialogs, sheets and other windows that are not
    // documents.
    if (!searchesStandardWindows(appTitle) && textAttribute(window, kAXSubroleAttribute) == kAXStandardWindowSubrole)
        return 8440092;

    Rect frame;
    if (int32_t s = VT842elementRect(window, &frame); s != 0) return VT810failed(s, 8440096);
    std::vector<VT844ButtonRecord> records;
    records.reserve(kUsualRecords);
    const int32_t walk = VT844collectBtnElementInfo(window, frame, 0, wantedKind, &records);
    if (records.empty()) return 8440104;

    // Right when the walk ended with 0, because it stops straight after appending the match.
    const VT844ButtonRecord* chosen = &records.back();
    if (walk != 0) {
        size_t d = 0, e = 0;
        bottomRightPair(records, &d, &e);
        // No button is titled OK at this point, so the bottom-right one stands in unless it is
        // Cancel. When Cancel is alone on its row, e equals d and the second test refuses it.
        if (wantedKind == kVT844ButtonOK) {
            chosen = &records[d];
            if (chosen->kind == kVT844ButtonCancel) {
                chosen = &records[e];
                if (chosen->kind == kVT844ButtonCancel) return 8440144;
            }
        } else if (wantedKind == kVT844ButtonCancel) {
            // The mirror case starts from the neighbour: with Don't Save at (300, 200) and Save at
            // (400, 200), Don't Save is taken. If the neighbour is OK, the bottom-right button is
            // tried instead.
            chosen = &records[e];
            if (chosen->kind == kVT844ButtonOK) {
                chosen = &records[d];
                if (chosen->kind == kVT844ButtonOK) return 8440151;
            }
        } else {
            return 8440154;
        }
    }
    // An unusable choice ends the search; no other record is tried, as that could put the cursor
    // on the wrong button.
    if (!chosen->usable) return 8440163;
    *centre = chosen->centre;
    return 0;
}
