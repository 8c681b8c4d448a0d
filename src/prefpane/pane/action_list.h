#pragma once
// The main window's list of actions (the array controller behind the action
// tables): the selected application's actions in the action order (button
// set, then scroll index, then modifier keys), narrowed by the filter of the
// visible tab, with one selected row. The list is worked out again when the
// content or the filter is set and on rearrangeObjects; it holds no action of
// its own, so the store must outlive each arrangement. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "settings/action.h"

class VT803AppClass;

// Which actions a tab shows.
struct ActionListFilter {
    enum class Kind {
        None,     // every action
        Buttons,  // single buttons firstButtonIX <= index < endButtonIX under modkeys
        Scrolls,  // single scrolls under modkeys that the device's horizontal option uses
        Chords,   // chords of the operations under modkeys that fit the button count
    };
    Kind kind = Kind::None;
    std::size_t firstButtonIX = 0;
    std::size_t endButtonIX = 0;
    uint64_t modkeys = 0;
    std::set<std::string> operations;  // without modifier keys

    bool matches(const VT804ActionClass& action) const;
    friend bool operator==(const ActionListFilter&, const ActionListFilter&) = default;
};

class ActionList {
public:
    // The application whose actions are listed; none empties the list.
    void setContent(VT803AppClass* application);
    VT803AppClass* content() const { return content_; }
    void setFilter(ActionListFilter filter);
    const ActionListFilter& filter() const { return filter_; }
    // Works the list out again from the content's actions as they are now.
    void rearrangeObjects();

    const std::vector<VT804ActionClass*>& arrangedObjects() const { return arranged_; }
    // None outside the list.
    VT804ActionClass* actionAtRow(std::size_t row) const;
    // kVT804notFound when none is selected; a row outside the list selects
    // none.
    std::size_t selectionIndex() const { return selection_; }
    void setSelectionIndex(std::size_t row);
    VT804ActionClass* selectedAction() const { return actionAtRow(selection_); }

    // The action order.
    static bool actionLess(const VT804ActionClass& a, const VT804ActionClass& b);

    // Told after the arrangement or the selection changed.
    std::function<void()> arrangementChanged;
    std::function<void()> selectionChanged;

private:
    VT803AppClass* content_ = nullptr;
    ActionListFilter filter_;
    std::vector<VT804ActionClass*> arranged_;
    std::size_t selection_ = kVT804notFound;
};
