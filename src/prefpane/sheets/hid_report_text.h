#pragma once
// What the HID analyzer shows of a device's input: each report as
// hexadecimal bytes with the changed ones marked and the motion bytes masked,
// the latest button, wheel, tilt or key value as one line, and the log of
// reports written out as RTF. Plain functions and data, so the rules can be
// checked without a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/io_return.h"

enum class QV221Color { Plain, Changed, Failure };

// A run of text of one colour.
struct QV221Segment {
    std::string text;
    QV221Color color = QV221Color::Plain;
    friend bool operator==(const QV221Segment&, const QV221Segment&) = default;
};

// A report as shown: its segments and whether it differs from the one
// before it.
struct QV221ReportText {
    std::vector<QV221Segment> segments;
    bool changed = false;
    // The text without colours.
    std::string plain() const;
};

// The bytes of a pointer report that carry X and Y: report id, and the byte
// range [start, end), counting the report id byte when the id is not 0.
struct QV221Axis {
    uint32_t reportID = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    friend bool operator==(const QV221Axis&, const QV221Axis&) = default;
};

// The motion bytes found by the report-descriptor parser; none when the
// descriptor has no X and Y input fields.
std::optional<QV221Axis> QV221axisOfDescriptor(std::span<const uint8_t> descriptor);

// "%04hX-%04hX-%02hX " of the primary usage page, primary usage and report id
// (with its trailing blank): the row of one interface and report id.
std::string QV221interfaceLabel(uint32_t usagePage, uint32_t usage, uint32_t reportID);

// The report's bytes as "%02hX " each ("** " for a motion byte, and for
// every byte after the report id when maskAll is set), compared with the
// text shown before (empty: none): a byte whose text does not begin with the
// previous text's token at its index is changed, as is a report of another
// length than the previous one.
QV221ReportText QV221formatReport(std::string_view previousText, uint32_t reportID, std::span<const uint8_t> bytes,
                                  const std::optional<QV221Axis>& axis, bool maskAll);
// The row of an interface or report that could not be read: "Unreadable(%p)"
// of the status as an unsigned 32-bit number; it always counts as changed.
QV221ReportText QV221unreadableReport(platform::IOReturn status);

// Turns input values into the analyzer's one line, remembering the time of
// the previous horizontal wheel or tilt value.
class QV221ValueDecoder {
public:
    // numer / denom: nanoseconds per machine-time tick.
    QV221ValueDecoder(uint32_t numer = 1, uint32_t denom = 1) : numer_(numer), denom_(denom ? denom : 1) {}

    // The new line for a value, or none when the value leaves the line as it
    // is (a zero value such as a release, X and Y, usages of no interest, and
    // keyboard usages while keys are hidden).
    std::optional<std::string> decode(uint32_t usagePage, uint32_t usage, int64_t value, uint64_t timeStamp,
                                      bool hideKeys);

private:
    uint32_t numer_;
    uint32_t denom_;
    uint64_t tiltAccessTime_ = 0;
};

// The log as an RTF document in a fixed-pitch font of the size in points,
// changed text red and failures gray.
std::string QV221rtfOfLog(const std::vector<QV221Segment>& log, int points);
