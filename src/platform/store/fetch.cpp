/*
 * Builds filters as small trees, tests one object at a time against them, and ranks two values for
 * sorting. The operators wrap their operands in shared immutable nodes, so copies of a filter
 * share subtrees. Evaluation walks down from the root, and a leaf asks the object's entity what
 * its key is before reading it, so a key the entity lacks gives no match.
 */
#include "platform/store/fetch.h"

#include <algorithm>
#include <cstring>

#include "platform/store/object.h"

namespace platform::store {

Predicate Predicate::equal(std::string key, Value v) {
    if (v.isNull()) return isNull(std::move(key));
    Predicate p;
    p.kind_ = Kind::Equal;
    p.key_ = std::move(key);
    p.value_ = std::move(v);
    return p;
}

Predicate Predicate::isNull(std::string key) {
    Predicate p;
    p.kind_ = Kind::IsNull;
    p.key_ = std::move(key);
    return p;
}

Predicate Predicate::related(std::string key, const Object* object) {
    if (!object) return isNull(std::move(key));
    Predicate p;
    p.kind_ = Kind::Related;
    p.key_ = std::move(key);
    p.object_ = object;
    return p;
}

Predicate operator&&(Predicate a, Predicate b) {
    Predicate p;
    p.kind_ = Predicate::Kind::And;
    p.children_ = {std::make_shared<const Predicate>(std::move(a)), std::make_shared<const Predicate>(std::move(b))};
    return p;
}

Predicate operator||(Predicate a, Predicate b) {
    Predicate p;
    p.kind_ = Predicate::Kind::Or;
    p.children_ = {std::make_shared<const Predicate>(std::move(a)), std::make_shared<const Predicate>(std::move(b))};
    return p;
}

Predicate operator!(Predicate a) {
    Predicate p;
    p.kind_ = Predicate::Kind::Not;
    p.children_ = {std::make_shared<const Predicate>(std::move(a))};
    return p;
}

bool Predicate::matches(const Object& o) const {
    switch (kind_) {
        case Kind::True: return true;
        // The attribute test comes first, so an entity without the key never matches here, while
        // the negation of this filter does match its objects.
        case Kind::Equal: return o.entity().attribute(key_) && o.value(key_) == value_;
        case Kind::IsNull:
            if (o.entity().attribute(key_)) return o.value(key_).isNull();
            if (auto* r = o.entity().relationship(key_))
                return r->toMany ? o.objects(key_).empty() : o.object(key_) == nullptr;
            return false;
        case Kind::Related:
            if (auto* r = o.entity().relationship(key_)) {
                if (!r->toMany) return o.object(key_) == object_;
                // Members are compared by address, in a linear search.
                auto& many = o.objects(key_);
                return std::find(many.begin(), many.end(), object_) != many.end();
            }
            return false;
        case Kind::And: return children_[0]->matches(o) && children_[1]->matches(o);
        case Kind::Or: return children_[0]->matches(o) || children_[1]->matches(o);
        case Kind::Not: return !children_[0]->matches(o);
    }
    return false;
}

namespace {
int rank(const Value& v) {
    // Booleans, integers and reals share a rank so that they mix by value: 0.5, true, 2 is
    // ascending order.
    switch (v.type()) {
        case Value::Type::Null: return 0;
        case Value::Type::Boolean:
        case Value::Type::Integer:
        case Value::Type::Real: return 1;
        case Value::Type::String: return 2;
        case Value::Type::Date: return 3;
        case Value::Type::Data: return 4;
        default: return 5;
    }
}

template <class T>
int three(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int compareValues(const Value& a, const Value& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1:
            // Integers are compared as integers because a double would merge large neighbours such
            // as 9007199254740992 and 9007199254740993. With one real involved, both sides are
            // compared as doubles.
            if (a.type() != Value::Type::Real && b.type() != Value::Type::Real)
                return three(*a.integer(), *b.integer());
            return three(*a.real(), *b.real());
        case 2: return three(*a.string(), *b.string());
        case 3: return three(a.date()->seconds, b.date()->seconds);
        case 4: return three(*a.data(), *b.data());
        // Two nulls tie, as do two values of the last rank, whatever they contain.
        default: return 0;
    }
}

}  // namespace platform::store
