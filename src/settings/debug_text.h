#pragma once
// The debug views' text of a dictionary attribute (an entity's expansion
// data, part names, set-up commands, function): the property list on one
// line, and back. Text that does not read as a dictionary is refused and
// nothing is stored.

#include <string>
#include <string_view>

namespace platform::store {
class Object;
}

// The attribute's property list on one line: each line of its XML form
// trimmed of surrounding white space and the lines joined without a
// separator. Line breaks inside the values are written as character
// references, so the text reads back to the same dictionary. "" without a
// value.
std::string VT812debugText(const platform::store::Object& object, const std::string& attribute);
// Stores the dictionary the text holds (an empty text stores none); false,
// and nothing stored, when the text is not a property-list dictionary.
bool VT812setDebugText(platform::store::Object& object, const std::string& attribute, std::string_view text);
