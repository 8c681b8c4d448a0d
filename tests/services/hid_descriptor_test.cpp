/*
 * Runs the HID report descriptor parser over known layouts, hand-written edge cases and input it
 * must refuse. The parser gives one field per call and keeps its place in a QV712ParserState, so
 * parseAll calls it until it answers -1 and compares the list with one that expand builds from a
 * shorter notation. QV712axisInfo, which looks for the X and Y fields, is checked on the raw bytes
 * by itself. Refusals show up both in the parser state and on the shared error stack, so the edge
 * cases empty that stack first.
 */
#include "services/hid_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "services/errors.h"
#include "sim/descriptors.h"

namespace {

constexpr uint8_t In = kQV712Input;
constexpr uint8_t Out = kQV712Output;
constexpr uint8_t Feat = kQV712Feature;

struct Field {
    uint8_t kind;
    uint8_t id;
    uint16_t page;
    uint16_t usage;
    uint32_t offset;
    uint32_t size;
    // What QV712processDescriptor returned: 1 when the field took a Usage item of its own, 0 when
    // none was left and it fell back to the usage of the enclosing collection, or to 0:0 outside
    // any collection. The closing -1 is not stored.
    int answer;
    bool operator==(const Field&) const = default;
};

// googletest prints a Field through this when a comparison fails. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as Field.
std::ostream& operator<<(std::ostream& os, const Field& f) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "{kind %02X id %02X %04X:%04X at %u size %u -> %d}", f.kind, f.id, f.page, f.usage,
                  f.offset, f.size, f.answer);
    return os << buf;
}

// count fields of one main item, the first at offset, each size bits on.
struct Run {
    uint8_t kind;
    uint8_t id;
    uint16_t page;
    uint16_t usage;
    uint32_t offset;
    uint32_t size;
    uint32_t count;
    int answer;
};

// A run at offset 0 with size 1 and count 3 becomes three fields at bits 0, 1 and 2, alike in all
// else. A run with count 0 gives none.
std::vector<Field> expand(const std::vector<Run>& runs) {
    std::vector<Field> out;
    for (const Run& r : runs)
        for (uint32_t i = 0; i < r.count; ++i)
            out.push_back({r.kind, r.id, r.page, r.usage, r.offset + i * r.size, r.size, r.answer});
    return out;
}

// Walks the whole descriptor; the state is left as the parser left it.
std::vector<Field> parseAll(QV712ParserState& state) {
    std::vector<Field> out;
    for (;;) {
        // Zeroed for each call, so an output the parser leaves alone shows as 0 and not as the
        // previous field's value.
        Field f{};
        f.answer = QV712processDescriptor(state, &f.kind, &f.id, &f.page, &f.usage, &f.offset, &f.size);
        // -1 stands for both a normal end and a refusal; callers tell them apart by
        // state.malformed.
        if (f.answer == -1) break;
        out.push_back(f);
    }
    return out;
}

// Size and offsets are in bits. When found is false the other members may still be set, for
// instance when X was met but Y was not.
struct Axes {
    bool found;
    uint8_t id;
    uint32_t size, x, y;
};

struct CatalogueCase {
    std::vector<Run> fields;
    Axes axes;
};

const std::map<std::string, CatalogueCase>& catalogue() {
    // Offsets count bits per report id and kind and leave out the id byte. In wheelMouse the 5
    // button bits and 3 filler bits end at 8, X takes 16 bits from there, Y starts at 24, and the
    // wheel at 40. In bootKeyboard the last Input run starts at 16 although 8 Output bits are
    // declared before it, because Output has its own count.
    static const std::map<std::string, CatalogueCase> cases{
        {"bootMouse",
         {{{In, 0, 1, 1, 0, 1, 3, 0},
           {In, 0, 1, 1, 3, 5, 1, 0},
           {In, 0, 1, 0x30, 8, 8, 1, 1},
           {In, 0, 1, 0x31, 16, 8, 1, 1},
           {In, 0, 1, 0x38, 24, 8, 1, 1}},
          {true, 0, 8, 8, 16}}},
        {"wheelMouse",
         {{{In, 1, 1, 1, 0, 1, 5, 0},
           {In, 1, 1, 1, 5, 3, 1, 0},
           {In, 1, 1, 0x30, 8, 16, 1, 1},
           {In, 1, 1, 0x31, 24, 16, 1, 1},
           {In, 1, 1, 0x38, 40, 8, 1, 1},
           {In, 1, 0x0C, 0x238, 48, 8, 1, 1}},
          {true, 1, 16, 8, 24}}},
        // The vendor part: the nested collection of type 0x80 closes with its
        // own frame, so the fields after it fall back to the application's usage.
        {"gamingMouse",
         {{{In, 1, 1, 1, 0, 1, 8, 0},
           {In, 1, 1, 0x30, 8, 16, 1, 1},
           {In, 1, 1, 0x31, 24, 16, 1, 1},
           {In, 1, 1, 0x38, 40, 8, 1, 1},
           {In, 2, 0xFF00, 2, 0, 8, 4, 0},
           {In, 2, 0xFF00, 3, 32, 8, 1, 1},
           {In, 2, 0xFF00, 1, 40, 8, 1, 0},
           {Out, 2, 0xFF00, 4, 0, 8, 1, 1},
           {Out, 2, 0xFF00, 1, 8, 8, 7, 0}},
          {true, 1, 16, 8, 24}}},
        {"trackball",
         {{{In, 0, 1, 1, 0, 1, 4, 0},
           {In, 0, 1, 1, 4, 4, 1, 0},
           {In, 0, 1, 0x30, 8, 8, 1, 1},
           {In, 0, 1, 0x31, 16, 8, 1, 1}},
          {true, 0, 8, 8, 16}}},
        {"bootKeyboard",
         {{{In, 0, 1, 6, 0, 1, 8, 0},
           {In, 0, 1, 6, 8, 8, 1, 0},
           {Out, 0, 1, 6, 0, 1, 5, 0},
           {Out, 0, 1, 6, 5, 3, 1, 0},
           {In, 0, 1, 6, 16, 8, 6, 0}},
          {false, 0, 0, 0, 0}}},
        {"consumerControl",
         {{{In, 3, 0x0C, 1, 0, 16, 1, 0},
           {In, 4, 1, 0x81, 0, 1, 1, 1},
           {In, 4, 1, 0x82, 1, 1, 1, 1},
           {In, 4, 1, 0x83, 2, 1, 1, 1},
           {In, 4, 1, 0x80, 3, 1, 5, 0}},
          {false, 0, 0, 0, 0}}},
        // One Usage item serves only the first of the six (or nineteen) fields.
        {"receiverVendor",
         {{{In, 0x10, 0xFF00, 1, 0, 8, 1, 1},
           {In, 0x10, 0xFF00, 1, 8, 8, 5, 0},
           {Out, 0x10, 0xFF00, 1, 0, 8, 1, 1},
           {Out, 0x10, 0xFF00, 1, 8, 8, 5, 0},
           {In, 0x11, 0xFF00, 2, 0, 8, 1, 1},
           {In, 0x11, 0xFF00, 2, 8, 8, 18, 0},
           {Out, 0x11, 0xFF00, 2, 0, 8, 1, 1},
           {Out, 0x11, 0xFF00, 2, 8, 8, 18, 0}},
          {false, 0, 0, 0, 0}}},
        // AC Pan is a 4-byte usage that carries page 0x0C while the page is 1.
        {"bluetoothMouse",
         {{{In, 2, 1, 1, 0, 1, 5, 0},
           {In, 2, 1, 1, 5, 3, 1, 0},
           {In, 2, 1, 0x30, 8, 12, 1, 1},
           {In, 2, 1, 0x31, 20, 12, 1, 1},
           {In, 2, 1, 0x38, 32, 8, 1, 1},
           {In, 2, 0x0C, 0x238, 40, 8, 1, 1}},
          {true, 2, 12, 8, 20}}},
        {"touchSurface",
         {{{In, 1, 0x0D, 0x42, 0, 1, 1, 1},
           {In, 1, 0x0D, 0x47, 1, 1, 1, 1},
           {In, 1, 0x0D, 0x22, 2, 1, 6, 0},
           {In, 1, 0x0D, 0x51, 8, 8, 1, 1},
           {In, 1, 1, 0x30, 16, 16, 1, 1},
           {In, 1, 1, 0x31, 32, 16, 1, 1},
           {In, 1, 0x0D, 0x54, 48, 8, 1, 1},
           {In, 1, 9, 1, 56, 1, 1, 1},
           {In, 1, 0x0D, 5, 57, 1, 7, 0},
           {Feat, 2, 0x0D, 0x55, 0, 8, 1, 1}},
          {true, 1, 16, 16, 32}}},
        // The vendor report runs past 255 bits.
        {"gestureMouse",
         {{{In, 0x10, 1, 1, 0, 1, 2, 0},
           {In, 0x10, 1, 1, 2, 6, 1, 0},
           {In, 0x10, 1, 0x30, 8, 16, 1, 1},
           {In, 0x10, 1, 0x31, 24, 16, 1, 1},
           {In, 0x29, 0xFF00, 0x0B, 0, 8, 63, 0}},
          {true, 0x10, 16, 8, 24}}},
    };
    return cases;
}

TEST(HidDescriptor, CatalogueFieldsAndAxes) {
    for (const auto& entry : sim::descriptors::all()) {
        SCOPED_TRACE(std::string(entry.name));
        auto it = catalogue().find(std::string(entry.name));
        ASSERT_NE(it, catalogue().end()) << "no expected layout for this descriptor";
        const CatalogueCase& want = it->second;

        QV712ParserState state(entry.bytes);
        EXPECT_EQ(parseAll(state), expand(want.fields));
        EXPECT_FALSE(state.malformed);
        // Each End Collection has to take away what its Collection added, so a balanced descriptor
        // leaves the stack empty.
        EXPECT_TRUE(state.usageStack.empty()) << "collections left open";

        Axes got{};
        got.found = QV712axisInfo(entry.bytes, &got.id, &got.size, &got.x, &got.y);
        EXPECT_EQ(got.found, want.axes.found);
        EXPECT_EQ(got.id, want.axes.id);
        EXPECT_EQ(got.size, want.axes.size);
        EXPECT_EQ(got.x, want.axes.x);
        EXPECT_EQ(got.y, want.axes.y);
    }
    // The loop finds descriptors that have no expected layout; equal sizes also rule out a layout
    // whose descriptor is gone.
    EXPECT_EQ(catalogue().size(), sim::descriptors::all().size());
}

TEST(HidDescriptor, ReportIdOnlyChangesTheId) {
    // The boot mouse again with Report ID 2 in front of its first field:
    // offsets are counted per report id, so they stay the same.
    std::vector<uint8_t> bytes(sim::descriptors::bootMouse().begin(), sim::descriptors::bootMouse().end());
    // The two bytes are one Report ID item. The position has to fall between items, or they would
    // be read as another item's data.
    bytes.insert(bytes.begin() + 10, {0x85, 0x02});
    uint8_t id = 0;
    uint32_t size = 0, x = 0, y = 0;
    ASSERT_TRUE(QV712axisInfo(bytes, &id, &size, &x, &y));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(x, 8u);
    EXPECT_EQ(y, 16u);
}

struct EdgeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // The fields answered before any refusal. Those already handed out stand even if a later item
    // makes the parser refuse the rest.
    std::vector<Run> fields;
    int refusedWith;  // the error pushed when the descriptor is refused, else 0
};

// Only the outermost collection has a usage, 1:2; the inner ones have none of their own. The field
// inside them must still get 1:2, and the one after the last End Collection gets 0:0, which shows
// that every level was closed.
std::vector<uint8_t> deeplyNested(int depth) {
    std::vector<uint8_t> b{0x05, 0x01, 0x09, 0x02};
    for (int i = 0; i < depth; ++i) b.insert(b.end(), {0xA1, 0x00});
    b.insert(b.end(), {0x75, 0x08, 0x95, 0x01, 0x81, 0x01});
    for (int i = 0; i < depth; ++i) b.push_back(0xC0);
    b.insert(b.end(), {0x81, 0x01});
    return b;
}

// One-bit Input fields in reports 1 and 2, count fields in each: the
// descriptor as a whole then declares 2 * count fields.
std::vector<uint8_t> twoReportsOfOneBitFields(uint32_t count) {
    // 0x97 is a Report Count with four data bytes, lowest first, so count can go beyond 65535.
    // Size and count are global items and stay in force for the second report.
    return {0x75,
            0x01,
            0x97,
            uint8_t(count),
            uint8_t(count >> 8),
            uint8_t(count >> 16),
            uint8_t(count >> 24),
            0x85,
            0x01,
            0x81,
            0x01,
            0x85,
            0x02,
            0x81,
            0x01};
}

std::vector<uint8_t> withOneMoreReport(std::vector<uint8_t> bytes) {
    // Adds report 3 with a count of 1. The size of 1 bit carries over from the bytes before it, so
    // exactly one field is added.
    bytes.insert(bytes.end(), {0x85, 0x03, 0x95, 0x01, 0x81, 0x01});
    return bytes;
}

TEST(HidDescriptor, EdgeAndMalformedDescriptors) {
    constexpr uint32_t half = uint32_t(kQV712MaxDescriptorFields / 2);
    // The cases include both sides of each limit. The longest report is 16384 fields of 8 bits, or
    // 131072 bits; a single further bit is refused. For count and size of 0xFFFFFFFF the low 32
    // bits of the product are 1, so a 32-bit multiplication would let the report through. With
    // usages 0x30 and 0x31 and a count of 3, the first two fields take one each and the third
    // falls back to the collection's usage 2.
    const std::vector<EdgeCase> cases{
        {"empty", {}, {}, 0},
        {"long item payload skipped whole",
         {0x75, 0x08, 0x95, 0x01, 0xFE, 0x02, 0x00, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30, 0x81, 0x02},
         {{In, 0, 1, 0x30, 0, 8, 1, 1}},
         0},
        {"more usages than fields per item, main item last",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x30, 0x09, 0x31, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06},
         {{In, 0, 1, 0x30, 0, 8, 1, 1}, {In, 0, 1, 0x31, 8, 8, 1, 1}, {In, 0, 1, 2, 16, 8, 1, 0}},
         0},
        {"report count 0 yields no field and uses up its usage",
         {0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x00, 0x81, 0x02, 0x09, 0x31, 0x95, 0x01, 0x81, 0x02},
         {{In, 0, 1, 0x31, 0, 8, 1, 1}},
         0},
        {"report size 0 yields no field",
         {0x05, 0x01, 0x09, 0x30, 0x75, 0x00, 0x95, 0x04, 0x81, 0x02, 0x09, 0x31, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
         {{In, 0, 1, 0x31, 0, 8, 1, 1}},
         0},
        {"report of 320 bits",
         {0x75, 0x08, 0x95, 0x28, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x95, 0x01, 0x81, 0x02},
         {{In, 0, 0, 0, 0, 8, 40, 0}, {In, 0, 1, 0x30, 320, 8, 1, 1}},
         0},
        {"report count of 256",
         {0x75, 0x01, 0x96, 0x00, 0x01, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
         {{In, 0, 0, 0, 0, 1, 256, 0}, {In, 0, 1, 0x30, 256, 8, 1, 1}},
         0},
        {"longest report accepted", {0x75, 0x08, 0x96, 0x00, 0x40, 0x81, 0x01}, {{In, 0, 0, 0, 0, 8, 16384, 0}}, 0},
        {"one bit past the longest report",
         {0x75, 0x08, 0x96, 0x00, 0x40, 0x81, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x01},
         {{In, 0, 0, 0, 0, 8, 16384, 0}},
         kQV712ErrReportTooLong},
        {"count times size past 64 bits' worth",
         {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
         {},
         kQV712ErrReportTooLong},
        {"item data past the end",
         {0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x26, 0xFF},
         {{In, 0, 1, 0x30, 0, 8, 1, 1}},
         kQV712ErrItemPastEnd},
        {"4-byte item cut short", {0x0B, 0x30, 0x00}, {}, kQV712ErrItemPastEnd},
        {"main item without its data", {0x75, 0x08, 0x95, 0x01, 0x81}, {}, kQV712ErrItemPastEnd},
        {"long item payload past the end",
         {0x75, 0x08, 0x95, 0x01, 0xFE, 0x05, 0x00, 0x81, 0x02},
         {},
         kQV712ErrLongItemPastEnd},
        {"long item header cut short", {0xFE, 0x05}, {}, kQV712ErrItemPastEnd},
        {"end collection without collection",
         {0xC0, 0xC0, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x01, 0xC0, 0xC0, 0x81, 0x01},
         {{In, 0, 1, 2, 0, 8, 1, 0}, {In, 0, 0, 0, 8, 8, 1, 0}},
         0},
        // Each report stays far below the longest; the descriptor's cap counts them all.
        {"all reports together hold the most fields a descriptor may declare",
         twoReportsOfOneBitFields(half),
         {{In, 1, 0, 0, 0, 1, half, 0}, {In, 2, 0, 0, 0, 1, half, 0}},
         0},
        {"one field more, in a report of its own, is refused before it is answered",
         withOneMoreReport(twoReportsOfOneBitFields(half)),
         {{In, 1, 0, 0, 0, 1, half, 0}, {In, 2, 0, 0, 0, 1, half, 0}},
         kQV712ErrTooManyFields},
        {"collections nested 2000 deep", deeplyNested(2000), {{In, 0, 1, 2, 0, 8, 1, 0}, {In, 0, 0, 0, 8, 8, 1, 0}}, 0},
        {"vendor collection type: marker is no usage, frame pops whole",
         {0x06, 0x00, 0xFF, 0x09, 0x05, 0xA1, 0x01, 0xA1, 0x80, 0x75, 0x08,
          0x95, 0x01, 0x81, 0x01, 0xC0, 0x81, 0x01, 0xC0, 0x81, 0x01},
         {{In, 0, 0xFF00, 5, 0, 8, 1, 0}, {In, 0, 0xFF00, 5, 8, 8, 1, 0}, {In, 0, 0, 0, 16, 8, 1, 0}},
         0},
        // Push and Pop are not honoured: the page set between them stays.
        {"push and pop ignored, unbalanced",
         {0xB4, 0x05, 0x01, 0xA4, 0x05, 0x09, 0xB4, 0xB4, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
         {{In, 0, 9, 0x30, 0, 8, 1, 1}},
         0},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        VT810errorBuf(true);
        QV712ParserState state(c.bytes);
        EXPECT_EQ(parseAll(state), expand(c.fields));
        EXPECT_EQ(state.malformed, c.refusedWith != 0);
        // A refused descriptor stays refused.
        EXPECT_EQ(QV712processDescriptor(state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
        const auto stack = VT810errorBuf(false);
        // Exactly one error may be there: the extra call above must not push a second, which the
        // empty entry 1 confirms.
        EXPECT_EQ(stack[0], c.refusedWith ? VT810entryText(nullptr, c.refusedWith) : std::string());
        EXPECT_EQ(stack[1], std::string());
    }
}

TEST(HidDescriptor, AxisInfoPartialAndInputOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Axes want;
    };
    // Only Input fields on page 1 count as axes, so the same usages in a Feature report or on page
    // 0x0D are passed over. In the first case 8 filler bits come before a 16-bit X, hence id 5,
    // size 16 and x 8, while found stays false for want of Y.
    const std::vector<Case> cases{
        {"no Y: X filled in",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x95,
          0x01, 0x81, 0x01, 0x09, 0x30, 0x75, 0x10, 0x81, 0x06, 0xC0},
         {false, 5, 16, 8, 0}},
        {"X and Y only as a feature",
         {0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02},
         {false, 0, 0, 0, 0}},
        {"X and Y of another page",
         {0x05, 0x0D, 0x09, 0x30, 0x09, 0x31, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
         {false, 0, 0, 0, 0}},
        {"refused after X", {0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x0B}, {false, 0, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from values that no case expects, so the zeros in the table prove that
        // QV712axisInfo clears its outputs itself, even when it finds nothing.
        Axes got{true, 0xEE, 99, 99, 99};
        got.found = QV712axisInfo(c.bytes, &got.id, &got.size, &got.x, &got.y);
        EXPECT_EQ(got.found, c.want.found);
        EXPECT_EQ(got.id, c.want.id);
        EXPECT_EQ(got.size, c.want.size);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
    EXPECT_TRUE(QV712axisInfo(sim::descriptors::wheelMouse(), nullptr, nullptr, nullptr, nullptr));
    // These tests have no fixture that empties the shared error stack, so whatever the refused
    // case pushed is dropped here.
    VT810errorBuf(true);
}

TEST(HidDescriptor, ReportOffsetPerKey) {
    // QV712reportOffset adds the given bits to the total kept for one id and kind and returns the
    // new total, so passing 0 only reads it. For report 1 Input, 8 and then 300 give 308, which is
    // past what one byte can hold. Output of the same report and Input of report 2 stay at 0.
    QV712ParserState state;
    EXPECT_EQ(QV712reportOffset(state, 1, In, 0), 0u);
    EXPECT_TRUE(state.offsets.empty()) << "reading must not create the key";
    EXPECT_EQ(QV712reportOffset(state, 1, In, 8), 8u);
    EXPECT_EQ(QV712reportOffset(state, 1, In, 300), 308u);
    EXPECT_EQ(QV712reportOffset(state, 1, Out, 0), 0u);
    EXPECT_EQ(QV712reportOffset(state, 2, In, 0), 0u);
    EXPECT_EQ(QV712reportOffset(state, 1, In, 0), 308u);
}

}  // namespace
