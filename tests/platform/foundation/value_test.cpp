#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include "platform/foundation/plist.h"

using namespace platform;

TEST(Value, NumbersOfEveryKindCompareByValue) {
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1.0));
    EXPECT_NE(Value(false), Value(1));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
}

TEST(Value, ContainersCompareDeeply) {
    Value a = Dictionary{{"k", Array{1, "x", Dictionary{{"n", 2.0}}}}};
    Value b = Dictionary{{"k", Array{true, "x", Dictionary{{"n", 2}}}}};
    EXPECT_EQ(a, b);
    Value c = Dictionary{{"k", Array{1, "x", Dictionary{{"n", 3}}}}};
    EXPECT_NE(a, c);
}

TEST(Value, WrongTypeReadsAsAbsent) {
    Dictionary d{{"s", "text"}, {"n", 7}, {"a", Array{}}};
    EXPECT_EQ(stringAt(d, "n"), nullptr);
    EXPECT_FALSE(integerAt(d, "s").has_value());
    EXPECT_EQ(dictionaryAt(d, "a"), nullptr);
    EXPECT_EQ(*integerAt(d, "n"), 7);
    EXPECT_EQ(*stringAt(d, "s"), "text");
    EXPECT_EQ(stringAt(d, "missing"), nullptr);
}

TEST(Plist, BothFormatsRoundTrip) {
    Value v = Dictionary{{"b", true}, {"i", -42}, {"r", 0.5}, {"s", "héllo"},
                         {"d", Data{0, 1, 255}}, {"t", Date{123456}}  // XML keeps whole seconds
,
                         {"a", Array{1, Dictionary{{"x", "y"}}}}};
    for (PlistFormat f : {PlistFormat::Xml, PlistFormat::Binary}) {
        auto bytes = serializePlist(v, f);
        ASSERT_TRUE(bytes.has_value());
        auto back = parsePlist(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v) << describe(*back);
    }
}

TEST(Plist, NullHasNoFormAndGarbageIsRefused) {
    EXPECT_FALSE(serializePlist(Value(), PlistFormat::Xml).has_value());
    EXPECT_FALSE(serializePlist(Array{1, Value()}, PlistFormat::Binary).has_value());
    EXPECT_FALSE(parsePlist("").has_value());
    EXPECT_FALSE(parsePlist("bplist00 not really").has_value());
    EXPECT_FALSE(parsePlist("<plist><dict><key>a</key>").has_value());
}
