/*
 * Converts values on their way into stored objects, so that an attribute holds either a value of
 * its declared type or none. VT812storedValue decides the stored form, and the setters and both
 * copy overloads go through it before they call setValue. It has three outcomes: a value to store,
 * a null Value that clears the attribute, and nullopt for an unknown key or a wrong type. Writes
 * are skipped where the object already holds the same value with the same type.
 */
#include "settings/dictionaries.h"

#include "platform/store/model.h"

using platform::Dictionary;
using platform::Value;
using platform::store::Object;

namespace {

// For other entities and keys, zero and the empty string are real values and are stored as such.
bool zeroMeansNone(const Object& object, const std::string& key) {
    return object.entityName() == "Action" && (key == "button" || key == "modkeys" || key == "scroll");
}

}  // namespace

std::optional<Value> VT812storedValue(const Object& object, const std::string& key, const Value& value) {
    const platform::store::Attribute* attribute = object.entity().attribute(key);
    if (!attribute) return std::nullopt;
    auto conformed = platform::store::conformValue(attribute->type, value);
    if (!conformed) return std::nullopt;
    if (auto* d = conformed->dictionary(); d && d->empty()) return Value();
    if (zeroMeansNone(object, key)) {
        if (auto* s = conformed->string(); s && s->empty()) return Value();
        // The type test limits this to true integers: a button of 0 becomes none, while a value of
        // another type that also reads as 0 is kept.
        if (auto i = conformed->integer(); i && *i == 0 && conformed->type() == Value::Type::Integer) return Value();
    }
    return conformed;
}

bool VT812setStoredValue(Object& object, const std::string& key, const Value& value) {
    auto stored = VT812storedValue(object, key, value);
    if (!stored) return false;
    // Equality alone is not enough here, as values of different types can compare equal. An
    // unchanged value still answers true, since the object already holds what was asked for.
    if (object.value(key) == *stored && object.value(key).type() == stored->type()) return true;
    return object.setValue(key, *stored);
}

void setStoredDictionaryEntry(Object& object, const std::string& attribute, const std::string& key,
                              const Value& value) {
    // The edit is made on a copy, and a missing dictionary starts as an empty one. Removing the
    // last entry therefore stores none, not an empty dictionary.
    const Dictionary* current = object.value(attribute).dictionary();
    Dictionary d = current ? *current : Dictionary{};
    if (value.isNull())
        d.erase(key);
    else
        d[key] = value;
    VT812setStoredValue(object, attribute, Value(std::move(d)));
}

Dictionary VT812managedObjectToDictionary(const Object& object) {
    Dictionary out;
    for (const auto& attribute : object.entity().attributes) {
        const Value& v = object.value(attribute.name);
        if (!v.isNull()) out.emplace(attribute.name, v);
    }
    return out;
}

namespace {

template <class Lookup>
int copyAttributes(Lookup lookup, Object& object, const std::set<std::string>& excluded) {
    int refused = 0;
    for (const auto& attribute : object.entity().attributes) {
        if (excluded.count(attribute.name)) continue;
        const Value* source = lookup(attribute.name);
        // Stays null when the source has no value or a refused one, so the code below clears the
        // attribute. Only the refused case is counted.
        Value wanted;
        if (source && !source->isNull()) {
            auto stored = VT812storedValue(object, attribute.name, *source);
            if (stored)
                wanted = std::move(*stored);
            else
                ++refused;  // the wrong type counts as absent
        }
        const Value& current = object.value(attribute.name);
        if (current.isNull() && wanted.isNull()) continue;
        // Equal under the platform's equality, but a boolean stays a boolean.
        if (current == wanted && current.type() == wanted.type()) continue;
        object.setValue(attribute.name, wanted);
    }
    return refused;
}

}  // namespace

int VT812setDictionaryToManagedObject(const Dictionary& source, Object& object,
                                      const std::set<std::string>& excludedKeys) {
    return copyAttributes(
        [&](const std::string& key) -> const Value* {
            auto it = source.find(key);
            return it == source.end() ? nullptr : &it->second;
        },
        object, excludedKeys);
}

int VT812setDictionaryToManagedObject(const Object& source, Object& object, const std::set<std::string>& excludedKeys) {
    return copyAttributes(
        [&](const std::string& key) -> const Value* {
            // The two objects may be of different entities. An attribute the source does not
            // declare is answered as absent, which clears it in the target.
            if (!source.entity().attribute(key)) return nullptr;
            return &source.value(key);
        },
        object, excludedKeys);
}

void VT812initAttributesOfManagedObject(Object& object) {
    for (const auto& attribute : object.entity().attributes)
        if (!object.value(attribute.name).isNull()) object.setValue(attribute.name, Value());
}
