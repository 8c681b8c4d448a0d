/*
 * Table-driven tests pin down 16.16 fixed-point arithmetic, in which 65536 units make 1. They
 * cover conversion from and to double, multiplication, division and conversion from and to int.
 * Two rules run through the tables: halves round upward, towards positive infinity, and results
 * outside the range stop at kFixedMax or kFixedMin instead of wrapping.
 */
#include "platform/foundation/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {
// Truncates instead of rounding, so use it only for multiples of 1/65536 within range; 1.5 gives
// 98304 exactly. It avoids X2Fix so that expected values do not depend on the code under test.
constexpr Fixed F(double x) { return static_cast<Fixed>(x * 65536.0); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(Fixed, X2FixRoundsToNearestAndSaturates) {
    // Ties go up on both sides of zero: -3/131072 is -1.5 units and becomes -1, not -2. NaN has no
    // order, and its result is set to the maximum.
    struct Case {
        double x;
        Fixed want;
    } cases[] = {
        {0.0, 0},
        {1.0, 0x10000},
        {-1.0, -0x10000},
        {0.5, 0x8000},
        {0.077, 5046},  // 5046.27
        {0.125, 0x2000},
        {1.0 / 131072, 1},   // exactly half a unit: upward
        {-1.0 / 131072, 0},  // minus half a unit: upward too
        {-3.0 / 131072, -1},
        {32767.99998, 0x7FFFFFFF},  // rounds onto the largest value
        {32768.0, kFixedMax},
        {1e300, kFixedMax},
        {kInf, kFixedMax},
        {-32768.0, kFixedMin},  // representable, not saturated
        {-32768.00001, kFixedMin},
        {-kInf, kFixedMin},
        {kNaN, kFixedMax},
    };
    for (const Case& c : cases) EXPECT_EQ(X2Fix(c.x), c.want) << c.x;
}

TEST(Fixed, Fix2XIsExactAndInvertsX2Fix) {
    for (Fixed f : {0, 1, -1, 0x8000, 0x10000, 5046, kFixedMax, kFixedMin, 123456789}) {
        // A double has 53 bits of precision, enough for any 32-bit value, so the round trip loses
        // nothing.
        EXPECT_EQ(X2Fix(Fix2X(f)), f);
    }
    EXPECT_EQ(Fix2X(kFixedMin), -32768.0);
    EXPECT_EQ(Fix2X(0x18000), 1.5);
}

TEST(Fixed, FixMulRoundsAndSaturates) {
    // The raw product is divided by 65536 and rounded: 3 times 0x5555 is 65535, just under one
    // unit, and gives 1.
    struct Case {
        Fixed a, b, want;
    } cases[] = {
        {F(1.5), F(2), F(3)},
        {F(0.5), F(0.5), F(0.25)},
        {F(-1.5), F(2), F(-3)},
        {F(-1.5), F(-2), F(3)},
        {1, 0x8000, 1},                // half a unit rounds up
        {-1, 0x8000, 0},               // minus half a unit rounds up to 0
        {3, 0x5555, 1},                // 0.99998 units
        {F(256), F(128), kFixedMax},   // 32768 does not fit
        {F(-256), F(128), kFixedMin},  // -32768 fits exactly
        {F(-256), F(-128), kFixedMax},
        {kFixedMax, kFixedMax, kFixedMax},
        {kFixedMin, kFixedMin, kFixedMax},
        {kFixedMin, kFixedMax, kFixedMin},
        {kFixedMin, F(1), kFixedMin},
        {kFixedMax, F(1), kFixedMax},
        {kFixedMin, F(-1), kFixedMax},  // 32768 saturates
    };
    for (const Case& c : cases) EXPECT_EQ(FixMul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(Fixed, FixDivRoundsAndSaturates) {
    // The quotient is scaled by 65536 before rounding: 1 over F(2) is 65536 / 131072, half a unit.
    // Division by zero gives the limit on the dividend's side, with zero counted as positive.
    struct Case {
        Fixed x, y, want;
    } cases[] = {
        {F(1), F(2), 0x8000},
        {F(1), F(3), 0x5555},  // 21845.33
        {F(2), F(3), 0xAAAB},  // 43690.67
        {F(-1), F(3), -0x5555},
        {F(-2), F(3), -0xAAAB},
        {F(1), F(-3), -0x5555},
        {F(-1), F(-3), 0x5555},
        {1, F(2), 1},  // half a unit rounds up
        {-1, F(2), 0},
        {F(6), F(1.5), F(4)},
        {F(100), 66, kFixedMax},  // ~99296 does not fit
        {F(-100), 66, kFixedMin},
        {kFixedMin, F(-1), kFixedMax},  // 32768 saturates
        {kFixedMin, F(1), kFixedMin},
        {F(5), 0, kFixedMax},
        {F(-5), 0, kFixedMin},
        {0, 0, kFixedMax},
        {kFixedMin, 0, kFixedMin},
    };
    for (const Case& c : cases) EXPECT_EQ(FixDiv(c.x, c.y), c.want) << c.x << " / " << c.y;
}

TEST(Fixed, IntegerConversions) {
    // The range is lopsided: -32768 fits exactly, while 32768 already saturates.
    struct ToFixed {
        int n;
        Fixed want;
    } to[] = {
        {0, 0},
        {1, 0x10000},
        {-1, -0x10000},
        {32767, 0x7FFF0000},
        {-32768, kFixedMin},
        {32768, kFixedMax},
        {-32769, kFixedMin},
        {1 << 30, kFixedMax},
    };
    for (const ToFixed& c : to) EXPECT_EQ(IntToFixed(c.n), c.want) << c.n;

    // One unit decides at the halves: 1.5 gives 2 and one unit less gives 1. The largest Fixed
    // rounds to 32768, which an int holds although IntToFixed could not take it back.
    struct ToInt {
        Fixed f;
        int want;
    } from[] = {
        {0, 0},        {F(1.5), 2},        {F(1.5) - 1, 1},     {F(-1.5), -1}, {F(-1.5) - 1, -2},
        {F(-0.25), 0}, {kFixedMax, 32768}, {kFixedMin, -32768},
    };
    for (const ToInt& c : from) EXPECT_EQ(FixedToInt(c.f), c.want) << c.f;
}
