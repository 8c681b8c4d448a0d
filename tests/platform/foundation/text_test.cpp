/*
 * Checks the text helpers: measuring and cutting UTF-8, comparing and folding text, and formatting
 * and parsing numbers. Tests mostly walk a local table of inputs and expected results, and stream
 * the input into the failure message so that a failing row can be identified. Collation depends on
 * environment variables, which the two comparison tests change through EnvScope and get back when
 * it is destroyed. The last test switches the thread's locale instead, and restores it before
 * making any assertion.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace platform;

namespace {

// Sets or clears environment variables for one test and puts the old values back.
class EnvScope {
public:
    void set(const char* name, const char* value) {
        // The outer optional is empty until a name is first set, so a second call for the same
        // name cannot overwrite the original value with one the test chose itself.
        if (!saved_[name]) {
            const char* old = std::getenv(name);
            // A variable that was unset is stored as a filled outer optional around an empty inner
            // one; a bare nullopt would look like a name not yet saved. The text is copied because
            // setenv may invalidate the pointer from getenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            known_.push_back(name);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope() {
        for (const std::string& n : known_) {
            // A name enters known_ after its entry is filled, so the outer optional can be
            // dereferenced here.
            const auto& old = *saved_[n];
            if (old)
                setenv(n.c_str(), old->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::optional<std::string>>> saved_;
    std::vector<std::string> known_;
};

// Sets all three variables on every call, with null clearing one, so that neither the machine's
// settings nor an earlier table row leaks into the comparison.
void useCollation(EnvScope& env, const char* all, const char* collate = nullptr, const char* lang = nullptr) {
    env.set("LC_ALL", all);
    env.set("LC_COLLATE", collate);
    env.set("LANG", lang);
}

}  // namespace

TEST(Text, Utf16LengthCountsCodeUnits) {
    // Valid characters count one unit up to U+FFFF and two above it, so a, emoji, b gives 1 + 2 +
    // 1 = 4. In malformed text each rejected byte counts one. Some literals are split because a
    // hex escape would otherwise swallow a following a or b as another digit.
    struct Case {
        const char* text;
        size_t units;
        bool valid;
    } cases[] = {
        {"", 0, true},
        {"abc", 3, true},
        {"\xc3\xa9", 1, true},          // é
        {"\xe2\x82\xac", 1, true},      // €
        {"\xf0\x9f\x98\x80", 2, true},  // an emoji outside the BMP
        {"a\xf0\x9f\x98\x80"
         "b",
         4, true},
        {"\xf4\x8f\xbf\xbf", 2, true},  // U+10FFFF
        {"\xff", 1, false},
        {"\xe2\x82", 2, false},          // cut-off sequence: each byte alone
        {"\xc0\xaf", 2, false},          // overlong '/'
        {"\xe0\x80\xaf", 3, false},      // overlong, three bytes
        {"\xed\xa0\x80", 3, false},      // encoded surrogate
        {"\xf4\x90\x80\x80", 4, false},  // beyond U+10FFFF
        {"\x80"
         "a",
         2, false},  // stray continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
    }
}

TEST(Text, TruncateCutsOnCharacterBoundaries) {
    // The limit is in bytes. With "a€b" the euro sign takes bytes 2 to 4, so a limit of 4 keeps it
    // whole while 3 falls back to "a".
    struct Case {
        const char* text;
        size_t max;
        const char* want;
    } cases[] = {
        {"abc", 10, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"a\xe2\x82\xac"
         "b",
         1, "a"},
        {"a\xe2\x82\xac"
         "b",
         3, "a"},  // would split the euro sign
        {"a\xe2\x82\xac"
         "b",
         4, "a\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", 3, ""},
        {"a\xff"
         "b",
         2, "a\xff"},  // a bad byte is a character of its own
        {"a\xe2\x82"
         "b",
         2, "a\xe2"},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateUtf8(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(Text, CompareOptions) {
    EnvScope env;
    useCollation(env, "en_US.UTF-8");
    using O = CompareOptions;
    // The expected result is exactly -1, 0 or 1, not just a sign. Numeric compares digit runs as
    // numbers, so 9 sorts before 10 and 010 equals 10; without it, 9 sorts after the 1 of 10.
    struct Case {
        const char* a;
        const char* b;
        O options;
        int want;
    } cases[] = {
        {"File 9", "File 10", O::Numeric, -1},
        {"File 9", "File 10", O::None, 1},
        {"File 010", "File 10", O::Numeric | O::CaseInsensitive, 0},
        {"abc", "ABC", O::CaseInsensitive, 0},
        {"abc", "ABC", O::None, -1},
        {"Safari", "safari", O::CaseInsensitive | O::Numeric, 0},
        {"\xc3\xa9", "E", O::CaseInsensitive, 1},  // accents still count
        {"a", "B", O::None, -1},                   // not byte order
        {"b", "A", O::CaseInsensitive, 1},
        {"same", "same", O::None, 0},
        {"", "a", O::None, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(compareLocalized(c.a, c.b, c.options), c.want) << c.a << " vs " << c.b;
}

TEST(Text, CompareFollowsTheUsersLocale) {
    // Swedish sorts ä after z; German and the root order sort it with a.
    const char* ae = "\xc3\xa4";
    EnvScope env;
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        int aeVsZ;
    } cases[] = {
        {"sv_SE.UTF-8", nullptr, nullptr, 1},
        {"de_DE.UTF-8", "sv_SE.UTF-8", nullptr, -1},  // LC_ALL wins
        {nullptr, "sv_SE.UTF-8", "de_DE.UTF-8", 1},   // then LC_COLLATE
        {nullptr, nullptr, "sv_SE", 1},               // then LANG
        {"C", nullptr, "sv_SE", -1},                  // C is the root order
        {nullptr, nullptr, nullptr, -1},
        {"xx_INVALID@@", nullptr, nullptr, -1},
    };
    // All rows run in one process with different expected orders, so compareLocalized must notice
    // a changed environment between calls; a collator kept from the first, Swedish row would fail
    // the second.
    for (const Case& c : cases) {
        useCollation(env, c.all, c.collate, c.lang);
        EXPECT_EQ(compareLocalized(ae, "z", CompareOptions::CaseInsensitive), c.aeVsZ)
            << (c.all ? c.all : "-") << " " << (c.collate ? c.collate : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(Text, CaseMappingIsFullUnicode) {
    EXPECT_EQ(lowercased("\xc3\x84"
                         "BC Stra\xc3\x9f"
                         "e COM.App"),
              "\xc3\xa4"
              "bc stra\xc3\x9f"
              "e com.app");
    EXPECT_EQ(lowercased(""), "");
    // Folding turns ß into ss, so texts of different length can be equal. Comparing lowercased
    // copies would not do, since lowercasing leaves ß as it is.
    EXPECT_TRUE(
        equalsIgnoringCase("Stra\xc3\x9f"
                           "e",
                           "STRASSE"));
    EXPECT_TRUE(equalsIgnoringCase("com.Example.App", "COM.EXAMPLE.APP"));
    EXPECT_TRUE(equalsIgnoringCase("\xce\xa3", "\xcf\x82"));  // capital and final sigma fold alike
    EXPECT_FALSE(equalsIgnoringCase("\xc3\xa9", "E"));
    EXPECT_FALSE(equalsIgnoringCase("ab", "abc"));
    EXPECT_TRUE(equalsIgnoringCase("\xff", "\xff"));
}

TEST(Text, FormatGMatchesPrintf) {
    // Six significant digits are kept, and the exponent form starts at 1e6 and below 1e-4: 100000
    // stays plain, 1000000 becomes 1e+06.
    struct Case {
        double v;
        const char* want;
    } cases[] = {
        {0.5, "0.5"},       {-2.5, "-2.5"},     {3.0, "3"},         {100000, "100000"},
        {1000000, "1e+06"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.0 / 3, "0.333333"},
        {1e20, "1e+20"},    {-0.0, "-0"},       {INFINITY, "inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatG(c.v), c.want);
    std::string wide = formatC("%s|%300d|%.2f", "x", 7, 0.125);
    // The sizes are "x|", the padded field of 300, "|" and "0.12", 307 in all.
    EXPECT_EQ(wide.size(), 2 + 300 + 1 + 4u);
    EXPECT_EQ(wide.substr(wide.size() - 6), "7|0.12");  // 0.125 rounds to even
}

TEST(Text, ParseDoubleReadsTheWholeText) {
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"0.5", 0.5},
        {"-1e3", -1000.0},
        {"5", 5.0},
        {".25", 0.25},
        {"+2", 2.0},
        {"inf", INFINITY},
        {"1e999", INFINITY},
        {"", std::nullopt},
        {"0.5x", std::nullopt},
        {" 0.5", std::nullopt},
        {"0.5 ", std::nullopt},
        {"0,5", std::nullopt},
        {"nan", std::nullopt},
        {"-", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.want) << '"' << c.text << '"';
    // The explicit length puts the NUL and the 2 inside the view; a view made from the bare
    // literal would end after the 1 and parse. The literal is split so that \0 does not absorb the
    // 2 as an octal digit.
    EXPECT_FALSE(parseDouble(std::string_view("1\0"
                                              "2",
                                              3))
                     .has_value());
}

// Leading whitespace is skipped and the longest decimal prefix counts, with 0 when there is none.
// An unfinished exponent is dropped, so "1e+" gives 1, and "0x10" stops at the x. Overflow still
// yields infinity, though the word "inf" does not.
TEST(Text, DoubleValueIsLenient) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"0.5", 0.5}, {"0.5abc", 0.5}, {"  -2.5e1x", -25.0}, {"\t+3", 3.0}, {".5", 0.5}, {"5.", 5.0},
        {"1e", 1.0},  {"1e+", 1.0},    {"0,5", 0.0},         {"abc", 0.0},  {"", 0.0},   {"-", 0.0},
        {".", 0.0},   {"0x10", 0.0},   {"inf", 0.0},         {"nan", 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(doubleValue(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(doubleValue("1e999"), HUGE_VAL);
}

TEST(Text, NumbersIgnoreACommaLocale) {
    locale_t comma = nullptr;
    // Installed locale names differ between systems, so several spellings and languages are tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
        comma = newlocale(LC_ALL_MASK, name, nullptr);
        if (comma) break;
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
    locale_t previous = uselocale(comma);
    char check[16];
    std::snprintf(check, sizeof check, "%g", 0.5);
    // Results are gathered in locals while the comma locale is active, so that the assertions and
    // their number printing run under the restored one.
    std::string inLocale = check;
    std::string written = formatG(0.5);
    std::string formatted = formatC("%.2f", 1.25);
    std::optional<double> parsed = parseDouble("0.5");
    std::optional<double> commaParsed = parseDouble("0,5");
    double lenient = doubleValue("0.75");
    // The old locale must be back in use before the other is freed, because freeing a locale still
    // in use is undefined.
    uselocale(previous);
    freelocale(comma);

    EXPECT_EQ(inLocale, "0,5");  // the locale is in effect for plain printf
    EXPECT_EQ(written, "0.5");
    EXPECT_EQ(formatted, "1.25");
    EXPECT_EQ(parsed, 0.5);
    EXPECT_FALSE(commaParsed.has_value());
    EXPECT_EQ(lenient, 0.75);
}
