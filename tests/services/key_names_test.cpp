/*
 * Checks the names given to keys and modifiers, the characters that key codes type under four
 * keyboard layouts, the version gate on a sibling pane, and value lookups through a registered
 * pane. The layout tests share a fixture that installs the layouts and clears the error buffer,
 * because they read the buffer afterwards to tell a key that types nothing from a translation that
 * failed. The rest work from plain tables, a temporary home directory, or a pane pointer kept
 * behind free functions, which the test must leave empty.
 */
#include "services/key_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/foundation/plist.h"
#include "platform/keyboard/key_codes.h"
#include "platform/keyboard/keyboard_layouts.h"
#include "services/errors.h"
#include "settings/modifier_keys.h"
#include "sim/keyboard.h"
#include "sim/session.h"
#include "support/test_home.h"

namespace {

constexpr uint64_t kCommand = kQV704flagCommand, kShift = kQV704flagShift, kOption = kQV704flagOption,
                   kControl = kQV704flagControl, kCapsLock = platform::kCGEventFlagMaskAlphaShift,
                   kFunction = platform::kCGEventFlagMaskSecondaryFn;

constexpr const char* kUS = "com.apple.keylayout.US";
constexpr const char* kGerman = "com.apple.keylayout.German";
constexpr const char* kFrench = "com.apple.keylayout.French";
constexpr const char* kRomaji = "com.apple.inputmethod.Kotoeri.RomajiTyping.Roman";

// A session with the four layouts the tests type on.
class KeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The US layout is not in this list, yet source() looks it up too, so the session has to
        // provide it from the start.
        for (const char* id : {kGerman, kFrench, kRomaji}) session.keyboard().install(id);
        // Clears the buffer, so an empty slot 0 at the end of a test means that nothing was pushed
        // during it.
        VT810errorBuf(true);
    }
    // Copies the layout into the fixture's map and returns the address of that copy. Map nodes do
    // not move on later inserts, so the pointer stays good until the fixture goes. The id must be
    // installed, because the result of find() is dereferenced unchecked.
    const platform::InputSource* source(const char* id) {
        sources[id] = *session.keyboard().find(id);
        return &sources[id];
    }
    sim::Session session;
    std::map<std::string, platform::InputSource> sources;
};

}  // namespace

// With names and codes both unique, the two lookups must be exact inverses, which the loop checks
// for each row. The count has to change together with the table.
TEST(NamedKeys, TableHas67KeysEachNameAndCodeOnce) {
    auto table = QV712controlKeyTable();
    EXPECT_EQ(table.size(), 67u);
    std::set<std::string> names;
    std::set<uint16_t> codes;
    for (const auto& [name, code] : table) {
        SCOPED_TRACE(name);
        // insert() reports false in second when the element was already there, which is how a
        // duplicate shows up.
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_TRUE(codes.insert(code).second);
        EXPECT_EQ(QV712controlKeycode(name), code);
        EXPECT_EQ(QV712controlKeyname(code), name);
        // Every named key is a key the keyboard layer can place.
        EXPECT_TRUE(platform::evdevKeyForMacKeyCode(code).has_value());
    }
}

// 0xFFFF is the answer for a name that is not in the table. Case and trailing blanks count, so
// "Right Cmd" and "right cmd " both miss where "right cmd" finds 0x36.
TEST(NamedKeys, NamesCompareExactlyAndLettersHaveNoName) {
    struct Case {
        const char* name;
        uint16_t code;
    };
    const Case cases[] = {
        {"right cmd", 0x36}, {"Right Cmd", 0xFFFF}, {"right cmd ", 0xFFFF}, {"", 0xFFFF},
        {"ten1", 0xFFFF},    {"Ten1", 0x53},        {"英数", 0x66},         {"かな", 0x68},
        {"\u232B", 0x33},    {"\u2326", 0x75},      {"\u2191", 0x7E},       {"a", 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(QV712controlKeycode(c.name), c.code) << c.name;
    // Code 0 is a real key, the one that types "a" on the US layout, so a missing name is told by
    // an empty optional and not by a zero.
    EXPECT_FALSE(QV712controlKeyname(0x00).has_value());
    EXPECT_FALSE(QV712controlKeyname(0x0C).has_value());
    EXPECT_FALSE(QV712controlKeyname(kQV712noKeycode).has_value());
    EXPECT_EQ(QV712controlKeyname(0x34), "enter(PB)");
}

// The flags are a bit set without order, so the order of the text comes from the function alone:
// left Control with right Shift reads "sht + ctr". Either side of a key gives the same group name.
TEST(ModifierNames, GroupsInFixedOrder) {
    struct Case {
        uint64_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {kCommand | kShift, "cmd + sht"},
        {kShift | kCommand | kControl | kOption, "cmd + sht + opt + ctr"},
        {kVT804rightOption, "opt"},  // a device bit alone
        {kVT804rightCommand, "cmd"},
        {kVT804rightControl, "ctr"},
        {kVT804leftControl | kVT804rightShift, "sht + ctr"},
        {kCapsLock | kFunction, ""},  // no group of their own
    };
    for (const auto& c : cases) EXPECT_EQ(QV712modkeysName(c.flags), c.text) << std::hex << c.flags;
}

// The pairs hold one modifier each, then all five together: 0x0100 + 0x0200 + 0x0400 + 0x0800 +
// 0x1000 = 0x1F00. Each pair must survive both directions, so a changed bit on one side shows up
// here.
TEST(ModifierConversion, FiveModifiersBothWaysOthersDropped) {
    struct Case {
        uint64_t cocoa;
        uint32_t carbon;
    };
    const Case pairs[] = {
        {kCommand, 0x0100}, {kShift, 0x0200},   {kCapsLock, 0x0400},
        {kOption, 0x0800},  {kControl, 0x1000}, {kCommand | kShift | kCapsLock | kOption | kControl, 0x1F00},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.carbon);
        EXPECT_EQ(QV712convertCocoaModkeysToCarbon(p.cocoa), p.carbon);
        EXPECT_EQ(QV712convertCarbonModkeysToCocoa(p.carbon), p.cocoa);
    }
    // The Function-key flag and the device-dependent bits have no older bit.
    EXPECT_EQ(
        QV712convertCocoaModkeysToCarbon(kFunction | VT804deviceBitsOfFlags(kCommand | kShift | kOption | kControl)),
        0u);
    EXPECT_EQ(QV712convertCocoaModkeysToCarbon(kCommand | kFunction), 0x0100u);
    // Only the low 16 older bits count; the right-hand older bits are dropped.
    EXPECT_EQ(QV712convertCarbonModkeysToCocoa(0x10000 | 0x0200), kShift);
    // None of these bits is one of the five between 0x0100 and 0x1000. The low byte 0x00FF lies
    // below them and is dropped as well.
    EXPECT_EQ(QV712convertCarbonModkeysToCocoa(0x2000 | 0x4000 | 0x8000 | 0x00FF), 0u);
}

// Most rows come in pairs that change only the layout or the flags, such as code 0x06, "z" on US
// and "y" on German. Command leaves the letter as it is, while Control turns "a" into the control
// character 1.
TEST_F(KeyNamesTest, CharactersOnUSGermanFrenchAndJapanese) {
    struct Case {
        const char* layout;
        uint16_t code;
        uint64_t flags;
        const char* text;
    };
    const Case cases[] = {
        {kUS, 0x06, 0, "z"},
        {kGerman, 0x06, 0, "y"},
        {kUS, 0x0C, 0, "q"},
        {kFrench, 0x0C, 0, "a"},
        {kUS, 0x00, kShift, "A"},
        {kGerman, 0x29, kShift, "Ö"},
        {kUS, 0x13, kShift, "@"},
        {kRomaji, 0x13, kShift, "\""},
        {kFrench, 0x13, 0, "é"},
        {kFrench, 0x13, kShift, "2"},
        {kUS, 0x01, kOption, "ß"},
        {kGerman, 0x25, kOption, "@"},
        {kUS, 0x00, kCommand, "a"},
        {kUS, 0x00, kControl, "\x01"},
        // Device-dependent bits alone are not a held Shift for the layout.
        {kUS, 0x00, 0x02, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.code));
        // One entry point takes a source and the other a layout id; both must give the same text
        // for the same key.
        EXPECT_EQ(QV712characterFromInputSource(source(c.layout), platform::kKeyboardTypeANSI, c.code, c.flags),
                  c.text);
        EXPECT_EQ(QV712characterFromUCKeyLayout(c.layout, platform::kKeyboardTypeANSI, c.code, c.flags), c.text);
    }
    // Read once after the loop, this covers all the rows: a successful translation pushes nothing.
    EXPECT_EQ(VT810errorBuf(false)[0], "");
}

// A key without a character is a normal result: the optional is empty, the letter name becomes
// "unknown" and no error is pushed. A failed translation also reads "unknown", so only the buffer
// tells the two apart.
TEST_F(KeyNamesTest, KeyThatTypesNothingIsNoneWithoutError) {
    EXPECT_FALSE(QV712characterFromInputSource(source(kUS), 40, platform::kVK_Shift, 0).has_value());
    EXPECT_FALSE(QV712characterFromInputSource(source(kUS), 40, kQV712noKeycode, 0).has_value());
    EXPECT_EQ(QV712letterKeyname(source(kUS), 40, platform::kVK_Shift), "unknown");
    EXPECT_EQ(VT810errorBuf(false)[0], "");
}

// The name is the character typed without modifiers, then upper-cased, including "Ö". Characters
// without case stay as typed, so code 0x12 is "1" on US and "&" on French.
TEST_F(KeyNamesTest, LetterNamesAreUpperCase) {
    struct Case {
        const char* layout;
        uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        {kUS, 0x00, "A"}, {kGerman, 0x06, "Y"}, {kFrench, 0x0C, "A"}, {kGerman, 0x29, "Ö"},
        {kUS, 0x12, "1"}, {kFrench, 0x12, "&"}, {kRomaji, 0x00, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QV712letterKeyname(source(c.layout), 40, c.code), c.name) << c.layout << " " << c.code;
}

TEST_F(KeyNamesTest, FailedTranslationPushesStatusAndSite) {
    EXPECT_FALSE(QV712characterFromUCKeyLayout("com.apple.keylayout.Klingon", 40, 0x00, 0).has_value());
    // The stack is kept before the clear, so that the failures further down start again at slot 0.
    auto stack = VT810errorBuf(false);
    VT810errorBuf(true);
    EXPECT_EQ(stack[0], "712.0110");
    EXPECT_EQ(stack[1], "-50");

    // No source, or a source without key layout data, fails the same way.
    platform::InputSource method{"org.example.inputmethod.Pinyin", "Pinyin", false, false, ""};
    EXPECT_FALSE(QV712characterFromInputSource(nullptr, 40, 0x00, 0).has_value());
    EXPECT_EQ(QV712letterKeyname(&method, 40, 0x00), "unknown");
    // Each failure pushes two entries, the site and then the status. Two calls without a clear
    // between them therefore fill slots 0 to 3.
    stack = VT810errorBuf(false);
    EXPECT_EQ(stack[0], "712.0110");
    EXPECT_EQ(stack[1], "-50");
    EXPECT_EQ(stack[2], "712.0110");
    EXPECT_EQ(stack[3], "-50");
}

// The version is packed in hexadecimal, so 1.3.2 is 0x01320000. The rows sit on both sides of each
// limit: 0x0132FFFF still asks for an upgrade and 0x01330000 does not, and 0x01FFFFFF passes while
// 0x02000000 gets the other message. Version 0 gives no message.
TEST(SiblingGate, VersionDecidesTheMessage) {
    struct Case {
        uint32_t version;
        const char* message;
    };
    const Case cases[] = {
        {0, nullptr},
        {0x01000000, kQV712upgradeDriftel},
        {0x01320000, kQV712upgradeDriftel},  // 1.3.2
        {0x0132FFFF, kQV712upgradeDriftel},
        {0x01330000, nullptr},  // 1.3.3
        {0x01990000, nullptr},  // 1.9.9
        {0x01FFFFFF, nullptr},
        {0x02000000, kQV712upgradeQuorvel},  // 2.0.0
        {0x02006001, kQV712upgradeQuorvel},  // a 2.0 beta
        {0x03000000, kQV712upgradeQuorvel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto m = QV712driftelError(c.version);
        // A null message in the table means that none is expected. It is checked through
        // has_value(), since a null pointer cannot be compared as text.
        if (c.message)
            EXPECT_EQ(m, c.message);
        else
            EXPECT_FALSE(m.has_value());
    }
}

TEST(SiblingGate, ReadsTheInstalledSiblingPane) {
    qvtest::TempHome home;
    EXPECT_FALSE(QV712driftelError().has_value());
    auto contents = home.dataHome() / "PreferencePanes/Driftel.prefPane/Contents";
    std::filesystem::create_directories(contents);
    // The text "1.3.2" must lead to the same message as the packed 0x01320000 above. Without the
    // file the last check would mean nothing, hence the assertion.
    ASSERT_TRUE(platform::writePlistFile(contents / "Info.plist", platform::Dictionary{{"CFBundleVersion", "1.3.2"}}));
    EXPECT_EQ(QV712driftelError(), kQV712upgradeDriftel);
}

namespace {

// Answers a single key and nothing else. It has no destructor of its own, so the withdrawal tested
// below comes from the base class.
class FakePane final : public QV712KeyValueObject {
public:
    std::optional<platform::Value> QV712valueForKey(std::string_view key) const override {
        if (key == "selectedDeviceName") return platform::Value("Trackball");
        return std::nullopt;
    }
};

}  // namespace

TEST(PrefPaneReference, ValuesComeFromTheSetPaneWhileItLives) {
    // Holds only while no pane is set, so a test that sets one has to clear it before it ends.
    EXPECT_FALSE(QV712prefpaneValue("selectedDeviceName").has_value());
    {
        FakePane pane;
        QV712setPrefPane(&pane);
        EXPECT_EQ(QV712prefpaneValue("selectedDeviceName"), platform::Value("Trackball"));
        EXPECT_FALSE(QV712prefpaneValue("noSuchGetter").has_value());
        QV712setPrefPane(nullptr);
        EXPECT_FALSE(QV712prefpaneValue("selectedDeviceName").has_value());
        // Set again after the explicit clear, so the pane is still registered when the scope ends.
        // Otherwise the check after the scope would pass without any withdrawal.
        QV712setPrefPane(&pane);
    }
    // The pane withdrew itself as it went.
    EXPECT_FALSE(QV712prefpaneValue("selectedDeviceName").has_value());

    // Another object going away leaves the set pane in place.
    FakePane kept;
    QV712setPrefPane(&kept);
    { FakePane other; }
    EXPECT_TRUE(QV712prefpaneValue("selectedDeviceName").has_value());
    QV712setPrefPane(nullptr);
}
