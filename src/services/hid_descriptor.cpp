#include "services/hid_descriptor.h"

#include "services/errors.h"

namespace {

// Item tags (prefix & 0xFC).
constexpr uint8_t kTagUsagePage = 0x04;
constexpr uint8_t kTagUsage = 0x08;
constexpr uint8_t kTagReportSize = 0x74;
constexpr uint8_t kTagReportID = 0x84;
constexpr uint8_t kTagReportCount = 0x94;
constexpr uint8_t kTagCollection = 0xA0;
constexpr uint8_t kTagEndCollection = 0xC0;
constexpr uint8_t kTagLongItem = 0xFC;

constexpr uint32_t kMarkerBase = 0x00FF0000;

constexpr uint32_t offsetKey(uint8_t reportID, uint8_t kind) { return uint32_t(reportID) | uint32_t(kind) << 8; }

// Stops the walk for good: later calls answer the end.
void refuse(QV712ParserState& s, int code) {
    s.malformed = true;
    s.position = s.length;
    s.remaining = 0;
    VT810stackError(nullptr, code);
}

// Reads the item at the position into prefix and data and moves past it (and
// past a long item's payload). False when the item runs past the end.
bool readItem(QV712ParserState& s) {
    s.prefix = s.descriptor[s.position];
    const uint8_t code = s.prefix & 0x03;
    const size_t n = code == 3 ? 4 : code;
    if (s.length - s.position - 1 < n) {
        refuse(s, kQV712ErrItemPastEnd);
        return false;
    }
    s.data = 0;
    for (size_t i = 0; i < n; ++i) s.data |= uint32_t(s.descriptor[s.position + 1 + i]) << (8 * i);
    s.position += 1 + n;
    if ((s.prefix & 0xFC) == kTagLongItem) {
        const size_t skip = s.data & 0xFF;
        if (s.length - s.position < skip) {
            refuse(s, kQV712ErrLongItemPastEnd);
            return false;
        }
        s.position += skip;
    }
    return true;
}

uint32_t takeFirstPending(QV712ParserState& s) {
    if (s.pendingUsages.empty()) return 0;
    const uint32_t u = s.pendingUsages.front();
    s.pendingUsages.pop_front();
    return u;
}

uint32_t enclosingUsage(const QV712ParserState& s) { return s.usageStack.empty() ? 0 : s.usageStack.back().inherited; }

// Markers only balance the stack and are no usage: they pass the enclosing
// usage through.
void pushUsage(QV712ParserState& s, uint32_t usage, bool marker) {
    const uint32_t enclosing = enclosingUsage(s);
    s.usageStack.push_back({usage, marker, !marker && usage != 0 ? usage : enclosing});
}

// Applies a non-main item.
void applyItem(QV712ParserState& s) {
    switch (s.prefix & 0xFC) {
        case kTagUsagePage: s.usagePage = uint16_t(s.data); break;
        case kTagUsage:
            s.pendingUsages.push_back((s.prefix & 0x03) == 3 ? s.data
                                                             : uint32_t(s.usagePage) << 16 | (s.data & 0xFFFF));
            break;
        case kTagReportSize: s.reportSize = s.data; break;
        case kTagReportID: s.reportID = uint8_t(s.data); break;
        case kTagReportCount: s.reportCount = s.data; break;
        case kTagCollection:
            pushUsage(s, takeFirstPending(s), false);
            if ((s.data & 0xFF) >= 0x80) pushUsage(s, kMarkerBase | (s.data & 0x7F), true);
            s.pendingUsages.clear();
            break;
        case kTagEndCollection:
            // A collection's frame is its usage and, for a vendor-defined type, the
            // marker above it; popping exactly that keeps the enclosing usages right.
            if (!s.usageStack.empty() && s.usageStack.back().marker) s.usageStack.pop_back();
            if (!s.usageStack.empty()) s.usageStack.pop_back();
            s.pendingUsages.clear();
            break;
        default: break;  // Push, Pop, Usage Minimum/Maximum, logical ranges, units ...
    }
}

bool isFieldItem(uint8_t prefix) {
    const uint8_t tag = prefix & 0xFC;
    return tag == kQV712Input || tag == kQV712Output || tag == kQV712Feature;
}

}  // namespace

uint32_t QV712reportOffset(QV712ParserState& state, uint8_t reportID, uint8_t kind, uint32_t advance) {
    const uint32_t key = offsetKey(reportID, kind);
    auto it = state.offsets.find(key);
    const uint32_t current = it == state.offsets.end() ? 0 : it->second;
    if (advance == 0) return current;
    // Reports are bounded when their main item is read, so this cannot wrap.
    const uint32_t next = current + advance;
    state.offsets[key] = next;
    return next;
}

int QV712processDescriptor(QV712ParserState& state, uint8_t* kind, uint8_t* reportID, uint16_t* usagePage,
                           uint16_t* usage, uint32_t* bitOffset, uint32_t* bitSize) {
    // The first fields of a new main item are checked before any is answered.
    while (state.remaining == 0) {
        if (state.malformed || state.descriptor == nullptr || state.position >= state.length) return -1;
        if (!readItem(state)) return -1;
        if (!isFieldItem(state.prefix)) {
            applyItem(state);
            continue;
        }
        state.kind = state.prefix & 0xFC;
        if (state.reportCount == 0 || state.reportSize == 0) {
            // Occupies no bits: no field, and the local items are used up.
            state.pendingUsages.clear();
            continue;
        }
        const uint32_t start = QV712reportOffset(state, state.reportID, state.kind, 0);
        const uint64_t end = start + uint64_t(state.reportCount) * state.reportSize;
        if (end > kQV712MaxReportBits) {
            refuse(state, kQV712ErrReportTooLong);
            return -1;
        }
        if (state.declaredFields + state.reportCount > kQV712MaxDescriptorFields) {
            refuse(state, kQV712ErrTooManyFields);
            return -1;
        }
        state.declaredFields += state.reportCount;
        state.remaining = state.reportCount;
        // The report's table is touched once per item, not once per field.
        QV712reportOffset(state, state.reportID, state.kind, uint32_t(end - start));
        state.nextOffset = start;
    }

    const bool hasUsage = !state.pendingUsages.empty();
    // Its own usage, else that of the innermost enclosing collection that has one.
    const uint32_t own = takeFirstPending(state);
    const uint32_t full = own != 0 ? own : enclosingUsage(state);
    state.fieldOffset = state.nextOffset;
    state.nextOffset += state.reportSize;

    if (kind) *kind = state.kind;
    if (reportID) *reportID = state.reportID;
    if (usagePage) *usagePage = uint16_t(full >> 16);
    if (usage) *usage = uint16_t(full & 0xFFFF);
    if (bitOffset) *bitOffset = state.fieldOffset;
    if (bitSize) *bitSize = state.reportSize;

    if (--state.remaining == 0) state.pendingUsages.clear();
    return hasUsage ? 1 : 0;
}

bool QV712axisInfo(std::span<const uint8_t> descriptor, uint8_t* reportID, uint32_t* bitSize, uint32_t* xOffset,
                   uint32_t* yOffset) {
    QV712ParserState state(descriptor);
    bool haveX = false, haveY = false;
    uint8_t id = 0;
    uint32_t size = 0, x = 0, y = 0;
    uint8_t fKind = 0, fID = 0;
    uint16_t fPage = 0, fUsage = 0;
    uint32_t fOffset = 0, fSize = 0;
    while (!(haveX && haveY) && QV712processDescriptor(state, &fKind, &fID, &fPage, &fUsage, &fOffset, &fSize) != -1) {
        if (fKind != kQV712Input || fPage != 1) continue;
        if (fUsage == 0x30) {
            haveX = true;
            x = fOffset;
        } else if (fUsage == 0x31) {
            haveY = true;
            y = fOffset;
        } else {
            continue;
        }
        id = fID;
        size = fSize;
    }
    if (reportID) *reportID = id;
    if (bitSize) *bitSize = size;
    if (xOffset) *xOffset = x;
    if (yOffset) *yOffset = y;
    return haveX && haveY;
}
