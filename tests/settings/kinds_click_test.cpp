/*
 * Checks the rules of the "Click" kind through its free functions, working on actions that the
 * fixture creates at a given button and scroll position. The button number is a bit mask, and
 * together with the scroll it decides which click an action starts with. That initial click is
 * what the getters fall back to, what the setter declines to store and what the menu may put in
 * front. The remaining tests follow the extra key and modifiers of a click through display,
 * equality, key capture and a change of position.
 */
#include <gtest/gtest.h>

#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "services/key_names.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings_fixture.h"

using platform::Dictionary;
using platform::Value;

namespace {

class ClickKindTest : public qvtest::ActionsTest {
protected:
    // The defaults give a plain single-button click. Entries in extra go into the function as they
    // stand, without passing the setters, so a test can plant values that the setters might not
    // produce.
    VT804ActionClass* click(uint64_t button, std::string_view scroll = "", Dictionary extra = {}) {
        return make("Click", button, scroll, std::move(extra));
    }
};

TEST(ClickOps, TableHasThirtyFiveOpsInFixedOrder) {
    const auto ops = QV750clickOps();
    // An assertion that ends the test on a wrong size, since the lines below index up to 34 and
    // would read past the end of a shorter table.
    ASSERT_EQ(ops.size(), 35u);
    EXPECT_EQ(ops[0], "Primary Click");
    EXPECT_EQ(ops[3], "4th Click");
    EXPECT_EQ(ops[10], "11th Click");
    EXPECT_EQ(ops[20], "21st Click");
    EXPECT_EQ(ops[21], "22nd Click");
    EXPECT_EQ(ops[22], "23rd Click");
    EXPECT_EQ(ops[30], "31st Click");
    EXPECT_EQ(ops[31], "32nd Click");
    EXPECT_EQ(ops[32], "Click Lock");
    EXPECT_EQ(ops[34], "Triple Click");
}

TEST_F(ClickKindTest, InitialOpFollowsThePositionAndIsNeverStored) {
    struct Case {
        uint64_t button;
        const char* scroll;
        const char* op;
    } cases[] = {
        {1, "", "Primary Click"},          {2, "", "Secondary Click"}, {16, "", "5th Click"},
        {0, "Tilt Left", "Primary Click"}, {3, "", "Primary Click"},  // a chord of two buttons
    };
    // Bit n of the mask stands for button n + 1: 16 is bit 4, hence "5th Click". A mask of 3 sets
    // two bits, and a tilt has no button, so neither names one click and both start as Primary
    // Click.
    for (const auto& c : cases) {
        VT804ActionClass* a = click(c.button, c.scroll);
        EXPECT_EQ(QV750clickOp(*a), c.op) << c.button << c.scroll;
        // Setting the op that the position already implies leaves no "Click Op" key behind, so a
        // null lookup means that the initial op applies.
        setQV750clickOp(*a, c.op);
        EXPECT_EQ(a->funcValueForKey("Click Op"), nullptr) << c.button << c.scroll;
    }
    VT804ActionClass* fifth = click(16);
    setQV750clickOp(*fifth, "Double Click");
    EXPECT_EQ(*fifth->funcValueForKey("Click Op"), Value("Double Click"));
    EXPECT_EQ(QV750clickOpIX(*fifth), 33u);
    // Written past the setter to get an unknown text into the function. The index lookup reports
    // it as not found instead of falling back to the initial op.
    fifth->setFuncValue(Value("Bogus"), "Click Op");
    EXPECT_EQ(QV750clickOpIX(*fifth), kVT804notFound);
}

TEST_F(ClickKindTest, MenuPutsTheInitialOpFirstOnlyWhenNotStandard) {
    const std::vector<std::string> standard = {"Primary Click", "Secondary Click", "Middle Click", "-",
                                               "Click Lock",    "Double Click",    "Triple Click"};
    EXPECT_EQ(QV750clickOpItems(*click(2)), standard);
    // "5th Click" is not among the standard entries, so it and a separator precede them. That
    // shifts each standard index by two: "Double Click" moves from 5 to 7 and "Primary Click" from
    // 0 to 2.
    VT804ActionClass* fifth = click(16);
    std::vector<std::string> expected = {"5th Click", "-"};
    expected.insert(expected.end(), standard.begin(), standard.end());
    EXPECT_EQ(QV750clickOpItems(*fifth), expected);
    EXPECT_EQ(QV750clickOpMenuIX(*fifth), 0u);

    setQV750clickOpMenuIX(*fifth, 7);  // "Double Click"
    EXPECT_EQ(QV750clickOp(*fifth), "Double Click");
    EXPECT_EQ(fifth->helpText, "Presses the Primary Click twice.");
    // An op the menu does not offer shows as Primary Click.
    setQV750clickOp(*fifth, "9th Click");
    EXPECT_EQ(QV750clickOpMenuIX(*fifth), 2u);
}

TEST_F(ClickKindTest, DisplayAndEquality) {
    EXPECT_EQ(QV704displayFuncName(*click(2)), "Secondary Click");
    // The name is joined from the modifiers, the key name and the op, in that order, and a part
    // that is unset leaves no stray plus sign.
    VT804ActionClass* a = click(1, "", {{"Click Modkeys", 0x100000}});
    EXPECT_EQ(QV704displayFuncName(*a), "cmd + Primary Click");
    setQV750clickKeyname(*a, "A");
    EXPECT_EQ(QV704displayFuncName(*a), "cmd + A + Primary Click");
    setQV750clickModkeys(*a, 0);
    EXPECT_EQ(QV704displayFuncName(*a), "A + Primary Click");

    // Each field takes part in equality; texts compare by value.
    const Dictionary base = QV750funcWithClickOp("Middle Click", 0x20000, "com.apple.keylayout.US", 40, "a", 0, "A");
    struct Change {
        const char* key;
        Value value;
    } changes[] = {{"Click Op", "Primary Click"},
                   {"Click Modkeys", 0x40000},
                   {"Click Keyboard Layout", "com.apple.keylayout.German"},
                   {"Click Keyboard Type", 41},
                   {"Click Character", "b"},
                   {"Click Keycode", 11},
                   {"Click Keyname", "B"}};
    VT804ActionClass* x = def->insertActionWithButton(8, "", 0);
    x->setFuncWithDictionary(&base);
    for (const auto& c : changes) {
        VT804ActionClass* y = def->insertActionWithButton(8, "", 0);
        Dictionary f = base;
        // The comma expression gives y the unchanged function before y is compared. Starting from
        // equality proves that the later difference comes from the one key replaced in f.
        EXPECT_TRUE(QV704isEqualToFuncOfAction(*x, *(y->setFuncWithDictionary(&f), y))) << c.key;
        f[c.key] = c.value;
        y->setFuncWithDictionary(&f);
        EXPECT_FALSE(QV704isEqualToFuncOfAction(*x, *y)) << c.key;
    }
}

TEST_F(ClickKindTest, ValuesOfTheWrongTypeOrRangeReadAsDefaults) {
    // 70000 does not fit a 16-bit key code, so it reads as 0xFFFF, the value for no key. The other
    // entries have the wrong type and read as the op of button 2, as zero or as empty text.
    VT804ActionClass* a = click(2, "",
                                {{"Click Op", 5},
                                 {"Click Keycode", 70000},
                                 {"Click Keyboard Type", "x"},
                                 {"Click Modkeys", "cmd"},
                                 {"Click Keyname", 3}});
    EXPECT_EQ(QV750clickOp(*a), "Secondary Click");
    EXPECT_EQ(QV750clickKeycode(*a), 0xFFFF);
    EXPECT_EQ(QV750clickKBType(*a), 0u);
    EXPECT_EQ(QV750clickModkeys(*a), 0u);
    EXPECT_EQ(QV750clickKeyname(*a), "");
    // An unusable key code counts as no key, so the click still passes as pure.
    EXPECT_TRUE(QV750isPurePrimaryClick(*click(1, "", {{"Click Keycode", 70000}})));
}

TEST_F(ClickKindTest, PrimaryClickTests) {
    EXPECT_TRUE(QV750isPurePrimaryClick(*click(1)));
    // The pure test demands a click without modifiers or key, while the plain test looks past the
    // modifiers.
    EXPECT_TRUE(QV750isPrimaryClick(*click(1, "", {{"Click Modkeys", 0x100000}})));
    EXPECT_FALSE(QV750isPurePrimaryClick(*click(1, "", {{"Click Modkeys", 0x100000}})));
    EXPECT_FALSE(QV750isPurePrimaryClick(*click(1, "", {{"Click Keycode", 36}})));
    EXPECT_FALSE(QV750isPrimaryClick(*click(2)));
}

TEST_F(ClickKindTest, MovingOntoAWheelChangesTheKind) {
    VT804ActionClass* single = click(8);
    // A wheel roll cannot keep a Click. Without a button the action becomes "No Action", and with
    // one held it becomes "Undefined", the initial kind of a chord. A tilt, further down, keeps
    // the Click.
    QV704setButton(*single, 0, "Roll Up");
    EXPECT_EQ(single->selector(), "No Action");
    VT804ActionClass* chord = click(8);
    QV704setButton(*chord, 8, "Roll Vertically");
    EXPECT_EQ(chord->selector(), "Undefined");
    EXPECT_EQ(chord->func(), nullptr);  // the initial kind, nothing else left
    VT804ActionClass* tilt = click(8);
    QV704setButton(*tilt, 0, "Tilt Left");
    EXPECT_EQ(tilt->selector(), "Click");
    EXPECT_EQ(QV750clickOp(*tilt), "Primary Click");
}

TEST_F(ClickKindTest, KeyCapture) {
    VT804ActionClass* a = click(2);
    // A letter takes the current layout, the keyboard type and its name.
    EXPECT_EQ(QV704changeControlText(*a, {0, "a", 0}), "A");
    // Key code 0 is a real key here, so code that checks for an unset key must compare with 0xFFFF
    // and not with zero.
    EXPECT_EQ(QV750clickKeycode(*a), 0);
    EXPECT_EQ(QV750clickKBLayout(*a), platform::keyboard().currentKeyboardLayout()->identifier);
    EXPECT_EQ(QV750clickKBType(*a), platform::keyboard().keyboardType());
    EXPECT_EQ(QV750clickCharacter(*a), "a");
    // A named key keeps no layout.
    const std::string returnName = *QV712controlKeyname(36);
    // Captured over the letter on purpose: the layout and character stored for "a" have to
    // disappear, or they would describe a different key.
    EXPECT_EQ(QV704changeControlText(*a, {36, "\r", 0}), returnName);
    EXPECT_EQ(QV750clickKeycode(*a), 36);
    EXPECT_EQ(QV750clickKeyname(*a), returnName);
    EXPECT_EQ(QV750clickKBLayout(*a), "");
    EXPECT_EQ(QV750clickCharacter(*a), "");
    // Delete and Forward Delete clear the key.
    for (uint16_t code : {uint16_t{51}, uint16_t{117}}) {
        // Captured again in each round so that the second code also has a key to clear. Afterwards
        // the function holds nothing but its selector.
        QV704changeControlText(*a, {0, "a", 0});
        QV704changeControlText(*a, {code, "", 0});
        EXPECT_EQ(QV750clickKeycode(*a), 0xFFFF);
        EXPECT_EQ(*a->func(), (Dictionary{{"Selector", "Click"}})) << code;
    }
}

}  // namespace
