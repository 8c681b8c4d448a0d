/*
 * Turns a property list into a checked model and decides which values an attribute may hold.
 * Loading runs from the file through the list of versions to each version's entities, attributes
 * and relationships; a second pass then links every relationship to its inverse by index. The
 * first error stops the load and leaves its text with the caller, so no partly built model is
 * returned. Defaults go through the same conformance check that is offered to other callers, and
 * the name lookups serve both the parsing and later use.
 */
#include "platform/store/model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"

namespace platform::store {
namespace {

struct TypeName {
    AttributeType type;
    std::string_view name;
};
// Read in both directions, by name when parsing and by type when naming. Names match exactly,
// including case.
constexpr TypeName kTypeNames[] = {
    {AttributeType::String, "String"},
    {AttributeType::Integer16, "Integer16"},
    {AttributeType::Integer32, "Integer32"},
    {AttributeType::Integer64, "Integer64"},
    {AttributeType::Double, "Double"},
    {AttributeType::Boolean, "Boolean"},
    {AttributeType::Date, "Date"},
    {AttributeType::Binary, "Binary"},
    {AttributeType::Dictionary, "Dictionary"},
};

// Finds a key whatever kind of value it holds, which lets the parser tell a missing key from one
// of the wrong kind.
const Value* lookup(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Gives the value as an integer within lo and hi, both inclusive, or nothing. Reals are accepted
// only when whole: for Integer16, 3.0 becomes 3, while 3.5 and 40000 are refused, the latter for
// exceeding 32767.
std::optional<Value> conformInteger(const Value& v, int64_t lo, int64_t hi) {
    int64_t n = 0;
    switch (v.type()) {
        case Value::Type::Boolean:
        case Value::Type::Integer: n = *v.integer(); break;
        case Value::Type::Real: {
            double d = *v.real();
            // These tests must precede the cast, which is undefined for a real outside the 64-bit
            // range. The bound lies a little inside 2^63 (about 9.223e18), so whole reals between
            // the two are refused even for Integer64.
            if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
            n = static_cast<int64_t>(d);
            break;
        }
        default: return std::nullopt;
    }
    if (n < lo || n > hi) return std::nullopt;
    return Value(static_cast<long long>(n));
}

// Stores the message if the caller wants one and returns nullopt, which converts to an optional of
// any type, so a parser can report and leave in one return statement.
struct Failure {
    std::string* error;
    std::nullopt_t operator()(std::string text) const {
        if (error) *error = std::move(text);
        return std::nullopt;
    }
};

// Works in two passes: the first collects all entities, the second resolves the references between
// them.
std::optional<ModelVersion> parseVersion(const Dictionary& d, const Failure& fail) {
    ModelVersion version;
    auto* id = stringAt(d, "Identifier");
    if (!id || id->empty()) return fail("a model version without an identifier");
    version.identifier = *id;
    auto* entities = dictionaryAt(d, "Entities");
    if (!entities) return fail("version " + *id + " has no entities");
    for (const auto& [name, value] : *entities) {
        auto* e = value.dictionary();
        if (!e || !isIdentifier(name)) return fail("bad entity " + name);
        Entity entity;
        entity.name = name;
        if (auto* attrs = dictionaryAt(*e, "Attributes")) {
            for (const auto& [an, av] : *attrs) {
                auto* ad = av.dictionary();
                auto* typeName = ad ? stringAt(*ad, "Type") : nullptr;
                auto type = typeName ? attributeTypeNamed(*typeName) : std::nullopt;
                if (!isIdentifier(an) || !type) return fail("bad attribute " + name + "." + an);
                Attribute a{an, *type, {}};
                // The dictionary pointer cannot be null here, since without it no type would have
                // been found and the attribute would have been rejected above.
                if (auto* def = lookup(*ad, "Default")) {
                    // The conformed value is kept, not the one written in the list: a default of
                    // 5.0 on an Integer16 attribute is stored as the integer 5.
                    auto conformed = conformValue(*type, *def);
                    if (!conformed) return fail("default of " + name + "." + an + " has the wrong type");
                    a.defaultValue = *conformed;
                }
                entity.attributes.push_back(std::move(a));
            }
        } else if (lookup(*e, "Attributes")) {
            // Leaving the key out is allowed and means no attributes; this is reached when the key
            // exists but does not hold a dictionary.
            return fail("bad attributes of " + name);
        }
        if (auto* rels = dictionaryAt(*e, "Relationships")) {
            for (const auto& [rn, rv] : *rels) {
                auto* rd = rv.dictionary();
                auto* dest = rd ? stringAt(*rd, "Destination") : nullptr;
                auto* inverse = rd ? stringAt(*rd, "Inverse") : nullptr;
                // Both ends must be named. A relationship may not share a name with an attribute,
                // because lookups by key try attributes first (see Predicate::matches) and would
                // hide it; the attributes are already complete at this point.
                if (!isIdentifier(rn) || !dest || !inverse || entity.attribute(rn))
                    return fail("bad relationship " + name + "." + rn);
                Relationship r;
                r.name = rn;
                r.destination = *dest;
                r.inverse = *inverse;
                if (auto* tm = lookup(*rd, "ToMany")) {
                    // Only a real boolean is accepted, so an integer 1 fails. Without the key the
                    // field keeps its initial value.
                    if (tm->type() != Value::Type::Boolean) return fail("bad ToMany of " + name + "." + rn);
                    r.toMany = *tm->boolean();
                }
                // A value that is not a string fails in the same way as an unknown rule name.
                if (auto* rule = lookup(*rd, "DeleteRule")) {
                    auto* s = rule->string();
                    if (s && *s == "Nullify")
                        r.deleteRule = DeleteRule::Nullify;
                    else if (s && *s == "Cascade")
                        r.deleteRule = DeleteRule::Cascade;
                    else if (s && *s == "Deny")
                        r.deleteRule = DeleteRule::Deny;
                    else
                        return fail("bad delete rule of " + name + "." + rn);
                }
                entity.relationships.push_back(std::move(r));
            }
        } else if (lookup(*e, "Relationships")) {
            return fail("bad relationships of " + name);
        }
        version.entities.push_back(std::move(entity));
    }
    // Resolve and check every inverse pair.
    for (auto& entity : version.entities) {
        // This has to wait until all entities are parsed, as a destination may come later in the
        // list. The indexes stored below are positions in these vectors, so reordering the
        // entities or relationships afterwards would break them.
        for (auto& r : entity.relationships) {
            auto di = version.entityIndex(r.destination);
            if (!di) return fail(entity.name + "." + r.name + " names no entity " + r.destination);
            auto& dest = version.entities[*di];
            auto ii = dest.relationshipIndex(r.inverse);
            if (!ii) return fail(entity.name + "." + r.name + " has no inverse " + r.inverse);
            auto& inv = dest.relationships[*ii];
            // Each side must name the other. A relationship that is its own inverse, such as
            // Person.friends with the inverse friends, passes because both references are then the
            // same object.
            if (inv.destination != entity.name || inv.inverse != r.name)
                return fail(entity.name + "." + r.name + " and its inverse disagree");
            r.destinationIndex = *di;
            r.inverseIndex = *ii;
            // Picks one side of each pair to be written to the file, and gives the same verdict
            // when reached from either side. If the sides differ, the to-many one is stored:
            // Folder.items rather than Item.folder. Otherwise the smaller full name wins, so A.x
            // is stored and B.y is not. The comparison includes equality so that a relationship
            // that is its own inverse is stored too.
            if (r.toMany != inv.toMany)
                r.stored = r.toMany;
            else
                r.stored = (entity.name + "." + r.name) <= (dest.name + "." + inv.name);
        }
    }
    return version;
}

}  // namespace

std::optional<AttributeType> attributeTypeNamed(std::string_view name) {
    for (auto& t : kTypeNames)
        if (t.name == name) return t.type;
    return std::nullopt;
}

// Answers an empty name for a type that is not in the table.
std::string_view attributeTypeName(AttributeType type) {
    for (auto& t : kTypeNames)
        if (t.type == type) return t.name;
    return "";
}

namespace {

// The property-list writer's limits: containers nest at most this deep, and
// a date keeps whole seconds in 32 bits.
constexpr int kPlistMaxDepth = 256;

// The zero byte needs its own test because it is valid UTF-8.
bool writableText(const std::string& s) { return s.find('\0') == std::string::npos && isValidUtf8(s); }

// Whether serializePlist would write the value, decided on the tree itself:
// a temporary action's function is set thousands of times while the action
// lists are built, and writing each one out only to look at the outcome
// cost more than everything else those lists do.
bool hasPlistForm(const Value& v, int depth) {
    // The outermost value has depth 0 and leaves count as well, so a value 256 levels down passes
    // and one at 257 does not. Testing before descending also bounds the recursion.
    if (depth > kPlistMaxDepth) return false;
    switch (v.type()) {
        // Only a null inside a container gets here from conformValue, which accepts a null at the
        // top before calling this.
        case Value::Type::Null: return false;
        case Value::Type::String: return writableText(*v.string());
        case Value::Type::Date: {
            // Rounding down comes first, so 2147483647.9 still fits while 2147483648.0 does not. A
            // NaN fails both comparisons and is refused.
            const double whole = std::floor(v.date()->seconds);
            return whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max();
        }
        case Value::Type::Array:
            // An empty container passes, since there is no element to object.
            return std::all_of(v.array()->begin(), v.array()->end(),
                               [depth](const Value& e) { return hasPlistForm(e, depth + 1); });
        case Value::Type::Dictionary:
            return std::all_of(v.dictionary()->begin(), v.dictionary()->end(), [depth](const auto& entry) {
                return writableText(entry.first) && hasPlistForm(entry.second, depth + 1);
            });
        default: return true;
    }
}

}  // namespace

// Accepts 1 to 64 ASCII letters, digits and underscores, not starting with a digit. As a dot is
// excluded, a joined "Entity.name" can be split in only one way.
bool isIdentifier(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    if (s[0] >= '0' && s[0] <= '9') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// An empty optional means the value is refused, whereas a null Value inside it means absent, which
// each type accepts. Only the numeric and boolean types convert; the others take a value of their
// own kind unchanged.
std::optional<Value> conformValue(AttributeType type, const Value& v) {
    if (v.isNull()) return Value();
    switch (type) {
        case AttributeType::String:
            if (v.string()) return v;
            return std::nullopt;
        case AttributeType::Integer16:
            return conformInteger(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
        case AttributeType::Integer32:
            return conformInteger(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        case AttributeType::Integer64:
            return conformInteger(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        case AttributeType::Double:
            // Integers are widened to a double, so those beyond 2^53 may be rounded.
            if (v.isNumber()) return Value(*v.real());
            return std::nullopt;
        case AttributeType::Boolean:
            // Any number other than zero becomes true, including 0.5 and -1.
            if (v.isNumber()) return Value(*v.real() != 0.0);
            return std::nullopt;
        case AttributeType::Date:
            if (v.type() == Value::Type::Date) return v;
            return std::nullopt;
        case AttributeType::Binary:
            if (v.data()) return v;
            return std::nullopt;
        case AttributeType::Dictionary:
            // Refused here rather than at the save: a dictionary without a
            // property-list form (a null inside, text that is not UTF-8 ...)
            // would otherwise fail that save and every later one.
            if (v.dictionary() && hasPlistForm(v, 0)) return v;
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Every read of an attribute looks its name up, so names are told apart by
// length and first byte before they are compared whole.
template <class Named>
std::optional<std::size_t> indexByName(const std::vector<Named>& list, std::string_view n) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& name = list[i].name;
        // The emptiness test guards n[0], which an empty view does not have.
        if (name.size() == n.size() && (n.empty() || name[0] == n[0]) && name == n) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> Entity::attributeIndex(std::string_view n) const { return indexByName(attributes, n); }

std::optional<std::size_t> Entity::relationshipIndex(std::string_view n) const { return indexByName(relationships, n); }

// The pointer leads into the entity's own vector, so it lasts only while that vector is neither
// changed nor destroyed.
const Attribute* Entity::attribute(std::string_view n) const {
    auto i = attributeIndex(n);
    return i ? &attributes[*i] : nullptr;
}

const Relationship* Entity::relationship(std::string_view n) const {
    auto i = relationshipIndex(n);
    return i ? &relationships[*i] : nullptr;
}

std::optional<std::size_t> ModelVersion::entityIndex(std::string_view n) const { return indexByName(entities, n); }

const Entity* ModelVersion::entity(std::string_view n) const {
    auto i = entityIndex(n);
    return i ? &entities[*i] : nullptr;
}

// Versions keep the order of the list. One bad version rejects the whole model.
std::optional<Model> Model::fromPlist(const Value& plist, std::string* error) {
    Failure fail{error};
    auto* root = plist.dictionary();
    auto* versions = root ? arrayAt(*root, "Versions") : nullptr;
    if (!versions || versions->empty()) return fail("the model has no versions");
    Model model;
    std::set<std::string> ids;
    for (const auto& v : *versions) {
        auto* d = v.dictionary();
        if (!d) return fail("a model version is not a dictionary");
        auto version = parseVersion(*d, fail);
        // The message has already been set by parseVersion, so it is not replaced here.
        if (!version) return std::nullopt;
        // Identifiers must be unique because version() returns the first match and would never
        // reach a second one.
        if (!ids.insert(version->identifier).second) return fail("version " + version->identifier + " appears twice");
        model.versions_.push_back(std::move(*version));
    }
    return model;
}

std::optional<Model> Model::load(const std::filesystem::path& file, std::string* error) {
    auto plist = readPlistFile(file);
    if (!plist) {
        if (error) *error = "no readable model at " + file.string();
        return std::nullopt;
    }
    return fromPlist(*plist, error);
}

// Null for an unknown identifier; otherwise a pointer into the model, valid no longer than the
// model itself.
const ModelVersion* Model::version(std::string_view identifier) const {
    for (auto& v : versions_)
        if (v.identifier == identifier) return &v;
    return nullptr;
}

}  // namespace platform::store
