// The debug views' one-line texts of the dictionary attributes.

#include <gtest/gtest.h>

#include "settings/debug_text.h"
#include "settings_fixture.h"

namespace {

using platform::Dictionary;
using platform::Value;
using qvtest::ActionsTest;

TEST_F(ActionsTest, DebugTextIsOneLineAndReadsBackToTheSameDictionary) {
    Dictionary nested{{"list", Value(platform::Array{Value(int64_t(3)), Value("two words")})}};
    // The note carries a bare line feed, leading blanks and a CR LF pair. The text must hide these
    // to stay on one line, yet give them back unchanged, so neither joining lines nor trimming
    // blanks would pass.
    Dictionary expansion{{"dpiValues", Value(int64_t(800))},
                         {"note", Value("first line\n  second line\r\n")},
                         {"nested", Value(nested)}};
    device->setValue("expansionData", Value(expansion));

    const std::string text = device->expantionDataDebug();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("<key>dpiValues</key><integer>800</integer>"), std::string::npos) << text;

    // The attribute is cleared first, so the dictionary compared below can only have come from the
    // setter.
    device->setValue("expansionData", Value());
    ASSERT_TRUE(device->setExpantionDataDebug(text));
    ASSERT_NE(device->value("expansionData").dictionary(), nullptr);
    EXPECT_EQ(*device->value("expansionData").dictionary(), expansion);
}

TEST_F(ActionsTest, DebugSettersRefuseTextThatIsNoDictionaryAndKeepTheValue) {
    VT804ActionClass* action = make("Click", 1, "");
    const Value funcBefore = action->value("func");
    Dictionary command{{"Wheel Mode", Value(int64_t(1))}};
    def->setValue("setupCommand", Value(command));
    Dictionary parts{{"Button 3", Value("Wheel")}};
    device->setValue("partName", Value(parts));

    // In turn: text that is no property list, a list whose root is an array, one whose root is a
    // string, and a dictionary that is cut off before its value.
    const char* refused[] = {"not a property list", "<plist version=\"1.0\"><array><string>a</string></array></plist>",
                             "<plist version=\"1.0\"><string>text</string></plist>", "<dict><key>a</key>"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(action->setFuncDebug(text));
        EXPECT_FALSE(def->setSetupCommandDebug(text));
        EXPECT_FALSE(device->setPartNameDebug(text));
        EXPECT_FALSE(device->setExpantionDataDebug(text));
    }
    // A refused text must not clear or half-write the attribute, so the values from before the
    // loop are compared whole.
    EXPECT_EQ(action->value("func"), funcBefore);
    EXPECT_EQ(def->value("setupCommand"), Value(command));
    EXPECT_EQ(device->value("partName"), Value(parts));
}

TEST_F(ActionsTest, EmptyDebugTextOrEmptyDictionaryStoresNone) {
    def->setValue("setupCommand", Value(Dictionary{{"Shift Sens", Value(int64_t(2))}}));
    // Text of blanks alone counts as empty: the setter succeeds and stores null, and the getter
    // then answers an empty text.
    ASSERT_TRUE(def->setSetupCommandDebug("  "));
    EXPECT_TRUE(def->value("setupCommand").isNull());
    EXPECT_EQ(def->setupCommandDebug(), "");

    ASSERT_TRUE(def->setSetupCommandDebug("<plist version=\"1.0\"><dict/></plist>"));
    EXPECT_TRUE(def->value("setupCommand").isNull());

    VT804ActionClass* action = make("Click", 2, "");
    // An action's own text is accepted back, and its selector survives the round trip.
    ASSERT_TRUE(action->setFuncDebug(action->funcDebug()));
    EXPECT_EQ(action->func()->at("Selector"), Value("Click"));
}

}  // namespace
