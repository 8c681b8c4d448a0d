#pragma once
// Filling printf-style formats that come from string tables, where "%@" stands
// for a string argument. Numbers are written in the C locale whatever the
// process's locale, and a format never reads an argument it was not given: a
// translated table is outside data, so a conversion without an argument writes
// nothing and a conversion of the wrong kind converts the argument.
//
// Understood: %@ %s %d %i %u %x %X %o %c %g %G %f %F %e %E %%, flags "-+ #0",
// a width and a precision (digits or *), the length modifiers h and hh (which
// narrow the number as C does) and l, ll, q, z, j, t (which change nothing:
// every integer argument is 64 bits wide), and positions ("%2$@").

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

class FormatArg {
public:
    FormatArg(std::string_view s) : v_(std::string(s)) {}
    FormatArg(const std::string& s) : v_(s) {}
    FormatArg(const char* s) : v_(std::string(s ? s : "")) {}
    FormatArg(int i) : v_(int64_t{i}) {}
    FormatArg(unsigned i) : v_(int64_t{i}) {}
    FormatArg(long i) : v_(int64_t{i}) {}
    FormatArg(unsigned long i) : v_(static_cast<int64_t>(i)) {}
    FormatArg(long long i) : v_(int64_t{i}) {}
    FormatArg(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
    FormatArg(double d) : v_(d) {}
    FormatArg(bool) = delete;  // say 0 or 1, or "YES"/"NO", on purpose

    bool isString() const { return v_.index() == 0; }
    bool isInteger() const { return v_.index() == 1; }
    const std::string& string() const { return std::get<0>(v_); }
    int64_t integer() const { return std::get<1>(v_); }
    double real() const { return std::get<2>(v_); }

private:
    std::variant<std::string, int64_t, double> v_;
};

// The format filled with the arguments in order (or by position).
std::string formatString(std::string_view format, std::initializer_list<FormatArg> args);
