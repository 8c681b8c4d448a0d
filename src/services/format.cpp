/*
 * Expands a printf-style format in one left-to-right scan, copying plain bytes and parsing each
 * directive into position, flags, width, precision and length. Numeric conversions are rebuilt as
 * a fresh directive with a fixed length modifier and handed to platform::formatC with an argument
 * already converted to the matching C type. The caller's format text itself never reaches formatC.
 * A shared counter hands out unpositioned arguments, so a star width, a star precision and the
 * value must be taken in that order.
 */
#include "services/format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/text.h"

namespace {

// The text a "%@" gives for a number, as the platform's number objects
// describe themselves.
std::string describe(const FormatArg& a) {
    // The kind is tested before each getter because std::get throws when the variant holds another
    // type; real() is reached only for a double.
    if (a.isString()) return a.string();
    if (a.isInteger()) return std::to_string(a.integer());
    return platform::formatG(a.real());
}

// Strings count as 0 and doubles lose their fraction toward zero, so 2.9 gives 2 and -2.9 gives
// -2.
int64_t asInteger(const FormatArg& a) {
    if (a.isInteger()) return a.integer();
    if (a.isString()) return 0;
    double d = a.real();
    if (std::isnan(d)) return 0;
    // Casting a double outside the int64_t range is undefined, so values near either limit,
    // infinities included, saturate before the cast.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// Lets an integer fill a floating conversion: 3 under "%.1f" prints 3.0.
double asReal(const FormatArg& a) {
    if (a.isInteger()) return static_cast<double>(a.integer());
    if (a.isString()) return 0;
    return a.real();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number of at most 6 digits (a larger one is clamped, so a
// hostile width cannot make a huge allocation).
int readNumber(std::string_view f, size_t& i) {
    // Digits past the cap are still consumed, so none leak into the output: "1234567" stops
    // growing at 123456, moves i past the 7 and returns 4096. Without digits it returns 0 and
    // leaves i alone, which is how the position check tells the two apart.
    long n = 0;
    while (i < f.size() && isDigit(f[i])) {
        if (n < 100000) n = n * 10 + (f[i] - '0');
        ++i;
    }
    return static_cast<int>(std::min(n, 4096L));
}

}  // namespace

std::string formatString(std::string_view f, std::initializer_list<FormatArg> argList) {
    // Pointers into the initializer list avoid copying strings; they are used only during this
    // call, while the list is alive.
    std::vector<const FormatArg*> args;
    for (const auto& a : argList) args.push_back(&a);
    size_t next = 0;
    // Position 0 means the next argument in sequence; positions count from 1 and leave the counter
    // alone. With arguments a and b, "%2$@ %@" therefore writes "b a". An index past the end
    // yields null, and the conversion then writes nothing.
    auto take = [&](size_t position) -> const FormatArg* {
        size_t index = position ? position - 1 : next++;
        return index < args.size() ? args[index] : nullptr;
    };

    std::string out;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t start = i++;
        if (i < f.size() && f[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Position.
        size_t position = 0;
        {
            // Leading digits may be a position or a width, so they are read through a separate
            // index and accepted only when '$' follows. In "%12d" i stays put and 12 is read again
            // below as the width.
            size_t j = i;
            int n = readNumber(f, j);
            if (j > i && j < f.size() && f[j] == '$' && n > 0) {
                position = static_cast<size_t>(n);
                i = j + 1;
            }
        }
        std::string flags;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) flags.push_back(f[i++]);
        // -1 marks an absent value, which keeps an explicit precision of 0 distinct from none.
        int width = -1, precision = -1;
        if (i < f.size() && f[i] == '*') {
            ++i;
            const FormatArg* w = take(0);
            // Clamping in 64 bits before the cast keeps the int in range and bounds the padding.
            width = w ? static_cast<int>(std::clamp<int64_t>(asInteger(*w), -4096, 4096)) : -1;
            // As in C, a negative star width asks for left alignment: -8 becomes the '-' flag and
            // width 8. This has to precede the building of the directive, which copies the flags.
            if (width < 0 && width != -1) {
                flags.push_back('-');
                width = -width;
            }
        } else if (i < f.size() && isDigit(f[i])) {
            width = readNumber(f, i);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                ++i;
                const FormatArg* p = take(0);
                // Every negative star precision collapses to -1 and so counts as absent.
                precision = p ? static_cast<int>(std::clamp<int64_t>(asInteger(*p), -1, 4096)) : -1;
            } else {
                // A dot without digits reads as precision 0, so "%.f" acts like "%.0f".
                precision = readNumber(f, i);
            }
        }
        int narrow = 0;  // 1: h, 2: hh
        while (i < f.size() && std::string_view("hlqzjtL").find(f[i]) != std::string_view::npos) {
            if (f[i] == 'h') ++narrow;
            ++i;
        }
        if (i >= f.size()) {
            out.append(f.substr(start));  // an unfinished conversion stays as written
            break;
        }
        char conv = f[i++];
        // Position and length letters are left out here; each case adds its own length and
        // conversion. "%05ld" becomes "%05" and then "%05lld", while "%2$-6.2f" becomes "%-6.2f".
        std::string directive = "%" + flags;
        if (width >= 0) directive += std::to_string(width);
        if (precision >= 0) directive += "." + std::to_string(precision);

        switch (conv) {
            case '@':
            case 's': {
                const FormatArg* a = take(position);
                if (!a) break;
                std::string text = describe(*a);
                if (precision >= 0) text = platform::truncateUtf8(text, static_cast<size_t>(precision));
                // Padding is done by hand, with spaces only, and counts bytes: a two-byte UTF-8
                // character in width 3 gets one space.
                if (width > 0 && text.size() < static_cast<size_t>(width)) {
                    std::string pad(static_cast<size_t>(width) - text.size(), ' ');
                    text = flags.find('-') != std::string::npos ? text + pad : pad + text;
                }
                out += text;
                break;
            }
            case 'd':
            case 'i': {
                const FormatArg* a = take(position);
                if (!a) break;
                // Narrowing comes before formatting, and the result widens back to long long to
                // match "lld". 70000 under "%hd" prints 4464, and 200 under "%hhd" prints -56.
                long long v = asInteger(*a);
                if (narrow == 1)
                    v = static_cast<int16_t>(v);
                else if (narrow >= 2)
                    v = static_cast<int8_t>(v);
                out += platform::formatC((directive + "lld").c_str(), v);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                const FormatArg* a = take(position);
                if (!a) break;
                // Negative values wrap to their 64-bit pattern, and narrowing then keeps the low
                // bits: -1 under "%hhx" prints ff.
                unsigned long long v = static_cast<unsigned long long>(asInteger(*a));
                if (narrow == 1)
                    v = static_cast<uint16_t>(v);
                else if (narrow >= 2)
                    v = static_cast<uint8_t>(v);
                out += platform::formatC((directive + "ll" + conv).c_str(), v);
                break;
            }
            case 'c': {
                const FormatArg* a = take(position);
                if (!a) break;
                // Only the low byte is kept, so 321 prints as 'A' (65); it is passed as int, the
                // type C expects for "%c".
                out += platform::formatC((directive + "c").c_str(),
                                         static_cast<int>(static_cast<unsigned char>(asInteger(*a))));
                break;
            }
            case 'g':
            case 'G':
            case 'f':
            case 'F':
            case 'e':
            case 'E': {
                const FormatArg* a = take(position);
                if (!a) break;
                out += platform::formatC((directive + conv).c_str(), asReal(*a));
                break;
            }
            default:
                // Not a conversion we know: written as it stands, no argument used.
                out.append(f.substr(start, i - start));
                break;
        }
    }
    return out;
}
