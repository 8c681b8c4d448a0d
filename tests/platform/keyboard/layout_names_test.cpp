/*
 * Checks how Mac input source identifiers and xkb layout names convert into each other, and what
 * is reported about a known source. Identifiers resolve through a table, through a looser match
 * for modes of the Japanese method, or through the "xkb:layout(variant)" form. The reverse
 * direction prefers a Mac identifier and falls back to the xkb form, so the two directions are not
 * exact inverses.
 */
#include "platform/keyboard/layout_names.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform;

TEST(LayoutNames, MacIdentifiersNameXkbLayouts) {
    struct Case {
        std::string_view id;
        XkbLayoutName xkb;
    };
    const Case cases[] = {
        {"com.apple.keylayout.US", {"us", "mac"}},
        {"com.apple.keylayout.ABC", {"us", "mac"}},
        {"com.apple.keylayout.British", {"gb", "mac"}},
        {"com.apple.keylayout.German", {"de", "mac"}},
        {"com.apple.keylayout.French", {"fr", "mac"}},
        {"com.apple.keylayout.Spanish-ISO", {"es", "mac"}},
        {"com.apple.keylayout.Italian-Pro", {"it", "mac"}},
        {"com.apple.keylayout.SwissGerman", {"ch", "de_mac"}},
        {"com.apple.keylayout.Dvorak", {"us", "dvorak-mac"}},
        {"com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese", {"jp", ""}},
        // A mode of the Japanese method the table does not list.
        {"com.apple.inputmethod.Kotoeri.KanaTyping.Japanese.Katakana", {"jp", ""}},
        {"xkb:de", {"de", ""}},
        {"xkb:de(neo)", {"de", "neo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(xkbLayoutForKeyLayout(c.id), c.xkb);
    }
}

// Near misses must fail in both lookups. "com.apple.keylayout.us" differs from a known name only
// in case, the bare Kotoeri prefix names no mode, and "xkb:de(neo" lacks its closing bracket.
TEST(LayoutNames, OtherNamesHaveNoLayout) {
    // The xkb form takes plain names only, so no text can reach other files.
    for (std::string_view id :
         {"", "com.apple.keylayout.Klingon", "com.apple.inputmethod.Kotoeri.", "xkb:", "xkb:../../etc/x", "xkb:de(",
          "xkb:de()", "xkb:de(neo", "xkb:us(a+b)", "xkb:us,de", "com.apple.keylayout.us"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(xkbLayoutForKeyLayout(id).has_value());
        EXPECT_FALSE(knownInputSource(id).has_value());
    }
}

TEST(LayoutNames, TableIdentifiersAreUnique) {
    std::set<std::string_view> seen;
    for (const auto& e : macLayoutTable()) EXPECT_TRUE(seen.insert(e.identifier).second) << e.identifier;
}

TEST(LayoutNames, KnownSourcesCarryTheirKindAndKeyData) {
    auto us = knownInputSource("com.apple.keylayout.US");
    ASSERT_TRUE(us);
    EXPECT_EQ(us->localizedName, "U.S.");
    EXPECT_TRUE(us->isKeyboardLayout && us->isASCIICapable);
    EXPECT_EQ(us->keyLayout, "com.apple.keylayout.US");

    auto hiragana = knownInputSource("com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese");
    ASSERT_TRUE(hiragana);
    EXPECT_FALSE(hiragana->isKeyboardLayout);
    EXPECT_FALSE(hiragana->isASCIICapable);
    // A source that is no keyboard layout still names itself as its key data, so its keyLayout can
    // be looked up like that of a plain layout.
    EXPECT_EQ(hiragana->keyLayout, hiragana->identifier);

    // The middle part is made up, so the ending alone tells this mode from the Japanese one: Roman
    // is ASCII capable.
    auto roman = knownInputSource("com.apple.inputmethod.Kotoeri.SomeTyping.Roman");
    ASSERT_TRUE(roman);
    EXPECT_TRUE(roman->isASCIICapable);
    EXPECT_FALSE(knownInputSource("com.apple.keylayout.Russian")->isASCIICapable);
}

TEST(LayoutNames, XkbLayoutsReportUnderMacIdentifiers) {
    struct Case {
        XkbLayoutName xkb;
        std::string_view id;
    };
    // Several xkb names may share one identifier: "us" with and without the mac variant both
    // report as US. Plain "fr" is French-PC, since French stands for the mac variant.
    const Case cases[] = {
        {{"us", ""}, "com.apple.keylayout.US"},
        {{"us", "mac"}, "com.apple.keylayout.US"},
        {{"de", ""}, "com.apple.keylayout.German"},
        {{"fr", ""}, "com.apple.keylayout.French-PC"},
        {{"ch", "fr_mac"}, "com.apple.keylayout.SwissFrench"},
        {{"de", "neo"}, "xkb:de(neo)"},
        {{"jp", ""}, "xkb:jp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The way back may give another variant, so the last check asks just for some layout:
        // {"de", ""} becomes German, which resolves to {"de", "mac"}.
        std::string id = keyLayoutForXkbLayout(c.xkb);
        EXPECT_EQ(id, c.id);
        // Every reported identifier leads back to a layout.
        EXPECT_TRUE(xkbLayoutForKeyLayout(id).has_value());
    }
}
