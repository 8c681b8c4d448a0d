#pragma once
// Property lists, XML and binary, through libplist.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform {

enum class PlistFormat { Xml, Binary };

// Reads a property list of either format. Answers nullopt for anything that
// is not one, and for one too large to build: more than 64 MiB of input, or
// a binary list whose shared objects would expand to more objects than it
// has bytes, or to more than 64 MiB of text and data. Never throws.
std::optional<Value> parsePlist(std::string_view bytes);
std::optional<Value> readPlistFile(const std::filesystem::path& file);

// Serialises a value. Null has no property-list form: a value that is or
// contains null answers nullopt, as does a string or dictionary key that is
// not UTF-8 or holds a NUL byte. In XML a UID is the dictionary
// { "CF$UID" = n }; parsePlist reads that form back as a UID.
std::optional<std::string> serializePlist(const Value& value, PlistFormat format);

// Writes the file through a temporary name and a rename, so a reader sees the
// old or the new content, never a part. Creates missing parent folders.
bool writePlistFile(const std::filesystem::path& file, const Value& value, PlistFormat format = PlistFormat::Xml);

}  // namespace platform
