/*
 * Checks the binary acceleration tables: how they are read, rescaled to another resolution, merged
 * at a given acceleration and repaired at their top end. A table is a byte buffer holding a header
 * and a row of curves, each with a level and its points in fixed point. Reading turns the bytes
 * into curves for inspection, while rescaling and repair edit the bytes in place, so tests keep a
 * copy to compare with. Tables come from the three built-in ones or from a small writer that can
 * also produce damaged input. The last tests cover which table a registry entry starts from and
 * the property names used for that.
 */
#include "services/speed_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/foundation/fixed.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "sim/devices.h"
#include "sim/session.h"

using platform::Data;
using platform::Fix2X;
using platform::Fixed;
using platform::X2Fix;

namespace {

// Dereferences without a check, so the index must be 0, 1 or 2. Other indexes answer no table.
Data builtIn(int index) { return *VT826descriptorType(index); }

// A table of our own: scale 0.5, then the curves.
Data makeTable(const std::vector<std::pair<double, std::vector<std::pair<double, double>>>>& curves,
               int declared = -1) {
    // A declared count of -1 writes the true number of curves. Another value goes into the header
    // as given, which yields a table that promises more curves than it holds.
    Data d;
    // Writes the highest byte first whatever the host's byte order is: 0x5553422A becomes 55 53 42
    // 2A.
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
    };
    auto put16 = [&](uint16_t v) {
        d.push_back(static_cast<uint8_t>(v >> 8));
        d.push_back(static_cast<uint8_t>(v));
    };
    // The header takes 10 bytes: scale 4, signature 4 and curve count 2. Each curve then adds 6
    // bytes for level and point count, and 8 for each point. One curve with one point therefore
    // makes 10 + 6 + 8 = 24 bytes.
    put32(static_cast<uint32_t>(X2Fix(0.5)));
    put32(0x5553422A);
    put16(static_cast<uint16_t>(declared < 0 ? curves.size() : declared));
    for (const auto& [level, points] : curves) {
        put32(static_cast<uint32_t>(X2Fix(level)));
        put16(static_cast<uint16_t>(points.size()));
        for (auto [x, y] : points) {
            put32(static_cast<uint32_t>(X2Fix(x)));
            put32(static_cast<uint32_t>(X2Fix(y)));
        }
    }
    return d;
}

TEST(AccelerationTables, BuiltInTablesHaveTheirLayout) {
    struct Expected {
        std::size_t size;
        std::vector<double> levels;
        std::vector<std::size_t> points;
    };
    // Sizes follow from the counts. Table 1 has 10 curves and 160 points: 10 + 60 + 1280 = 1350
    // bytes. Table 0 has 7 curves and 106 points, which need 900 bytes, so 416 of its 1316 lie
    // behind the last curve. Its levels are also not ascending, since 0.3125 is stored after
    // 0.875.
    const Expected expected[] = {
        {1316, {0.0, 0.125, 0.5, 0.6875, 0.875, 0.3125, 1.0}, {1, 16, 18, 20, 17, 18, 16}},
        {1350, {0.0, 0.125, 0.3125, 0.5, 0.6875, 0.875, 1.0, 1.5, 2.0, 3.0}, {2, 14, 17, 18, 17, 17, 19, 19, 19, 18}},
        {772, {0.0, 0.125, 0.3125, 0.5, 0.6875, 0.875, 1.0}, {2, 13, 15, 15, 15, 15, 15}},
    };
    for (int t = 0; t < 3; ++t) {
        const Data d = builtIn(t);
        EXPECT_EQ(d.size(), expected[t].size) << t;
        const auto table = VT826readTable(d);
        ASSERT_TRUE(table) << t;
        EXPECT_EQ(table->scale, X2Fix(0.5));
        EXPECT_EQ(table->signature, 0x5553422Au);
        // Has to stop the test on a mismatch, because the loop below uses the same index in the
        // expected lists.
        ASSERT_EQ(table->curves.size(), expected[t].levels.size()) << t;
        for (std::size_t c = 0; c < table->curves.size(); ++c) {
            EXPECT_EQ(table->curves[c].level, X2Fix(expected[t].levels[c])) << t << "/" << c;
            EXPECT_EQ(table->curves[c].points.size(), expected[t].points[c]) << t << "/" << c;
            // Device speed grows along every curve.
            for (std::size_t p = 1; p < table->curves[c].points.size(); ++p)
                EXPECT_LT(table->curves[c].points[p - 1].x, table->curves[c].points[p].x) << t << "/" << c;
        }
    }
    const auto t0 = *VT826readTable(builtIn(0));
    EXPECT_EQ(t0.curves[0].points, (std::vector<VT826Point>{{X2Fix(1.0), X2Fix(1.0)}}));
    EXPECT_EQ(t0.curves[1].points.front().x, X2Fix(0.4423065185546875));
    EXPECT_EQ(t0.curves[1].points.back().y, X2Fix(156.1875));
    EXPECT_EQ(t0.curves[6].points.back().y, X2Fix(350.0));
    const auto t1 = *VT826readTable(builtIn(1)), t2 = *VT826readTable(builtIn(2));
    for (const auto* t : {&t1, &t2}) {
        // At level 0 tables 1 and 2 hold two points with y equal to x, a straight line without
        // acceleration.
        EXPECT_EQ(t->curves[0].points, (std::vector<VT826Point>{{X2Fix(4), X2Fix(4)}, {X2Fix(16), X2Fix(16)}}));
        EXPECT_EQ(t->curves[1].points.back(), (VT826Point{X2Fix(17.75), X2Fix(72.75)}));
    }
    // The two tables agree in the end of their second curve but not at the top: table 1 goes on to
    // level 3.0, table 2 stops at 1.0.
    EXPECT_EQ(t1.curves.back().points.back(), (VT826Point{X2Fix(17.75), X2Fix(934.25)}));
    EXPECT_EQ(t2.curves.back().points.back(), (VT826Point{X2Fix(17.75), X2Fix(156.25)}));
    EXPECT_FALSE(VT826descriptorType(-1));
    EXPECT_FALSE(VT826descriptorType(3));
}

TEST(AccelerationTables, RescalingStretchesTheInputAxisOnly) {
    const Data base = builtIn(0);
    Data same = base;
    // Equal resolutions must give back the very same bytes, so a round trip through the reader and
    // writer may not lose a unit.
    ASSERT_EQ(VT826isEqualToOrderedSet(&same, 400, 400), 0);
    EXPECT_EQ(same, base);

    Data doubled = base;
    ASSERT_EQ(VT826isEqualToOrderedSet(&doubled, 400, 800), 0);
    ASSERT_EQ(doubled.size(), base.size());
    const auto before = *VT826readTable(base), after = *VT826readTable(doubled);
    for (std::size_t c = 0; c < before.curves.size(); ++c)
        for (std::size_t p = 0; p < before.curves[c].points.size(); ++p) {
            // Going from 400 to 800 doubles each x. Doubling a fixed-point number is exact, so no
            // tolerance is needed here, and y has to stay as it was.
            EXPECT_EQ(after.curves[c].points[p].x, X2Fix(Fix2X(before.curves[c].points[p].x) * 2));
            EXPECT_EQ(after.curves[c].points[p].y, before.curves[c].points[p].y);
        }
    // The 416 bytes after the last curve are carried along.
    EXPECT_TRUE(std::equal(base.end() - 416, base.end(), doubled.end() - 416));

    // x times desired, then divided by current: 200 units * 29 / 400 is
    // exactly 14.5 units and rounds up, where a ratio of 0.0725 taken first
    // falls just below the half.
    Data half = makeTable({{0.0, {{200.0 / 65536, 1}}}});
    ASSERT_EQ(VT826isEqualToOrderedSet(&half, 400, 29), 0);
    EXPECT_EQ(VT826readTable(half)->curves[0].points[0].x, 15);

    // A declared curve that runs past the data is zero-filled first.
    Data cut = makeTable({{0.0, {{1, 1}, {2, 2}}}});
    cut.resize(cut.size() - 8);  // the last point is missing
    // The 8 bytes cut off were the second point's x and y. They come back as zeros, and zero stays
    // zero when scaled, while the first point's x goes from 1 to 2.
    ASSERT_EQ(VT826isEqualToOrderedSet(&cut, 400, 800), 0);
    const auto filled = VT826readTable(cut);
    // The reader refuses a table that is shorter than it declares, so success here means the
    // buffer itself was lengthened.
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->curves[0].points[0].x, X2Fix(2));
    EXPECT_EQ(filled->curves[0].points[1].x, 0);
    EXPECT_EQ(VT826isEqualToOrderedSet(nullptr, 400, 800), 8260025);
}

TEST(AccelerationTables, TopEndRepairOfTheBuiltInTables) {
    struct Case {
        int table;
        double acceleration;
        bool falls;     // the merged curve's end falls
        bool repaired;  // and the zero crossing is near enough to repair it
    };
    // In tables 1 and 2 an acceleration of 0.0625 lies halfway between the levels 0 and 0.125.
    // Table 0 has no level above 1.0, so its cases from 1.5 up stretch the last curve. Falling
    // ends that must not be repaired are listed beside those that must.
    const Case cases[] = {
        {1, 0.0625, true, true}, {2, 0.0625, true, true}, {0, 1.5, true, false},
        {0, 2.0, true, false},   {0, 3.0, true, false},   {0, 5.0, true, true},
        {0, 0.5, false, false},  {1, 0.5, false, false},  {2, 0.5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "table " << c.table << " acceleration " << c.acceleration);
        const Data base = builtIn(c.table);
        const auto merged = VT826mergeCurves(base, c.acceleration);
        ASSERT_TRUE(merged);
        const auto& pts = merged->points;
        // The difference is in raw fixed-point units, so the threshold of 4 below means 4 / 65536.
        // Smaller drops count as rounding and not as a fall.
        const Fixed fall = pts[pts.size() - 2].y - pts.back().y;
        EXPECT_EQ(fall >= 4, c.falls) << Fix2X(fall);

        Data table = base;
        // The answer says whether the table was changed. When it is false, the bytes must equal
        // the copy, and the checks on a repaired table do not apply.
        EXPECT_EQ(VT826intersectsSet(&table, 400, c.acceleration), c.repaired);
        if (!c.repaired) {
            EXPECT_EQ(table, base);
            continue;
        }
        // Only the high curve's last y changed, and the merged end is now level.
        const auto again = VT826mergeCurves(table, c.acceleration);
        const auto& p2 = again->points;
        // A difference of 2 units is left for rounding. That stays under the 4 units that count as
        // a fall, so a repaired table is not seen as falling at the same acceleration.
        EXPECT_LE(std::abs(p2[p2.size() - 2].y - p2.back().y), 2);
        const auto a = *VT826readTable(base), b = *VT826readTable(table);
        for (std::size_t i = 0; i < a.curves.size(); ++i)
            for (std::size_t p = 0; p < a.curves[i].points.size(); ++p) {
                // Tests both directions at once: the last point of the high curve must differ, and
                // each other point must be equal. The high curve index comes from the merge made
                // before the repair.
                const bool changed = i == merged->highCurve && p + 1 == a.curves[i].points.size();
                EXPECT_EQ(a.curves[i].points[p] == b.curves[i].points[p], !changed) << i << "/" << p;
            }
    }
    // Tables 1 and 2 at 0.0625: the end falls from about 40 to about 16.
    const auto m = *VT826mergeCurves(builtIn(1), 0.0625);
    EXPECT_NEAR(Fix2X(m.points[m.points.size() - 2].y), 40, 2.5);
    EXPECT_NEAR(Fix2X(m.points.back().y), 15.9, 0.1);
}

TEST(AccelerationTables, BracketingFollowsStoredOrder) {
    // Levels out of order, as in built-in table 0.
    const Data t = makeTable({{0.25, {{1, 1}}}, {0.75, {{1, 3}}}, {0.5, {{1, 2}}}, {1.0, {{1, 4}}}});
    struct Case {
        double acceleration;
        std::size_t high;
        double factor;
    };
    // Between two levels the factor is (acceleration - low) / (high - low), where low is the curve
    // stored just before the high one. For 0.5 that is (0.5 - 0.25) / (0.75 - 0.25) = 0.5. For 1.0
    // it is (1.0 - 0.5) / (1.0 - 0.5) = 1. Above the last level it is a plain ratio, 2.0 / 1.0 =
    // 2. Sorting the curves first would change the second case.
    const Case cases[] = {
        {0.125, 0, 1.0},  // below the first level: the first curve alone
        {0.5, 1, 0.5},    // first level not below 0.5 is 0.75, after 0.25
        {0.75, 1, 1.0},   // equal to a level
        {1.0, 3, 1.0},    // 0.5 is stored after 0.75 and brackets 1.0 with it
        {2.0, 3, 2.0},    // above every level: the last curve, scaled
    };
    for (const auto& c : cases) {
        const auto m = VT826mergeCurves(t, c.acceleration);
        ASSERT_TRUE(m) << c.acceleration;
        EXPECT_EQ(m->highCurve, c.high) << c.acceleration;
        EXPECT_EQ(m->factor, X2Fix(c.factor)) << c.acceleration;
    }
}

TEST(AccelerationTables, OutsideTablesAreReadWithinTheirBytes) {
    const Data good = makeTable({{0.0, {{4, 4}, {16, 16}}}, {0.125, {{1, 2}, {15, 50}, {16.5, 60}, {17.75, 72}}}});
    // The cuts fall where a length check could be forgotten: no bytes, one byte short of the
    // header, a header without curves, a level without its point count, and a last point missing
    // one byte. The whole table has 70 bytes, so the last cut leaves 69.
    for (std::size_t cut : {std::size_t{0}, std::size_t{9}, std::size_t{10}, std::size_t{14}, good.size() - 1}) {
        Data d(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        const Data before = d;
        EXPECT_FALSE(VT826readTable(d)) << cut;
        EXPECT_FALSE(VT826intersectsSet(&d, 400, 0.0625)) << cut;
        // A table that cannot be read must be left byte for byte as it came in.
        EXPECT_EQ(d, before) << cut;
    }
    // More curves declared than present, and a high curve without points.
    Data more = makeTable({{0.0, {{4, 4}}}}, 3);
    // The header promises three curves where one follows, so the count may not be trusted for
    // walking through the data.
    EXPECT_FALSE(VT826intersectsSet(&more, 400, 1.0));
    Data empty = makeTable({{0.0, {{4, 4}}}, {0.125, {}}});
    // At 0.0625 the curve at level 0.125 is the high one, and it has no last point that could be
    // looked at or changed.
    EXPECT_FALSE(VT826intersectsSet(&empty, 400, 0.0625));
    EXPECT_FALSE(VT826intersectsSet(nullptr, 400, 0.0625));

    // A last level of 0 makes the factor 0: the merged end falls (the
    // points go back), but the repair would divide by zero, so it is skipped.
    Data zero = makeTable({{0.0, {{1, 1}, {10, 10}, {5, 5}}}});
    const Data before = zero;
    const auto m = VT826mergeCurves(zero, 0.0625);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->factor, 0);
    // With factor 0 the merged y values still drop at the end, so the refusal below is due to the
    // factor and not to a missing fall.
    EXPECT_GE(m->points[1].y - m->points[2].y, 4);
    EXPECT_FALSE(VT826intersectsSet(&zero, 400, 0.0625));
    EXPECT_EQ(zero, before);
}

TEST(AccelerationTables, InverseUndoesTheInterpolation) {
    struct Case {
        double x1, y1, x2, y2, x3, y3, f;
        bool lower;
    };
    // The last case has its first two points in the same place. A segment of zero width must not
    // upset the interpolation or its inverse.
    const Case cases[] = {
        {0, 0, 4, 4, 2, 3, 0.5, false},
        {1, 2, 8, 20, 6, 9, 0.25, true},
        {12, 40, 16, 16, 17.75, 72.75, 0.5, false},
        {0, 0, 0, 0, 3, 5, 1.5, false},
    };
    for (const auto& c : cases) {
        const Fixed y = VT826interpolate(X2Fix(c.x1), X2Fix(c.y1), X2Fix(c.x2), X2Fix(c.y2), X2Fix(c.x3), X2Fix(c.y3),
                                         X2Fix(c.f), c.lower);
        // The interpolated y takes the place of y3 and the other arguments stay the same, so the
        // inverse should answer the y3 that the interpolation started from.
        const auto back = VT826inverse(X2Fix(c.x1), X2Fix(c.y1), X2Fix(c.x2), X2Fix(c.y2), X2Fix(c.x3), y, X2Fix(c.f),
                                       c.lower);
        ASSERT_TRUE(back);
        // The tolerance covers rounding to fixed point on the way there and back; 0.001 is about
        // 65 units.
        EXPECT_NEAR(Fix2X(*back), c.y3, 0.001);
    }
    // Factor 1 with the lower flag and factor 0 without it answer nothing, so the result has to be
    // checked before it is used.
    EXPECT_FALSE(VT826inverse(0, 0, 1, 1, 2, 5, platform::kFixedOne, true));
    EXPECT_FALSE(VT826inverse(0, 0, 1, 1, 2, 5, 0, false));
}

TEST(AccelerationTables, BaseTableOfAnEntry) {
    sim::Session session;
    auto& devices = session.devices();
    auto& registry = platform::registry();
    const Data parentTable = makeTable({{0.0, {{2, 2}}}});
    struct Case {
        int vendor, product;
        const char* parentType;
        bool parentHasTable;
        Data expected;
    };
    // The first two rows differ in the parent's own table alone: it is used when present, and
    // otherwise built-in table 1 is. The next two show that the parent's acceleration type decides
    // between tables 2 and 0 for the same product. The last shows that the trackpad type alone is
    // not enough to get table 2.
    const Case cases[] = {
        {0x05AC, 0x030E, nullptr, true, parentTable},
        {0x05AC, 0x030E, nullptr, false, builtIn(1)},
        {0x05AC, 0x0265, "HIDTrackpadAcceleration", false, builtIn(2)},
        {0x05AC, 0x0265, "HIDMouseAcceleration", false, builtIn(0)},
        {0x046D, 0xC077, "HIDTrackpadAcceleration", false, builtIn(0)},
    };
    for (const auto& c : cases) {
        platform::Dictionary parentProps;
        // The acceleration type and the table are set on the parent, and the entry asked about
        // carries just its vendor and product.
        if (c.parentType) parentProps[VT812RegistryKey(1)] = c.parentType;
        if (c.parentHasTable) parentProps[VT812RegistryKey(6)] = parentTable;
        const auto parent = devices.addEntry(0, "IOService", parentProps);
        const auto entry = devices.addEntry(parent, "IOHIPointing", {{"VendorID", c.vendor}, {"ProductID", c.product}});
        const auto h = devices.handle(entry);
        Data table;
        EXPECT_EQ(VT826isSubsetOfSet(h, &table), 0);
        EXPECT_EQ(table, c.expected) << std::hex << c.vendor << "/" << c.product;
        // The test releases the handle it took itself. The count of 0 after the loop then shows
        // that handles taken on the way to the parent were released too.
        registry.release(h);
    }
    EXPECT_EQ(devices.references(), 0);

    const auto orphan = devices.handle(devices.addEntry(0, "IOHIPointing", {}));
    Data table;
    // Empties the buffer first, so the error text found below belongs to the call on the orphan.
    VT810takeErrorBuf();
    EXPECT_EQ(VT826isSubsetOfSet(orphan, &table), 8260435);
    EXPECT_NE(VT810takeErrorBuf()[0], "");
    // A null output and a zero handle share one code, different from the code for an entry whose
    // parent is missing.
    EXPECT_EQ(VT826isSubsetOfSet(orphan, nullptr), 8260431);
    EXPECT_EQ(VT826isSubsetOfSet(0, &table), 8260431);
    registry.release(orphan);
}

TEST(RegistryNames, FifteenRolesWithOneUnused) {
    // The valid roles are 0 to 14. Role 10 answers null just like an index outside that range, so
    // a caller looping over the roles must expect null in the middle.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(VT812RegistryKey(i) == nullptr, i == 10) << i;
    EXPECT_EQ(VT812RegistryKey(-1), nullptr);
    EXPECT_EQ(VT812RegistryKey(15), nullptr);
    EXPECT_STREQ(VT812RegistryKey(5), "HIDPointerResolution");
}

}  // namespace
