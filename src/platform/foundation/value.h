#pragma once
// The property-list value: what property lists, user defaults, registry
// properties, archives and the store's dictionary attributes hold.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Seconds since 2001-01-01 00:00:00 UTC, the platform's absolute time.
struct Date {
    double seconds = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// The reference of a keyed archive to one of its objects.
struct Uid {
    uint64_t index = 0;
    friend bool operator==(const Uid&, const Uid&) = default;
};

using Data = std::vector<uint8_t>;
class Value;
using Array = std::vector<Value>;
// Keys in byte order, so iteration (and every file written from it) is stable.
using Dictionary = std::map<std::string, Value, std::less<>>;

class Value {
public:
    enum class Type { Null, Boolean, Integer, Real, String, Date, Data, Array, Dictionary, Uid };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t{i}) {}
    Value(unsigned i) : v_(int64_t{i}) {}
    Value(long i) : v_(int64_t{i}) {}
    Value(unsigned long i) : v_(static_cast<int64_t>(i)) {}
    Value(long long i) : v_(int64_t{i}) {}
    Value(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(Uid u) : v_(u) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Boolean || type() == Type::Integer || type() == Type::Real; }

    // Typed accessors. A value of another type answers absent (nullopt or
    // nullptr), never a converted guess; the three number types read as each
    // other, as one number class holds them all on the platform.
    std::optional<bool> boolean() const;
    std::optional<int64_t> integer() const;  // a real is truncated toward zero
    std::optional<double> real() const;
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    std::optional<Date> date() const;
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&v_); }
    std::optional<Uid> uid() const;

    // Dictionary lookup: nullptr when this is not a dictionary or lacks the key.
    const Value* find(std::string_view key) const;

    // Equality as the platform's objects compare: YES, 1 and 1.0 are equal;
    // arrays and dictionaries compare deeply.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Date, Data, Array, Dictionary, Uid> v_;
};

// Lookups that answer absent for a missing key or a value of the wrong type.
const std::string* stringAt(const Dictionary& d, std::string_view key);
std::optional<int64_t> integerAt(const Dictionary& d, std::string_view key);
std::optional<double> realAt(const Dictionary& d, std::string_view key);
std::optional<bool> booleanAt(const Dictionary& d, std::string_view key);
const Dictionary* dictionaryAt(const Dictionary& d, std::string_view key);
const Array* arrayAt(const Dictionary& d, std::string_view key);
const Data* dataAt(const Dictionary& d, std::string_view key);
std::optional<Date> dateAt(const Dictionary& d, std::string_view key);

// A short human-readable form for logs and test failures.
std::string describe(const Value& v);
// Lets test frameworks print values.
void PrintTo(const Value& v, std::ostream* os);

}  // namespace platform
