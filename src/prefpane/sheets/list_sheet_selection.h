#pragma once
// The selected rows of a list sheet's table, over the records of the pane's
// list as it stands at each call, and the observer that hears every change
// the controller makes to the list or the selection. Main thread only.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

template <class Record>
class QV220RowSelection {
public:
    using Rows = std::set<std::size_t>;
    using Arranged = std::function<std::vector<Record*>()>;

    explicit QV220RowSelection(Arranged arranged) : arranged_(std::move(arranged)) {}

    std::vector<Record*> records() const { return arranged_(); }
    const Rows& rows() const { return rows_; }
    std::vector<Record*> recordsAt(const Rows& rows) const {
        std::vector<Record*> all = records();
        std::vector<Record*> picked;
        for (std::size_t r : rows)
            if (r < all.size()) picked.push_back(all[r]);
        return picked;
    }
    std::vector<Record*> selected() const { return recordsAt(rows_); }
    std::vector<std::string> namesAt(const Rows& rows) const {
        std::vector<std::string> names;
        for (Record* r : recordsAt(rows)) names.push_back(r->displayName());
        return names;
    }

    // Rows beyond the list are dropped.
    void select(Rows rows) {
        const std::size_t count = records().size();
        std::erase_if(rows, [count](std::size_t r) { return r >= count; });
        rows_ = std::move(rows);
        notify();
    }
    void clear() { select({}); }
    void extend(std::size_t row) {
        Rows rows = rows_;
        rows.insert(row);
        select(std::move(rows));
    }
    // The rows of these records in the list as it stands now.
    void selectRecords(const std::vector<Record*>& wanted) {
        std::vector<Record*> all = records();
        Rows rows;
        for (std::size_t i = 0; i < all.size(); ++i)
            for (const Record* w : wanted)
                if (all[i] == w) rows.insert(i);
        rows_ = std::move(rows);
        notify();
    }

    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void notify() {
        if (observer_) observer_();
    }

private:
    Arranged arranged_;
    Rows rows_;
    std::function<void()> observer_;
};
