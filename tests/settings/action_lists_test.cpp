/*
 * Checks how a device's actions are merged into lists: factory entries at the bottom, then the
 * device's definition, the default application, and the application on top. Function dictionaries
 * are wrapped into action dictionaries for the definition or stored on an application with add(),
 * and the finished lists are read back by button, scroll and modifier keys. The default
 * application's list can be handed to the builder for another application, so options and stored
 * actions are set before either is built. A "-" from kindAt() means the list has no action for
 * exactly that operation.
 */
#include <algorithm>

#include "lists_fixture.h"
#include "settings/kinds/click.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::ListsTest;

namespace {

// func is taken by value so that callers can pass a temporary and its address still stays valid
// for the whole call.
Dictionary actDic(uint64_t button, const char* scroll, uint64_t modkeys, Dictionary func) {
    return VT804ActionClass::actDicWithButton(button, scroll, modkeys, "", &func, "");
}

// The flag lives in the function dictionary, next to the selector. It is what lets one-way halves
// win over a two-way action on the same axis; halves without it are dropped, even when nothing
// competes with them.
Dictionary flagged(const char* selector) {
    Dictionary f{{"Selector", selector}};
    VT804ActionClass::setPrefersToTwoWayScroll(true, f);
    return f;
}

}  // namespace

TEST_F(ListsTest, FactoryListResolvesIntoHalvesThatLeadBackToTheirSource) {
    EXPECT_EQ(QV704originalActDicList().size(), 36u);
    VT804ActionList base = QV702baseActionList(*device);
    // 32 buttons, three two-way Scrolls and the Control Zoom, each split in two.
    EXPECT_EQ(base.size(), 40u);
    EXPECT_TRUE(std::none_of(base.begin(), base.end(), [](const auto& a) { return a->isTwoWayScroll(); }));

    auto up = VT804actionForButton(0, "Roll Up", 0, base);
    // No entry of the list is two-way, so this lookup can only succeed through the
    // twoWayScrollAction of a half. The comparison below checks that both ways lead to the same
    // object.
    auto source = VT804actionForButton(0, "Roll Vertically", 0, base);
    ASSERT_TRUE(up && source);
    EXPECT_EQ(up->twoWayScrollAction, source);
    EXPECT_EQ(source->operation(), "0,Roll Vertically,0");
    EXPECT_EQ(kindAt(base, 0, "Roll Down", kVT804leftControl), "System Control");
    EXPECT_EQ(kindAt(base, 8, "", 0), "Keyboard Shortcut");
    // Button values are bit masks, so this is the last of the 32 buttons. The 64-bit literal keeps
    // the shift out of the sign bit of an int.
    EXPECT_EQ(kindAt(base, uint64_t{1} << 31, "", 0), "No Action");
    // The search falls back to no modifier keys; the exact lookup does not.
    EXPECT_EQ(VT804actionForButton(1, "", kVT804leftCommand, base), nullptr);
    EXPECT_EQ(VT804searchActionForButton(1, "", kVT804leftCommand, base)->operation(), "1,,0");
}

TEST_F(ListsTest, FourLayersOverrideEachOther) {
    define(Dictionary{
        {"actDicList",
         Array{Value(actDic(1, "", 0, func("No Action"))), Value(actDic(2, "", 0, func("No Action"))),
               Value(actDic(16, "", 0, func("Click"))), Value(actDic(4, "", kVT804leftCommand, func("Click")))}}});
    // button(4) is the mask 8, the fourth bit, and is read back in the {8, "", 0} row below.
    add(def, qvtest::button(4), "", 0, func("No Action"));  // does nothing by default
    add(def, 4, "", kVT804leftCommand, func("Same as No Modifier Keys"));
    add(def, 2, "", 0, func("Same as Default"));  // inherits the definition
    add(app, 4, "", 0, func("No Action"));
    add(app, 0, "Roll Vertically", 0, func("Scroll"));  // hides the Control Zoom
    add(app, 1, "", kVT804leftCommand, func("Same as Default"));

    // The base list already holds the definition merged over the factory entries. This entry has
    // to be seen here, because the default application's Same as No Modifier Keys takes it out of
    // defList, where the table expects "-".
    EXPECT_EQ(kindAt(QV702baseActionList(*device), 4, "", kVT804leftCommand), "Click");
    VT804ActionList defList = QV702defActionList(*device);
    VT804ActionList appList = QV702appActionListForApp(*device, app, defList);
    // Each row names one operation and the kind expected in the default application's list and in
    // the application's. Lookups are exact: button 4 under Command gives "-" although plain button
    // 4 has an action in both lists.
    struct Case {
        uint64_t button;
        const char* scroll;
        uint64_t modkeys;
        const char* inDef;
        const char* inApp;
    } cases[] = {
        {1, "", 0, "Click", "Click"},          // a definition never takes the left click
        {2, "", 0, "No Action", "No Action"},  // definition over factory; Same as Default adds nothing
        {4, "", 0, "Click", "No Action"},      // application over factory
        {8, "", 0, "No Action", "No Action"},  // default application over factory, inherited
        {16, "", 0, "Click", "Click"},         // definition over factory
        {4, "", kVT804leftCommand, "-", "-"},  // Same as No Modifier Keys removes the definition's
        {1, "", kVT804leftCommand, "-", "-"},  // Same as Default adds nothing
        {0, "Roll Up", kVT804leftControl, "System Control", "-"},
        {0, "Roll Up", 0, "Scroll", "Scroll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VT804ActionClass::operationWithButton(c.button, c.scroll, c.modkeys));
        EXPECT_EQ(kindAt(defList, c.button, c.scroll, c.modkeys), c.inDef);
        EXPECT_EQ(kindAt(appList, c.button, c.scroll, c.modkeys), c.inApp);
    }
    // The application's own halves lead back to its stored action.
    auto half = VT804actionForButton(0, "Roll Vertically", 0, appList);
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->isTemporaryObject());
    EXPECT_EQ(half->parentApplication(), app);

    // An application without actions gets the default list itself.
    VT803AppClass* empty = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Mail.app"}});
    // The elements are pointers, so equal lists hold the very same action objects and not just
    // equal copies. The default application itself and a null application take the same route.
    EXPECT_EQ(QV702appActionListForApp(*device, empty, defList), defList);
    EXPECT_EQ(QV702appActionListForApp(*device, def, defList), defList);
    EXPECT_EQ(QV702appActionListForApp(*device, nullptr, defList), defList);
}

TEST_F(ListsTest, OneInvalidDefinitionEntryDropsTheDefinitionsList) {
    const Dictionary up1 = actDic(0, "Roll Up", 0, func("No Action"));
    const Dictionary up2 = actDic(0, "Roll Up", 0, func("Click"));
    // Both scroll entries have the operation "0,Roll Up,0" but different functions. The entry for
    // button 4 has no such conflict and serves as the probe: Click in the base list is the
    // factory's answer, while No Action would mean that part of the definition had been used.
    define(Dictionary{{"actDicList", Array{Value(actDic(4, "", 0, func("No Action"))), Value(up1), Value(up2)}}});
    EXPECT_FALSE(QV702ddefActDicList(*device));
    VT804ActionList base = QV702baseActionList(*device);
    EXPECT_EQ(kindAt(base, 4, "", 0), "Click");
    EXPECT_EQ(kindAt(base, 0, "Roll Up", 0), "Scroll");
}

TEST_F(ListsTest, ButtonsBeyondTheCountAndUnknownScrollsLeaveTheLayersOnly) {
    // With five buttons, button(6) with mask 32 lies beyond the count. Its stored Click is left
    // out of the merge, but the factory entry for that mask is not removed.
    device->setValue("buttonCount", 5);
    add(def, qvtest::button(6), "", 0, func("Click"));
    VT804ActionClass* bogus = add(app, 8, "Bogus", 0, func("Click"));
    add(app, 0, "Bogus", 0, func("Click"));

    VT804ActionList defList = QV702defActionList(*device);
    EXPECT_EQ(kindAt(defList, qvtest::button(6), "", 0), "No Action");  // the factory entry stays
    VT804ActionList appList = QV702appActionListForApp(*device, app, defList);
    EXPECT_EQ(kindAt(appList, 8, "Bogus", 0), "-");
    EXPECT_EQ(kindAt(appList, 0, "Bogus", 0), "-");
    // Neither Bogus action adds an operation or hides an inherited one, so both lists cover the
    // same operations.
    EXPECT_EQ(operations(appList), operations(defList));
    // The store keeps the imported actions as they are.
    EXPECT_EQ(app->actions().size(), 2u);
    EXPECT_EQ(bogus->scroll(), "Bogus");
}

TEST_F(ListsTest, ListHandedOutEarlierDoesNotChangeWhenAnotherIsBuilt) {
    VT804ActionList defList = QV702defActionList(*device);
    for (const auto& a : defList) ASSERT_EQ(a->parentApplication(), def) << a->operation();
    const std::string kindOfButton4 = kindAt(defList, 8, "", 0);

    // These calls start from the same base actions as defList. If the lists shared objects instead
    // of copying them, setting a parent for one list would show up in another; base actions must
    // keep a null parent.
    VT804ActionList base = QV702baseActionList(*device);
    VT804ActionList appList = QV702appActionListForApp(*device, app);
    for (const auto& a : defList) {
        EXPECT_EQ(a->parentApplication(), def) << a->operation();
        EXPECT_EQ(std::find(base.begin(), base.end(), a), base.end()) << "shares a base action";
        if (a->twoWayScrollAction) {
            EXPECT_EQ(a->twoWayScrollAction->parentApplication(), def);
        }
    }
    for (const auto& a : base) EXPECT_EQ(a->parentApplication(), nullptr);
    EXPECT_EQ(kindAt(defList, 8, "", 0), kindOfButton4);
    // Halves of one source still share one copied source.
    auto up = VT804actionForButton(0, "Roll Up", 0, defList), down = VT804actionForButton(0, "Roll Down", 0, defList);
    EXPECT_EQ(up->twoWayScrollAction, down->twoWayScrollAction);
}

TEST_F(ListsTest, TwoWayOrOneWayChoiceDoesNotDependOnOrder) {
    // The strings in kept read button, scroll, modifier keys: "0,Roll Up,8" is Roll Up under left
    // Command, whose value is 8. In the disagreeing pair only Roll Up has the flag, yet both
    // halves stay and the two-way action goes. twoWay is true in the cases where a two-way action
    // is left in the result.
    struct Case {
        const char* name;
        Array dicts;
        std::set<std::string> kept;
        bool twoWay;
    } cases[] = {
        {"flagged pair beats two-way",
         {Value(actDic(0, "Roll Vertically", 0, func("Scroll"))), Value(actDic(0, "Roll Up", 0, flagged("Click"))),
          Value(actDic(0, "Roll Down", 0, flagged("Click")))},
         {"0,Roll Up,0", "0,Roll Down,0"},
         false},
        {"unflagged pair loses",
         {Value(actDic(0, "Roll Vertically", 0, func("Scroll"))), Value(actDic(0, "Roll Up", 0, func("Click"))),
          Value(actDic(0, "Roll Down", 0, func("Click")))},
         {"0,Roll Vertically,0"},
         true},
        {"disagreeing pair: the lower half decides",
         {Value(actDic(0, "Roll Vertically", 0, func("Scroll"))), Value(actDic(0, "Roll Up", 0, flagged("Click"))),
          Value(actDic(0, "Roll Down", 0, func("Click")))},
         {"0,Roll Up,0", "0,Roll Down,0"},
         false},
        {"unflagged half alone disappears", {Value(actDic(0, "Tilt Left", 0, func("Click")))}, {}, false},
        {"other modifier keys are another axis",
         {Value(actDic(0, "Roll Vertically", 0, func("Scroll"))),
          Value(actDic(0, "Roll Up", kVT804leftCommand, flagged("Click")))},
         {"0,Roll Vertically,0", "0,Roll Up,8"},
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        VT804ActionList list = VT804actionListWithActDicList(c.dicts, moc.get());
        // The second pass runs on the reversed list and must give the same answer. The results are
        // compared as sets, so only the choice counts and not the order of the output.
        for (int pass = 0; pass < 2; ++pass) {
            // Starts from the wrong answer, so the check passes only if the call writes the flag,
            // also when the result is false.
            bool twoWay = !c.twoWay;
            EXPECT_EQ(operations(VT804selectScrollOperationActionList(list, &twoWay)), c.kept);
            EXPECT_EQ(twoWay, c.twoWay);
            std::reverse(list.begin(), list.end());
        }
    }
}

TEST_F(ListsTest, FlaggedPairOfAnApplicationReplacesTheInheritedHalves) {
    auto up = add(app, 0, "Roll Up", 0, flagged("Click"));
    add(app, 0, "Roll Down", 0, flagged("Click"));
    VT804ActionList appList = QV702appActionListForApp(*device, app);
    // The stored half itself is in the list, not a copy of it.
    EXPECT_EQ(VT804actionForButton(0, "Roll Up", 0, appList).get(), up);
    EXPECT_EQ(kindAt(appList, 0, "Roll Down", 0), "Click");

    // Without the flag both go; the application has nothing on that axis and
    // the inherited halves stay.
    VT803AppClass* other = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Mail.app"}});
    add(other, 0, "Roll Up", 0, func("Click"));
    add(other, 0, "Roll Down", 0, func("Click"));
    VT804ActionList otherList = QV702appActionListForApp(*device, other);
    EXPECT_EQ(kindAt(otherList, 0, "Roll Up", 0), "Scroll");
    EXPECT_EQ(kindAt(otherList, 0, "Roll Down", 0), "Scroll");
}

TEST_F(ListsTest, HorizontalScrollOptionFiltersEveryList) {
    struct Case {
        std::size_t option;
        bool roll, tilt;
    } cases[] = {{0, false, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The option takes effect while a list is built, so it is set before defList, and both
        // lists are built again for each case.
        setQV702hScrollOpIX(*device, c.option);
        VT804ActionList defList = QV702defActionList(*device);
        // Option 0 removes the horizontal Roll halves, 1 the Tilt halves and 2 both. Vertical
        // scrolling stays in all three cases.
        for (const auto& list : {defList, QV702appActionListForApp(*device, app, defList)}) {
            EXPECT_EQ(kindAt(list, 0, "Roll Left", 0) != "-", c.roll);
            EXPECT_EQ(kindAt(list, 0, "Roll Right", 0) != "-", c.roll);
            EXPECT_EQ(kindAt(list, 0, "Tilt Left", 0) != "-", c.tilt);
            EXPECT_EQ(kindAt(list, 0, "Roll Up", 0), "Scroll");
        }
    }
}

TEST_F(ListsTest, SystemListClicksEveryButtonAndScrollsAtTheSystemsAcceleration) {
    VT804ActionList list = QV704systemActionList(moc.get(), 0.5);
    // The 32 buttons leave 6 entries for scrolls, two fewer than in the base list of 40.
    EXPECT_EQ(list.size(), 38u);
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(kindAt(list, uint64_t{1} << i, "", 0), "Click");
    auto left = VT804actionForButton(0, "Tilt Left", 0, list);
    ASSERT_TRUE(left);
    const Value* accl = left->funcValueForKey("Scroll Acceleration");
    // The number passed in as 0.5 is stored as text, so it is read and compared as a string. Both
    // pointers are checked before they are followed.
    ASSERT_TRUE(accl && accl->string());
    EXPECT_EQ(*accl->string(), "0.5");
}

TEST_F(ListsTest, StoredActionsAgainstTheirBaseAction) {
    // The dictionary is copied within this statement, while the temporary base list still exists.
    const Dictionary factory4 = *VT804actionForButton(8, "", 0, QV702baseActionList(*device))->func();
    VT804ActionClass* same = add(def, 8, "", 0, factory4);
    VT804ActionClass* changed = add(def, 16, "", 0, func("No Action"));
    // 3 is the mask of buttons 1 and 2 together. The factory list has only single buttons and
    // scrolls, so nothing lies below this action and it can be removed, unlike the one for button
    // 16.
    VT804ActionClass* chord = add(def, 3, "", 0, func("Click"));
    EXPECT_TRUE(QV704isPurgeable(*same));
    EXPECT_FALSE(QV704isPurgeable(*changed));
    EXPECT_FALSE(QV704canRemove(*changed));
    EXPECT_TRUE(QV704canRemove(*chord));

    // In the default application the initial function comes from the base action. Button 16
    // therefore gets its Keyboard Shortcut back, equals the factory entry again and becomes
    // purgeable, until delete protection overrides that.
    QV704applyInitialFunc(*changed);
    EXPECT_EQ(changed->selector(), "Keyboard Shortcut");
    EXPECT_TRUE(QV704isPurgeable(*changed));
    changed->setDeleteProtected(true);
    EXPECT_FALSE(QV704isPurgeable(*changed));

    // Outside the default application the initial function is the kind's own.
    VT804ActionClass* inApp = add(app, 16, "", 0, func("Click"));
    QV704applyInitialFunc(*inApp);
    EXPECT_EQ(inApp->selector(), "Same as Default");
    EXPECT_EQ(inApp->func(), nullptr);
}
