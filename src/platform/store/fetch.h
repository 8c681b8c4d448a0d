#pragma once
// Fetch requests: an entity, a filter and an order.
//
//   FetchRequest r{"Device", Predicate::equal("vid", 0x46d) &&
//                            Predicate::equal("transport", "USB")};
//   r.sort = {{"name"}, {"index", false}};
//
// Without a sort the order is the insertion order (saved records first, in
// the order they were first inserted, then unsaved inserts); a sort is
// stable over that order, so equal keys keep it. Absent values sort first.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::store {

class Object;

class Predicate {
public:
    // Matches everything.
    Predicate() = default;

    // The attribute equals v (under Value's equality: YES == 1 == 1.0); a
    // null v is isNull(key).
    static Predicate equal(std::string key, Value v);
    // The attribute is absent, the to-one relationship is empty, or the
    // to-many relationship has no member.
    static Predicate isNull(std::string key);
    // The to-one relationship is that object, or the to-many relationship
    // holds it; related(key, nullptr) is isNull(key).
    static Predicate related(std::string key, const Object* object);

    friend Predicate operator&&(Predicate a, Predicate b);
    friend Predicate operator||(Predicate a, Predicate b);
    friend Predicate operator!(Predicate a);

    bool matches(const Object& object) const;

private:
    enum class Kind { True, Equal, IsNull, Related, And, Or, Not };
    Kind kind_ = Kind::True;
    std::string key_;
    Value value_;
    const Object* object_ = nullptr;
    std::vector<std::shared_ptr<const Predicate>> children_;
};

struct SortKey {
    SortKey(std::string k, bool up = true) : key(std::move(k)), ascending(up) {}
    std::string key;  // an attribute
    bool ascending = true;
};

struct FetchRequest {
    FetchRequest(std::string e, Predicate p = {}, std::vector<SortKey> s = {})
        : entity(std::move(e)), predicate(std::move(p)), sort(std::move(s)) {}
    std::string entity;
    Predicate predicate;
    std::vector<SortKey> sort;
};

// The order sorts use: absent first, then numbers by value, then strings,
// dates and data by bytes; values of different kinds by kind.
int compareValues(const Value& a, const Value& b);

}  // namespace platform::store
