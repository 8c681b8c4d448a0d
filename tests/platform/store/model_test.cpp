/*
 * Builds store models from property lists, good and broken, and checks what is accepted, what is
 * refused and how attribute values are converted on the way in. The broken models are small
 * dictionaries made with the helpers of store_model.h, while the good one comes from a fixture
 * file. Value checks run through conformValue, and for dictionaries its verdict is compared with
 * that of the binary property list writer, so that a value taken by an edit can still be saved.
 * The tests share no state and can run in any order.
 */
#include "platform/store/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/foundation/plist.h"
#include "store_model.h"
#include "support/test_home.h"

using namespace platform;
using namespace platform::store;
using storetest::attr;
using storetest::rel;

TEST(StoreModel, LoadsTheFileFormWithDefaultsAndInverses) {
    std::string error;
    auto model = Model::load(qvtest::fixture("store-model.plist"), &error);
    ASSERT_TRUE(model) << error;
    const auto& v = model->current();
    EXPECT_EQ(v.identifier, "1");
    const Entity* device = v.entity("Device");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->attribute("buttonCount")->type, AttributeType::Integer16);
    EXPECT_EQ(device->attribute("buttonCount")->defaultValue, Value(16));
    const Relationship* apps = device->relationship("applications");
    const Relationship* owner = v.entity("Application")->relationship("device");
    // Both pointers must be known to be set before the checks below read through them; a missing
    // relationship ends the test here instead of crashing it.
    ASSERT_TRUE(apps && owner);
    EXPECT_EQ(apps->deleteRule, DeleteRule::Cascade);
    EXPECT_EQ(owner->deleteRule, DeleteRule::Nullify);
    EXPECT_FALSE(owner->toMany);
    // The to-many side of a pair is the one the file stores.
    EXPECT_TRUE(apps->stored);
    EXPECT_FALSE(owner->stored);
    // Addresses are compared, not contents: destinationIndex must lead to the very element of
    // v.entities that the lookup by name returns.
    EXPECT_EQ(&v.entities[apps->destinationIndex], v.entity("Application"));
}

TEST(StoreModel, MissingOrMalformedModelsAreRefused) {
    std::string error;
    EXPECT_FALSE(Model::load("/nonexistent/Device.plist", &error));
    EXPECT_FALSE(error.empty());

    // Wraps the entities in one valid version with identifier "1", so that a refusal can come from
    // the entities alone.
    auto one = [](Dictionary entities) {
        return Value(Dictionary{{"Versions", Array{Dictionary{{"Identifier", "1"}, {"Entities", entities}}}}});
    };
    Dictionary okDevice{{"Attributes", Dictionary{{"vid", attr("Integer64")}}}};
    struct Case {
        const char* what;
        Value plist;
    };
    // Apart from the first few, which break the outer form, the cases break one rule inside an
    // entity. In "inverses disagree", apps and other both name Application.device as their
    // inverse, but device answers with other, so apps has no partner that points back. In "default
    // out of range", 70000 is an integer as asked but lies above 32767, the top of 16 signed bits.
    const Case cases[] = {
        {"not a dictionary", Value(Array{})},
        {"no versions", Value(Dictionary{{"Versions", Array{}}})},
        {"version without identifier", Value(Dictionary{{"Versions", Array{Dictionary{{"Entities", Dictionary{}}}}}})},
        {"duplicate version", Value(Dictionary{{"Versions", Array{storetest::version(1), storetest::version(1)}}})},
        {"unknown type", one({{"Device", Dictionary{{"Attributes", Dictionary{{"vid", attr("Integer128")}}}}}})},
        {"name that is no identifier",
         one({{"Device", Dictionary{{"Attributes", Dictionary{{"v id", attr("String")}}}}}})},
        {"entity name that is no identifier", one({{"Dev\"ice", okDevice}})},
        {"default of the wrong type",
         one({{"Device", Dictionary{{"Attributes", Dictionary{{"vid", attr("Integer64", "one")}}}}}})},
        {"default out of range",
         one({{"Device", Dictionary{{"Attributes", Dictionary{{"n", attr("Integer16", 70000)}}}}}})},
        {"destination missing",
         one({{"Device", Dictionary{{"Relationships", Dictionary{{"apps", rel("App", "d", true)}}}}}})},
        {"inverse missing",
         one({{"Device", Dictionary{{"Relationships", Dictionary{{"apps", rel("Application", "device", true)}}}}},
              {"Application", Dictionary{}}})},
        {"inverses disagree",
         one({{"Device", Dictionary{{"Relationships", Dictionary{{"apps", rel("Application", "device", true)},
                                                                 {"other", rel("Application", "device", true)}}}}},
              {"Application", Dictionary{{"Relationships", Dictionary{{"device", rel("Device", "other", false)}}}}}})},
        {"bad delete rule",
         one({{"Device", Dictionary{{"Relationships", Dictionary{{"me", rel("Device", "me", false, "Explode")}}}}}})},
    };
    for (const auto& c : cases) {
        // Without this, the text left by the previous case would satisfy the check that a refusal
        // explains itself.
        error.clear();
        EXPECT_FALSE(Model::fromPlist(c.plist, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The counterpart of the refusals: the same wrapper with a sound entity loads, so the wrapper
    // is not what failed above. It also shows that the error argument may be left out.
    EXPECT_TRUE(Model::fromPlist(one({{"Device", okDevice}})));
}

TEST(StoreModel, ValuesAreConformedToTheAttributeType) {
    struct Case {
        AttributeType type;
        Value in;
        // Two kinds of nothing are told apart here: nullopt means the value is refused, while an
        // optional holding a null Value means null is accepted and stays null, as in the last
        // case.
        std::optional<Value> out;
    };
    // Numbers convert only where nothing is lost: 2.0 becomes the integer 2, but 2.5 is refused,
    // and 4294967295 fits 64 signed bits but not 32. Text is not read as a number or a truth
    // value, so "2" and "YES" are refused.
    const Case cases[] = {
        {AttributeType::Integer16, 32767, Value(32767)},
        {AttributeType::Integer16, 32768, std::nullopt},
        {AttributeType::Integer32, 4294967295LL, std::nullopt},
        {AttributeType::Integer64, 4294967295LL, Value(4294967295LL)},
        {AttributeType::Integer64, 2.0, Value(2)},
        {AttributeType::Integer64, 2.5, std::nullopt},
        {AttributeType::Integer64, "2", std::nullopt},
        {AttributeType::Boolean, 1, Value(true)},
        {AttributeType::Boolean, "YES", std::nullopt},
        {AttributeType::Double, 3, Value(3.0)},
        {AttributeType::String, 3, std::nullopt},
        {AttributeType::Date, 3.0, std::nullopt},
        {AttributeType::Binary, Data{1, 2}, Value(Data{1, 2})},
        {AttributeType::Dictionary, Dictionary{{"k", Array{1}}}, Value(Dictionary{{"k", Array{1}}})},
        {AttributeType::Dictionary, Dictionary{{"k", Value()}}, std::nullopt},
        // Text a property list cannot hold would fail every later save.
        {AttributeType::Dictionary, Dictionary{{"k", "caf\xe9"}}, std::nullopt},
        {AttributeType::Dictionary, Dictionary{{"k", Array{std::string("a\0b", 3)}}}, std::nullopt},
        {AttributeType::Dictionary, Dictionary{{"\xff", 1}}, std::nullopt},
        {AttributeType::Dictionary, Dictionary{{"caf\xc3\xa9", "\xe2\x82\xac"}},
         Value(Dictionary{{"caf\xc3\xa9", "\xe2\x82\xac"}})},
        {AttributeType::Dictionary, Array{}, std::nullopt},
        {AttributeType::String, Value(), Value()},
    };
    for (const auto& c : cases) {
        auto got = conformValue(c.type, c.in);
        // This has to stop the test on a mismatch, because the lines below read c.out whenever got
        // holds a value.
        ASSERT_EQ(got.has_value(), c.out.has_value()) << attributeTypeName(c.type) << " " << describe(c.in);
        if (got) {
            EXPECT_EQ(*got, *c.out);
            // Equality of values does not by itself say that the kind was converted, so the type
            // is compared too: a 1 given to a Boolean attribute must come back as a Boolean.
            EXPECT_EQ(got->type(), c.out->type()) << attributeTypeName(c.type) << " " << describe(c.in);
        }
    }
}

// A dictionary attribute takes exactly the values that the save can write.
TEST(StoreModel, DictionaryValuesAreThoseTheWriterAccepts) {
    // Builds from the inside out, starting at the number 1, and alternates arrays and
    // dictionaries. The last step has depth - i equal to 1, so the outermost container is a
    // dictionary for any depth from 1 up: nested(2) gives a dictionary whose "k" holds the array
    // of 1.
    auto nested = [](int depth) {
        Value v = 1;
        for (int i = 0; i < depth; ++i) v = (depth - i) % 2 ? Value(Dictionary{{"k", v}}) : Value(Array{v});
        return v;
    };
    struct Case {
        const char* what;
        Value in;
        bool written;
    };
    // The pairs near a limit fix its exact place. Dates may run from -2147483648.0 up to, but not
    // including, 2147483648.0, so the half second after 2147483647 still passes while the half
    // second before the lower end does not. Containers may nest 256 deep, and 257 is one too many.
    // Keys must meet the same text rules as values.
    const Case cases[] = {
        {"empty", Dictionary{}, true},
        {"every leaf type",
         Dictionary{{"b", true}, {"i", -5}, {"r", 0.5}, {"s", ""}, {"t", Date{-1.5}}, {"d", Data{}}, {"u", Uid{7}}},
         true},
        {"integer extremes", Dictionary{{"lo", INT64_MIN}, {"hi", INT64_MAX}}, true},
        {"reals that are not finite", Dictionary{{"n", NAN}, {"i", -INFINITY}}, true},
        {"null in an array", Dictionary{{"k", Array{1, Value()}}}, false},
        {"four-byte text", Dictionary{{"\xf0\x9f\x90\xad", "\xf0\x9f\x90\xad"}}, true},
        {"overlong form", Dictionary{{"k", "\xc0\xaf"}}, false},
        {"encoded surrogate", Dictionary{{"k", "\xed\xa0\x80"}}, false},
        {"beyond U+10FFFF", Dictionary{{"k", "\xf4\x90\x80\x80"}}, false},
        {"cut sequence", Dictionary{{"k", "\xe2\x82"}}, false},
        {"NUL in a nested key", Dictionary{{"k", Dictionary{{std::string("a\0", 2), 1}}}}, false},
        {"latest date", Dictionary{{"t", Date{2147483647.5}}}, true},
        {"date past 32 bits", Dictionary{{"t", Date{2147483648.0}}}, false},
        {"earliest date", Dictionary{{"t", Date{-2147483648.0}}}, true},
        {"date before 32 bits", Dictionary{{"t", Date{-2147483648.5}}}, false},
        {"date not a number", Dictionary{{"t", Date{NAN}}}, false},
        {"deepest nesting", nested(256), true},
        {"nesting too deep", nested(257), false},
    };
    for (const auto& c : cases) {
        // A value of another type would be refused for that reason alone and would prove nothing
        // about its contents.
        ASSERT_TRUE(c.in.dictionary()) << c.what;
        // The writer and the conversion are held to the same expected answer, so a change to the
        // limits of one has to be made in the other as well.
        EXPECT_EQ(serializePlist(c.in, PlistFormat::Binary).has_value(), c.written) << c.what;
        EXPECT_EQ(conformValue(AttributeType::Dictionary, c.in).has_value(), c.written) << c.what;
    }
}
