// The action table: the rows each tab shows for the selected application
// under the chosen modifier keys, the rows it inserts (never undoable), the
// button groups and the picture's presses, the wheel controls, and the chord
// operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_table_fixture.h"
#include "settings/kinds/dispatch.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::button;
using qvtest::buttons;

using ActionTableTest = qvtest::ActionTableTest;

// Rows are compared by this string, which combines the button bits, the scroll name and the
// modifier keys, so a test need not hold the action objects themselves.
std::string op(uint64_t b, const std::string& s, uint64_t m) { return VT804ActionClass::operationWithButton(b, s, m); }

// Makes a stored action whose function has nothing but a selector, in the form that a definition's
// actDicList takes.
Value actDicValue(uint64_t b, const std::string& s, uint64_t m, const char* selector) {
    Dictionary f{{"Selector", selector}};
    return Value(VT804ActionClass::actDicWithButton(b, s, m, "", &f, ""));
}

TEST_F(ActionTableTest, ButtonTabShowsTheChosenGroupUnderTheChosenModifierKeys) {
    struct Case {
        int64_t buttonCount;
        int group;
        uint64_t modkeys;
        int columns;
        std::vector<unsigned> shown;  // button numbers
    };
    // A group covers eight buttons: group g starts at button 8g + 1 and ends at 8g + 8 or the
    // button count, whichever is lower. With 20 buttons, group 2 shows 17 to 20. The selector has
    // one column per group, so 9 buttons need two and 20 need three, but up to eight buttons need
    // no selector and give 0.
    const Case cases[] = {
        {5, 0, 0, 0, {1, 2, 3, 4, 5}},
        {8, 0, 0x02, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {9, 1, 0, 2, {9}},
        {16, 1, 0x08 | 0x01, 2, {9, 10, 11, 12, 13, 14, 15, 16}},
        {16, 0, 0x20, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {20, 2, 0, 3, {17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttonCount << " buttons, group " << c.group);
        setButtonCount(c.buttonCount);
        EXPECT_EQ(table->buttonSelectorColumns(), c.columns);
        table->modkeySelectors().setModkeySelector(ModkeyMatrix::OnButton, c.modkeys);
        // The table is shared by the cases, so the group of the previous one stays chosen until
        // this call. The rows are read only after both the modifier keys and the group are set.
        table->selectButtonSelector(c.group);
        std::vector<std::string> expected;
        for (unsigned n : c.shown) expected.push_back(op(button(n), "", c.modkeys));
        EXPECT_EQ(rows(), expected);
    }
}

TEST_F(ActionTableTest, RowsOfTheDefaultApplicationStartAsTheBaseListAndOthersInherit) {
    setButtonCount(5);
    table->updateActionList();
    const auto& shown = table->actionList().arrangedObjects();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0]->selector(), "Click");              // the factory's primary click
    EXPECT_EQ(shown[4]->selector(), "Keyboard Shortcut");  // and its fifth button
    // Carrying a real function does not stop a row from being purgeable, as these still hold what
    // the rebuild gave them.
    for (const VT804ActionClass* a : shown) EXPECT_TRUE(QV704isPurgeable(*a)) << a->operation();

    selected = app;
    table->updateActionList();
    ASSERT_EQ(table->actionList().arrangedObjects().size(), 5u);
    for (const VT804ActionClass* a : table->actionList().arrangedObjects()) {
        // The rows belong to the other application itself and are not the default application's
        // objects, yet they still report that they are default.
        EXPECT_EQ(a->parentApplication(), app);
        EXPECT_TRUE(a->isDefault());
    }
    // A second rebuild finds the rows it made.
    std::size_t count = app->actions().size();
    table->updateActionList();
    EXPECT_EQ(app->actions().size(), count);
}

TEST_F(ActionTableTest, RebuildingNeverLeavesAnUndoStepAndAlwaysReenablesRegistration) {
    setButtonCount(16);
    platform::UndoManager* undo = moc->undoManager();
    ASSERT_TRUE(undo);
    VT804ActionClass* edited = add(def, button(2), "", 0, func("No Action"));  // one user edit
    // Pending changes become an undo step only here, so the count is read afterwards. It is the
    // baseline that the rebuilds must not alter.
    moc->processPendingChanges();
    ASSERT_EQ(undo->undoCount(), 1u);

    struct Case {
        std::size_t tab;
        bool withApplication;
    };
    // The cases without an application cover a rebuild that has no rows to make; undo registration
    // has to be on again after those too.
    const Case cases[] = {{kActionTabButtons, true},  {kActionTabWheel, true},  {kActionTabChording, true},
                          {kActionTabButtons, false}, {kActionTabWheel, false}, {kActionTabSnapping, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << (c.withApplication ? "" : " without application"));
        selected = c.withApplication ? def : nullptr;
        table->tabView(c.tab);
        EXPECT_TRUE(undo->isUndoRegistrationEnabled());
        // The fixture's removeAllUndoActions only notes its name and empties nothing, so a step
        // leaked by a rebuild would show up here as a count of 2.
        EXPECT_EQ(undo->undoCount(), 1u);
        EXPECT_FALSE(undo->canRedo());
    }
    // Changes made after a rebuild are recorded again.
    edited->setSelector("Click");
    moc->processPendingChanges();
    EXPECT_EQ(undo->undoCount(), 2u);
}

TEST_F(ActionTableTest, TabChangeHidesCommonControlsRefiltersRebuildsAndThenEmptiesTheUndoStacks) {
    setButtonCount(5);
    table->actionList().setContent(def);
    table->tabView(kActionTabWheel);
    // The wheel tab passes false to setCommonControlsHidden, recorded as "show", and the snapping
    // tab below passes true, recorded as "hide". Emptying the undo stacks comes last of the pane's
    // calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "updateAppListFilter", "removeAllUndoActions"}));
    EXPECT_EQ(table->mainTabSelectedIndex(), kActionTabWheel);
    EXPECT_EQ(table->actionList().filter().kind, ActionListFilter::Kind::Scrolls);
    EXPECT_EQ(table->actionList().selectionIndex(), kVT804notFound);

    calls.clear();
    std::vector<std::string> before = rows();
    table->tabView(kActionTabSnapping);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide", "updateAppListFilter", "removeAllUndoActions"}));
    EXPECT_EQ(rows(), before);  // the snapping tab leaves the action list alone
}

TEST_F(ActionTableTest, RebuildKeepsTheSelectedRow) {
    setButtonCount(5);
    table->updateActionList();
    table->actionList().setSelectionIndex(3);
    table->modkeySelectors().setModkeySelectorValue(0x02);
    // The selection is kept by row number, not by object. Row 3 was button 4 without modifier
    // keys, and after the change it is the action of button 4 under 0x02.
    EXPECT_EQ(table->actionList().selectionIndex(), 3u);
    EXPECT_EQ(table->actionList().selectedAction()->operation(), op(button(4), "", 0x02));
}

TEST_F(ActionTableTest, PictureButtonSwitchesToItsGroupAndIsHighlighted) {
    setButtonCount(16);
    table->selectButtonSelector(0);
    int stateTold = 0;
    table->buttonStateChanged = [&] { ++stateTold; };

    // The picture counts buttons from 0, so 11 is button 12. It belongs to group 11 / 8 = 1, whose
    // first row is button 9.
    table->changeButtonState(std::pair<uint64_t, bool>{11, true});  // button 12
    EXPECT_EQ(table->buttonSelectorSelectedColumn(), 1);
    EXPECT_EQ(table->buttonState(), 1u << 11);
    EXPECT_EQ(rows().front(), op(button(9), "", 0));

    table->changeButtonState(std::pair<uint64_t, bool>{11, false});
    EXPECT_EQ(table->buttonState(), 0u);
    // The press switched groups and did not report through this callback; only the release, which
    // stayed in group 1, did.
    EXPECT_EQ(stateTold, 1);  // the same group: only the table is redrawn

    // Inactive: nothing; none: every bit cleared.
    active = false;
    table->changeButtonState(std::pair<uint64_t, bool>{2, true});
    EXPECT_EQ(table->buttonState(), 0u);
    // Button 3 belongs to group 0, so an active table would have switched back to column 0.
    EXPECT_EQ(table->buttonSelectorSelectedColumn(), 1);
    active = true;
    // The bit is 34 % 32 = 2, but the group comes from the full number: 34 / 8 = 4, while 16
    // buttons have only groups 0 and 1. The column therefore stays at 1; taking the group from the
    // reduced number would have moved it to 0.
    table->changeButtonState(std::pair<uint64_t, bool>{34, true});  // modulo 32
    EXPECT_EQ(table->buttonState(), 1u << 2);
    EXPECT_EQ(table->buttonSelectorSelectedColumn(), 1);  // no such group
    table->changeButtonState(std::nullopt);
    EXPECT_EQ(table->buttonState(), 0u);
}

TEST_F(ActionTableTest, PictureOfADeviceWithoutGroupsOnlyRedrawsTheTable) {
    setButtonCount(5);
    table->updateActionList();
    int stateTold = 0, selectorTold = 0;
    table->buttonStateChanged = [&] { ++stateTold; };
    table->buttonSelectorChanged = [&] { ++selectorTold; };
    // Five buttons have no group selector, so the press sets its bit and reports the state change
    // without a selector change.
    table->changeButtonState(std::pair<uint64_t, bool>{4, true});
    EXPECT_EQ(table->buttonState(), 1u << 4);
    EXPECT_EQ(stateTold, 1);
    EXPECT_EQ(selectorTold, 0);
}

TEST_F(ActionTableTest, WheelTabShowsThePairsTheHorizontalOptionUses) {
    struct Case {
        std::size_t hScrollOp;
        std::vector<std::string> shown;  // scroll names by row
    };
    // The lists are compared in order: the tilt rows come after "Roll Vertically", whereas "Roll
    // Left" and "Roll Right" come before it. Option 2 leaves no horizontal row at all.
    const Case cases[] = {
        {0, {"Roll Up", "Roll Down", "Roll Vertically", "Tilt Left", "Tilt Right", "Tilt Horizontally"}},
        {1, {"Roll Up", "Roll Down", "Roll Left", "Roll Right", "Roll Vertically", "Roll Horizontally"}},
        {2, {"Roll Up", "Roll Down", "Roll Vertically"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "horizontal option " << c.hScrollOp);
        setQV702hScrollOpIX(*device, c.hScrollOp);
        table->tabView(kActionTabWheel);
        std::vector<std::string> names;
        for (const VT804ActionClass* a : table->actionList().arrangedObjects()) {
            EXPECT_EQ(a->modkeysVal(), 0u);
            names.push_back(a->scroll());
        }
        EXPECT_EQ(names, c.shown);
        // Every pair with a row shows that row's action; none offers a row
        // that is not its own (the horizontal pairs after "None").
        const WheelControls& wheel = table->wheelControls();
        for (std::size_t i = 0; i < kWheelControlCount; ++i) {
            const WheelPair& p = wheel.pair(static_cast<WheelControl>(i));
            // A pair's tag is the row of its action in the list, or kVT804notFound if the list has
            // no such row. A pair without a row has to be hidden, since there is no action for it
            // to show.
            if (p.tag == kVT804notFound) {
                EXPECT_TRUE(p.hidden) << i;
                continue;
            }
            const VT804ActionClass* a = table->actionList().actionAtRow(p.tag);
            ASSERT_TRUE(a) << i;
            // Maps the row's action back to its pair, so a tag pointing at a neighbouring row
            // fails even if that row exists.
            EXPECT_EQ(WheelControls::controlForScrollIX(a->scrollIX()), static_cast<WheelControl>(i));
            EXPECT_EQ(p.name, QV704displayName(*a));
            EXPECT_EQ(p.title, QV704displayFuncName(*a));
        }
        // With both switches off, only the two-way pairs are shown.
        EXPECT_TRUE(wheel.pair(WheelControl::Up).hidden);
        EXPECT_FALSE(wheel.pair(WheelControl::Vertical).hidden);
        // The horizontal pair has a row under options 0 and 1 only, so it is hidden under option 2
        // whatever its switch says.
        EXPECT_EQ(wheel.pair(WheelControl::Horizontal).hidden, c.hScrollOp == 2);
    }
}

TEST_F(ActionTableTest, VerticalSwitchMarksTheOneWayPairAndShowsIt) {
    table->tabView(kActionTabWheel);
    calls.clear();
    table->scrollWaySelector(WheelAxis::Vertical, true);
    for (const char* s : {"Roll Up", "Roll Down"}) {
        // Despite its name, this returns the action already present for the operation and inserts
        // one only if there is none. The tests use it as a lookup for that reason.
        VT804ActionClass* a = ActionTable::insertActionWithApplication(def, 0, s, 0);
        EXPECT_TRUE(a->deleteProtected()) << s;
        EXPECT_TRUE(a->prefersToTwoWayScroll()) << s;
    }
    const WheelControls& wheel = table->wheelControls();
    EXPECT_FALSE(wheel.pair(WheelControl::Up).hidden);
    EXPECT_FALSE(wheel.pair(WheelControl::Down).hidden);
    EXPECT_TRUE(wheel.pair(WheelControl::Vertical).hidden);
    EXPECT_FALSE(wheel.pair(WheelControl::Horizontal).hidden);  // the other axis as it was
    // The switch changes actions without changing tabs, so the application filter and the common
    // controls are not touched.
    EXPECT_EQ(calls, std::vector<std::string>{"removeAllUndoActions"});

    // A rebuild reads the switch back from the actions.
    table->updateActionList();
    // The reference taken earlier still sees the rebuilt controls. The switch position is derived
    // from the marks on the actions, so a rebuild that lost those marks would turn it off.
    EXPECT_TRUE(wheel.isOneWay(WheelAxis::Vertical));
    EXPECT_FALSE(wheel.isOneWay(WheelAxis::Horizontal));
    table->scrollWaySelector(WheelAxis::Vertical, false);
    EXPECT_FALSE(ActionTable::insertActionWithApplication(def, 0, "Roll Up", 0)->prefersToTwoWayScroll());
    EXPECT_TRUE(wheel.pair(WheelControl::Up).hidden);
    EXPECT_FALSE(wheel.pair(WheelControl::Vertical).hidden);
}

TEST_F(ActionTableTest, ClearingAWheelNameRestoresItsDefaultName) {
    table->tabView(kActionTabWheel);
    // The tag is resolved to an action now, while the rows are those of the wheel tab.
    const VT804ActionClass* up = table->actionList().actionAtRow(table->wheelControls().pair(WheelControl::Up).tag);
    ASSERT_TRUE(up);
    std::string original = QV704displayName(*up);
    EXPECT_EQ(table->changeScrollText(WheelControl::Up, "Front wheel"), "Front wheel");
    EXPECT_EQ(QV704displayName(*up), "Front wheel");
    // Empty text is not stored as a name. The call returns the default name for the text field to
    // show, and the action and the pair both go back to it.
    EXPECT_EQ(table->changeScrollText(WheelControl::Up, ""), original);
    EXPECT_EQ(QV704displayName(*up), original);
    EXPECT_EQ(table->wheelControls().pair(WheelControl::Up).name, original);
}

TEST_F(ActionTableTest, NewDefaultApplicationStartsWithOneWayWheels) {
    ActionTable::chooseOneWayScroll(def);
    for (const std::string& s : VT804ActionClass::VT804actScrollList()) {
        VT804ActionClass* a = ActionTable::insertActionWithApplication(def, 0, s, 0);
        // Only the one-way scrolls carry both marks; the two-way ones are in the list as well and
        // must stay unmarked.
        bool oneWay = VT804ActionClass::isOneWayScroll(s);
        EXPECT_EQ(a->deleteProtected(), oneWay) << s;
        EXPECT_EQ(a->prefersToTwoWayScroll(), oneWay) << s;
    }
    // One action for each of the nine scroll names: inserting the one-way scrolls again found the
    // actions that chooseOneWayScroll had made and added no duplicates.
    EXPECT_EQ(def->actions().size(), 9u);
    ActionTable::chooseOneWayScroll(nullptr);  // nothing to do
}

TEST_F(ActionTableTest, ChordingTabShowsStoredAndBaseChordsUnderTheModifierKeys) {
    setButtonCount(5);
    // This chord exists only in the definition, without modifier keys, and no application stores
    // it. It must still appear as a row.
    define(Dictionary{{"actDicList", Array{actDicValue(buttons(1, 2), "Roll Vertically", 0, "Scroll")}}});
    add(app, buttons(2, 3), "", 0, func("No Action"));
    add(app, buttons(4, 5), "", 0, func("Same as Default"));  // holds its initial function: left out
    add(app, buttons(1, 6), "", 0, func("No Action"));        // beyond the button count
    selected = app;
    table->modkeySelectors().setModkeySelector(ModkeyMatrix::OnButton, 0x02);
    table->tabView(kActionTabChording);
    // Both chords were given without modifier keys, yet the rows carry 0x02, because the tab shows
    // each chord under the keys now chosen.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{op(buttons(1, 2), "Roll Vertically", 0x02), op(buttons(2, 3), "", 0x02)}));
    // Rows under modifier keys were inserted; the chord without them stays.
    EXPECT_TRUE(ActionTable::insertActionWithApplication(app, buttons(2, 3), "", 0)->selector() == "No Action");
}

TEST_F(ActionTableTest, ChordOfAOneWayScrollIsMarkedToKeepItsOneWayAction) {
    VT804ActionClass* a = ActionTable::insertChordingActionWithApplication(app, button(3), "Roll Up", 0);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->prefersToTwoWayScroll());
    EXPECT_FALSE(ActionTable::insertChordingActionWithApplication(app, button(3), "Roll Vertically", 0)
                     ->prefersToTwoWayScroll());
    // An operation needs a button or a scroll, and an action needs an application; without them
    // nothing is inserted and the result is null.
    EXPECT_EQ(ActionTable::insertChordingActionWithApplication(app, 0, "", 0), nullptr);
    EXPECT_EQ(ActionTable::insertActionWithApplication(nullptr, 1, "", 0), nullptr);
}

TEST_F(ActionTableTest, AddingAChordToADeviceProtectsItByDefaultAndSwitchesItOffElsewhere) {
    // Success is 0, and a null device gives kActionTableChordFailure. One call adds the chord to
    // every application here: protected from deletion in the default one, with the selector
    // "Undefined" in the other.
    ASSERT_EQ(ActionTable::addChordingActionWithDevice(device, buttons(1, 2), ""), 0);
    VT804ActionClass* inDefault = ActionTable::insertActionWithApplication(def, buttons(1, 2), "", 0);
    VT804ActionClass* inOther = ActionTable::insertActionWithApplication(app, buttons(1, 2), "", 0);
    EXPECT_TRUE(inDefault->deleteProtected());
    EXPECT_EQ(inOther->selector(), "Undefined");
    // Both applications hold the chord, but the result is a set of operation strings, so it
    // appears once.
    EXPECT_EQ(ActionTable::allChordingOperationsForDevice(device), std::set<std::string>{op(buttons(1, 2), "", 0)});
    EXPECT_EQ(ActionTable::addChordingActionWithDevice(nullptr, buttons(1, 2), ""), kActionTableChordFailure);
}

TEST_F(ActionTableTest, MovingAChordOntoAnotherSwapsThemAndEmptiesTheDisplacedOne) {
    VT804ActionClass* a = add(def, buttons(1, 2), "", 0, func("No Action"));
    VT804ActionClass* aShift = add(app, buttons(1, 2), "", 0x02, func("No Action"));
    VT804ActionClass* b = add(app, buttons(2, 3), "", 0, func("Click"));
    VT804ActionClass* other = add(app, buttons(1, 3), "", 0, func("No Action"));

    // Moving a chord onto itself changes nothing and reports false.
    EXPECT_FALSE(ActionTable::changeAllChordingActionsForButton(buttons(1, 2), "", device, buttons(1, 2), ""));
    // The move covers the device's default application and the other one together. The chord at
    // 1+2 goes to 2+3 with its function, while the one displaced from 2+3 goes to 1+2 and loses
    // its function.
    ASSERT_TRUE(ActionTable::changeAllChordingActionsForButton(buttons(1, 2), "", device, buttons(2, 3), ""));
    EXPECT_EQ(a->operation(), op(buttons(2, 3), "", 0));
    EXPECT_EQ(a->selector(), "No Action");
    EXPECT_EQ(aShift->operation(), op(buttons(2, 3), "", 0x02));  // modifier keys kept
    EXPECT_EQ(b->operation(), op(buttons(1, 2), "", 0));
    EXPECT_EQ(b->func(), nullptr);
    // Sharing single buttons with both chords is not enough; only the exact combination is moved.
    EXPECT_EQ(other->operation(), op(buttons(1, 3), "", 0));

    // Onto a one-way scroll: the moved chord keeps its one-way action.
    ASSERT_TRUE(ActionTable::changeAllChordingActionsForButton(buttons(2, 3), "", device, button(3), "Roll Up"));
    EXPECT_TRUE(a->prefersToTwoWayScroll());
    // No action uses button 6, so there is nothing to move and the result is false.
    EXPECT_FALSE(ActionTable::changeAllChordingActionsForButton(button(6), "", device, button(7), ""));
}

TEST_F(ActionTableTest, InitialisingChordsClearsEveryFunctionOfThatOperation) {
    VT804ActionClass* a = add(def, buttons(1, 2), "", 0, func("No Action"));
    VT804ActionClass* aCommand = add(app, buttons(1, 2), "", 0x08, func("Click"));
    VT804ActionClass* kept = add(app, buttons(1, 3), "", 0, func("Click"));
    // The match ignores the modifier keys and the application, so the variant under 0x08 in the
    // other application is cleared too. The actions themselves stay and only their functions
    // become null. The result is false if no action has the chord.
    EXPECT_TRUE(ActionTable::initAllChordingActionsForButton(buttons(1, 2), "", device));
    EXPECT_EQ(a->func(), nullptr);
    EXPECT_EQ(aCommand->func(), nullptr);
    EXPECT_EQ(kept->selector(), "Click");
    EXPECT_FALSE(ActionTable::initAllChordingActionsForButton(buttons(2, 3), "", device));
}

TEST_F(ActionTableTest, ListFollowsStoreChangesAndForgetsADeletedApplication) {
    setButtonCount(5);
    selected = app;
    table->updateActionList();
    ASSERT_EQ(rows().size(), 5u);
    VT804ActionClass* first = table->actionList().arrangedObjects().front();
    // The action leaves its application's list before it is deleted, and the table follows once
    // the pending changes are processed.
    app->removeObject("actions", first);
    moc->deleteObject(first);
    moc->processPendingChanges();
    // The list drops the row without a rebuild, which would have inserted the missing button again
    // and brought the count back to five.
    EXPECT_EQ(rows().size(), 4u);
    moc->deleteObject(app);
    moc->processPendingChanges();
    // The list lets go of the deleted application by itself. The fixture's selected still points
    // to it, so a rebuild must not follow here.
    EXPECT_EQ(table->actionList().content(), nullptr);
    EXPECT_TRUE(rows().empty());
}

TEST(WheelControlsTest, ScrollIndexesMapOntoTheSixPairs) {
    // Indexes 6 to 8 share the horizontal pairs with 2, 3 and 5, which is how tilting and rolling
    // use the same controls. An index past 8, like kVT804notFound, gives no pair.
    const std::pair<std::size_t, std::optional<WheelControl>> cases[] = {
        {0, WheelControl::Up},    {1, WheelControl::Down},        {2, WheelControl::Left},
        {3, WheelControl::Right}, {4, WheelControl::Vertical},    {5, WheelControl::Horizontal},
        {6, WheelControl::Left},  {7, WheelControl::Right},       {8, WheelControl::Horizontal},
        {9, std::nullopt},        {kVT804notFound, std::nullopt},
    };
    for (const auto& [ix, control] : cases) EXPECT_EQ(WheelControls::controlForScrollIX(ix), control) << ix;
}

TEST_F(ActionTableTest, WheelSettingButtonFollowsTheDefinitionAndSmoothScrolling) {
    EXPECT_FALSE(QV600autoWheelMode(*device));
    EXPECT_FALSE(QV600wheelSettingButton(*device));
    // The same device answers differently once its definition has this key, and the setting button
    // then becomes available with it.
    define(Dictionary{{"Logitech autoWheelMode", true}});
    EXPECT_TRUE(QV600autoWheelMode(*device));
    EXPECT_TRUE(QV600wheelSettingButton(*device));
}

}  // namespace
