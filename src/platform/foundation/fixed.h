#pragma once
// 16.16 fixed-point numbers: what the HID system's speeds, resolutions and
// acceleration tables hold. One set of helpers, so every caller rounds and
// saturates the same way.
//
// Rules:
// - Results are rounded to nearest; an exact half rounds toward +infinity
//   (the product or quotient gets half a unit added before the shift).
// - A result outside the 32-bit range saturates to kFixedMax / kFixedMin.
// - X2Fix(NaN) is kFixedMax: a NaN compares false with every bound, so it
//   lands on the same side as an overflow rather than on a plausible 0.
// - FixDiv(x, 0) is kFixedMax for x >= 0 (0 / 0 included) and kFixedMin for
//   x < 0.

#include <cstdint>

namespace platform {

using Fixed = int32_t;

inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Fixed kFixedHalf = 0x8000;
inline constexpr Fixed kFixedMax = INT32_MAX;  // 0x7FFFFFFF
inline constexpr Fixed kFixedMin = INT32_MIN;  // 0x80000000

Fixed X2Fix(double x);
double Fix2X(Fixed f);
Fixed FixMul(Fixed a, Fixed b);
Fixed FixDiv(Fixed x, Fixed y);
// n << 16, saturating outside -32768 ... 32767.
Fixed IntToFixed(int n);
// The nearest integer (halves toward +infinity).
int FixedToInt(Fixed f);

}  // namespace platform
