/*
 * Runs formatString over a table of printf-like templates, each with a list of typed arguments,
 * and compares the text. The cases cover conversions that do not match their argument, missing
 * arguments and oversized widths, where the result has to stay defined.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/format.h"

namespace {

struct Case {
    const char* name;
    std::string got;
    std::string want;
};

TEST(FormatString, FillsTypedArgumentsAndNeverReadsPastThem) {
    // Precision on strings counts bytes: "aé€" cut at 3 keeps "a" and the two bytes of "é". "%hX"
    // keeps 16 bits, so 0x12345 prints 2345. Missing arguments print nothing, and unknown
    // conversions stay as written.
    const Case cases[] = {
        {"strings", formatString("Error (%@ %@) ", {"Quorvel", "5.1.2"}), "Error (Quorvel 5.1.2) "},
        {"reals", formatString("A value of %g is out of range.\nAcceptable values are %g to %g.", {12.5, 0.0, 10.0}),
         "A value of 12.5 is out of range.\nAcceptable values are 0 to 10."},
        {"integers", formatString("%d,%ld,%u", {-3, 40000000000LL, 7}), "-3,40000000000,7"},
        {"positions", formatString("%2$@ then %1$@", {"a", "b"}), "b then a"},
        {"star precision", formatString("%.*f", {2, 3.14159}), "3.14"},
        {"short hex", formatString("%04hX:%04hX", {0x12345, 7}), "2345:0007"},
        {"percent", formatString("100%% %s", {"sure"}), "100% sure"},
        {"width on strings", formatString("[%-4@][%4s]", {"ab", "cd"}), "[ab  ][  cd]"},
        {"precision keeps characters whole", formatString("%.3s", {"aé€"}), "aé"},
        {"number for %@", formatString("%@/%@", {3, 0.25}), "3/0.25"},
        {"string for %d", formatString("%d", {"12"}), "0"},
        {"real for %d", formatString("%d", {-2.9}), "-2"},
        {"missing arguments", formatString("%@-%d-%g", {"x"}), "x--"},
        {"position out of range", formatString("%3$@", {"a"}), ""},
        {"unknown conversion", formatString("%y %", {}), "%y %"},
        {"huge width is bounded", std::to_string(formatString("%999999999d", {1}).size()), "4096"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
