/*
 * Builds the property list form of a small device settings model and turns it into a Model that
 * tests can open contexts with. Two small helpers describe attributes and relationships, version()
 * assembles them into the entities of one version, and modelPlist() strings the versions together
 * for model() to parse. Nothing is cached or shared, so a caller may change the plist it gets
 * without touching that of another test.
 */
#pragma once
// A store model shaped like the settings model, in two versions: version 2
// adds Device.viewScaleY (default "3.0") and the UserInfo entity, and drops
// Device.obsolete.

#include <memory>

#include "platform/foundation/value.h"
#include "platform/store/store.h"

namespace storetest {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// A null default leaves the "Default" key out altogether instead of storing a null: attr("String")
// holds just the type, while attr("Integer16", 16) holds the type and 16.
inline Value attr(const char* type, Value def = {}) {
    Dictionary d{{"Type", type}};
    if (!def.isNull()) d["Default"] = def;
    return d;
}

// The destination and its inverse must both exist in the same version and name each other, or the
// model is refused. Renaming one side therefore means changing the other.
inline Value rel(const char* dest, const char* inverse, bool toMany, const char* rule = "Nullify") {
    return Dictionary{{"Destination", dest}, {"Inverse", inverse}, {"ToMany", toMany}, {"DeleteRule", rule}};
}

inline Dictionary version(int n) {
    // The to-many sides ask for Cascade, so the deletion of a device reaches what it owns; the
    // to-one sides further down keep the default "Nullify", so that the deletion of a member
    // leaves its owner in place.
    Dictionary device{{"Attributes", Dictionary{{"vid", attr("Integer64")},
                                                {"pid", attr("Integer64")},
                                                {"mid", attr("Integer64")},
                                                {"transport", attr("String")},
                                                {"name", attr("String")},
                                                {"buttonCount", attr("Integer16", 16)},
                                                {"actionDisabled", attr("Boolean")},
                                                {"cursorSpeedDate", attr("Date")},
                                                {"expansionData", attr("Dictionary")}}},
                      {"Relationships", Dictionary{{"applications", rel("Application", "device", true, "Cascade")},
                                                   {"cursorSpeeds", rel("CursorSpeed", "device", true, "Cascade")}}}};
    // A reference into device itself, so the additions below land in it. They must come before
    // entities is built, which takes device as it is at that point.
    Dictionary& deviceAttrs = *device["Attributes"].dictionary();
    if (n == 1) deviceAttrs["obsolete"] = attr("String");
    if (n >= 2) deviceAttrs["viewScaleY"] = attr("String", "3.0");
    Dictionary entities{
        {"Device", device},
        {"Application",
         Dictionary{{"Attributes", Dictionary{{"name", attr("String")},
                                              {"matchingKey", attr("String")},
                                              {"bookmark", attr("Binary")},
                                              {"setupCommand", attr("Dictionary")}}},
                    {"Relationships", Dictionary{{"device", rel("Device", "applications", false)},
                                                 {"actions", rel("Action", "application", true, "Cascade")}}}}},
        {"Action", Dictionary{{"Attributes", Dictionary{{"button", attr("Integer64")},
                                                        {"scroll", attr("String")},
                                                        {"modkeys", attr("Integer64")},
                                                        {"func", attr("Dictionary")}}},
                              {"Relationships", Dictionary{{"application", rel("Application", "actions", false)}}}}},
        {"CursorSpeed", Dictionary{{"Attributes", Dictionary{{"sensitivity", attr("String")},
                                                             {"disableAccl", attr("Boolean")},
                                                             {"index", attr("Integer16")},
                                                             {"ratio", attr("Double")}}},
                                   {"Relationships", Dictionary{{"device", rel("Device", "cursorSpeeds", false)}}}}},
    };
    if (n >= 2)
        entities["UserInfo"] = Dictionary{{"Attributes", Dictionary{{"qvDeviceSelectedIndex", attr("String")}}}};
    // The identifier is the number as text, so version(2) is known as "2".
    return Dictionary{{"Identifier", std::to_string(n)}, {"Entities", entities}};
}

// Versions 1 .. last.
inline Value modelPlist(int last = 2) {
    // The versions go in by rising number, the newest last. With last = 0 the list is empty, and
    // Model::fromPlist refuses a model without versions.
    Array versions;
    for (int n = 1; n <= last; ++n) versions.push_back(version(n));
    return Dictionary{{"Versions", versions}};
}

// Gives a null pointer when the plist is refused and drops the error text, so a test that opens a
// context with a null model should look here first. With last = 1 the model has obsolete but
// neither viewScaleY nor UserInfo.
inline std::shared_ptr<const platform::store::Model> model(int last = 2) {
    std::string error;
    auto m = platform::store::Model::fromPlist(modelPlist(last), &error);
    if (!m) return nullptr;
    return std::make_shared<const platform::store::Model>(std::move(*m));
}

}  // namespace storetest
