/*
 * Moves groups of actions between three places: open_ holds those being built, outermost first,
 * and closing the outermost pushes it onto undo_ or redo_. Undo and redo share one path, which
 * pops a group, runs its actions and gathers what they register through the ordinary begin,
 * register and end calls. The undoing_ and redoing_ flags steer that new group to the opposite
 * stack and keep registrations from clearing redo_ meanwhile.
 */
#include "platform/foundation/undo.h"

#include <algorithm>

namespace platform {

void UndoManager::post(EventKind kind, int level, bool kept) {
    // A copy, so an observer may add or remove observers.
    auto observers = observers_;
    for (auto& [token, observer] : observers) observer(Event{kind, level, kept});
}

void UndoManager::push(std::vector<Group>& stack, Group g) {
    stack.push_back(std::move(g));
    // The newest group is at the back, so trimming takes from the front: with a limit of 3, a
    // fourth group pushes out the first.
    if (levels_ > 0 && stack.size() > levels_)
        stack.erase(stack.begin(), stack.begin() + static_cast<long>(stack.size() - levels_));
}

void UndoManager::beginUndoGrouping() {
    open_.emplace_back();
    if (!quiet_) post(EventKind::DidOpenGroup, groupingLevel());
}

void UndoManager::endUndoGrouping() {
    if (open_.empty()) return;
    int level = groupingLevel();
    bool topLevel = level == 1;
    bool kept = topLevel && !open_.back().steps.empty();
    if (!quiet_) post(EventKind::WillCloseGroup, level, kept);
    if (open_.empty()) return;  // an observer emptied everything
    Group g = std::move(open_.back());
    open_.pop_back();
    if (topLevel) autoOpen_ = false;
    if (!topLevel) {
        // The empty action marks the step as a nested group, which is how run and prune tell the
        // two kinds apart.
        if (!g.steps.empty()) open_.back().steps.push_back(Step{{}, std::move(g.steps), nullptr});
        return;
    }
    if (g.steps.empty()) return;
    push(undoing_ ? redo_ : undo_, std::move(g));
}

void UndoManager::closeAutomaticGroup() {
    // Level 1 is required because endUndoGrouping closes the innermost group, which would be the
    // wrong one while another is nested inside.
    if (autoOpen_ && open_.size() == 1) endUndoGrouping();
}

void UndoManager::registerUndo(Action action, const void* target) {
    if (!action || disabled_ > 0) return;
    if (!undoing_ && !redoing_) redo_.clear();
    if (!open_.empty()) {
        open_.back().steps.push_back(Step{std::move(action), {}, target});
        return;
    }
    beginUndoGrouping();
    open_.back().steps.push_back(Step{std::move(action), {}, target});
    if (groupsByEvent_ && scheduler_) {
        autoOpen_ = true;
        // Ties the scheduled work to this group. If undo() closes group 1 early and a registration
        // opens group 2, the work of group 1 finds 1 != 2 and leaves it open.
        unsigned generation = ++autoGeneration_;
        std::weak_ptr<int> alive = alive_;
        scheduler_([this, alive, generation] {
            if (alive.expired() || generation != autoGeneration_) return;
            closeAutomaticGroup();
        });
        return;
    }
    endUndoGrouping();
}

bool UndoManager::canUndo() const {
    if (!undo_.empty()) return true;
    // A pending automatic group counts, since undo() closes it before looking at the stack.
    return autoOpen_ && open_.size() == 1 && !open_.front().steps.empty();
}

void UndoManager::run(std::vector<Step>& steps) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->action)
            it->action();
        else
            run(it->group);
    }
}

bool UndoManager::replay(std::vector<Group>& from, bool& flag, EventKind will, EventKind did) {
    if (undoing_ || redoing_) return false;
    closeAutomaticGroup();
    if (!open_.empty() || from.empty()) return false;
    post(will, 0);
    // Taken off the stack before its actions run, so what they do to the stacks cannot touch the
    // steps being replayed.
    Group g = std::move(from.back());
    from.pop_back();
    flag = true;
    quiet_ = true;
    beginUndoGrouping();
    open_.back().name = g.name;
    run(g.steps);
    // Must come before the flag is cleared, as undoing_ picks the stack. If the actions registered
    // nothing, the group is empty and gets dropped.
    endUndoGrouping();
    quiet_ = false;
    flag = false;
    post(did, 0);
    return true;
}

bool UndoManager::undo() { return replay(undo_, undoing_, EventKind::WillUndo, EventKind::DidUndo); }

bool UndoManager::redo() { return replay(redo_, redoing_, EventKind::WillRedo, EventKind::DidRedo); }

void UndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
    for (auto& g : open_) g.steps.clear();
    disabled_ = 0;
}

bool UndoManager::prune(std::vector<Step>& steps, const void* target) {
    std::erase_if(steps, [target](Step& s) {
        if (s.action) return s.target == target;
        // A nested group goes once pruning has left it without steps.
        return prune(s.group, target);
    });
    return steps.empty();
}

void UndoManager::removeAllActions(const void* target) {
    for (auto* stack : {&undo_, &redo_}) {
        std::erase_if(*stack, [target](Group& g) { return prune(g.steps, target); });
    }
    for (auto& g : open_) prune(g.steps, target);
}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    levels_ = levels;
    // Without this return, a limit of 0 would erase both stacks.
    if (levels_ == 0) return;
    for (auto* stack : {&undo_, &redo_})
        if (stack->size() > levels_)
            stack->erase(stack->begin(), stack->begin() + static_cast<long>(stack->size() - levels_));
}

void UndoManager::setActionName(std::string name) {
    // The outermost group takes the name, because it is the one that reaches a stack; a nested
    // group loses its own name when it becomes a step.
    if (!open_.empty())
        open_.front().name = std::move(name);
    else if (!undo_.empty())
        undo_.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const {
    if (autoOpen_ && open_.size() == 1 && !open_.front().steps.empty()) return open_.front().name;
    return undo_.empty() ? std::string() : undo_.back().name;
}

std::string UndoManager::redoActionName() const { return redo_.empty() ? std::string() : redo_.back().name; }

int UndoManager::addObserver(Observer observer) {
    int token = nextObserver_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void UndoManager::removeObserver(int token) {
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

}  // namespace platform
