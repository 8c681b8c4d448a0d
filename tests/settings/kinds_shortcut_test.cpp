/*
 * Checks keyboard shortcut actions, whose function holds a list of entries that are either keys
 * with modifiers or waits. Edits go through a selection of list indexes: a test sets the selection
 * first, then records or changes a key, then reads the entry back, because edits without a valid
 * selection do nothing. Characters and presets also depend on the keyboard layout, the LANGUAGE
 * variable and the AppKit version, which tests set before the call they check.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "services/key_names.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/shortcut.h"
#include "settings_fixture.h"
#include "sim/keyboard.h"
#include "sim/system.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr uint64_t kCmd = kQV704flagCommand, kShift = kQV704flagShift, kOption = kQV704flagOption;

// The same text serves as character and key name, so two keys made with different names differ in
// equality tests even when the code is the same.
Dictionary key(uint16_t code, const char* name, uint64_t flags = kCmd) {
    return QV754::shortcutWithOp("", "com.apple.keylayout.US", 40, name, name, code, flags, "");
}
// A wait uses the key code 0xFFFF, meaning no key, and keeps its seconds as text. That lets tests
// pass values such as "-1" or "1.0" exactly as they would be stored.
Dictionary wait(const char* seconds) { return QV754::shortcutWithOp("Wait", "", 0, "", "", 0xFFFF, 0, seconds); }

class ShortcutKindTest : public qvtest::ActionsTest {
protected:
    // No list at all leaves the key out of the function, which is a different case from an empty
    // list. A given list replaces a "Shortcut List" in the extra entries; to store a malformed
    // list, pass it there and leave this argument empty.
    VT804ActionClass* shortcut(uint64_t button, std::string_view where, std::optional<std::vector<Dictionary>> list,
                               Dictionary extra = {}) {
        if (list) extra["Shortcut List"] = Array(list->begin(), list->end());
        return make("Keyboard Shortcut", button, where, std::move(extra));
    }
    void setLanguage(const char* language) { setenv("LANGUAGE", language, 1); }

    // Whatever setLanguage does is undone with the fixture.
    qvtest::ScopedEnv language{"LANGUAGE", std::getenv("LANGUAGE")};
};

// The single empty entry is supplied when reading, so that an editor has something to select. It
// holds no key, so validation still rejects the action. A two-way wheel can't carry a shortcut and
// gets no entry.
TEST_F(ShortcutKindTest, NewActionHasOneEmptyEntry) {
    VT804ActionClass* a = shortcut(8, "", std::nullopt);
    EXPECT_EQ(QV754shortcutList(*a), std::vector<Dictionary>{Dictionary{}});
    EXPECT_EQ(QV704validate(*a), "Key is not assigned.");
    EXPECT_EQ(QV704displayFuncName(*a), "Keyboard Shortcut");
    EXPECT_EQ(QV754validShortcutList(*a), std::nullopt);
    EXPECT_TRUE(QV754shortcutList(*shortcut(0, "Roll Vertically", std::nullopt)).empty());
}

// A list needs at least one real key or modifier: waits and "No Action" entries alone count as
// nothing assigned. Up to 100 entries are accepted, so 101 is the first illegal count. A wait of
// 2.5 seconds passes, 31 and -1 don't.
TEST_F(ShortcutKindTest, ValidationMessages) {
    std::vector<Dictionary> many(101, key(0, "A"));
    struct Case {
        const char* where;
        std::vector<Dictionary> list;
        std::optional<std::string> message;
    } cases[] = {
        {"Roll Vertically", {key(0, "A")}, "This is not assignable."},
        {"", {wait("1")}, "Key is not assigned."},
        {"", {QV754::shortcutWithOp("No Action", "", 0, "", "", 0, kCmd, "")}, "Key is not assigned."},
        {"", many, "Number of shortcutList(101) is illegal."},
        {"", {wait("31"), key(0, "A")}, "shortcutInterval(31) is illegal."},
        {"", {wait("-1"), key(0, "A")}, "shortcutInterval(-1) is illegal."},
        {"", {wait("2.5"), key(0, "A")}, std::nullopt},
        {"", {QV754::shortcutWithOp("", "", 0, "", "", 0xFFFF, kShift, "")}, std::nullopt},  // modifiers only
        {"", std::vector<Dictionary>(100, key(0, "A")), std::nullopt},
    };
    // The table has no button column: a row with a place is a wheel action on button 0, a row
    // without one belongs to button 8.
    for (const auto& c : cases) EXPECT_EQ(QV704validate(*shortcut(c.where[0] ? 0 : 8, c.where, c.list)), c.message);
    // Entries that are not dictionaries are not entries.
    VT804ActionClass* mixed = shortcut(8, "", std::nullopt,
                                       {{"Shortcut List", Array{Value("junk"), Value(key(0, "A"))}}});
    EXPECT_EQ(QV754shortcutList(*mixed).size(), 1u);
    EXPECT_EQ(QV704validate(*mixed), std::nullopt);
}

// Eleven keys, A to K, are listed with an empty entry and a wait between A and B. Neither of those
// is shown or uses up one of the ten places, so the text runs through J and only K is dropped.
TEST_F(ShortcutKindTest, DisplayShowsAtMostTenValidKeys) {
    std::vector<Dictionary> list;
    for (int i = 0; i < 11; ++i)
        list.push_back(key(static_cast<uint16_t>(i), std::string(1, static_cast<char>('A' + i)).c_str()));
    list.insert(list.begin() + 1, wait("1"));
    list.insert(list.begin() + 1, Dictionary{});
    EXPECT_EQ(QV704displayFuncName(*shortcut(8, "", list)),
              "cmd + A, cmd + B, cmd + C, cmd + D, cmd + E, cmd + F, "
              "cmd + G, cmd + H, cmd + I, cmd + J");
    EXPECT_EQ(QV754::shortcutDisplayName(wait("2.5")), "(Wait 2.5 seconds.)");
    EXPECT_EQ(QV754::shortcutDisplayName(QV754::shortcutWithOp("", "", 0, "", "", 0xFFFF, kShift | kCmd, "")),
              "cmd + sht");
}

// A recorded key is stored with the layout and keyboard type it was typed on, so its character can
// be worked out again later. Only the real modifier flags are kept; the extra device bit is gone
// when the flags are read back.
TEST_F(ShortcutKindTest, RecordingAKeyOnTheUSLayout) {
    VT804ActionClass* a = shortcut(8, "", std::nullopt);
    // Needed before recording, since the key goes into the selected entry and a new action starts
    // without a selection.
    setQV754shortcutListSelectionIndexes(*a, {0});
    EXPECT_EQ(QV704changeControlText(*a, {0, "A", kCmd | kShift | 0x100 /* a device bit */}), "A");
    auto e = *QV754selectedShortcut(*a);
    EXPECT_EQ(QV754::keycode(e), 0);
    EXPECT_EQ(QV754::keyboardLayout(e), "com.apple.keylayout.US");
    EXPECT_EQ(QV754::keyboardType(e), platform::keyboard().keyboardType());
    EXPECT_EQ(QV754::modkeys(e), kCmd | kShift);
    EXPECT_EQ(QV754::character(e), "A");
    EXPECT_EQ(QV754::keyname(e), "A");

    // New flags recompute the character under the stored layout.
    session.keyboard().install("com.apple.keylayout.German");
    // The current layout is switched away from the stored one, so a character taken from the
    // current layout would show up as a wrong result.
    session.keyboard().select("com.apple.keylayout.German");
    setQV754shortcutModkeys(*a, kOption);
    // The entry is a copy, so it has to be read again after each change.
    e = *QV754selectedShortcut(*a);
    EXPECT_EQ(QV754::character(e), "\u00e5");  // Option-A on the U.S. layout
    EXPECT_EQ(QV754::keyboardLayout(e), "com.apple.keylayout.US");

    // A named key keeps no layout; no key clears everything but the flags.
    EXPECT_EQ(QV754setKBLayout(*a, "", 0, "", "", 36, kCmd), QV712controlKeyname(36));
    e = *QV754selectedShortcut(*a);
    EXPECT_EQ(QV754::keyboardLayout(e), "");
    EXPECT_EQ(QV754::character(e), "");
    // An empty string means the edit was made and left no key name. An edit that could not be made
    // returns no value at all.
    EXPECT_EQ(QV754setKBLayout(*a, "", 0, "", "", 0xFFFF, kCmd), "");
    EXPECT_EQ(*QV754selectedShortcut(*a), (Dictionary{{"Modkeys", kCmd}}));
}

// One index outside the list blocks the whole edit: with {0, 3} on a one-entry list, entry 0 stays
// unchanged too. A successful edit leaves the selection as it was, so several edits can follow
// each other.
TEST_F(ShortcutKindTest, EditsNeedASelectionInRange) {
    VT804ActionClass* a = shortcut(8, "", std::vector<Dictionary>{key(0, "A")});
    const Dictionary before = *a->func();
    EXPECT_EQ(QV754setKBLayout(*a, "", 0, "", "", 36, 0), std::nullopt);
    setQV754shortcutListSelectionIndexes(*a, {0, 3});
    setQV754shortcutOp(*a, "Wait");
    EXPECT_EQ(*a->func(), before);
    setQV754shortcutListSelectionIndexes(*a, {0});
    setQV754shortcutOpIX(*a, 1);
    EXPECT_EQ(QV754shortcutOp(*a), "Wait");
    EXPECT_EQ(QV754shortcutListSelectionIndexes(*a), std::vector<std::size_t>{0});
}

// Items 1 and 2 of the key menu stand for back and forward, and their keys depend on language and
// system version. German at 1343 gives codes 41 and 39 on the German layout; "de_AT" at 1342 still
// gives 33 and 30 on the U.S. layout. Swedish adds Shift, and the French preset has no layout and
// so a keyboard type of 0.
TEST_F(ShortcutKindTest, BackAndForwardPresetsByLanguageAndAppKit) {
    for (const char* id : {"com.apple.keylayout.German", "com.apple.keylayout.Swedish"}) session.keyboard().install(id);
    struct Case {
        const char* language;
        double appKit;
        uint16_t back, forward;
        uint64_t flags;
        const char* layout;
    } cases[] = {
        {"de", 1343, 41, 39, kCmd, "com.apple.keylayout.German"},
        {"de_AT", 1342, 33, 30, kCmd, "com.apple.keylayout.US"},
        {"sv", 1000, 41, 39, kCmd | kShift, "com.apple.keylayout.Swedish"},
        {"fr", 1894, 123, 124, kCmd, ""},
        {"ja", 1894, 33, 30, kCmd, "com.apple.keylayout.US"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        session.system().facts().setAppKitVersionNumber(c.appKit);
        // Every row takes a new action, so flags left by the previous preset can't hide a missing
        // one.
        VT804ActionClass* a = shortcut(8, "", std::nullopt);
        setQV754shortcutListSelectionIndexes(*a, {0});
        for (auto [item, code] : {std::pair{1u, c.back}, std::pair{2u, c.forward}}) {
            QV754changeKeyByComboBox(*a, item, "");
            auto e = *QV754selectedShortcut(*a);
            EXPECT_EQ(QV754::keycode(e), code) << c.language;
            EXPECT_EQ(QV754::modkeys(e), c.flags) << c.language;
            EXPECT_EQ(QV754::keyboardLayout(e), c.layout) << c.language;
            EXPECT_EQ(QV754::keyboardType(e), c.layout[0] ? 2u : 0u) << c.language;
        }
    }
    // Item 0 clears the key and keeps the flags; later items are named keys.
    VT804ActionClass* a = shortcut(8, "", std::vector<Dictionary>{key(0, "A", kShift)});
    setQV754shortcutListSelectionIndexes(*a, {0});
    const std::string name = *QV712controlKeyname(36);
    // From the third item on, the name decides which key is set. An unknown name at the same index
    // therefore gives no value.
    QV754changeKeyByComboBox(*a, 5, name);
    EXPECT_EQ(QV754::keycode(*QV754selectedShortcut(*a)), 36);
    EXPECT_EQ(QV754::modkeys(*QV754selectedShortcut(*a)), kShift);
    EXPECT_EQ(QV754changeKeyByComboBox(*a, 5, "No Such Key"), std::nullopt);
    QV754changeKeyByComboBox(*a, 0, "");
    EXPECT_EQ(*QV754selectedShortcut(*a), (Dictionary{{"Modkeys", kShift}}));
}

// Entries are compared in order and by their stored text, so waits of "1" and "1.0" differ.
// Entries that do nothing are equal whatever key code they carry. The continuous flag matters on a
// roll wheel but is ignored for buttons and for tilting.
TEST_F(ShortcutKindTest, Equality) {
    auto eq = [&](const char* where, std::vector<Dictionary> a, std::vector<Dictionary> b, Dictionary fa = {},
                  Dictionary fb = {}) {
        const uint64_t button = where[0] ? 0 : 8;
        return QV704isEqualToFuncOfAction(*shortcut(button, where, a, fa), *shortcut(button, where, b, fb));
    };
    const Dictionary no = {{"Shortcut Continuous", false}};
    EXPECT_TRUE(eq("", {key(0, "A")}, {key(0, "A")}));
    EXPECT_FALSE(eq("", {key(0, "A")}, {key(0, "B")}));  // the character differs
    EXPECT_FALSE(eq("", {key(0, "A")}, {key(0, "A"), wait("1")}));
    EXPECT_FALSE(eq("", {wait("1")}, {wait("1.0")}));
    EXPECT_TRUE(eq("", {QV754::shortcutWithOp("No Action", "", 0, "", "", 1, 0, "")},
                   {QV754::shortcutWithOp("No Action", "", 0, "", "", 2, 0, "")}));
    EXPECT_TRUE(eq("", {key(0, "A")}, {key(0, "A")}, no));
    EXPECT_FALSE(eq("Roll Up", {key(0, "A")}, {key(0, "A")}, no));
    EXPECT_TRUE(eq("Tilt Left", {key(0, "A")}, {key(0, "A")}, no));
}

// Empty arguments leave no key in the entry, apart from the key name, which falls back to the
// character "[". The whole dictionary is compared, so an additional key would fail the test.
TEST_F(ShortcutKindTest, FunctionConstructorAndContinuousFlag) {
    const Dictionary f = QV754funcWithShortcutOp("", "com.apple.keylayout.US", 2, "[", "", 33, kCmd, "", false);
    const Dictionary entry = {{"Keyboard Layout", "com.apple.keylayout.US"},
                              {"Keyboard Type", 2},
                              {"Character", "["},
                              {"Keyname", "["},
                              {"Keycode", 33},
                              {"Modkeys", kCmd}};
    EXPECT_EQ(f, (Dictionary{{"Selector", "Keyboard Shortcut"}, {"Shortcut List", Array{Value(entry)}}}));
    VT804ActionClass* a = shortcut(0, "Roll Up", std::nullopt);
    // This flag is on by default, so unlike most others it is false that gets stored and true that
    // removes the key.
    EXPECT_TRUE(QV754shortcutContinuous(*a));
    setQV754shortcutContinuous(*a, false);
    EXPECT_EQ(*a->funcValueForKey("Shortcut Continuous"), Value(false));
    setQV754shortcutContinuous(*a, true);
    EXPECT_EQ(a->funcValueForKey("Shortcut Continuous"), nullptr);
}

}  // namespace

// The selection is not part of the stored function, but it must end with its action. If it were
// found by address alone, the second action here would inherit {0, 2} and an edit could hit
// entries nobody selected.
TEST(ShortcutSelection, ANewActionAtAGoneActionsAddressStartsWithNone) {
    // The optional's storage gives the second action the first one's address.
    std::optional<VT804ActionClass> slot;
    slot.emplace();
    const VT804ActionClass* first = &*slot;
    // The indexes are given out of order to show that they are kept sorted.
    setQV754shortcutListSelectionIndexes(*slot, {2, 0});
    EXPECT_EQ(QV754shortcutListSelectionIndexes(*slot), (std::vector<std::size_t>{0, 2}));
    slot.reset();
    slot.emplace();
    // Without the same address the last check would prove nothing, so the test stops here if the
    // storage was not reused.
    ASSERT_EQ(&*slot, first);
    EXPECT_TRUE(QV754shortcutListSelectionIndexes(*slot).empty());
}
