#pragma once
// The main window's list of actions (the arranged list behind the action
// tables): the selected application's actions in the action order (button
// set, then scroll index, then modifier keys), narrowed by the filter of the
// visible tab, with one selected row. The list is worked out again when the
// content or the filter is set and on rearrangeObjects; it owns no action,
// so it is rearranged before an action it shows is destroyed. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "prefpane/pane/arranged_list.h"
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
    ActionList();
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    // The application whose actions are listed; none empties the list.
    void setContent(VT803AppClass* application);
    VT803AppClass* content() const { return content_; }
    void setFilter(ActionListFilter filter);
    const ActionListFilter& filter() const { return filter_; }
    // Works the list out again from the content's actions as they are now.
    void rearrangeObjects();

    // The rows and their observers.
    ArrangedList<VT804ActionClass>& arranged() { return arranged_; }
    const std::vector<VT804ActionClass*>& arrangedObjects() const { return arranged_.arrangedObjects(); }
    // None outside the list.
    VT804ActionClass* actionAtRow(std::size_t row) const;
    // kVT804notFound when none is selected; a row outside the list selects
    // none.
    std::size_t selectionIndex() const { return arranged_.selectionIndex().value_or(kVT804notFound); }
    void setSelectionIndex(std::size_t row);
    VT804ActionClass* selectedAction() const { return arranged_.selectedObject(); }

    // The action order.
    static bool actionLess(const VT804ActionClass& a, const VT804ActionClass& b);

private:
    VT803AppClass* content_ = nullptr;
    ActionListFilter filter_;
    ArrangedList<VT804ActionClass> arranged_;
};
