/*
 * Keeps one arranged list of an application's actions in step with a content pointer and a filter.
 * The constructor hands the arranged list its order and a callback that reads filter_ at call
 * time. Setting either input stores it first and then resubmits the actions through
 * rearrangeObjects, so the rows are worked out from the new state.
 */
#include "prefpane/pane/action_list.h"

#include <tuple>
#include <utility>
#include <vector>

#include "settings/action_lists.h"
#include "settings/application.h"

bool ActionListFilter::matches(const VT804ActionClass& action) const {
    switch (kind) {
        case Kind::None: return true;
        case Kind::Buttons: {
            if (!action.isSingleOperation() || action.modkeysVal() != modkeys) return false;
            std::size_t ix = action.buttonIX();
            // The end is exclusive: bounds 8 and 12 accept indexes 8 to 11, and equal bounds
            // accept nothing.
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

ActionList::ActionList() {
    arranged_.setSortOrder(actionLess);
    // The callback holds this, so the object must stay at its address.
    arranged_.setFilter([this](const VT804ActionClass& action) { return filter_.matches(action); });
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
    arranged_.setContent(content_ ? content_->actions() : std::vector<VT804ActionClass*>{});
}

VT804ActionClass* ActionList::actionAtRow(std::size_t row) const {
    const auto& rows = arranged_.arrangedObjects();
    return row < rows.size() ? rows[row] : nullptr;
}

void ActionList::setSelectionIndex(std::size_t row) {
    // kVT804notFound becomes an empty optional, the arranged list's own form of no selection.
    arranged_.setSelectionIndex(row == kVT804notFound ? std::nullopt : std::optional<std::size_t>(row));
}
