#pragma once
// The registry property names of the speed code, and acceleration tables:
// their byte format, the three built-in tables with the rule that picks one
// for a device, rescaling a table's input axis to a sensitivity, and the
// repair of a table's top end.
//
// Acceleration table (every number big-endian, 16.16 values signed):
//   0  4  table scale (the level that counts as the default)
//   4  4  signature "USB*", not interpreted
//   8  2  number of curves, then the curves one after another:
//         level (4, 16.16), number of points n (2), n x (x, y) (16.16 each)
// Bytes after the last declared curve are carried along unread. Tables from
// the registry are outside data: nothing here reads past their end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/fixed.h"
#include "platform/foundation/value.h"
#include "platform/hid/registry.h"

// ---- Registry names by role (index 0 to 14; 10 is not used).
//  0 this system's preserved cursor acceleration type      1 cursor acceleration type
//  2 cursor type assumed when 1 is absent                  3 the trackpad acceleration type
//  4 this system's cursor acceleration type and its value  5 pointer resolution
//  6 acceleration table                                    7 this system's preserved scroll type
//  8 scroll acceleration type                              9 scroll type assumed when 8 is absent
// 11 this system's scroll acceleration type and its value 12 this system's preserved scroll resolution
// 13 scroll resolution                                    14 the parent's text that is emptied on
//                                                            the entry while a cursor speed is applied
// Null for an unused or out-of-range index.
const char* VT812RegistryKey(int index);

// ---- Tables.
inline constexpr std::size_t kVT826headerSize = 10;

// A built-in table (0, 1 or 2); none for another index.
std::optional<platform::Data> VT826descriptorType(int index);

// The base table of a pointing entry: its parent's table when the parent has
// one, else a built-in one by vendor and product. 8260431 without entry or
// output; a parent that cannot be had pushes its status, 8260435.
[[nodiscard]] int VT826isSubsetOfSet(platform::IOObject entry, platform::Data* table);

// Every point's x of every declared curve becomes x * desired / current; y
// stays. A curve declared past the end of the data is first zero-filled.
// 8260025 without a table.
[[nodiscard]] int VT826isEqualToOrderedSet(platform::Data* table, double current, double desired);

// Repairs the table's top end for a device of that resolution at that
// acceleration, so that the curve the system merges for it ends level rather
// than falling towards zero. True when the table was changed.
bool VT826intersectsSet(platform::Data* table, double resolution, double acceleration);
bool VT826intersectsOrderedSet(platform::Data& table, double resolution, double acceleration);

// The interpolation step of the merge, and its inverse: the y3 for which
// VT826interpolate with the same other arguments gives target; none where
// that would divide by zero.
platform::Fixed VT826interpolate(platform::Fixed x1, platform::Fixed y1, platform::Fixed x2, platform::Fixed y2,
                                 platform::Fixed x3, platform::Fixed y3, platform::Fixed factor, bool lower);
std::optional<platform::Fixed> VT826inverse(platform::Fixed x1, platform::Fixed y1, platform::Fixed x2,
                                            platform::Fixed y2, platform::Fixed x3, platform::Fixed target,
                                            platform::Fixed factor, bool lower);

// ---- The table as read, for the speed code and for tests.
struct VT826Point {
    platform::Fixed x = 0;
    platform::Fixed y = 0;
    friend bool operator==(const VT826Point&, const VT826Point&) = default;
};
struct VT826Curve {
    platform::Fixed level = 0;
    std::vector<VT826Point> points;
    std::size_t offset = 0;  // of the curve's level in the table
};
struct VT826Table {
    platform::Fixed scale = 0;
    uint32_t signature = 0;
    std::vector<VT826Curve> curves;
};
// None when the header or a declared curve does not fit in the data.
std::optional<VT826Table> VT826readTable(const platform::Data& table);

// The curve the system merges from a table for an acceleration, with what
// the repair needs of its last step.
struct VT826Merge {
    std::vector<VT826Point> points;
    std::size_t highCurve = 0;  // index in the table's curves
    platform::Fixed factor = 0;
    // The last step's arguments.
    platform::Fixed x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0;
    bool lower = false;
};
// None for a table that cannot be read, has no curves or whose high curve
// has no points.
std::optional<VT826Merge> VT826mergeCurves(const platform::Data& table, double acceleration);
