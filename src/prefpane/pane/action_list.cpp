#include "prefpane/pane/action_list.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "settings/action_lists.h"
#include "settings/application.h"

bool ActionListFilter::matches(const VT804ActionClass& action) const {
    switch (kind) {
        case Kind::None: return true;
        case Kind::Buttons: {
            if (!action.isSingleOperation() || action.modkeysVal() != modkeys) return false;
            std::size_t ix = action.buttonIX();
            return ix >= firstButtonIX && ix < endButtonIX;
        }
        case Kind::Scrolls:
            return action.isSingleScrollOperation() && action.modkeysVal() == modkeys &&
                   !QV704isUnusedHorizontalScroll(action);
        case Kind::Chords:
            return action.modkeysVal() == modkeys && operations.count(action.operationWithoutModkeys()) != 0 &&
                   !QV704isUnusedHorizontalScroll(action) && action.withinButtonCount();
    }
    return false;
}

void ActionList::setContent(VT803AppClass* application) {
    content_ = application;
    rearrangeObjects();
}

void ActionList::setFilter(ActionListFilter filter) {
    filter_ = std::move(filter);
    rearrangeObjects();
}

bool ActionList::actionLess(const VT804ActionClass& a, const VT804ActionClass& b) {
    return std::make_tuple(a.buttonVal(), a.scrollIX(), a.modkeysVal()) <
           std::make_tuple(b.buttonVal(), b.scrollIX(), b.modkeysVal());
}

void ActionList::rearrangeObjects() {
    VT804ActionClass* selected = selectedAction();
    arranged_.clear();
    if (content_)
        for (VT804ActionClass* a : content_->actions())
            if (filter_.matches(*a)) arranged_.push_back(a);
    std::stable_sort(arranged_.begin(), arranged_.end(),
                     [](const VT804ActionClass* a, const VT804ActionClass* b) { return actionLess(*a, *b); });
    // The selection follows its action, as a table's does when rows move.
    auto it = std::find(arranged_.begin(), arranged_.end(), selected);
    std::size_t before = selection_;
    selection_ = selected && it != arranged_.end() ? static_cast<std::size_t>(it - arranged_.begin()) : kVT804notFound;
    if (arrangementChanged) arrangementChanged();
    if (selection_ != before && selectionChanged) selectionChanged();
}

VT804ActionClass* ActionList::actionAtRow(std::size_t row) const {
    return row < arranged_.size() ? arranged_[row] : nullptr;
}

void ActionList::setSelectionIndex(std::size_t row) {
    std::size_t next = row < arranged_.size() ? row : kVT804notFound;
    if (next == selection_) return;
    selection_ = next;
    if (selectionChanged) selectionChanged();
}
