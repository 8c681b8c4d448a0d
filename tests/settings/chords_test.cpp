#include <cstring>

#include "lists_fixture.h"
#include "settings/chords.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/snapping_device_compound.h"

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;
using qvtest::ListsTest;

namespace {

Dictionary actDic(uint64_t button, const char* scroll, uint64_t modkeys, const char* selector) {
    Dictionary f{{"Selector", selector}};
    return VT804ActionClass::actDicWithButton(button, scroll, modkeys, "", &f, "");
}

uint64_t u64(const Data& d, std::size_t at) {
    uint64_t v;
    std::memcpy(&v, d.data() + at, 8);
    return v;
}

int32_t i32(const Data& d, std::size_t at) {
    int32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

}  // namespace

TEST_F(ListsTest, ActualActionOfInheritedKinds) {
    // The default application splits Roll Vertically itself.
    VT804ActionClass* defScroll = add(def, 0, "Roll Vertically", 0, func("Scroll"));
    VT804ActionClass* sameAsDefault = app->insertActionWithButton(0, "Roll Vertically", 0);
    ASSERT_TRUE(sameAsDefault->isDefault());
    EXPECT_EQ(QV704actualAction(*sameAsDefault).get(), defScroll);

    // Same as No Modifier Keys with nothing of its own below: the factory shortcut.
    VT804ActionClass* noModkeys = def->insertActionWithButton(8, "", kVT804leftCommand);
    ASSERT_TRUE(noModkeys->isNoModkeys());
    auto shortcut = QV704actualAction(*noModkeys);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->operation(), "8,,0");
    EXPECT_EQ(shortcut->selector(), "Keyboard Shortcut");
    EXPECT_EQ(shortcut->parentApplication(), def);

    // Nothing applies: a temporary Undefined copy in the home application.
    VT804ActionClass* lonelyChord = app->insertActionWithButton(3, "", kVT804leftCommand);
    auto undefined = QV704actualAction(*lonelyChord);
    ASSERT_TRUE(undefined);
    EXPECT_TRUE(undefined->isTemporaryObject());
    EXPECT_EQ(undefined->selector(), "Undefined");
    EXPECT_EQ(undefined->operation(), lonelyChord->operation());
    EXPECT_EQ(undefined->parentApplication(), def);

    // An action of a kind of its own is its own actual action.
    VT804ActionClass* click = add(app, 4, "", 0, func("Click"));
    EXPECT_EQ(QV704actualAction(*click).get(), click);
}

TEST_F(ListsTest, ActualActionOfHalvesThatDisagreeIsACompound) {
    Dictionary flagged = func("Click");
    VT804ActionClass::setPrefersToTwoWayScroll(true, flagged);
    VT804ActionClass* up = add(def, 0, "Roll Up", 0, flagged);
    VT804ActionClass* x = app->insertActionWithButton(0, "Roll Vertically", 0);
    auto actual = QV704actualAction(*x);
    ASSERT_TRUE(actual);
    EXPECT_EQ(actual->selector(), "Compound");
    EXPECT_EQ(actual->parentApplication(), def);
    QV758ActionList halves = QV758compoundList(*actual);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].get(), up);
    EXPECT_EQ(halves[1]->operation(), "0,Roll Down,0");
    EXPECT_EQ(halves[1]->selector(), "Scroll");
    // The cached base list was not given a parent on the way.
    for (const auto& a : QV702baseActionList(*device)) EXPECT_EQ(a->parentApplication(), nullptr);
}

TEST_F(ListsTest, InheritedActionUnderModifierKeysFollowsTheAgentsLookup) {
    // The application's plain action answers for its modifier keys.
    add(app, 8, "", 0, func("No Action"));
    VT804ActionClass* x = app->insertActionWithButton(8, "", kVT804leftCommand);
    x->setSelector("Same as Default");
    EXPECT_EQ(QV704actualAction(*x)->selector(), "No Action");

    // A plain Same as Default stops the search in the application; the
    // default application's Undefined under Command is a miss, so its plain
    // action applies.
    VT803AppClass* other = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Mail.app"}});
    add(other, 16, "", 0, func("Same as Default"));
    VT804ActionClass* y = add(other, 16, "", kVT804leftCommand, func("Same as Default"));
    add(def, 16, "", kVT804leftCommand, func("Undefined"));
    VT804ActionClass* defPlain = add(def, 16, "", 0, func("Click"));
    EXPECT_EQ(QV704actualAction(*y).get(), defPlain);

    // With nothing in the default application the factory entry applies.
    VT804ActionClass* z = add(other, 4, "", kVT804leftShift, func("Same as Default"));
    auto factory = QV704actualAction(*z);
    EXPECT_EQ(factory->operation(), "4,,0");
    EXPECT_EQ(factory->selector(), "Click");
}

TEST_F(ListsTest, ChordingButtonListBytes) {
    VT804ActionList list = VT804actionListWithActDicList(
        Array{Value(actDic(3, "", 0, "No Action")), Value(actDic(6, "", kVT804leftCommand, "No Action")),
              Value(actDic(3, "", kVT804leftOption, "Undefined")), Value(actDic(8, "", 0, "Click"))},
        moc.get());
    auto buffer = VT804chordingButtonListObjForActionList(list);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->size(), 16u + 16u * 3);
    EXPECT_EQ(u64(*buffer, 0), 3u);  // {1, 2} without modifier keys
    EXPECT_EQ(i32(*buffer, 8), 2);
    EXPECT_EQ(i32(*buffer, 12), 0);
    EXPECT_EQ(u64(*buffer, 16), kVT804leftCommand);
    EXPECT_EQ(u64(*buffer, 24), 7u);  // {2, 3} and the plain {1, 2}
    // Undefined under Option falls back to the plain chord, as the agent does.
    EXPECT_EQ(u64(*buffer, 32), kVT804leftOption);
    EXPECT_EQ(u64(*buffer, 40), 3u);
    EXPECT_EQ(Data(buffer->begin() + 48, buffer->end()), Data(16, 0));

    struct Case {
        uint64_t held;
        uint64_t mask;
    } cases[] = {
        {0, 3},
        {kVT804rightCommand, 7},  // folded onto left Command
        {kVT804leftCommand | kVT804rightCommand, 7},
        {kVT804rightOption, 3},
        {kVT804leftShift, 3},  // no entry: the plain mask
        {kVT804leftCommand | kVT804leftShift, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(VT804chordingButtonForModkeysVal(c.held, &*buffer), c.mask) << c.held;
    EXPECT_EQ(VT804chordingButtonForModkeysVal(0, nullptr), 0u);

    EXPECT_FALSE(VT804chordingButtonListObjForActionList(
        VT804actionListWithActDicList(Array{Value(actDic(8, "", 0, "Click"))}, moc.get())));
    auto off = VT804chordingButtonListObjForActionList(
        VT804actionListWithActDicList(Array{Value(actDic(3, "", 0, "Undefined"))}, moc.get()));
    ASSERT_TRUE(off);
    EXPECT_EQ(*off, Data(32, 0));  // the empty modifier set has its slot
}

TEST_F(ListsTest, PrimaryClickButtonsAreNeverHeldBack) {
    add(app, 3, "", 0, func("No Action"));
    add(app, 3, "", kVT804leftCommand, func("No Action"));
    VT804ActionList list = QV702appActionListForApp(*device, app);
    auto buffer = QV704chordingButtonListObjForActionList(list);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(u64(*buffer, 0), 2u);
    EXPECT_EQ(i32(*buffer, 8), 1);
    EXPECT_EQ(u64(*buffer, 24), 2u);
    // Without the exclusion the left button is held back too.
    EXPECT_EQ(u64(*VT804chordingButtonListObjForActionList(list), 0), 3u);

    // The left button clicking something else may begin a chord.
    add(app, 1, "", 0, func("No Action"));
    EXPECT_EQ(u64(*QV704chordingButtonListObjForActionList(QV702appActionListForApp(*device, app)), 0), 3u);
}

TEST_F(ListsTest, ChordSearchAndChordTextsByModifierKeys) {
    VT804ActionClass* plain = add(app, 3, "", 0, func("No Action"));
    VT804ActionClass* withCommand = add(app, 5, "", kVT804leftCommand, func("No Action"));
    add(app, 9, "", kVT804leftShift, func("Undefined"));
    add(app, 9, "", 0, func("No Action"));
    VT804ActionList list = QV702appActionListForApp(*device, app);

    EXPECT_EQ(VT804searchChordingActionForButton(3, "", kVT804leftCommand, list).get(), plain);
    EXPECT_EQ(VT804searchChordingActionForButton(5, "", kVT804leftCommand, list).get(), withCommand);
    EXPECT_EQ(VT804searchChordingActionForButton(5, "", 0, list), nullptr);
    EXPECT_EQ(VT804searchChordingActionForButton(9, "", kVT804leftShift, list)->operation(), "9,,0");

    auto name = [&](uint64_t button, uint64_t modkeys) {
        auto a = VT804ActionClass::tmpActionWithObject(*plain, moc.get());
        a->setButton(button, "", modkeys);
        return QV704displayFullName(*a);
    };
    VT804ActionClass* left = app->insertActionWithButton(1, "", 0);
    EXPECT_EQ(QV704chordingOperations(*left), name(3, 0) + "\n" + name(9, 0));
    VT804ActionClass* leftCommand = app->insertActionWithButton(1, "", kVT804leftCommand);
    EXPECT_EQ(QV704chordingOperations(*leftCommand),
              name(3, kVT804leftCommand) + "\n" + name(5, kVT804leftCommand) + "\n" + name(9, kVT804leftCommand));
    EXPECT_EQ(QV704chordingOperations(*plain), "");

    auto chords = VT804fetchAllChordingActionsForDevice(device);
    EXPECT_EQ(chords.size(), 4u);
    EXPECT_TRUE(VT804fetchAllChordingActionsForDevice(nullptr).empty());
}
