/*
 * Reads, compares and prints a property-list value held in one variant. The number accessors
 * switch on the stored type and convert between boolean, integer and real; the others answer just
 * for their own type. The keyed helpers look an entry up and pass it to the matching accessor, so
 * they share its conversions and its absent answers. Pointers they return lead into the dictionary
 * itself and last no longer than the entry. Equality and the printed form recurse through arrays
 * and dictionaries.
 */
#include "platform/foundation/value.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace platform {

std::optional<bool> Value::boolean() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        // NaN compares unequal to 0.0 and so reads as true.
        case Type::Real: return std::get<double>(v_) != 0.0;
        default: return std::nullopt;
    }
}

std::optional<int64_t> Value::integer() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: {
            double d = std::get<double>(v_);
            // NaN fails both range tests below and would reach the cast, so it has to leave first.
            if (std::isnan(d)) return std::nullopt;
            // Out-of-range reals saturate instead of invoking undefined conversion.
            if (d >= 9.2233720368547758e18) return INT64_MAX;
            if (d <= -9.2233720368547758e18) return INT64_MIN;
            // What gets here lies strictly between -2^63 and 2^63, so the cast fits; -2.7 becomes
            // -2.
            return static_cast<int64_t>(d);
        }
        default: return std::nullopt;
    }
}

std::optional<double> Value::real() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
        // Integers beyond 2^53 may round: 9007199254740993 reads as 9007199254740992.0.
        case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        default: return std::nullopt;
    }
}

std::optional<Date> Value::date() const {
    if (auto* d = std::get_if<Date>(&v_)) return *d;
    return std::nullopt;
}

std::optional<Uid> Value::uid() const {
    if (auto* u = std::get_if<Uid>(&v_)) return *u;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const Dictionary* d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

bool operator==(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // One real operand makes both compare as doubles. Without one, the integer forms compare
        // exactly, so YES equals 1 but not 2.
        if (a.type() == Value::Type::Real || b.type() == Value::Type::Real) return *a.real() == *b.real();
        return *a.integer() == *b.integer();
    }
    // Values of different types are unequal here. Containers compare their elements through this
    // same operator, so an array holding 1 equals one holding 1.0.
    return a.v_ == b.v_;
}

namespace {
template <class T>
const T* at(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}
}  // namespace

const std::string* stringAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->string() : nullptr;
}
// A real under the key is truncated, so 2.7 gives 2; a missing key and a non-number look the same
// to the caller.
std::optional<int64_t> integerAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->integer() : std::nullopt;
}
std::optional<double> realAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->real() : std::nullopt;
}
std::optional<bool> booleanAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->boolean() : std::nullopt;
}
const Dictionary* dictionaryAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->dictionary() : nullptr;
}
const Array* arrayAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->array() : nullptr;
}
const Data* dataAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->data() : nullptr;
}
std::optional<Date> dateAt(const Dictionary& d, std::string_view key) {
    auto* v = at<Value>(d, key);
    return v ? v->date() : std::nullopt;
}

std::string describe(const Value& v) {
    char buf[64];
    switch (v.type()) {
        case Value::Type::Null: return "null";
        case Value::Type::Boolean: return *v.boolean() ? "YES" : "NO";
        case Value::Type::Integer: return std::to_string(*v.integer());
        // Seventeen significant digits are enough to read the same double back, and the longest
        // such text, 24 characters, fits the buffer.
        case Value::Type::Real: std::snprintf(buf, sizeof buf, "%.17g", *v.real()); return buf;
        case Value::Type::String: return '"' + *v.string() + '"';
        case Value::Type::Date: std::snprintf(buf, sizeof buf, "<date %.3f>", v.date()->seconds); return buf;
        case Value::Type::Data: return "<" + std::to_string(v.data()->size()) + " bytes>";
        case Value::Type::Uid: return "<uid " + std::to_string(v.uid()->index) + ">";
        case Value::Type::Array: {
            std::string s = "(";
            // The opening bracket is one character, so a longer text means an element came before
            // and a separator is due: 1 and YES give (1, YES).
            for (const Value& e : *v.array()) s += (s.size() > 1 ? ", " : "") + describe(e);
            return s + ")";
        }
        case Value::Type::Dictionary: {
            std::string s = "{";
            for (const auto& [k, e] : *v.dictionary()) s += (s.size() > 1 ? "; " : "") + k + " = " + describe(e);
            return s + "}";
        }
    }
    return "?";
}

void PrintTo(const Value& v, std::ostream* os) { *os << describe(v); }

}  // namespace platform
