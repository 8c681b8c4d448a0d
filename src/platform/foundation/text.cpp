/*
 * Measures, validates and cuts UTF-8, compares and case-maps it through ICU, and turns numbers
 * into text and back. The loops over UTF-8 share one sequence decoder: validation stops at a byte
 * that begins no sequence, while measuring and cutting step over it as one byte. Formatting
 * switches the calling thread to the C locale for the length of a call, whereas parsing passes the
 * locale object to strtod_l. Collators are cached per thread, and an ICU failure ends in a
 * fallback answer, not an error.
 */
#include "platform/foundation/text.h"

#include <locale.h>
#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there
// do not begin one (overlong forms, surrogates and values above U+10FFFF are
// not well-formed).
size_t sequenceLength(std::string_view s, size_t i) {
    // Indexes without a bounds check, so i must lie inside s; the length test further down guards
    // the later bytes. Going through unsigned char keeps bytes from 0x80 up from comparing as
    // negative.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong two-byte forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // E0 needs a second byte of at least A0, or the character would fit in two bytes. ED stops
        // at 9F because ED A0 80 would spell the surrogate U+D800.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
        // pass U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (s.size() - i < n) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// The C locale as an object, made once; uselocale() switches only the
// calling thread, so other threads keep their own locale meanwhile.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

class CLocaleScope {
public:
    // previous_ is null when the C locale could not be made; the thread then keeps its locale and
    // the destructor has nothing to restore.
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : nullptr) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

std::string vformatC(const char* format, va_list args) {
    CLocaleScope scope;
    char buf[256];
    va_list copy;
    // The first pass uses up the list it is given, so it works on a copy and leaves args for the
    // second.
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the closing NUL: 255 characters still fit in buf, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The collation locale of the environment, as ICU names it ("de_DE"); ""
// for the root order.
std::string collationLocale() {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to empty text counts as unset and lets the next one decide.
        if (v && *v) {
            name = v;
            break;
        }
    }
    if (!name) return "";
    std::string s(name);
    // Cuts "de_DE.UTF-8@euro" to "de_DE", and "C.UTF-8" to "C", which the next test then
    // recognises.
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX") return "";
    return s;
}

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;

// Collators are made per thread (a collator is not to be shared while in use)
// and remade when the environment names another locale.
UCollator* collator(CompareOptions options) {
    struct Cache {
        std::string locale = "\x01";  // matches no real name: first use opens
        std::array<CollatorPtr, 4> byOptions;
    };
    thread_local Cache cache;
    std::string locale = collationLocale();
    // The slots hold collators of a single locale, so a change drops them all. A pointer handed
    // out earlier on this thread is dead afterwards.
    if (locale != cache.locale) {
        for (auto& c : cache.byOptions) c.reset();
        cache.locale = locale;
    }
    // Two option bits give four slots: CaseInsensitive | Numeric is 1 | 2 = 3.
    unsigned index = static_cast<unsigned>(options) & 3u;
    CollatorPtr& slot = cache.byOptions[index];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            ucol_close(c);
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
            // When both attempts fail the slot stays empty: compareLocalized falls back to byte
            // order, and the next call tries again.
            if (U_FAILURE(status)) {
                ucol_close(c);
                return nullptr;
            }
        }
        // Secondary strength ignores third-level differences, which include case, but still tells
        // accents apart.
        if (hasOption(options, CompareOptions::CaseInsensitive)) ucol_setStrength(c, UCOL_SECONDARY);
        if (hasOption(options, CompareOptions::Numeric)) ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        slot.reset(c);
    }
    return slot.get();
}

int byteCompare(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

struct CaseMapClose {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

enum class CaseOp { Lower, Fold };

std::optional<std::string> mapCase(std::string_view s, CaseOp op) {
    // ICU counts in int32_t; a quarter of its range leaves room for text that grows when mapped.
    if (s.size() > INT32_MAX / 4) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapClose> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) return std::nullopt;
    auto run = [&](std::string& out) {
        // ICU functions return at once when status already holds a failure, so the overflow of the
        // first run must be cleared before the second.
        status = U_ZERO_ERROR;
        int32_t cap = static_cast<int32_t>(out.size());
        int32_t srcLen = static_cast<int32_t>(s.size());
        return op == CaseOp::Lower ? ucasemap_utf8ToLower(map.get(), out.data(), cap, s.data(), srcLen, &status)
                                   : ucasemap_utf8FoldCase(map.get(), out.data(), cap, s.data(), srcLen, &status);
    };
    std::string out(s.size() + 16, '\0');
    int32_t n = run(out);
    // On overflow ICU returns the full length needed, so one more run is enough.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n) + 1, '\0');
        n = run(out);
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

// The decimal number at the start of s, as [+-]digits[.digits][e[+-]digits]
// (at least one digit in the mantissa); its length in bytes, 0 for none.
size_t leadingDecimal(std::string_view s) {
    size_t i = 0;
    auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    // A lone sign or point is no number, while "5." and ".5" are.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent counts only when a digit follows: in "12.5em" the e is left behind and the
        // length is 4.
        if (digit(j)) {
            while (digit(j)) ++j;
            i = j;
        }
    }
    return i;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = sequenceLength(utf8, i);
        if (n == 0) n = 1;
        // Only four-byte sequences lie above U+FFFF and take a surrogate pair: "a", "€" and an
        // emoji give 1 + 1 + 2 = 4.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string truncateUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return std::string(utf8);
    size_t end = 0;
    while (end < utf8.size()) {
        size_t n = sequenceLength(utf8, end);
        if (n == 0) n = 1;
        // With "a€" (1 + 3 bytes) and maxBytes 3, the euro sign would end at 4, so only "a" stays.
        if (end + n > maxBytes) break;
        end += n;
    }
    return std::string(utf8.substr(0, end));
}

int compareLocalized(std::string_view a, std::string_view b, CompareOptions options) {
    UCollator* c = collator(options);
    // ICU takes int32_t lengths; a longer text is ordered by its bytes instead.
    if (!c || a.size() > INT32_MAX || b.size() > INT32_MAX) return byteCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return byteCompare(a, b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string lowercased(std::string_view utf8) {
    auto r = mapCase(utf8, CaseOp::Lower);
    return r ? *r : std::string(utf8);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    auto fa = mapCase(a, CaseOp::Fold);
    auto fb = mapCase(b, CaseOp::Fold);
    // A text that could not be folded makes the answer false, since identical bytes have already
    // matched above.
    return fa && fb && *fa == *fb;
}

std::string formatG(double value) { return formatC("%g", value); }

std::string formatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformatC(format, args);
    va_end(args);
    return s;
}

std::optional<double> parseDouble(std::string_view text) {
    // strtod skips leading white space by itself, so it has to be refused here; trailing space is
    // caught by the end test below.
    if (text.empty() || isSpace(text.front()) || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    double d = cLocale() ? strtod_l(s.c_str(), &end, cLocale()) : std::strtod(s.c_str(), &end);
    // The number must reach the last byte: "12px" stops after 2 bytes and is refused.
    if (end != s.c_str() + s.size() || std::isnan(d)) return std::nullopt;
    return d;
}

double doubleValue(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    std::string_view rest = text.substr(start);
    size_t n = leadingDecimal(rest);
    if (n == 0) return 0.0;
    // Only the measured part is handed on: given all of "0x1F", strtod would answer 31, while
    // leadingDecimal stops after the 0.
    std::string s(rest.substr(0, n));
    return cLocale() ? strtod_l(s.c_str(), nullptr, cLocale()) : std::strtod(s.c_str(), nullptr);
}

}  // namespace platform
