#pragma once
// Text helpers: UTF-16 lengths (every length limit counts UTF-16 code units),
// localised comparison through ICU, and number text in the C locale, so that
// a process running in a comma locale still writes and reads "0.5".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 code units of a UTF-8 text: a character outside the Basic
// Multilingual Plane counts 2; every byte that is not part of a well-formed
// sequence counts 1 (as the platform's lossy conversion gives one
// replacement character for it).
size_t utf16Length(std::string_view utf8);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The longest prefix of at most maxBytes bytes that does not split a
// well-formed character. Stray invalid bytes count as one-byte characters.
std::string truncateUtf8(std::string_view utf8, size_t maxBytes);

enum class CompareOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,  // "a" equals "A"; accents still count
    Numeric = 2,          // digits inside texts compare by value: "File 9" < "File 10"
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(CompareOptions set, CompareOptions o) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(o)) != 0;
}

// Compares in the user's collation order (the locale of LC_ALL, else
// LC_COLLATE, else LANG; the root order for none, "C" or "POSIX").
// Answers -1, 0 or 1. Texts the collator finds equal answer 0 even where
// their bytes differ.
int compareLocalized(std::string_view a, std::string_view b, CompareOptions options = CompareOptions::None);

// Locale-independent lower case (full Unicode mapping: "ÄSS" -> "äss").
std::string lowercased(std::string_view utf8);
// Equal under Unicode case folding ("Straße" equals "STRASSE").
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// printf "%g" of the value in the C locale, whatever the process's locale.
std::string formatG(double value);
// printf-style formatting in the C locale.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The number that the whole text spells in the C locale (as strtod reads it,
// decimal, hexadecimal and "inf" included). Answers nullopt for empty text,
// surrounding white space, trailing garbage and NaN: a NaN passes every
// range check a caller makes, so it is never handed out as a number.
std::optional<double> parseDouble(std::string_view text);

// The platform's lenient reading of a stored text: leading white space is
// skipped, the longest leading decimal number ([+-]digits[.digits][e[+-]digits])
// is read in the C locale and the rest ignored; 0 when there is no number.
// Overflow gives +-HUGE_VAL.
double doubleValue(std::string_view text);

}  // namespace platform
