/*
 * Finds, decodes, rescales and repairs pointer acceleration tables, which are kept as big-endian
 * bytes holding a header and a run of curves. A table comes from the parent registry entry or,
 * failing that, from one of three built-in layouts encoded on first use. VT826mergeCurves blends
 * the two curves around a requested acceleration into one and records the inputs of its last step.
 * VT826intersectsOrderedSet uses that record to run the last step backwards and patch a single
 * value in the bytes when the merged curve falls at its end. The arithmetic on curves is in 16.16
 * fixed point, with sums and differences that saturate instead of wrapping.
 */
#include "services/speed_tables.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "services/errors.h"

using platform::Data;
using platform::Fix2X;
using platform::FixDiv;
using platform::Fixed;
using platform::FixMul;
using platform::IOObject;
using platform::X2Fix;

// ---------------------------------------------------------------- names

const char* VT812RegistryKey(int index) {
    // The HID system's names for its roles, and three of this system's own
    // (0, 7, 12) that survive an agent restart on the entry itself.
    static const std::array<const char*, 15> names = {
        "QuorvelPreservedPointerAccelerationType",  // 0
        "HIDPointerAccelerationType",               // 1
        "HIDMouseAcceleration",                     // 2
        "HIDTrackpadAcceleration",                  // 3
        "QuorvelPointerAcceleration",               // 4
        "HIDPointerResolution",                     // 5
        "HIDPointerAccelerationTable",              // 6
        "QuorvelPreservedScrollAccelerationType",   // 7
        "HIDScrollAccelerationType",                // 8
        "HIDMouseScrollAcceleration",               // 9
        nullptr,                                    // 10
        "QuorvelScrollAcceleration",                // 11
        "QuorvelPreservedScrollResolution",         // 12
        "HIDScrollResolution",                      // 13
        "HIDUseLinearScalingMouseAcceleration",     // 14
    };
    // Slot 10 answers null just as an index out of range does, so a caller with a variable index
    // has to check the result before using it as a key.
    if (index < 0 || index >= static_cast<int>(names.size())) return nullptr;
    return names[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------- bytes

namespace {

// Takes a 64-bit intermediate back to 32 bits by clamping. Wrapping would flip the sign and turn a
// very steep curve into a falling one.
Fixed saturate(int64_t v) {
    if (v > platform::kFixedMax) return platform::kFixedMax;
    if (v < platform::kFixedMin) return platform::kFixedMin;
    return static_cast<Fixed>(v);
}
// Widening one operand makes the whole subtraction 64-bit, so it cannot overflow before the clamp:
// 30000.0 - (-10000.0) ends at the largest Fixed, just under 32768.
Fixed sub(Fixed a, Fixed b) { return saturate(int64_t{a} - b); }
Fixed add(Fixed a, Fixed b) { return saturate(int64_t{a} + b); }

// The readers and writers here do no bounds check; the caller must know that the bytes from at
// onward exist. Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more
// would not fit a signed int.
uint32_t read32(const Data& d, std::size_t at) {
    return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
uint16_t read16(const Data& d, std::size_t at) { return static_cast<uint16_t>((d[at] << 8) | d[at + 1]); }
// The cast reinterprets the upper half of the unsigned range as negative: 0xFFFF0000 reads as
// -1.0.
Fixed readFixed(const Data& d, std::size_t at) { return static_cast<Fixed>(read32(d, at)); }
void write32(Data& d, std::size_t at, uint32_t v) {
    d[at] = static_cast<uint8_t>(v >> 24);
    d[at + 1] = static_cast<uint8_t>(v >> 16);
    d[at + 2] = static_cast<uint8_t>(v >> 8);
    d[at + 3] = static_cast<uint8_t>(v);
}
void write16(Data& d, std::size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}

// A curve starts with a 4-byte level and a 2-byte point count; a point is a 4-byte x followed by a
// 4-byte y. A curve of 16 points therefore takes 6 + 16 * 8 = 134 bytes.
constexpr std::size_t kCurveHeader = 6;
constexpr std::size_t kPointSize = 8;

}  // namespace

// Decodes the whole table or nothing: a curve cut short rejects the curves before it too. Bytes
// after the last counted curve are ignored, which lets a table carry trailing padding.
std::optional<VT826Table> VT826readTable(const Data& table) {
    if (table.size() < kVT826headerSize) return std::nullopt;
    VT826Table out;
    out.scale = readFixed(table, 0);
    out.signature = read32(table, 4);
    const uint16_t count = read16(table, 8);
    std::size_t at = kVT826headerSize;
    for (uint16_t c = 0; c < count; ++c) {
        // at never passes the end of the table, so this unsigned subtraction cannot wrap round to
        // a huge remainder.
        if (table.size() - at < kCurveHeader) return std::nullopt;
        VT826Curve curve;
        // The offset into the raw bytes is kept so that a later edit can reach this curve in place
        // without encoding the table again.
        curve.offset = at;
        curve.level = readFixed(table, at);
        const uint16_t n = read16(table, at + 4);
        at += kCurveHeader;
        // The count is compared with the number of whole points that still fit: with 20 bytes
        // left, 20 / 8 = 2, so a count of 3 fails. This has to come before the reads below, which
        // trust it.
        if ((table.size() - at) / kPointSize < n) return std::nullopt;
        curve.points.reserve(n);
        for (uint16_t p = 0; p < n; ++p, at += kPointSize)
            curve.points.push_back({readFixed(table, at), readFixed(table, at + 4)});
        out.curves.push_back(std::move(curve));
    }
    return out;
}

// ---------------------------------------------------------------- built-in tables

namespace {

// The readable form of a curve, in plain numbers; encode turns each of them into 16.16.
struct CurveLayout {
    double level;
    std::vector<std::array<double, 2>> points;
};
struct TableLayout {
    std::vector<CurveLayout> curves;
    std::size_t trailing = 0;  // zero bytes after the last curve
};

// Defined at the end of this file.
const std::array<TableLayout, 3>& builtInLayouts();

// Lays out the bytes in the order VT826readTable expects, so a change to the format has to be made
// in both.
Data encode(const TableLayout& layout) {
    // The full size is summed before anything is written. The buffer starts out zeroed, so the
    // trailing bytes need no step of their own.
    std::size_t size = kVT826headerSize + layout.trailing;
    for (const auto& c : layout.curves) size += kCurveHeader + kPointSize * c.points.size();
    Data d(size, 0);
    // With a scale of 0.5 both branches of the level mapping in VT826mergeCurves reduce to the
    // identity, so for the built-in tables a requested acceleration is directly a curve level,
    // rounding aside.
    write32(d, 0, static_cast<uint32_t>(X2Fix(0.5)));
    const uint8_t signature[4] = {0x55, 0x53, 0x42, 0x2A};
    std::memcpy(d.data() + 4, signature, 4);
    // Counts are stored in 16 bits, so a layout may hold at most 65535 curves and a curve at most
    // 65535 points.
    write16(d, 8, static_cast<uint16_t>(layout.curves.size()));
    std::size_t at = kVT826headerSize;
    for (const auto& c : layout.curves) {
        write32(d, at, static_cast<uint32_t>(X2Fix(c.level)));
        write16(d, at + 4, static_cast<uint16_t>(c.points.size()));
        at += kCurveHeader;
        for (const auto& p : c.points) {
            // For example, 0.703125 becomes 46080, or 0xB400, and is stored as the bytes 00 00 B4
            // 00.
            write32(d, at, static_cast<uint32_t>(X2Fix(p[0])));
            write32(d, at + 4, static_cast<uint32_t>(X2Fix(p[1])));
            at += kPointSize;
        }
    }
    return d;
}

}  // namespace

std::optional<Data> VT826descriptorType(int index) {
    // Built once per process; thread-safe by the rules of function statics.
    static const std::array<Data, 3> tables = [] {
        // The layouts are a function static as well, so they are built on this first call and do
        // not depend on the order in which globals are initialised.
        const auto& layouts = builtInLayouts();
        return std::array<Data, 3>{encode(layouts[0]), encode(layouts[1]), encode(layouts[2])};
    }();
    // Guards the array access below; the three layouts have the indices 0 to 2.
    if (index < 0 || index > 2) return std::nullopt;
    return tables[static_cast<std::size_t>(index)];
}

int VT826isSubsetOfSet(IOObject entry, Data* table) {
    // Fills *table with the table that applies to entry: the parent's own if it has one, a
    // built-in one otherwise. On either error return *table is left untouched.
    if (entry == platform::kIOObjectNull || !table) return 8260431;
    auto& registry = platform::registry();
    IOObject parent = 0;
    if (int s = registry.parentEntry(entry, &parent)) return VT810failed(s, 8260435);
    // Both properties are fetched while the parent reference is still held. It is released
    // straight after, ahead of the branches, so no return path below has to do it.
    const auto parentTable = registry.property(parent, VT812RegistryKey(6));
    const auto parentType = registry.property(parent, VT812RegistryKey(1));
    registry.release(parent);
    // A property that is present but holds no data counts as absent and leads on to the built-in
    // tables.
    if (parentTable && parentTable->data()) {
        *table = *parentTable->data();
        return 0;
    }
    // An absent or non-integer property reads as 0, which matches neither ID below, so such a
    // device gets table 0.
    auto number = [&](const char* key) -> int64_t {
        auto v = registry.property(entry, key);
        return v ? v->integer().value_or(0) : 0;
    };
    // Table 1 goes to one exact vendor and product pair, table 2 to other devices of that vendor
    // whose parent names key 3 as its pointer acceleration type, and table 0 to the rest. The
    // index stays within 0 to 2, so the optional dereferenced below has a value.
    int index = 0;
    if (number("VendorID") == 0x05AC) {
        if (number("ProductID") == 0x030E) {
            index = 1;
        } else if (parentType && parentType->string() && *parentType->string() == VT812RegistryKey(3)) {
            index = 2;
        }
    }
    *table = *VT826descriptorType(index);
    return 0;
}

// ---------------------------------------------------------------- rescaling

int VT826isEqualToOrderedSet(Data* table, double current, double desired) {
    // Rescales the table in place for a change of device resolution: the x of each point is
    // multiplied by desired / current, while y values, levels and counts stay. Going from 400 to
    // 800 moves a point at x = 1.5 to x = 3.0.
    if (!table) return 8260025;
    Data& d = *table;
    // Without a usable current resolution there is no ratio to scale by.
    if (!(current > 0)) return 0;
    // A table too short to hold its header is left alone, and that is not an error.
    if (d.size() < kVT826headerSize) return 0;
    const uint16_t count = read16(d, 8);
    std::size_t at = kVT826headerSize;
    for (uint16_t c = 0; c < count; ++c) {
        // Unlike VT826readTable, this walk lengthens a table that ends too early. Missing bytes
        // are filled with zeros, so a curve that was missing entirely gets level 0 and no points.
        if (d.size() < at + kCurveHeader) d.resize(at + kCurveHeader, 0);
        const uint16_t n = read16(d, at + 4);
        at += kCurveHeader;
        // The points are padded before they are read, which keeps the unchecked reads and writes
        // below inside the buffer.
        if (d.size() < at + kPointSize * n) d.resize(at + kPointSize * n, 0);
        for (uint16_t p = 0; p < n; ++p, at += kPointSize) {
            // The loop header still advances at when a point is skipped, so the next curve is
            // found at its proper place. Skipping also spares the values a trip through double.
            if (desired == current) continue;  // byte for byte unchanged
            // Multiplied before dividing, as the system does: a ratio taken
            // first rounds some exact halves the other way.
            const Fixed x = readFixed(d, at);
            write32(d, at, static_cast<uint32_t>(X2Fix(Fix2X(x) * desired / current)));
        }
    }
    return 0;
}

// ---------------------------------------------------------------- repair

Fixed VT826interpolate(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3, Fixed factor, bool lower) {
    // The line runs through (x1, y1) and (x2, y2), two reference points for the curve that did not
    // supply (x3, y3). If they share an x there is no slope to divide out, and 0 makes the line
    // flat at y1.
    const Fixed slope = x2 == x1 ? 0 : FixDiv(sub(y2, y1), sub(x2, x1));
    // r is the height of that line at x3. For (0, 0), (2, 4) and x3 = 1 the slope is 2 and r is 2.
    const Fixed r = add(sub(y1, FixMul(slope, x1)), FixMul(slope, x3));
    // factor is the weight of the high curve. With lower set, y3 belongs to the low curve and r
    // stands for the high one; otherwise the roles are swapped. With r = 2, y3 = 6 and factor 0.25
    // the result is 6 - 0.25 * 4 = 5 in the first case and 2 + 0.25 * 4 = 3 in the second.
    if (lower) return sub(y3, FixMul(factor, sub(y3, r)));
    return add(r, FixMul(factor, sub(y3, r)));
}

// Solves VT826interpolate for y3: given the merged height wanted at x3, it answers the curve value
// that produces it. Slope and r have to be computed exactly as there, or the two stop being
// inverses of each other. With r = 2 and factor 0.25, target 5 with lower set, or target 3 without
// it, leads back to 6.
std::optional<Fixed> VT826inverse(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed target, Fixed factor,
                                  bool lower) {
    const Fixed slope = x2 == x1 ? 0 : FixDiv(sub(y2, y1), sub(x2, x1));
    const Fixed r = add(sub(y1, FixMul(slope, x1)), FixMul(slope, x3));
    if (lower) {
        // With factor 1 the low curve has no weight, so no value of y3 could move the result and
        // there is no answer.
        const Fixed divisor = sub(platform::kFixedOne, factor);
        if (divisor == 0) return std::nullopt;
        return FixDiv(sub(target, FixMul(factor, r)), divisor);
    }
    // The mirror case: with factor 0 the high curve has no weight, and dividing by it would be
    // meaningless.
    if (factor == 0) return std::nullopt;
    return FixDiv(add(target, FixMul(r, sub(factor, platform::kFixedOne))), factor);
}

// Gives the curve that results for one acceleration, with a merged point for each point of the
// curves involved. It answers nothing if the table does not decode, has no curves, or if the
// chosen high curve is empty.
std::optional<VT826Merge> VT826mergeCurves(const Data& bytes, double acceleration) {
    const auto table = VT826readTable(bytes);
    if (!table || table->curves.empty()) return std::nullopt;
    const auto& curves = table->curves;

    // The requested acceleration as a level of this table: 0.5 is the
    // table's default level, whatever its scale.
    const Fixed s = table->scale;
    Fixed d = X2Fix(acceleration);
    // Two straight pieces map 0 to 0, 0.5 to the scale s and 1 to 1. With s = 0.25, a request of
    // 0.25 becomes 2 * 0.0625 = 0.125, and 0.75 becomes 0.25 + 2 * 0.25 * 0.75 = 0.625. The
    // doubling is done in 64 bits and then clamped.
    if (d <= platform::kFixedHalf)
        d = saturate(2 * int64_t{FixMul(d, s)});
    else
        d = saturate(int64_t{s} + 2 * int64_t{FixMul(sub(d, platform::kFixedHalf), sub(platform::kFixedOne, s))});

    // Bracketing curves, in stored order.
    std::size_t high = 0;
    // Stays empty when one curve is used alone. A request at or below the first level takes the
    // first curve with factor 1, which reproduces its y values.
    std::optional<std::size_t> low;
    Fixed f = platform::kFixedOne;
    if (curves[0].level < d) {
        std::size_t i = 0;
        while (i < curves.size() && curves[i].level < d) ++i;
        // Beyond all the levels the last curve is stretched. With a last level of 2.0 and d = 3.0,
        // f is 1.5, and a point at y = 10 over a reference line at 4 becomes 4 + 1.5 * 6 = 13.
        if (i == curves.size()) {
            high = curves.size() - 1;
            const Fixed last = curves[high].level;
            f = last == 0 ? 0 : FixDiv(d, last);
        } else {
            // The low curve is the stored neighbour, not the nearest level. In built-in table 0,
            // where 0.3125 is stored between 0.875 and 1.0, a request of 0.9 pairs 1.0 with 0.3125
            // and gives f = 0.5875 / 0.6875, about 0.85. Sorting the curves would change the
            // result.
            high = i;
            low = i - 1;
            const Fixed lo = curves[i - 1].level, hi = curves[i].level;
            f = lo == hi ? 0 : FixDiv(sub(d, lo), sub(hi, lo));
        }
    }
    const auto& hp = curves[high].points;
    // The last high point is needed below and by the repair, so an empty high curve ends the
    // merge; an empty low curve is allowed.
    if (hp.empty()) return std::nullopt;
    // A named object, so that lp can be bound by reference in both cases without copying the
    // points.
    static const std::vector<VT826Point> none;
    const auto& lp = low ? curves[*low].points : none;

    VT826Merge m;
    m.highCurve = high;
    m.factor = f;
    std::size_t lowPoints = lp.size(), highPoints = hp.size(), li = 0, hi = 0;
    // Without low points the first high point stands in as the far end of the reference line.
    VT826Point lowerP = lp.empty() ? hp[0] : lp[0];
    VT826Point upperP = hp[0];
    // The reference lines start at the origin, as if both curves began at (0, 0). The prev pair
    // holds the start point to alternate with once a curve runs out.
    Fixed x1 = 0, y1 = 0, prevX1 = 0, prevY1 = 0;
    while (lowPoints > 0 || highPoints > 0) {
        // The smaller x goes first, and a tie goes to the low curve. Once one curve is used up,
        // the other supplies the rest. Given curves with ascending x, the merged points ascend
        // too.
        const bool lower = lowPoints > 0 && (highPoints == 0 || lowerP.x <= upperP.x);
        Fixed x2, y2, x3, y3;
        if (lower) {
            // (x3, y3) is the point being consumed, and (x2, y2) is the current point of the other
            // curve, which is its last one if that curve is exhausted.
            x2 = upperP.x, y2 = upperP.y, x3 = lowerP.x, y3 = lowerP.y;
            // The count drops before the index moves, so the index stops at the last point and
            // that point stays available as a reference.
            if (--lowPoints > 0) lowerP = lp[++li];
        } else {
            x2 = lowerP.x, y2 = lowerP.y, x3 = upperP.x, y3 = upperP.y;
            if (--highPoints > 0) upperP = hp[++hi];
        }
        m.points.push_back({x3, VT826interpolate(x1, y1, x2, y2, x3, y3, f, lower)});
        // Overwritten on each round, so after the loop these are the exact inputs of the last
        // merged point, which is what VT826inverse needs.
        m.x1 = x1, m.y1 = y1, m.x2 = x2, m.y2 = y2, m.x3 = x3, m.lower = lower;
        // The system's own bookkeeping, kept as it is: once one curve is
        // exhausted the reference point alternates, which is what makes a
        // merged end fall.
        if (lowPoints > 0 && highPoints > 0) {
            prevX1 = x1, prevY1 = y1;
            // The start point moves up to the point just consumed only if the next one will come
            // from the low curve; otherwise it stays where it was.
            if (lowerP.x <= upperP.x) x1 = x3, y1 = y3;
        } else {
            // With no low points at all both pairs remain 0, so the swap changes nothing and each
            // reference line starts at the origin.
            std::swap(x1, prevX1);
            std::swap(y1, prevY1);
        }
    }
    return m;
}

// Accepts a null table and answers false for it, as for a table that needed no change.
bool VT826intersectsSet(Data* table, double resolution, double acceleration) {
    return table && VT826intersectsOrderedSet(*table, resolution, acceleration);
}

// Answers true only if it has changed the bytes. The repair is meant for one acceleration, but the
// patched curve is part of the table, so other accelerations that use this curve see the new value
// too.
bool VT826intersectsOrderedSet(Data& bytes, double resolution, double acceleration) {
    const auto m = VT826mergeCurves(bytes, acceleration);
    if (!m) return false;
    // A merge that succeeds has a non-empty high curve, so n is at least 1 and the last index is
    // valid.
    const std::size_t n = m->points.size();
    const VT826Point prev = n >= 2 ? m->points[n - 2] : VT826Point{};
    const VT826Point last = m->points[n - 1];
    const Fixed dy = sub(prev.y, last.y);
    // dy is in units of 1/65536, so a drop of up to 3 units passes as level, as does a rising end.
    if (dy < 4) return false;  // the end does not fall

    // Where, in the system's scaled units, the falling last segment would
    // reach zero cursor speed.
    const Fixed devScale = FixDiv(X2Fix(resolution), X2Fix(67.0));
    const Fixed crsrScale = FixDiv(X2Fix(96.0), X2Fix(67.0));
    // With ascending x values G is negative while H is positive, so H / G is the falling slope in
    // scaled units.
    const Fixed G = FixMul(sub(prev.x, last.x), devScale);
    const Fixed H = FixMul(dy, crsrScale);
    const Fixed I = FixMul(prev.y, crsrScale);
    // Both are divisors below; G is 0 when the last two points share an x or the scaled distance
    // rounds to 0.
    if (G == 0 || H == 0) return false;
    const Fixed X = FixDiv(FixMul(sub(FixDiv(FixMul(FixMul(prev.x, devScale), H), G), I), G), H);
    if (X > 0x01F3FFFF) return false;  // 500 or beyond: never reached

    // The high curve's last point takes the y that makes the merged end
    // level. When the last merged point came from the low curve the inverse
    // answers a low-curve value, which does not belong in the high curve.
    if (m->lower) return false;
    // The target is the height of the point before, so the merged end becomes flat rather than
    // rising. The last merged point is also the last point of the high curve here, so the answer
    // belongs to exactly that point.
    const auto y = VT826inverse(m->x1, m->y1, m->x2, m->y2, m->x3, prev.y, m->factor, m->lower);
    // No answer means a factor of 0, where the high curve cannot influence the merged end.
    if (!y) return false;
    // The bytes are unchanged since VT826mergeCurves decoded them, so this second decoding
    // succeeds and highCurve is a valid index.
    const auto table = VT826readTable(bytes);
    const auto& high = table->curves[m->highCurve];
    // Steps over the curve header and all points but the last, then over that point's x. For a
    // curve of 16 points the y lies 6 + 15 * 8 + 4 = 130 bytes past the start of the curve.
    const std::size_t at = high.offset + kCurveHeader + kPointSize * (high.points.size() - 1) + 4;
    // Four bytes are replaced by four, so the size of the table and the offsets of its curves stay
    // valid.
    write32(bytes, at, static_cast<uint32_t>(*y));
    return true;
}

// ---------------------------------------------------------------- table data

namespace {

// BEGIN GENERATED CURVES
// clang-format off
// Levels in the order the system searches them; each point is a device speed
// and the cursor speed it gives.
const std::array<TableLayout, 3>& builtInLayouts() {
    // The order of the curves is part of the data, because the search stops at the first level not
    // below the request. In the first layout a request of 0.3 stops at 0.5 and never gets to the
    // 0.3125 curve stored further on. Within a curve the points have to ascend in x for the merge
    // to walk two curves side by side. The number after a layout's curves is its count of trailing
    // zero bytes.
    static const std::array<TableLayout, 3> layouts{
        TableLayout{{
            {0.0, {
                {1.0, 1.0},
            }},
            {0.125, {
                {0.4423065185546875, 0.703125}, {0.609222412109375, 0.97265625}, {0.8391265869140625, 1.33984375}, {1.155792236328125, 1.84765625},
                {1.5919647216796875, 2.55078125}, {2.1927337646484375, 3.53125}, {3.02020263671875, 4.91015625}, {4.1599578857421875, 6.86328125},
                {5.729827880859375, 9.69921875}, {7.8921051025390625, 13.93359375}, {10.870391845703125, 20.5234375}, {14.972610473632812, 31.35546875},
                {20.622909545898438, 50.3203125}, {28.405487060546875, 85.77734375}, {39.125, 156.12890625}, {39.625, 156.1875},
            }},
            {0.5, {
                {0.4423065185546875, 1.4921875}, {0.5853271484375, 1.9765625}, {0.7745819091796875, 2.6171875}, {1.0250244140625, 3.4609375},
                {1.3564605712890625, 4.5859375}, {1.7950439453125, 6.08203125}, {2.375457763671875, 8.0703125}, {3.1435394287109375, 10.73046875},
                {4.1599578857421875, 14.30859375}, {5.505035400390625, 19.16015625}, {7.285003662109375, 25.8359375}, {9.640533447265625, 35.1875},
                {12.757675170898438, 48.65234375}, {16.882720947265625, 68.734375}, {22.341537475585938, 100.015625}, {29.565399169921875, 151.17578125},
                {39.125, 239.15625}, {39.625, 239.25},
            }},
            {0.6875, {
                {0.4423065185546875, 1.88671875}, {0.5673828125, 2.421875}, {0.7278289794921875, 3.10546875}, {0.9336395263671875, 3.984375},
                {1.1976470947265625, 5.11328125}, {1.53631591796875, 6.56640625}, {1.97076416015625, 8.4375}, {2.528045654296875, 10.8515625},
                {3.242919921875, 13.97265625}, {4.1599578857421875, 18.03125}, {5.3363037109375, 23.33203125}, {6.8452911376953125, 30.3203125},
                {8.781005859375, 39.6484375}, {11.264083862304688, 52.31640625}, {14.449325561523438, 69.90625}, {18.5352783203125, 95.0390625},
                {23.776657104492188, 132.2109375}, {30.500198364257812, 189.328125}, {39.125, 280.640625}, {39.625, 280.75},
            }},
            {0.875, {
                {0.4423065185546875, 2.28125}, {0.5963592529296875, 3.07421875}, {0.8040618896484375, 4.1484375}, {1.0841064453125, 5.59375},
                {1.4616851806640625, 7.55078125}, {1.97076416015625, 10.1953125}, {2.6571502685546875, 13.78515625}, {3.5825958251953125, 18.671875},
                {4.8303680419921875, 25.36328125}, {6.5127105712890625, 34.6171875}, {8.781005859375, 47.59765625}, {11.83929443359375, 66.203125},
                {15.9627685546875, 93.70703125}, {21.522369384765625, 136.05859375}, {29.018325805664062, 204.65625}, {39.125, 322.1875},
                {39.625, 322.3125},
            }},
            {0.3125, {
                {0.4423065185546875, 1.09765625}, {0.5853271484375, 1.453125}, {0.7745819091796875, 1.92578125}, {1.0250244140625, 2.55078125},
                {1.3564605712890625, 3.37890625}, {1.7950439453125, 4.48046875}, {2.375457763671875, 5.953125}, {3.1435394287109375, 7.92578125},
                {4.1599578857421875, 10.5859375}, {5.505035400390625, 14.22265625}, {7.285003662109375, 19.26953125}, {9.640533447265625, 26.4375},
                {12.757675170898438, 36.9453125}, {16.882720947265625, 52.96875}, {22.341537475585938, 78.58984375}, {29.565399169921875, 121.66015625},
                {39.125, 197.671875}, {39.625, 197.75},
            }},
            {1.0, {
                {0.4423065185546875, 2.54296875}, {0.609222412109375, 3.50390625}, {0.8391265869140625, 4.828125}, {1.155792236328125, 6.65234375},
                {1.5919647216796875, 9.171875}, {2.1927337646484375, 12.65625}, {3.02020263671875, 17.4921875}, {4.1599578857421875, 24.234375},
                {5.729827880859375, 33.703125}, {7.8921051025390625, 47.18359375}, {10.870391845703125, 66.765625}, {14.972610473632812, 96.0703125},
                {20.622909545898438, 141.82421875}, {28.405487060546875, 217.28125}, {39.125, 349.86328125}, {39.625, 350.0},
            }},
        }, 416},
        TableLayout{{
            {0.0, {
                {4.0, 4.0}, {16.0, 16.0},
            }},
            {0.125, {
                {0.5, 0.5}, {0.6811676025390625, 0.68359375}, {0.927978515625, 0.93359375}, {1.26422119140625, 1.2890625},
                {1.7222900390625, 1.796875}, {2.3463287353515625, 2.5390625}, {3.1964874267578125, 3.6796875}, {4.35467529296875, 5.5234375},
                {5.932525634765625, 8.6875}, {8.08209228515625, 14.48046875}, {11.010513305664062, 25.70703125}, {15.0, 48.5},
                {16.5, 60.75}, {17.75, 72.75},
            }},
            {0.3125, {
                {0.5, 0.5}, {0.6374969482421875, 0.640625}, {0.81280517578125, 0.8203125}, {1.0363311767578125, 1.0625},
                {1.3213043212890625, 1.3828125}, {1.684661865234375, 1.828125}, {2.1479339599609375, 2.4609375}, {2.738616943359375, 3.390625},
                {3.4917144775390625, 4.81640625}, {4.4519195556640625, 7.0859375}, {5.6761932373046875, 10.84765625}, {7.2371063232421875, 17.28515625},
                {9.227279663085938, 28.61328125}, {11.764739990234375, 48.9453125}, {15.0, 86.0}, {16.5, 107.72265625},
                {17.75, 129.0},
            }},
            {0.5, {
                {0.5, 0.5}, {0.62725830078125, 0.62890625}, {0.786895751953125, 0.796875}, {0.9871826171875, 1.01953125},
                {1.2384185791015625, 1.31640625}, {1.553619384765625, 1.72265625}, {1.94903564453125, 2.30078125}, {2.4450836181640625, 3.15625},
                {3.0673828125, 4.45703125}, {3.8480682373046875, 6.51171875}, {4.82745361328125, 9.86328125}, {6.05609130859375, 15.48046875},
                {7.597442626953125, 25.09375}, {9.53106689453125, 41.80078125}, {11.95684814453125, 71.1953125}, {15.0, 123.33203125},
                {16.5, 154.484375}, {17.75, 185.0},
            }},
            {0.6875, {
                {0.5, 0.5}, {0.6374969482421875, 0.640625}, {0.81280517578125, 0.828125}, {1.0363311767578125, 1.0859375},
                {1.3213043212890625, 1.453125}, {1.684661865234375, 1.98046875}, {2.1479339599609375, 2.79296875}, {2.738616943359375, 4.078125},
                {3.4917144775390625, 6.20703125}, {4.4519195556640625, 9.859375}, {5.6761932373046875, 16.29296875}, {7.2371063232421875, 27.875},
                {9.227279663085938, 49.04296875}, {11.764739990234375, 88.1328125}, {15.0, 160.83203125}, {16.5, 201.45703125},
                {17.75, 241.25},
            }},
            {0.875, {
                {0.5, 0.5}, {0.6374969482421875, 0.640625}, {0.81280517578125, 0.8359375}, {1.0363311767578125, 1.1015625},
                {1.3213043212890625, 1.484375}, {1.684661865234375, 2.05859375}, {2.1479339599609375, 2.95703125}, {2.738616943359375, 4.421875},
                {3.4917144775390625, 6.90625}, {4.4519195556640625, 11.25}, {5.6761932373046875, 19.0234375}, {7.2371063232421875, 33.18359375},
                {9.227279663085938, 59.28125}, {11.764739990234375, 107.76953125}, {15.0, 198.33203125}, {16.5, 248.4296875},
                {17.75, 297.5},
            }},
            {1.0, {
                {0.5, 0.5}, {0.6184234619140625, 0.62109375}, {0.7649078369140625, 0.78125}, {0.9460906982421875, 0.99609375},
                {1.1701812744140625, 1.2890625}, {1.4473419189453125, 1.703125}, {1.7901611328125, 2.30859375}, {2.21417236328125, 3.22265625},
                {2.738616943359375, 4.65234375}, {3.3872833251953125, 6.9453125}, {4.1895904541015625, 10.703125}, {5.181915283203125, 16.9765625},
                {6.4093017578125, 27.58203125}, {7.927398681640625, 45.6796875}, {9.805084228515625, 76.7734375}, {12.12750244140625, 130.4375},
                {15.0, 223.33203125}, {16.5, 279.7421875}, {17.75, 335.0},
            }},
            {1.5, {
                {0.5, 0.5}, {0.6184234619140625, 0.625}, {0.7649078369140625, 0.7890625}, {0.9460906982421875, 1.01953125},
                {1.1701812744140625, 1.34765625}, {1.4473419189453125, 1.82421875}, {1.7901611328125, 2.5546875}, {2.21417236328125, 3.70703125},
                {2.738616943359375, 5.5703125}, {3.3872833251953125, 8.6484375}, {4.1895904541015625, 13.82421875}, {5.181915283203125, 22.62890625},
                {6.4093017578125, 37.7265625}, {7.927398681640625, 63.7734375}, {9.805084228515625, 108.8671875}, {12.12750244140625, 187.13671875},
                {15.0, 323.16796875}, {16.5, 404.79296875}, {17.75, 484.75},
            }},
            {2.0, {
                {0.5, 0.5}, {0.6184234619140625, 0.625}, {0.7649078369140625, 0.80078125}, {0.9460906982421875, 1.04296875},
                {1.1701812744140625, 1.40234375}, {1.4473419189453125, 1.94921875}, {1.7901611328125, 2.8046875}, {2.21417236328125, 4.19140625},
                {2.738616943359375, 6.48828125}, {3.3872833251953125, 10.35546875}, {4.1895904541015625, 16.9453125}, {5.181915283203125, 28.27734375},
                {6.4093017578125, 47.87109375}, {7.927398681640625, 81.86328125}, {9.805084228515625, 140.9609375}, {12.12750244140625, 243.828125},
                {15.0, 423.0}, {16.5, 529.83984375}, {17.75, 634.5},
            }},
            {3.0, {
                {0.5, 0.5}, {0.62725830078125, 0.640625}, {0.786895751953125, 0.84765625}, {0.9871826171875, 1.1640625},
                {1.2384185791015625, 1.66796875}, {1.553619384765625, 2.50390625}, {1.94903564453125, 3.9296875}, {2.4450836181640625, 6.42578125},
                {3.0673828125, 10.85546875}, {3.8480682373046875, 18.7890625}, {4.82745361328125, 33.08984375}, {6.05609130859375, 58.94140625},
                {7.597442626953125, 105.7578125}, {9.53106689453125, 190.59375}, {11.95684814453125, 344.328125}, {15.0, 622.83203125},
                {16.5, 780.1484375}, {17.75, 934.25},
            }},
        }, 0},
        TableLayout{{
            {0.0, {
                {4.0, 4.0}, {16.0, 16.0},
            }},
            {0.125, {
                {0.5, 0.5}, {0.7025604248046875, 0.703125}, {0.9871826171875, 0.99609375}, {1.3871002197265625, 1.421875},
                {1.94903564453125, 2.05859375}, {2.738616943359375, 3.046875}, {3.8480682373046875, 4.671875}, {5.406982421875, 7.5390625},
                {7.597442626953125, 13.0078125}, {10.675277709960938, 24.203125}, {15.0, 48.5}, {16.5, 60.75},
                {17.75, 72.75},
            }},
            {0.3125, {
                {0.5, 0.5}, {0.6638336181640625, 0.6640625}, {0.8813629150390625, 0.890625}, {1.1701812744140625, 1.1953125},
                {1.553619384765625, 1.625}, {2.0626983642578125, 2.23828125}, {2.738616943359375, 3.15625}, {3.6360015869140625, 4.5859375},
                {4.82745361328125, 6.94140625}, {6.4093017578125, 11.03125}, {8.509506225585938, 18.49609375}, {11.297897338867188, 32.6796875},
                {15.0, 60.5}, {16.5, 75.78125}, {17.75, 90.75},
            }},
            {0.5, {
                {0.5, 0.5}, {0.6638336181640625, 0.6640625}, {0.8813629150390625, 0.890625}, {1.1701812744140625, 1.203125},
                {1.553619384765625, 1.64453125}, {2.0626983642578125, 2.28515625}, {2.738616943359375, 3.265625}, {3.6360015869140625, 4.8359375},
                {4.82745361328125, 7.4921875}, {6.4093017578125, 12.234375}, {8.509506225585938, 21.09375}, {11.297897338867188, 38.2421875},
                {15.0, 72.33203125}, {16.5, 90.6015625}, {17.75, 108.5},
            }},
            {0.6875, {
                {0.5, 0.5}, {0.6638336181640625, 0.66796875}, {0.8813629150390625, 0.89453125}, {1.1701812744140625, 1.2109375},
                {1.553619384765625, 1.66015625}, {2.0626983642578125, 2.33203125}, {2.738616943359375, 3.375}, {3.6360015869140625, 5.0859375},
                {4.82745361328125, 8.05078125}, {6.4093017578125, 13.453125}, {8.509506225585938, 23.7265625}, {11.297897338867188, 43.8828125},
                {15.0, 84.33203125}, {16.5, 105.6328125}, {17.75, 126.5},
            }},
            {0.875, {
                {0.5, 0.5}, {0.6638336181640625, 0.66796875}, {0.8813629150390625, 0.89453125}, {1.1701812744140625, 1.21484375},
                {1.553619384765625, 1.6796875}, {2.0626983642578125, 2.37890625}, {2.738616943359375, 3.484375}, {3.6360015869140625, 5.33203125},
                {4.82745361328125, 8.6015625}, {6.4093017578125, 14.65625}, {8.509506225585938, 26.32421875}, {11.297897338867188, 49.4453125},
                {15.0, 96.16796875}, {16.5, 120.45703125}, {17.75, 144.25},
            }},
            {1.0, {
                {0.5, 0.5}, {0.6638336181640625, 0.66796875}, {0.8813629150390625, 0.8984375}, {1.1701812744140625, 1.22265625},
                {1.553619384765625, 1.69140625}, {2.0626983642578125, 2.41015625}, {2.738616943359375, 3.55859375}, {3.6360015869140625, 5.5},
                {4.82745361328125, 8.97265625}, {6.4093017578125, 15.47265625}, {8.509506225585938, 28.078125}, {11.297897338867188, 53.203125},
                {15.0, 104.16796875}, {16.5, 130.4765625}, {17.75, 156.25},
            }},
        }, 0},
    };
    // The reference stays valid for the life of the program, since the array is a function static.
    return layouts;
}
// clang-format on
// END GENERATED CURVES

}  // namespace
