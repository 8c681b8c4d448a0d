#pragma once
// An arranged list of store objects with one selection: the content the
// owner hands in, filtered and sorted, as a table or popup of the main window
// shows it. Observers hear of a new arrangement and of a new selected object,
// synchronously and in that order, so a selection handler already sees the
// new rows.
//
// The selection policy is explicit: a new arrangement keeps the selected
// object when it is still arranged (at its new row) and leaves the selection
// empty otherwise; inserted objects are never selected by themselves. Every
// other selection is the owner's to make.
//
// Objects are not owned; the owner rearranges before an object it handed in
// is destroyed. Main thread only.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/runtime/observer_list.h"

enum class ArrangedChange { Arrangement, Selection };

template <class T>
class ArrangedList {
public:
    using Less = std::function<bool(const T& a, const T& b)>;
    using Filter = std::function<bool(const T& object)>;
    using Handler = std::function<void(ArrangedChange change)>;

    // Neither takes effect before the next setContent.
    void setSortOrder(Less less) { less_ = std::move(less); }
    void setFilter(Filter filter) { filter_ = std::move(filter); }

    void setContent(const std::vector<T*>& content) {
        T* selected = selectedObject();
        std::vector<T*> arranged;
        for (T* object : content)
            if (object && (!filter_ || filter_(*object))) arranged.push_back(object);
        if (less_) std::stable_sort(arranged.begin(), arranged.end(), [&](T* a, T* b) { return less_(*a, *b); });
        batch([&] {
            arranged_ = std::move(arranged);
            selection_ = indexOf(selected);
            rearranged_ = true;
        });
    }

    // Runs the steps as one change: observers hear of it once at the end (a
    // new arrangement, then a new selected object), not of each step.
    template <class Steps>
    void batch(Steps&& steps) {
        T* before = selectedObject();
        ++depth_;
        steps();
        if (--depth_ > 0) return;
        if (std::exchange(rearranged_, false)) observers_.deliver(ArrangedChange::Arrangement);
        if (selectedObject() != before) observers_.deliver(ArrangedChange::Selection);
    }

    const std::vector<T*>& arrangedObjects() const { return arranged_; }
    std::size_t size() const { return arranged_.size(); }
    std::optional<std::size_t> selectionIndex() const { return selection_; }
    T* selectedObject() const { return selection_ ? arranged_[*selection_] : nullptr; }
    std::optional<std::size_t> indexOf(const T* object) const {
        auto it = std::find(arranged_.begin(), arranged_.end(), object);
        if (!object || it == arranged_.end()) return std::nullopt;
        return static_cast<std::size_t>(it - arranged_.begin());
    }

    // A row beyond the arranged objects selects nothing. Observers hear of it
    // only when the selected object changes. Answers whether a row is
    // selected afterwards.
    bool setSelectionIndex(std::optional<std::size_t> index) {
        batch([&] { selection_ = index && *index < arranged_.size() ? index : std::nullopt; });
        return selection_.has_value();
    }

    using ObserverId = uint64_t;
    ObserverId addObserver(Handler handler) { return observers_.add({}, std::move(handler)); }
    void removeObserver(ObserverId id) { observers_.remove(id); }

private:
    struct Every {
        bool matches(ArrangedChange) const { return true; }
    };

    Less less_;
    Filter filter_;
    std::vector<T*> arranged_;
    std::optional<std::size_t> selection_;
    int depth_ = 0;
    bool rearranged_ = false;
    platform::ObserverList<ArrangedChange, Every> observers_;
};
