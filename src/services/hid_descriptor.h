#pragma once
// HID report-descriptor parser (USB HID 1.11 short and long items). It walks a
// device's descriptor one report field per call, so the HID analyzer can find
// where X and Y sit in the input reports without building a full element tree.
//
// Descriptors come from devices and are outside data: every read is bounded by
// the descriptor's length, offsets and counts are wide, and a descriptor that
// runs past its end or declares an impossibly long report is refused (the
// parser answers the end and marks the state as malformed).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

// Main-item kinds, as the prefix byte's tag.
inline constexpr uint8_t kQV712Input = 0x80;
inline constexpr uint8_t kQV712Output = 0x90;
inline constexpr uint8_t kQV712Feature = 0xB0;

// No transport delivers a report longer than 16 KiB; a descriptor declaring a
// longer one is malformed (and would otherwise make the parser yield billions
// of fields from a handful of bytes).
inline constexpr uint64_t kQV712MaxReportBits = 16384u * 8u;

// All reports of one descriptor together declare at most as many fields as
// the longest report can hold one-bit fields. The cap bounds the work of one
// walk whatever the number of report ids and kinds.
inline constexpr uint64_t kQV712MaxDescriptorFields = kQV712MaxReportBits;

// Error codes pushed on the error stack when a descriptor is refused.
inline constexpr int kQV712ErrItemPastEnd = 7120001;
inline constexpr int kQV712ErrLongItemPastEnd = 7120002;
inline constexpr int kQV712ErrReportTooLong = 7120003;
inline constexpr int kQV712ErrTooManyFields = 7120004;

// One entry of the usage stack: a collection's full usage (page << 16 | id,
// 0 when the collection had none), or the marker that a collection of a
// vendor-defined type (0x80 and up) pushes above its usage.
struct QV712UsageEntry {
    uint32_t usage = 0;
    bool marker = false;
    // What a field directly inside answers when it has no usage of its own:
    // the innermost non-zero collection usage at or below this entry. Kept
    // per entry so that a field costs the same at any depth.
    uint32_t inherited = 0;
};

// Parser state, owned by the caller and created empty (or from the bytes).
struct QV712ParserState {
    QV712ParserState() = default;
    explicit QV712ParserState(std::span<const uint8_t> bytes) : descriptor(bytes.data()), length(bytes.size()) {}

    const uint8_t* descriptor = nullptr;
    size_t length = 0;
    size_t position = 0;  // index of the next unread byte
    uint8_t prefix = 0;   // the current item's prefix byte
    uint32_t data = 0;    // the current item's data, little-endian, zero-extended
    std::vector<QV712UsageEntry> usageStack;
    uint8_t reportID = 0;
    uint32_t fieldOffset = 0;  // bit offset of the last field answered
    uint32_t reportSize = 0;
    uint8_t kind = 0;  // current main-item kind
    // Bit offset of the next main item's first field, by reportID | kind << 8.
    // A main item takes its bits whole when it is read.
    std::map<uint32_t, uint32_t> offsets;
    uint32_t nextOffset = 0;  // bit offset of the current main item's next field
    uint32_t reportCount = 0;
    uint32_t remaining = 0;  // fields of the current main item still to answer
    uint16_t usagePage = 0;
    std::deque<uint32_t> pendingUsages;  // local Usage items since the last main item, unused ones
    uint64_t declaredFields = 0;         // fields of the main items accepted so far
    bool malformed = false;              // the descriptor was refused; the parser stays at its end
};

// Answers the next report field: 1 for a field with a usage of its own, 0 for
// one without (padding, or a field declared only by a usage range), -1 when
// the descriptor is exhausted or refused. Every output may be null.
int QV712processDescriptor(QV712ParserState& state, uint8_t* kind, uint8_t* reportID, uint16_t* usagePage,
                           uint16_t* usage, uint32_t* bitOffset, uint32_t* bitSize);

// The running bit offset of (reportID, kind) after adding advance; a key seen
// for the first time starts at 0. With advance 0 the table is only read.
uint32_t QV712reportOffset(QV712ParserState& state, uint8_t reportID, uint8_t kind, uint32_t advance);

// Finds the Input fields of Generic Desktop X (0x30) and Y (0x31). Answers true
// when both were found; what was not found reads 0. The report id and bit size
// are those of the last axis found. Every output may be null.
bool QV712axisInfo(std::span<const uint8_t> descriptor, uint8_t* reportID, uint32_t* bitSize, uint32_t* xOffset,
                   uint32_t* yOffset);
