#include "platform/foundation/fixed.h"

#include <cmath>

namespace platform {
namespace {

Fixed saturate(int64_t v) {
    if (v > kFixedMax) return kFixedMax;
    if (v < kFixedMin) return kFixedMin;
    return static_cast<Fixed>(v);
}

// floor(n / d) for d > 0, whatever the sign of n.
int64_t floorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0) --q;
    return q;
}

}  // namespace

Fixed X2Fix(double x) {
    double v = std::floor(x * 65536.0 + 0.5);
    // Written so that NaN fails the first test and saturates high.
    if (!(v <= 2147483647.0)) return kFixedMax;
    if (v < -2147483648.0) return kFixedMin;
    return static_cast<Fixed>(v);
}

double Fix2X(Fixed f) { return f / 65536.0; }

Fixed FixMul(Fixed a, Fixed b) {
    // |a * b| <= 2^62, so the 64-bit product and the added half cannot overflow.
    int64_t p = int64_t{a} * int64_t{b};
    return saturate((p + kFixedHalf) >> 16);
}

Fixed FixDiv(Fixed x, Fixed y) {
    if (y == 0) return x >= 0 ? kFixedMax : kFixedMin;
    int64_t n = int64_t{x} * kFixedOne;  // |n| <= 2^47
    int64_t d = y;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // round(n / d) with halves upward: floor((2n + d) / 2d).
    return saturate(floorDiv(2 * n + d, 2 * d));
}

Fixed IntToFixed(int n) {
    if (n > 32767) return kFixedMax;
    if (n < -32768) return kFixedMin;
    return static_cast<Fixed>(n * kFixedOne);
}

int FixedToInt(Fixed f) { return static_cast<int>((int64_t{f} + kFixedHalf) >> 16); }

}  // namespace platform
