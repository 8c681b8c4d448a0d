#pragma once
// Copying between stored objects and dictionaries: "differing values are set,
// absent keys clear".
//
// Values come from outside (setting files, the pasteboard, definitions), so
// each is checked against the attribute's declared type: a value of the wrong
// type counts as absent (the attribute is cleared), never stored. Keys that
// are not attributes are ignored. A dictionary attribute that becomes empty
// is stored as none.

#include <set>
#include <string>

#include "platform/foundation/value.h"
#include "platform/store/object.h"

// Every attribute of the object's entity that has a value, under its name.
platform::Dictionary VT812managedObjectToDictionary(const platform::store::Object& object);

// For every attribute of the object's entity but the excluded ones: the
// source's value is stored unless both are none or they are equal. Answers
// the number of source values refused for their type (each cleared the
// attribute instead).
int VT812setDictionaryToManagedObject(const platform::Dictionary& source, platform::store::Object& object,
                                      const std::set<std::string>& excludedKeys = {});
int VT812setDictionaryToManagedObject(const platform::store::Object& source, platform::store::Object& object,
                                      const std::set<std::string>& excludedKeys = {});
// Every attribute that has a value is set to none.
void VT812initAttributesOfManagedObject(platform::store::Object& object);

// The form an attribute stores for a value: an empty dictionary, and for
// the Action entity a zero button or modifier set and an empty scroll name,
// become none; a value of the wrong type is nullopt.
std::optional<platform::Value> VT812storedValue(const platform::store::Object& object, const std::string& key,
                                                const platform::Value& value);
// Stores v in its stored form; false (nothing stored) for the wrong type.
bool VT812setStoredValue(platform::store::Object& object, const std::string& key, const platform::Value& value);
// Sets the entry under key of the object's dictionary attribute (a null
// value removes it) and stores the dictionary as VT812setStoredValue does.
void setStoredDictionaryEntry(platform::store::Object& object, const std::string& attribute, const std::string& key,
                              const platform::Value& value);
