#include "platform/store/model.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(apps && owner);
    EXPECT_EQ(apps->deleteRule, DeleteRule::Cascade);
    EXPECT_EQ(owner->deleteRule, DeleteRule::Nullify);
    EXPECT_FALSE(owner->toMany);
    // The to-many side of a pair is the one the file stores.
    EXPECT_TRUE(apps->stored);
    EXPECT_FALSE(owner->stored);
    EXPECT_EQ(&v.entities[apps->destinationIndex], v.entity("Application"));
}

TEST(StoreModel, MissingOrMalformedModelsAreRefused) {
    std::string error;
    EXPECT_FALSE(Model::load("/nonexistent/Device.plist", &error));
    EXPECT_FALSE(error.empty());

    auto one = [](Dictionary entities) {
        return Value(Dictionary{{"Versions", Array{Dictionary{{"Identifier", "1"}, {"Entities", entities}}}}});
    };
    Dictionary okDevice{{"Attributes", Dictionary{{"vid", attr("Integer64")}}}};
    struct Case {
        const char* what;
        Value plist;
    };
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
        error.clear();
        EXPECT_FALSE(Model::fromPlist(c.plist, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_TRUE(Model::fromPlist(one({{"Device", okDevice}})));
}

TEST(StoreModel, ValuesAreConformedToTheAttributeType) {
    struct Case {
        AttributeType type;
        Value in;
        std::optional<Value> out;
    };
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
        ASSERT_EQ(got.has_value(), c.out.has_value()) << attributeTypeName(c.type) << " " << describe(c.in);
        if (got) {
            EXPECT_EQ(*got, *c.out);
            EXPECT_EQ(got->type(), c.out->type()) << attributeTypeName(c.type) << " " << describe(c.in);
        }
    }
}
