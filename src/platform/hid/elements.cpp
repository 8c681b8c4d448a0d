/*
 * Parses a HID report descriptor into a flat table of elements, then uses each element's bit
 * offset and size to move values in and out of report payloads. The parser carries global items
 * from one main item to the next, drops local items after each, and keeps a running bit offset per
 * report id and kind. Reading, writing and the length calculation depend on the offsets it stored.
 * Bits are numbered from the lowest bit of the first payload byte, and a payload excludes the
 * report id byte.
 */
#include "platform/hid/elements.h"

#include <algorithm>

namespace platform {
namespace {

// The limit is 131072 bits. It keeps bit offsets well inside 32 bits and bounds how many elements
// one main item can add.
constexpr uint64_t kMaxReportBits = 16384u * 8u;

// Parser state that outlives a main item. It is copied whole by push and pop, so a field added
// here is saved and restored too.
struct Globals {
    uint32_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportID = 0;
};

// Widens by the item's own byte count: 0x81 in one byte is -127, in two bytes 129. An item without
// data gives 0.
int32_t signExtend(uint32_t data, size_t bytes) {
    switch (bytes) {
        case 1: return int8_t(data);
        case 2: return int16_t(data);
        default: return int32_t(data);
    }
}

// Puts the page in the high half and the usage in the low half: page 0x01 with usage 0x30 gives
// 0x00010030. Four-byte data already has that form.
uint32_t fullUsage(uint32_t data, size_t bytes, uint32_t page) {
    return bytes == 4 ? data : page << 16 | (data & 0xFFFF);
}

bool isAxis(uint32_t page, uint32_t usage) {
    return (page == 0x01 && usage >= 0x30 && usage <= 0x38) || (page == 0x0C && usage == 0x238);
}

}  // namespace

// Each key in the dictionary must agree, so an empty one matches any element and an unknown key
// matches none.
bool HidElement::matches(const Dictionary& matching) const {
    for (const auto& [key, want] : matching) {
        int64_t have = 0;
        if (key == kIOHIDElementCookieKey)
            have = cookie;
        else if (key == kIOHIDElementTypeKey)
            have = type;
        else if (key == kIOHIDElementUsagePageKey)
            have = usagePage;
        else if (key == kIOHIDElementUsageKey)
            have = usage;
        else if (key == kIOHIDElementReportIDKey)
            have = reportID;
        else if (key == kIOHIDElementReportSizeKey)
            have = reportSize;
        else if (key == kIOHIDElementReportCountKey)
            have = reportCount;
        else if (key == kIOHIDElementIsArrayKey)
            have = isArray;
        else if (key == kIOHIDElementIsRelativeKey)
            have = isRelative;
        else
            return false;
        // The number types convert here, so YES matches a flag that is set; a string or other
        // non-number fails the match.
        auto n = want.integer();
        if (!n || *n != have) return false;
    }
    return true;
}

uint32_t reportTypeOf(const HidElement& e) {
    if (e.type == kIOHIDElementTypeOutput) return kIOHIDReportTypeOutput;
    if (e.type == kIOHIDElementTypeFeature) return kIOHIDReportTypeFeature;
    return kIOHIDReportTypeInput;
}

// A single forward pass over the items. A failure discards the elements gathered so far, while an
// empty descriptor gives an empty table rather than nullopt.
std::optional<std::vector<HidElement>> buildElements(std::span<const uint8_t> d) {
    std::vector<HidElement> out;
    Globals g;
    std::vector<Globals> pushed;
    std::vector<uint32_t> usages;
    std::optional<uint32_t> usageMin, usageMax;
    // Running bit offsets by report id and kind (input 0x80, output 0x90,
    // feature 0xB0).
    std::vector<std::pair<uint64_t, uint64_t>> offsets;
    // The reference points into the vector and would dangle after another key is added, so each
    // main item looks up its offset just once.
    auto offsetOf = [&](uint64_t key) -> uint64_t& {
        for (auto& [k, v] : offsets)
            if (k == key) return v;
        offsets.emplace_back(key, 0);
        return offsets.back().second;
    };
    auto clearLocals = [&] {
        usages.clear();
        usageMin.reset();
        usageMax.reset();
    };

    size_t pos = 0;
    while (pos < d.size()) {
        const uint8_t prefix = d[pos];
        if (prefix == 0xFE) {  // long item: size, tag, payload
            // The first test must come first: it keeps the unsigned subtraction in the second from
            // wrapping. A payload size of 2 makes the item 5 bytes long.
            if (d.size() - pos < 3 || d.size() - pos - 3 < d[pos + 1]) return std::nullopt;
            pos += 3 + d[pos + 1];
            continue;
        }
        // Size code 3 stands for four data bytes; 0, 1 and 2 stand for themselves.
        const size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (d.size() - pos - 1 < n) return std::nullopt;
        uint32_t data = 0;
        // Data bytes come lowest first, so FF 00 is 255.
        for (size_t i = 0; i < n; ++i) data |= uint32_t(d[pos + 1 + i]) << (8 * i);
        pos += 1 + n;

        const uint8_t tag = prefix & 0xFC;
        switch (tag) {
            // Global items.
            case 0x04: g.usagePage = data; break;
            case 0x14: g.logicalMin = signExtend(data, n); break;
            // With a minimum of 0 the byte FF means 255; with a negative minimum it means -1. The
            // decision uses the minimum in effect now, so the minimum has to precede the maximum.
            case 0x24: g.logicalMax = n < 4 && g.logicalMin >= 0 ? int32_t(data) : signExtend(data, n); break;
            case 0x74: g.reportSize = data; break;
            case 0x84: g.reportID = data & 0xFF; break;
            case 0x94: g.reportCount = data; break;
            case 0xA4: pushed.push_back(g); break;
            case 0xB4:
                // A pop without a matching push leaves the globals as they are.
                if (!pushed.empty()) {
                    g = pushed.back();
                    pushed.pop_back();
                }
                break;
            // Local items; a short usage takes the page in effect at the main item.
            case 0x08: usages.push_back(n == 4 ? data : 0x80000000u | (data & 0xFFFF)); break;
            case 0x18: usageMin = n == 4 ? data : 0x80000000u | (data & 0xFFFF); break;
            case 0x28: usageMax = n == 4 ? data : 0x80000000u | (data & 0xFFFF); break;
            // Main items.
            case 0xA0:
            // Collections produce no element but still use up the local items, so a collection's
            // usage does not pass to the first field inside it.
            case 0xC0: clearLocals(); break;
            case 0x80:
            case 0x90:
            case 0xB0: {
                // Bit 31 marks a short usage whose page is still open: 0x80000030 under page 0x01
                // becomes 0x00010030. Resolving waits until here because the page may change after
                // the usage item.
                auto resolve = [&](uint32_t u) { return u & 0x80000000u ? fullUsage(u & 0xFFFF, 2, g.usagePage) : u; };
                uint64_t& offset = offsetOf(uint64_t(g.reportID) | uint64_t(tag) << 8);
                const uint64_t bits = uint64_t(g.reportSize) * g.reportCount;
                // Both factors are 32 bits wide, so the 64-bit sum cannot wrap before it is
                // compared.
                if (offset + bits > kMaxReportBits) return std::nullopt;
                const bool constant = data & 0x01;
                const bool variable = data & 0x02;
                const bool relative = data & 0x04;
                // Padding and empty fields skip the element work but still reach the offset update
                // below. A zero report size also stops here, whatever its count.
                if (!constant && bits > 0) {
                    HidElement base;
                    base.reportID = g.reportID;
                    base.reportSize = g.reportSize;
                    base.logicalMin = g.logicalMin;
                    base.logicalMax = g.logicalMax;
                    base.isRelative = relative;
                    base.isArray = !variable;
                    // Listed usages are taken first, then the range, and the last usage repeats
                    // for fields left over: a range of 1 to 3 over five fields gives 1, 2, 3, 3,
                    // 3.
                    auto usageAt = [&](uint32_t i) -> uint32_t {
                        if (i < usages.size()) return resolve(usages[i]);
                        if (usageMin && usageMax) {
                            const uint32_t lo = resolve(*usageMin), hi = resolve(*usageMax);
                            const uint64_t u = uint64_t(lo) + (i - usages.size());
                            return u <= hi ? uint32_t(u) : hi;
                        }
                        return usages.empty() ? 0 : resolve(usages.back());
                    };
                    auto typeFor = [&](uint32_t page, uint32_t usage) {
                        if (tag == 0x90) return kIOHIDElementTypeOutput;
                        if (tag == 0xB0) return kIOHIDElementTypeFeature;
                        // This comes before the axis test, so a one-bit field is a button even
                        // when its usage is an axis.
                        if (!variable || page == 0x09 || g.reportSize == 1) return kIOHIDElementTypeInput_Button;
                        if (isAxis(page, usage)) return kIOHIDElementTypeInput_Axis;
                        return kIOHIDElementTypeInput_Misc;
                    };
                    // An array stays one element covering its whole count. Three variable 8-bit
                    // fields at offset 16 become three elements at 16, 24 and 32.
                    const uint32_t fields = variable ? g.reportCount : 1;
                    for (uint32_t i = 0; i < fields; ++i) {
                        HidElement e = base;
                        const uint32_t full = usageAt(i);
                        e.usagePage = full >> 16;
                        e.usage = full & 0xFFFF;
                        e.reportCount = variable ? 1 : g.reportCount;
                        e.bitOffset = uint32_t(offset + uint64_t(i) * g.reportSize);
                        e.type = typeFor(e.usagePage, e.usage);
                        // Cookies follow the position in the table: the element at index 0 has
                        // cookie 1.
                        e.cookie = uint32_t(out.size() + 1);
                        out.push_back(e);
                    }
                }
                // Advances the stored offset through the reference, after the loop above has used
                // the starting value.
                offset += bits;
                clearLocals();
                break;
            }
            default: break;
        }
    }
    return out;
}

// Takes the farthest element end, not a sum, and rounds up: an end at bit 20 gives 3 bytes. No
// matching element gives 0.
size_t reportLength(const std::vector<HidElement>& elements, uint32_t reportID, uint32_t type) {
    uint64_t bits = 0;
    for (const auto& e : elements)
        if (e.reportID == reportID && reportTypeOf(e) == type)
            bits = std::max(bits, uint64_t(e.bitOffset) + uint64_t(e.reportSize) * e.reportCount);
    return size_t((bits + 7) / 8);
}

namespace {

// Gathers bits lowest first, across byte borders: 8 bits at offset 4 of the bytes 34 12 give 0x23.
uint64_t readBits(std::span<const uint8_t> p, uint64_t offset, uint32_t count) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        const uint64_t bit = offset + i;
        if (bit / 8 < p.size() && (p[bit / 8] >> (bit % 8) & 1)) v |= uint64_t(1) << i;
    }
    return v;
}

}  // namespace

// Fills the byte form with all fields, shifted down to start at bit 0, but the integer form with
// the first field alone, at most its low 32 bits. The element reference must not be null.
HidValue readElement(const HidElementRef& element, std::span<const uint8_t> payload, uint64_t timeStamp) {
    HidValue v;
    v.element = element;
    v.timeStamp = timeStamp;
    const HidElement& e = *element;
    const uint64_t bits = uint64_t(e.reportSize) * e.reportCount;
    v.bytes.assign(size_t((bits + 7) / 8), 0);
    for (uint64_t i = 0; i < bits; ++i) {
        const uint64_t bit = e.bitOffset + i;
        if (bit / 8 < payload.size() && (payload[bit / 8] >> (bit % 8) & 1)) v.bytes[i / 8] |= uint8_t(1u << (i % 8));
    }
    const uint32_t size = std::min<uint32_t>(e.reportSize, 32);
    uint64_t raw = readBits(payload, e.bitOffset, size);
    // Copies the field's top bit upward when the range allows negatives: 0x81 in 8 bits becomes
    // -127 with a minimum of -127 and stays 129 with a minimum of 0.
    if (e.logicalMin < 0 && size > 0 && size < 64 && (raw >> (size - 1) & 1)) raw |= ~uint64_t(0) << size;
    v.integerValue = int64_t(raw);
    return v;
}

// Stores the low bits of the value in two's complement, so -1 sets each bit of an 8-bit field.
// Bits are cleared as well as set, which replaces the old value without touching neighbouring
// fields.
void writeField(const HidElement& e, std::span<uint8_t> payload, uint32_t index, int64_t value) {
    if (index >= e.reportCount) return;
    const uint64_t start = e.bitOffset + uint64_t(index) * e.reportSize;
    for (uint32_t i = 0; i < e.reportSize && i < 64; ++i) {
        const uint64_t bit = start + i;
        if (bit / 8 >= payload.size()) return;
        const uint8_t mask = uint8_t(1u << (bit % 8));
        if (uint64_t(value) >> i & 1)
            payload[bit / 8] |= mask;
        else
            payload[bit / 8] &= uint8_t(~mask);
    }
}

}  // namespace platform
