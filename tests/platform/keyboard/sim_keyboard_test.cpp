/*
 * Exercises the simulated keyboard that stands in for the system's input sources in tests. Sources
 * are installed, then selected, and the current source's keyLayout is what translate takes to turn
 * a key code into text. The first test reaches the keyboard through a session and the platform
 * accessor; the others build one directly, which also starts with the US layout.
 */
#include "sim/keyboard.h"

#include <gtest/gtest.h>

#include "platform/keyboard/key_codes.h"
#include "platform/platform.h"
#include "sim/session.h"

using namespace platform;

namespace {
constexpr std::string_view kUS = "com.apple.keylayout.US";
constexpr std::string_view kGerman = "com.apple.keylayout.German";
constexpr std::string_view kHiragana = "com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese";
}  // namespace

TEST(SimKeyboard, SessionStartsWithUSOnAnAnsiKeyboard) {
    sim::Session session;
    KeyboardLayouts& k = platform::keyboard();
    // Comparing addresses shows that the accessor hands out the session's own keyboard, not a
    // copy, so changes made through either are seen by both.
    EXPECT_EQ(&k, &session.keyboard());
    ASSERT_EQ(k.inputSources().size(), 1u);
    EXPECT_EQ(k.currentKeyboardLayout()->identifier, kUS);
    EXPECT_EQ(k.currentASCIICapableKeyboardLayout()->identifier, kUS);
    EXPECT_EQ(k.keyboardType(), kKeyboardTypeANSI);
    EXPECT_EQ(k.translate(kUS, k.keyboardType(), kVK_ANSI_Z, 0).text, "z");
}

TEST(SimKeyboard, TestsInstallAndSelectSources) {
    sim::Keyboard k;
    EXPECT_TRUE(k.install(kGerman));
    EXPECT_TRUE(k.install(kGerman));  // once only
    EXPECT_FALSE(k.install("com.apple.keylayout.Klingon"));
    // US was there from the start and German counts once although it was installed twice.
    EXPECT_EQ(k.inputSources().size(), 2u);
    EXPECT_FALSE(k.select("com.apple.keylayout.French"));  // not installed
    // A refused selection leaves the current source as it was.
    EXPECT_EQ(k.currentKeyboardLayout()->identifier, kUS);

    EXPECT_TRUE(k.select(kGerman));
    auto current = k.currentKeyboardLayout();
    ASSERT_TRUE(current);
    EXPECT_EQ(k.translate(current->keyLayout, k.keyboardType(), kVK_ANSI_Z, 0).text, "y");
    EXPECT_EQ(k.find(kGerman)->localizedName, "German");
    EXPECT_FALSE(k.find("com.apple.keylayout.French"));

    k.setKeyboardType(kKeyboardTypeJIS);
    EXPECT_EQ(k.keyboardType(), kKeyboardTypeJIS);
}

TEST(SimKeyboard, AsciiCapableLayoutIsTheOneUsedLast) {
    sim::Keyboard k;
    k.install(kGerman);
    k.install(kHiragana);
    k.select(kGerman);
    // Hiragana is not ASCII capable, so selecting it moves the current source but leaves German as
    // the ASCII layout. Falling back to the first installed source would give US instead.
    k.select(kHiragana);
    EXPECT_EQ(k.currentKeyboardLayout()->identifier, kHiragana);
    EXPECT_EQ(k.currentASCIICapableKeyboardLayout()->identifier, kGerman);

    k.removeAll();
    EXPECT_FALSE(k.currentKeyboardLayout());
    EXPECT_FALSE(k.currentASCIICapableKeyboardLayout());
}

TEST(SimKeyboard, SourceWithoutKeyDataCannotTranslate) {
    sim::Keyboard k;
    // Described by hand because it is in no table; the empty last field is the keyLayout, which
    // translate must refuse with an error status, not with empty text.
    InputSource method{"org.example.inputmethod.Pinyin", "Pinyin", false, false, ""};
    k.install(method);
    ASSERT_TRUE(k.select(method.identifier));
    EXPECT_EQ(k.translate(k.currentKeyboardLayout()->keyLayout, 0, kVK_ANSI_A, 0).status, kKeyTranslateParamErr);
}
