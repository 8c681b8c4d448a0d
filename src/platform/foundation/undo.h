#pragma once
// An undo manager: registered actions are collected in groups; undoing a
// group runs its actions newest first, and whatever they register while
// undoing becomes the matching redo group (and the other way round).
//
// Grouping:
// - beginUndoGrouping / endUndoGrouping open and close a group; groups nest,
//   and a nested group becomes one step inside its parent. Only a closed
//   top-level group that holds actions lands on the undo stack.
// - With groupsByEvent (the default) a registration while no group is open
//   opens a group of its own. When a pass scheduler is set, that group stays
//   open until the scheduled work runs (the host posts it to the end of the
//   current event-loop pass), so everything registered in one pass is one
//   group; without a scheduler the group is closed right after the
//   registration. With groupsByEvent off, the caller groups explicitly; a
//   registration outside any group is still kept, as a group of its own.
// - A new registration that is neither undoing nor redoing clears the redo
//   stack.
//
// Observers see every group opening and closing, and each undo and redo, so
// a window's undo stack can mirror this one group by group. A closing event
// tells whether the group was top-level and is kept on a stack; an empty
// top-level group is dropped, and a mirror should ignore it.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UndoManager {
public:
    using Action = std::function<void()>;
    using PassScheduler = std::function<void(std::function<void()>)>;

    enum class EventKind {
        DidOpenGroup,
        WillCloseGroup,
        WillUndo,
        DidUndo,
        WillRedo,
        DidRedo,
    };
    struct Event {
        EventKind kind;
        // Open groups, counting the one that opens or closes.
        int level = 0;
        // For WillCloseGroup: a top-level group with actions, which is kept.
        bool kept = false;
    };
    using Observer = std::function<void(const Event&)>;

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void beginUndoGrouping();
    // Closing with no group open does nothing.
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(open_.size()); }

    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool on) { groupsByEvent_ = on; }
    // How an automatic group is closed at the end of the event-loop pass:
    // the scheduler receives the closing work and runs it later.
    void setPassScheduler(PassScheduler scheduler) { scheduler_ = std::move(scheduler); }

    // target identifies who registered, for removeAllActions(target); it is
    // never dereferenced.
    void registerUndo(Action action, const void* target = nullptr);

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    bool canUndo() const;
    bool canRedo() const { return !redo_.empty(); }
    // Closes a pending automatic group first. Refused (false) while an
    // explicit group is open or while undoing or redoing.
    bool undo();
    bool redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Empties both stacks and the groups being built, and enables
    // registration again. Open groups stay open (their closing is harmless).
    void removeAllActions();
    // Removes the actions of one target everywhere; groups left empty go.
    void removeAllActions(const void* target);

    // 0 means unlimited; otherwise the oldest groups beyond the limit are
    // dropped.
    void setLevelsOfUndo(std::size_t levels);
    std::size_t levelsOfUndo() const { return levels_; }

    // Names the group being built, else the newest undo group.
    void setActionName(std::string name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    int addObserver(Observer observer);
    void removeObserver(int token);

    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

private:
    struct Step {
        Action action;            // a plain action, or
        std::vector<Step> group;  // a nested group when action is empty
        const void* target = nullptr;
    };
    struct Group {
        std::vector<Step> steps;
        std::string name;
    };

    void post(EventKind kind, int level, bool kept = false);
    void push(std::vector<Group>& stack, Group g);
    void closeAutomaticGroup();
    static void run(std::vector<Step>& steps);
    // Undo and redo alike: replays the top group of from as one new group
    // named like it, with the flag set, between the will and did events.
    bool replay(std::vector<Group>& from, bool& flag, EventKind will, EventKind did);
    static bool prune(std::vector<Step>& steps, const void* target);

    std::vector<Group> open_;
    std::vector<Group> undo_;
    std::vector<Group> redo_;
    std::vector<std::pair<int, Observer>> observers_;
    PassScheduler scheduler_;
    std::size_t levels_ = 0;
    int disabled_ = 0;
    int nextObserver_ = 1;
    unsigned autoGeneration_ = 0;
    // Scheduled closing work checks this, so it is harmless after the
    // manager is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool quiet_ = false;  // the group that undo and redo build is not announced
    bool groupsByEvent_ = true;
    bool autoOpen_ = false;  // the bottom open group was opened automatically
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace platform
