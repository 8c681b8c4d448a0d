/*
 * Drives an UndoManager with edits of a single integer and checks grouping, redo, limits, names,
 * removal and the events that observers get. The fixture's set() is both the edit and its own
 * reverse: when undo calls it, it registers again, and that registration becomes the redo. Groups
 * are opened by hand in some tests and left to the manager in others, where a scheduler supplied
 * by the test decides when a pass ends.
 */
#include "platform/foundation/undo.h"

#include <gtest/gtest.h>

using platform::UndoManager;

namespace {
struct Undo : ::testing::Test {
    UndoManager u;
    int value = 0;
    // Sets the value and registers the way back, as an editor does.
    void set(int v) {
        // The old value must be copied before the write, since the registered action has to bring
        // back what was there and not the new value.
        int old = value;
        value = v;
        u.registerUndo([this, old] { set(old); });
    }
    void group(std::initializer_list<int> values) {
        u.beginUndoGrouping();
        for (int v : values) set(v);
        u.endUndoGrouping();
    }
};
}  // namespace

TEST_F(Undo, GroupsUndoAndRedoAsOneStep) {
    u.setGroupsByEvent(false);
    // This group registers the ways back to 0, 1 and 2. Undo has to run them last first, giving 2,
    // 1, 0; in the order of registration the value would end at 2.
    group({1, 2, 3});
    group({4});
    EXPECT_EQ(u.undoCount(), 2u);
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(u.undo());
    ASSERT_TRUE(u.redo());
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(u.redo());
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(u.redo());
    // Undo then a new edit: redo is gone.
    ASSERT_TRUE(u.undo());
    group({7});
    EXPECT_FALSE(u.canRedo());
}

TEST_F(Undo, NestedGroupsBelongToTheirParent) {
    u.beginUndoGrouping();
    set(1);
    u.beginUndoGrouping();
    set(2);
    u.endUndoGrouping();
    EXPECT_EQ(u.groupingLevel(), 1);
    EXPECT_FALSE(u.undo());  // refused while an explicit group is open
    u.endUndoGrouping();
    // The inner group was folded into the outer one when it closed, so a single undo takes back
    // both edits.
    EXPECT_EQ(u.undoCount(), 1u);
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 0);
}

TEST_F(Undo, LevelsNamesRemovalAndDisabling) {
    u.setGroupsByEvent(false);
    // With room for two steps, the third group pushes out the first. Two undos therefore end at 1,
    // and the way back to 0 is gone.
    u.setLevelsOfUndo(2);
    group({1});
    group({2});
    u.beginUndoGrouping();
    set(3);
    u.setActionName("Typing");
    u.endUndoGrouping();
    EXPECT_EQ(u.undoCount(), 2u);
    EXPECT_EQ(u.undoActionName(), "Typing");
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(u.redoActionName(), "Typing");
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(u.undo());

    u.disableUndoRegistration();
    // The value still changes to 9, but nothing is registered, so the group closes empty and adds
    // no step.
    group({9});
    EXPECT_EQ(u.undoCount(), 0u);
    u.enableUndoRegistration();
    int other = 0;
    // The second argument marks the action with a target, by which removeAllActions(&other) can
    // drop it and leave the group that set 5.
    u.registerUndo([&] { other = 1; }, &other);
    group({5});
    u.removeAllActions(&other);
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(other, 0);
    u.removeAllActions();
    EXPECT_FALSE(u.canUndo());
    EXPECT_FALSE(u.canRedo());
}

TEST_F(Undo, ObserversSeeGroupsAndUndoRedo) {
    std::vector<std::string> events;
    u.addObserver([&](const UndoManager::Event& e) {
        using K = UndoManager::EventKind;
        switch (e.kind) {
            case K::DidOpenGroup: events.push_back("open" + std::to_string(e.level)); break;
            // The level is the one being closed, counted before it drops. The plus marks a group
            // that becomes an undo step of its own: the inner group gives "close2-" because it
            // joins its parent, and an empty one gives "close1-".
            case K::WillCloseGroup: events.push_back("close" + std::to_string(e.level) + (e.kept ? "+" : "-")); break;
            case K::WillUndo: events.push_back("willUndo"); break;
            case K::DidUndo: events.push_back("undo"); break;
            case K::WillRedo: events.push_back("willRedo"); break;
            case K::DidRedo: events.push_back("redo"); break;
        }
    });
    u.beginUndoGrouping();
    u.beginUndoGrouping();
    set(1);
    u.endUndoGrouping();
    u.endUndoGrouping();
    u.beginUndoGrouping();
    u.endUndoGrouping();  // empty: dropped
    u.undo();
    u.redo();
    EXPECT_EQ(events, (std::vector<std::string>{"open1", "open2", "close2-", "close1+", "open1", "close1-", "willUndo",
                                                "undo", "willRedo", "redo"}));
}

TEST_F(Undo, RegistrationsOfOnePassShareAnAutomaticGroup) {
    std::vector<std::function<void()>> pass;
    // The closing is kept instead of run, so the test itself plays the end of the pass.
    u.setPassScheduler([&](std::function<void()> f) { pass.push_back(std::move(f)); });
    set(1);
    set(2);
    EXPECT_EQ(u.groupingLevel(), 1);
    EXPECT_EQ(pass.size(), 1u);
    pass[0]();
    // Drops the closing already used, so that the list later holds just the one scheduled by the
    // next edit.
    pass.clear();
    EXPECT_EQ(u.groupingLevel(), 0);
    set(3);
    // Undo closes the pending automatic group first.
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(u.undo());
    EXPECT_EQ(value, 0);
    for (auto& f : pass) f();  // a stale closing does nothing
    EXPECT_EQ(u.groupingLevel(), 0);
}
