#include "platform/keyboard/xkb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/keyboard/key_codes.h"
#include "platform/keyboard/layout_names.h"
#include "support/test_home.h"

using namespace platform;

using qvtest::ScopedEnv;

namespace {

constexpr std::string_view kUS = "com.apple.keylayout.US";
constexpr std::string_view kGerman = "com.apple.keylayout.German";
constexpr std::string_view kFrench = "com.apple.keylayout.French";
constexpr std::string_view kJapanese = "com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese";

// Compiling keymaps is the slow part; one translator serves every test.
const XkbTranslator& translator() {
    static XkbTranslator t;
    return t;
}

}  // namespace

TEST(XkbTranslator, KeysTypeWhatTheLayoutPutsThere) {
    struct Case {
        std::string_view layout;
        uint16_t code;
        uint32_t state;
        const char* text;
    };
    const Case cases[] = {
        // Same position, different letters.
        {kUS, kVK_ANSI_Z, 0, "z"},
        {kGerman, kVK_ANSI_Z, 0, "y"},
        {kUS, kVK_ANSI_Q, 0, "q"},
        {kFrench, kVK_ANSI_Q, 0, "a"},
        {kJapanese, kVK_ANSI_A, 0, "a"},
        // Shift and Caps Lock: Caps Lock changes letters only.
        {kUS, kVK_ANSI_A, kKeyStateShift, "A"},
        {kUS, kVK_ANSI_A, kKeyStateRightShift, "A"},
        {kUS, kVK_ANSI_A, kKeyStateCapsLock, "A"},
        {kUS, kVK_ANSI_2, kKeyStateCapsLock, "2"},
        {kGerman, 0x29, kKeyStateCapsLock, "Ö"},
        // Shift with Caps Lock still types upper case, on every layout.
        {kUS, kVK_ANSI_A, kKeyStateShift | kKeyStateCapsLock, "A"},
        {kGerman, kVK_ANSI_Z, kKeyStateShift | kKeyStateCapsLock, "Y"},
        {kFrench, kVK_ANSI_Q, kKeyStateShift | kKeyStateCapsLock, "A"},
        {kFrench, 0x12, kKeyStateShift | kKeyStateCapsLock, "1"},
        {kUS, kVK_ANSI_2, kKeyStateShift, "@"},
        {kJapanese, kVK_ANSI_2, kKeyStateShift, "\""},
        {kFrench, 0x12, 0, "&"},
        {kFrench, 0x12, kKeyStateShift, "1"},
        // Option is the third level, Option-Shift the fourth.
        {kUS, kVK_ANSI_S, kKeyStateOption, "ß"},
        {kUS, kVK_ANSI_S, kKeyStateRightOption, "ß"},
        {kGerman, kVK_ANSI_L, kKeyStateOption, "@"},
        {kUS, kVK_ANSI_A, kKeyStateOption, "å"},
        {kUS, kVK_ANSI_A, kKeyStateOption | kKeyStateShift, "Å"},
        // A layout without a third level ignores Option.
        {kJapanese, kVK_ANSI_A, kKeyStateOption, "a"},
        // Dead keys are off: they give their spacing character.
        {kUS, 0x0E, kKeyStateOption, "´"},
        {kFrench, kVK_ANSI_LeftBracket, 0, "^"},
        // Command changes nothing; Control gives control characters.
        {kUS, kVK_ANSI_A, kKeyStateCommand, "a"},
        {kUS, kVK_ANSI_A, kKeyStateControl, "\x01"},
        // Keypad keys type digits without Num Lock being asked for.
        {kUS, 0x53, 0, "1"},
        {kUS, kVK_Return, 0, "\r"},
        // Keys that type nothing.
        {kUS, kVK_Shift, 0, ""},
        {kUS, 0x7B, 0, ""},
        {kUS, 0x42, 0, ""},
        {kUS, 0xFFFF, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.code) + " " + std::to_string(c.state));
        KeyTranslation t = translator().translate(c.layout, kKeyboardTypeANSI, c.code, c.state);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.text, c.text);
    }
}

TEST(XkbTranslator, JisKeysTypeOnTheJapaneseLayout) {
    EXPECT_FALSE(translator().translate(kJapanese, kKeyboardTypeJIS, kVK_JIS_Yen, 0).text.empty());
    EXPECT_EQ(translator().translate(kJapanese, kKeyboardTypeJIS, kVK_JIS_Underscore, kKeyStateShift).text, "_");
}

TEST(XkbTranslator, IsoKeyboardsTradeTheTwoKeysBesideOneAndShift) {
    // On an ISO keyboard 0x0A is the key left of "1" and 0x32 the key beside
    // the left Shift; on ANSI 0x32 is the key left of "1".
    EXPECT_EQ(translator().translate(kGerman, kKeyboardTypeISO, kVK_ISO_Section, 0).text, "^");
    EXPECT_EQ(translator().translate(kGerman, kKeyboardTypeISO, kVK_ANSI_Grave, 0).text, "<");
    EXPECT_EQ(translator().translate(kGerman, kKeyboardTypeANSI, kVK_ANSI_Grave, 0).text, "^");
    EXPECT_EQ(macKeyCodeForEvdevKey(*evdevKeyForMacKeyCode(kVK_ISO_Section, KeyboardKind::ISO), KeyboardKind::ISO),
              kVK_ISO_Section);
}

TEST(XkbTranslator, LayoutWithoutKeyDataFails) {
    for (std::string_view id : {"", "com.apple.keylayout.Klingon", "xkb:nosuchlayout", "xkb:us(nosuchvariant)"}) {
        SCOPED_TRACE(id);
        KeyTranslation t = translator().translate(id, kKeyboardTypeANSI, kVK_ANSI_A, 0);
        EXPECT_EQ(t.status, kKeyTranslateParamErr);
        EXPECT_EQ(t.text, "");
        EXPECT_EQ(translator().letterChangingModifiers(id), 0u);
    }
}

TEST(XkbTranslator, LetterChangingModifiersAreThoseThatChangeSomeKey) {
    const uint32_t base = kKeyStateShift | kKeyStateCapsLock | kKeyStateControl;
    EXPECT_EQ(translator().letterChangingModifiers(kUS), base | kKeyStateOption);
    EXPECT_EQ(translator().letterChangingModifiers(kGerman), base | kKeyStateOption);
    // Command never changes what a key types.
    for (const auto& e : macLayoutTable())
        EXPECT_EQ(translator().letterChangingModifiers(e.identifier) & kKeyStateCommand, 0u) << e.identifier;
}

TEST(XkbTranslator, EveryTableLayoutBuildsWithXkbData) {
    for (const auto& e : macLayoutTable()) {
        SCOPED_TRACE(e.identifier);
        EXPECT_TRUE(translator().hasKeyData(e.identifier));
        // Every layout types something at the A position.
        EXPECT_FALSE(translator().translate(e.identifier, kKeyboardTypeISO, kVK_ANSI_A, 0).text.empty());
    }
}

TEST(KeyboardKind, TypeNumbersGiveTheKind) {
    EXPECT_EQ(keyboardKind(kKeyboardTypeANSI), KeyboardKind::ANSI);
    EXPECT_EQ(keyboardKind(kKeyboardTypeISO), KeyboardKind::ISO);
    EXPECT_EQ(keyboardKind(kKeyboardTypeJIS), KeyboardKind::JIS);
    EXPECT_EQ(keyboardKind(2), KeyboardKind::ANSI);
    EXPECT_EQ(keyboardKind(0), KeyboardKind::ANSI);
}

namespace {

std::vector<std::string> identifiers(const KeyboardLayouts& k) {
    std::vector<std::string> out;
    for (const auto& s : k.inputSources()) out.push_back(s.identifier);
    return out;
}

}  // namespace

TEST(XkbKeyboardLayouts, ReportsTheEnvironmentsLayoutsUnderMacNames) {
    ScopedEnv layout("XKB_DEFAULT_LAYOUT", "de,jp,zz,us");
    ScopedEnv variant("XKB_DEFAULT_VARIANT", ",,,dvorak");
    ScopedEnv model("XKB_DEFAULT_MODEL", nullptr);
    XkbKeyboardLayouts k;
    // A layout xkb cannot build is left out.
    EXPECT_EQ(identifiers(k), (std::vector<std::string>{"com.apple.keylayout.German", "xkb:jp", "xkb:us(dvorak)"}));
    EXPECT_EQ(k.currentKeyboardLayout()->identifier, "com.apple.keylayout.German");
    EXPECT_EQ(k.keyboardType(), kKeyboardTypeISO);
    // The environment's variant is not applied to layouts named in full.
    EXPECT_EQ(k.translate(kUS, kKeyboardTypeISO, kVK_ANSI_Z, 0).text, "z");
    EXPECT_EQ(k.translate("xkb:us(dvorak)", kKeyboardTypeISO, kVK_ANSI_Z, 0).text, ";");
}

TEST(XkbKeyboardLayouts, WithoutEnvironmentTheSessionTypesUS) {
    ScopedEnv layout("XKB_DEFAULT_LAYOUT", nullptr);
    ScopedEnv model("XKB_DEFAULT_MODEL", nullptr);
    XkbKeyboardLayouts k;
    EXPECT_EQ(identifiers(k), std::vector<std::string>{std::string(kUS)});
    EXPECT_EQ(k.currentASCIICapableKeyboardLayout()->identifier, kUS);
    EXPECT_EQ(k.keyboardType(), kKeyboardTypeANSI);
}

TEST(XkbKeyboardLayouts, ModelGivesTheKeyboardType) {
    struct Case {
        const char* layout;
        const char* model;
        uint32_t type;
    };
    const Case cases[] = {
        {"us", "pc105", kKeyboardTypeISO}, {"de", "pc104", kKeyboardTypeANSI}, {"us", "jp106", kKeyboardTypeJIS},
        {"jp", "", kKeyboardTypeJIS},      {"fr", "", kKeyboardTypeISO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "/" + c.model);
        XkbKeyboardLayouts k({{c.layout, ""}}, c.model);
        EXPECT_EQ(k.keyboardType(), c.type);
    }
}
