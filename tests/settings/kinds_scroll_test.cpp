/*
 * Checks the settings functions for scroll actions through the values they store and the text they
 * return. A test makes an action at a button or wheel place, with optional entries for its
 * function dictionary, then calls getters, setters, validation, display, comparison or the two-way
 * split on it. What the action offers and starts with depends on that place, so the same
 * dictionary can read differently on another wheel. Some tests also change the simulated AppKit
 * version, the numeric locale or the system scroll speed before they read.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "services/registry_speed.h"
#include "settings/definitions.h"
#include "settings/device_options.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/scroll.h"
#include "settings_fixture.h"
#include "sim/system.h"

using platform::Dictionary;
using platform::Value;

namespace {

// The value of a key in the function of an act dictionary, or nullptr.
const Value* halfFunc(const Dictionary& actDic, const char* key) {
    // A null result has two causes, no "func" dictionary or no such key, so a test that expects
    // null can't tell them apart. The pointer leads into the dictionary passed in and must not be
    // used once that dictionary is replaced, as when halves is assigned again.
    const Dictionary* f = platform::dictionaryAt(actDic, "func");
    if (!f) return nullptr;
    auto it = f->find(key);
    return it == f->end() ? nullptr : &it->second;
}

class ScrollKindTest : public qvtest::ActionsTest {
protected:
    // An empty place with a button number makes a plain button action; button 0 with a place such
    // as "Roll Up" makes a wheel action. The extra entries go into the function dictionary as
    // given, without passing through the setters, so tests can store values that a setter would
    // change or drop.
    VT804ActionClass* scroll(uint64_t button, std::string_view where, Dictionary extra = {}) {
        return make("Scroll", button, where, std::move(extra));
    }
};

// Nothing is stored here beyond what the helper makes, so these are the starting values of each
// place. A button starts with "Auto" in linear mode, while a one-way wheel starts with its own
// direction and acceleration mode. Reverse is hidden on one-way wheels and shown on two-way ones.
TEST_F(ScrollKindTest, ButtonScrollsAutomaticallyInLines) {
    VT804ActionClass* a = scroll(4, "");
    EXPECT_EQ(QV752scrollDir(*a), "Auto");
    EXPECT_TRUE(QV752scrollLinearMode(*a));
    EXPECT_EQ(QV752scrollOptionTabIX(*a), 2u);
    EXPECT_EQ(QV752scrollDirItems(*a), (std::vector<std::string>{"Auto", "-", "Up", "Down", "Left", "Right"}));
    EXPECT_EQ(QV704displayFuncName(*a), "Auto Scroll");

    VT804ActionClass* roll = scroll(0, "Roll Up");
    EXPECT_EQ(QV752scrollDir(*roll), "Up");
    EXPECT_FALSE(QV752scrollLinearMode(*roll));
    EXPECT_EQ(QV752scrollOptionTabIX(*roll), 0u);
    EXPECT_EQ(QV752scrollDirItems(*roll), (std::vector<std::string>{"Up", "Down", "Left", "Right"}));
    EXPECT_EQ(QV752scrollDirItems(*scroll(0, "Tilt Horizontally")),
              (std::vector<std::string>{"Vertical", "Horizontal"}));
    EXPECT_TRUE(QV752scrollReverseHidden(*roll));
    EXPECT_FALSE(QV752scrollReverseHidden(*scroll(0, "Roll Vertically")));
}

// A value equal to the default removes its key instead of being written. The rows share one action
// and run in order: a key is first stored, then removed by a later row, so reordering rows can
// make a removal row pass without testing anything.
TEST_F(ScrollKindTest, SettersRemoveDefaults) {
    VT804ActionClass* a = scroll(0, "Roll Up");
    struct Case {
        std::function<void()> set;
        const char* key;
        std::optional<Value> stored;  // none: the key is removed
    } cases[] = {
        {[&] { setQV752scrollAutoInterval(*a, 0.3); }, "Scroll Auto Interval", Value(0.05)},
        {[&] { setQV752scrollAutoInterval(*a, 0); }, "Scroll Auto Interval", std::nullopt},
        {[&] { setQV752scrollIntervalMS(*a, Value("120")); }, "Scroll Interval", Value("0.12")},
        {[&] { setQV752scrollIntervalMS(*a, Value(50)); }, "Scroll Interval", std::nullopt},
        {[&] { setQV752scrollIntervalMS(*a, Value(120.9)); }, "Scroll Interval", Value("0.12")},
        {[&] { setQV752scrollInterval(*a, "0.050"); }, "Scroll Interval", std::nullopt},
        {[&] { setQV752scrollLines(*a, "3"); }, "Scroll Lines", Value("3")},
        {[&] { setQV752scrollLines(*a, "1"); }, "Scroll Lines", std::nullopt},
        {[&] { setQV752scrollAcceleration(*a, "1.5"); }, "Scroll Acceleration", Value("1.5")},
        {[&] { setQV752scrollAcceleration(*a, "0.31250"); }, "Scroll Acceleration", std::nullopt},
        {[&] { setQV752scrollSensFactor(*a, Value(-0.5)); }, "Scroll SensFactor", Value(-0.5)},
        {[&] { setQV752scrollSensFactor(*a, Value("0")); }, "Scroll SensFactor", std::nullopt},
        {[&] { setQV752scrollDir(*a, "Down"); }, "Scroll Direction", Value("Down")},
        {[&] { setQV752scrollDir(*a, "Up"); }, "Scroll Direction", std::nullopt},
        {[&] { setQV752scrollAutoModeIX(*a, 1); }, "Scroll AutoMode", Value("Trackball")},
        {[&] { setQV752scrollAutoModeIX(*a, 5); }, "Scroll AutoMode", std::nullopt},
        {[&] { setQV752scrollReverse(*a, true); }, "Scroll Reverse", Value(true)},
        {[&] { setQV752scrollReverse(*a, false); }, "Scroll Reverse", std::nullopt},
    };
    // The row number goes into the failure text because the lambdas in the table can't be printed.
    int row = 0;
    for (const auto& c : cases) {
        c.set();
        const Value* v = a->funcValueForKey(c.key);
        // The type is compared along with the value, since intervals, lines and acceleration are
        // kept as text and sensitivity keeps the type it was given. For instance 120.9 ms loses
        // its fraction and becomes the text "0.12" in seconds, while 50 ms equals the default 0.05
        // s and "0.050" does too, so both remove the key.
        if (c.stored)
            EXPECT_TRUE(v && *v == *c.stored && v->type() == c.stored->type()) << "row " << row;
        else
            EXPECT_EQ(v, nullptr) << "row " << row;
        ++row;
    }
    // Each key's last row removes it, so only the Selector may remain. This also catches a setter
    // that leaves some other key behind.
    EXPECT_EQ(*a->func(), (Dictionary{{"Selector", "Scroll"}}));
}

// The version limit applies on both sides: from 1504 on the setter stores nothing, and the getter
// answers false even if the key is there. The two versions, 1503 and 1504, sit right at the
// border.
TEST_F(ScrollKindTest, DisablingAccelerationEndsWithAppKit1504) {
    for (double version : {1503.0, 1504.0}) {
        session.system().facts().setAppKitVersionNumber(version);
        VT804ActionClass* a = scroll(0, "Roll Up");
        setQV752scrollDisableAccl(*a, true);
        EXPECT_EQ(a->funcValueForKey("Scroll DisableAccl") != nullptr, version < 1504) << version;
        // Written past the setter on purpose, because at 1504 the setter would not store it and
        // the getter's own version check would go untested.
        a->setFuncValue(Value(true), "Scroll DisableAccl");  // stored by an older system
        EXPECT_EQ(QV752scrollDisableAccl(*a), version < 1504) << version;
    }
}

// The sensitivity is shown with its sign, and a missing value counts as zero. Numbers are
// shortened, 0.125 to "+0.12" and -12.345 to "-12.3", whereas a value stored as text keeps all its
// digits and only gains the plus.
TEST_F(ScrollKindTest, SensitivityText) {
    struct Case {
        Value stored;
        const char* text;
    } cases[] = {{Value(), "+0"},
                 {Value(0.125), "+0.12"},
                 {Value(-12.345), "-12.3"},
                 {Value("0.125"), "+0.125"},
                 {Value(3), "+3"}};
    for (const auto& c : cases) {
        // A null value in the table stands for a missing key, so the dictionary is left empty
        // rather than given a null entry.
        VT804ActionClass* a = scroll(0, "Roll Up",
                                     c.stored.isNull() ? Dictionary{} : Dictionary{{"Scroll SensFactor", c.stored}});
        EXPECT_EQ(QV752scrollSensFactor(*a), c.text);
    }
}

// A two-way wheel action is split into two one-way dictionaries, up before down. Reverse is
// resolved during the split: the Roll Up half scrolls "Down" and the Roll Down half "Up", and
// other settings such as the modifier keys are carried into the halves.
TEST_F(ScrollKindTest, TwoWaySplit) {
    VT804ActionClass* reversed = scroll(0, "Roll Vertically", {{"Scroll Reverse", true}, {"Scroll Modkeys", 0x20000}});
    setQV752scrollDir(*reversed, "Vertical");
    auto halves = QV704actDicsForTwoWayScroll(*reversed);
    // The size is asserted, not just expected, because the next lines index the halves and would
    // read past an empty vector.
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(VT804::scroll(halves[0]), "Roll Up");
    EXPECT_EQ(*halfFunc(halves[0], "Scroll Direction"), Value("Down"));
    EXPECT_EQ(VT804::scroll(halves[1]), "Roll Down");
    EXPECT_EQ(*halfFunc(halves[1], "Scroll Direction"), Value("Up"));
    EXPECT_EQ(*halfFunc(halves[1], "Scroll Modkeys"), Value(0x20000));

    VT804ActionClass* plain = scroll(0, "Roll Vertically");
    halves = QV704actDicsForTwoWayScroll(*plain);
    ASSERT_EQ(halves.size(), 2u);
    // Without reverse each half scrolls the way its own wheel turns, which is its default, so no
    // direction is stored.
    for (const auto& h : halves) EXPECT_EQ(halfFunc(h, "Scroll Direction"), nullptr);

    // Vertical on a horizontal wheel turns it into up and down.
    VT804ActionClass* cross = scroll(0, "Tilt Horizontally", {{"Scroll Direction", "Vertical"}});
    halves = QV704actDicsForTwoWayScroll(*cross);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(*halfFunc(halves[0], "Scroll Direction"), Value("Up"));

    // A direction that is not two-way gives no halves, so the action drops out.
    EXPECT_TRUE(QV704actDicsForTwoWayScroll(*scroll(0, "Roll Vertically", {{"Scroll Direction", "Auto"}})).empty());
    EXPECT_TRUE(QV704actDicsForTwoWayScroll(*scroll(0, "Roll Up")).empty());
}

// Validation gives the text for the first bad value, or none. Sensitivity is tested before
// acceleration, as the row with both wrong shows. The last row holds values at the edge of their
// ranges: 1000 lines, 5 seconds and a sensitivity of -100 are still accepted.
TEST_F(ScrollKindTest, ValidationMessagesAndTheAgentsFallbacks) {
    struct Case {
        Dictionary func;
        std::optional<std::string> message;
    } cases[] = {
        {{{"Scroll SensFactor", -150}}, "ScrollSensFactor(-150) is illegal."},
        {{{"Scroll SensFactor", "2"}}, "ScrollSensFactor(2) is illegal."},
        {{{"Scroll Acceleration", "21"}}, "ScrollAcceleration(21) is illegal."},
        {{{"Scroll Acceleration", "-1"}, {"Scroll SensFactor", -150}}, "ScrollSensFactor(-150) is illegal."},
        {{{"Scroll Auto Interval", 0.7}}, "ScrollAutoInterval(0.7) is illegal."},
        {{{"Scroll Interval", "6"}}, "ScrollInterval(6000) is illegal."},
        {{{"Scroll Interval", "0.0005"}}, "ScrollInterval(0.5) is illegal."},
        {{{"Scroll Lines", "1001"}}, "ScrollLines(1001) is illegal."},
        {{{"Scroll Lines", "1e999"}}, "ScrollLines(1e999) is illegal."},
        {{{"Scroll Lines", "1000"}, {"Scroll Interval", "5"}, {"Scroll SensFactor", -100}}, std::nullopt},
    };
    // Intervals are stored in seconds but reported in milliseconds, so "6" reads 6000 and "0.0005"
    // reads 0.5 in the message. Line counts are quoted as stored, which is why "1e999" appears
    // unchanged although it overflows a double.
    for (const auto& c : cases) {
        VT804ActionClass* a = scroll(4, "", c.func);
        EXPECT_EQ(QV704validate(*a), c.message) << platform::describe(Value(c.func));
    }
    // All three values are out of range, and each getter falls back to its own default without
    // regard to the others: 0.05 seconds, 1 line and 0 for the automatic interval.
    VT804ActionClass* bad = scroll(4, "",
                                   {{"Scroll Interval", "6"}, {"Scroll Lines", "2000"}, {"Scroll Auto Interval", 1}});
    EXPECT_DOUBLE_EQ(QV752validatedScrollInterval(*bad), 0.05);
    EXPECT_DOUBLE_EQ(QV752validatedScrollLines(*bad), 1);
    EXPECT_DOUBLE_EQ(QV752validatedScrollAutoInterval(*bad), 0);
    VT804ActionClass* good = scroll(
        4, "", {{"Scroll Interval", "0.2"}, {"Scroll Lines", "4"}, {"Scroll Auto Interval", 0.05}});
    EXPECT_DOUBLE_EQ(QV752validatedScrollInterval(*good), 0.2);
    EXPECT_DOUBLE_EQ(QV752validatedScrollLines(*good), 4);
    EXPECT_DOUBLE_EQ(QV752validatedScrollAutoInterval(*good), 0.05);

    // This check takes a bare number before anything is stored, and explains a refusal through the
    // error object with the allowed range.
    platform::Error error;
    EXPECT_FALSE(validateQV752scrollLines(1001, &error));
    EXPECT_EQ(error.description, "A value of 1001 is out of range.\nAcceptable values are 0 to 1000.");
}

TEST_F(ScrollKindTest, DisplayText) {
    struct Case {
        uint64_t button;
        const char* where;
        Dictionary func;
        const char* text;
    } cases[] = {
        {0, "Roll Up", {}, "Scroll Up / A:0.3125 S:+0"},
        {0,
         "Roll Vertically",
         {{"Scroll Acceleration", "2"}, {"Scroll SensFactor", "-5"}},
         "Scroll Vertically / A:2 S:-5"},
        {0, "Roll Up", {{"Scroll Linear Mode", true}, {"Scroll Lines", "3"}}, "Scroll Up / 3 line"},
        {4, "", {{"Scroll Direction", "Left"}, {"Scroll Modkeys", 0x20000}}, "sht + Scroll Left / 1.0 line"},
        {0, "Roll Up", {{"Scroll Direction", "???"}}, "???"},
    };
    for (const auto& c : cases) EXPECT_EQ(QV704displayFuncName(*scroll(c.button, c.where, c.func)), c.text);

    // Any version below 1504 would do. At or above it the stored flag is ignored and the usual
    // numbers would be shown instead of dashes.
    session.system().facts().setAppKitVersionNumber(1400);
    EXPECT_EQ(QV704displayFuncName(*scroll(0, "Roll Up", {{"Scroll DisableAccl", true}})), "Scroll Up / A:- S:-");
}

// Only settings that take effect in the current mode are compared. Acceleration is ignored in
// linear mode, and the interval matters for a button but not for a wheel. Numbers are compared by
// value, so "0.5" equals "0.50" and also the number 0.5.
TEST_F(ScrollKindTest, EqualityByMode) {
    struct Case {
        uint64_t button;
        const char* where;
        Dictionary a, b;
        bool equal;
    } cases[] = {
        {0, "Roll Up", {{"Scroll Acceleration", "0.5"}}, {{"Scroll Acceleration", "0.50"}}, true},
        {0, "Roll Up", {{"Scroll Acceleration", "0.5"}}, {{"Scroll Acceleration", "0.6"}}, false},
        {0,
         "Roll Up",
         {{"Scroll Linear Mode", true}, {"Scroll Acceleration", "0.5"}},
         {{"Scroll Linear Mode", true}},
         true},
        {0,
         "Roll Up",
         {{"Scroll Linear Mode", true}, {"Scroll Interval", "0.2"}},
         {{"Scroll Linear Mode", true}},
         true},
        {4, "", {{"Scroll Direction", "Up"}, {"Scroll Interval", "0.2"}}, {{"Scroll Direction", "Up"}}, false},
        {4, "", {{"Scroll AutoMode", "Trackball"}}, {}, false},
        {0, "Roll Up", {{"Scroll Reverse", true}}, {}, true},  // reverse counts on two-way scrolls only
        {0, "Roll Vertically", {{"Scroll Reverse", true}}, {}, false},
        {0, "Roll Up", {{"Scroll SensFactor", "0.5"}}, {{"Scroll SensFactor", 0.5}}, true},
    };
    int row = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(QV704isEqualToFuncOfAction(*scroll(c.button, c.where, c.a), *scroll(c.button, c.where, c.b)), c.equal)
            << "row " << row;
        ++row;
    }
}

TEST_F(ScrollKindTest, MovingKeepsADirectionTheNewPlaceOffers) {
    VT804ActionClass* a = scroll(4, "");
    QV704setButton(*a, 0, "Roll Up");
    EXPECT_EQ(QV752scrollDir(*a), "???");
    EXPECT_EQ(QV704displayFuncName(*a), "???");
    VT804ActionClass* b = scroll(0, "Roll Up");
    QV704setButton(*b, 0, "Roll Down");
    EXPECT_EQ(QV752scrollDir(*b), "Up");
}

// Stored numbers must not depend on the user's locale. With a German decimal comma, 120 ms must
// still be written as "0.12" and read back as 0.12, not cut off at the point.
TEST_F(ScrollKindTest, NumbersAreWrittenInTheCLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    VT804ActionClass* a = scroll(4, "");
    setQV752scrollIntervalMS(*a, Value("120"));
    const Value* stored = a->funcValueForKey("Scroll Interval");
    EXPECT_TRUE(stored && *stored == Value("0.12"));
    EXPECT_DOUBLE_EQ(QV752validatedScrollInterval(*a), 0.12);
    EXPECT_EQ(QV752scrollSensFactor(*scroll(0, "Roll Up", {{"Scroll SensFactor", 0.5}})), "+0.5");
    // The locale belongs to the whole process and would reach later tests. The checks above are
    // EXPECTs, which don't leave the function, so a failed one still gets here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The system speed has two parts: the acceleration comes from the registry, the sensitivity from
// the device definition and only while smooth scrolling is on. An action has the system speed when
// both match, and restoring writes both.
TEST_F(ScrollKindTest, RestoringTheSystemSpeed) {
    ASSERT_EQ(VT830setSystemScrollAccl("HIDMouseScrollAcceleration", 1.5), 0);
    device->setDeviceDefinition(
        std::make_shared<VT834DeviceDefinition>("Test", platform::Dictionary{{"smoothScrollSens", -3.0}}));
    VT804ActionClass* a = scroll(0, "Roll Up", {{"Scroll Acceleration", "4"}});
    EXPECT_DOUBLE_EQ(QV752systemScrollSpeed(*a), 1.5);
    EXPECT_FALSE(QV752isSystemScrollSpeed(*a));
    QV752restoreScrollSpeed(*a);
    EXPECT_EQ(QV752scrollAcceleration(*a), "1.5");
    EXPECT_EQ(QV752scrollSensFactor(*a), "-3");  // smooth scrolling is on by default
    EXPECT_TRUE(QV752isSystemScrollSpeed(*a));
    // The action is untouched, but its sensitivity of -3 no longer fits: without smooth scrolling
    // the expected value is the default, so restoring removes the key.
    setQV703smoothScrollOn(*def, false);
    EXPECT_FALSE(QV752isSystemScrollSpeed(*a));
    QV752restoreScrollSpeed(*a);
    EXPECT_EQ(a->funcValueForKey("Scroll SensFactor"), nullptr);
}

}  // namespace
