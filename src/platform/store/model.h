#pragma once
// The object model of a store: entities with typed optional attributes and
// relationships, in a history of versions.
//
// The model ships as a property list (XML or binary) of this form:
//
//   <dict>
//     <key>Versions</key>            oldest first; the last is the current one
//     <array>
//       <dict>
//         <key>Identifier</key> <string>1</string>     unique in the history
//         <key>Entities</key>
//         <dict>
//           <key>Device</key>                          entity name
//           <dict>
//             <key>Attributes</key>
//             <dict>
//               <key>vid</key>
//               <dict>
//                 <key>Type</key> <string>Integer64</string>
//                 <key>Default</key> <integer>0</integer>   optional
//               </dict>
//             </dict>
//             <key>Relationships</key>
//             <dict>
//               <key>applications</key>
//               <dict>
//                 <key>Destination</key> <string>Application</string>
//                 <key>Inverse</key>     <string>device</string>
//                 <key>ToMany</key>      <true/>           optional, NO
//                 <key>DeleteRule</key>  <string>Cascade</string>
//               </dict>                                optional, Nullify
//             </dict>
//           </dict>
//         </dict>
//       </dict>
//     </array>
//   </dict>
//
// Types: String, Integer16, Integer32, Integer64, Double, Boolean, Date,
// Binary, Dictionary (kept as a binary property list). Delete rules: Nullify,
// Cascade, Deny. Every relationship names its inverse, which must name it
// back. Entity, attribute and relationship names are identifiers (letters,
// digits and "_", not starting with a digit, at most 64 characters), because
// they name tables and columns of the store file. Every attribute is
// optional: absent is a value of its own.
//
// A later version may add and remove entities, attributes and
// relationships; a store file of an earlier version is migrated to the
// current one by adding what is new and dropping what is gone.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::store {

enum class AttributeType {
    String,
    Integer16,
    Integer32,
    Integer64,
    Double,
    Boolean,
    Date,
    Binary,
    Dictionary,
};

enum class DeleteRule { Nullify, Cascade, Deny };

std::optional<AttributeType> attributeTypeNamed(std::string_view name);
std::string_view attributeTypeName(AttributeType type);

// The value an attribute of this type stores for v: v itself in its
// canonical form (a Boolean attribute keeps a bool, an integer one an
// integer within its range), or nullopt when v does not fit the type or has
// no stored form (a dictionary that cannot be written as a property list).
// Null always fits (absent).
std::optional<Value> conformValue(AttributeType type, const Value& v);

// Names become table and column names of the file, so the model accepts
// only plain identifiers (letters, digits and "_", not starting with a
// digit, at most 64 bytes); names read from a file are held to the same.
bool isIdentifier(std::string_view s);

struct Attribute {
    std::string name;
    AttributeType type = AttributeType::String;
    Value defaultValue;  // null: none
};

struct Relationship {
    std::string name;
    std::string destination;
    std::string inverse;
    bool toMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
    // Filled in when the model is loaded:
    std::size_t destinationIndex = 0;  // entity index in the version
    std::size_t inverseIndex = 0;      // relationship index in the destination
    // The side whose membership the file stores (the to-many side of a
    // pair; of two alike, the one whose "Entity.name" sorts first).
    bool stored = false;
};

struct Entity {
    std::string name;
    std::vector<Attribute> attributes;        // name order
    std::vector<Relationship> relationships;  // name order

    // Index of an attribute or relationship by name.
    std::optional<std::size_t> attributeIndex(std::string_view name) const;
    std::optional<std::size_t> relationshipIndex(std::string_view name) const;
    const Attribute* attribute(std::string_view name) const;
    const Relationship* relationship(std::string_view name) const;
};

struct ModelVersion {
    std::string identifier;
    std::vector<Entity> entities;  // name order

    std::optional<std::size_t> entityIndex(std::string_view name) const;
    const Entity* entity(std::string_view name) const;
};

class Model {
public:
    // A model from its property-list form; nullopt with a reason in *error
    // when it is not a valid model.
    static std::optional<Model> fromPlist(const Value& plist, std::string* error = nullptr);
    // Reads the model file; a missing or unreadable file is a failure too.
    static std::optional<Model> load(const std::filesystem::path& file, std::string* error = nullptr);

    const ModelVersion& current() const { return versions_.back(); }
    const std::vector<ModelVersion>& versions() const { return versions_; }
    const ModelVersion* version(std::string_view identifier) const;

private:
    std::vector<ModelVersion> versions_;
};

}  // namespace platform::store
