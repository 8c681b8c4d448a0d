#pragma once
// Keyed archives: the property-list form in which the platform's keyed
// archiver stores an object graph ("$archiver", "$version", "$top",
// "$objects"), limited to the property-list classes. Setting files carry a
// dictionary in this form, so the reader treats its input as hostile: only
// the classes below are accepted, every reference is bounds-checked, cycles
// and runaway nesting or expansion are refused.
//
// Accepted objects: strings (plain, or NSString / NSMutableString with
// "NS.string"), numbers and booleans (plain), data (plain, or NSData /
// NSMutableData with "NS.data"), dates (NSDate with "NS.time"), arrays
// (NSArray / NSMutableArray with "NS.objects") and dictionaries
// (NSDictionary / NSMutableDictionary with "NS.keys" and "NS.objects",
// string keys only).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"

namespace platform {

// Limits of what an archive may hold; the writer keeps to them too, so that
// everything it writes can be read back.
inline constexpr size_t kMaxArchiveBytes = size_t{32} << 20;
inline constexpr size_t kMaxArchiveObjects = size_t{1} << 20;  // entries of "$objects"
inline constexpr size_t kMaxArchiveValues = size_t{1} << 21;   // values after expanding shared references
inline constexpr int kMaxArchiveDepth = 64;                    // nesting of arrays and dictionaries

// Archives a dictionary of strings, numbers, booleans, dates, data, arrays
// and dictionaries as the root object. Answers nullopt for any other root,
// for a null or UID anywhere inside, and beyond the limits above.
std::optional<std::string> archiveRoot(const Value& root, PlistFormat format = PlistFormat::Binary);

// The root object of an archive, which must be a dictionary. Answers nullopt
// for anything that is not such an archive; never throws.
std::optional<Value> unarchiveRoot(std::string_view bytes);

}  // namespace platform
