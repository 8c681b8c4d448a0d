/*
 * Turns raw HID data into what the analyzer shows and saves. A report descriptor yields the byte
 * range that carries motion, the report formatter masks that range and compares the rest with the
 * text shown before, and the RTF writer turns the collected segments into a document. The
 * formatter's output, joined without colours, has the form it expects as previous text on the next
 * call. The value decoder works apart from this path and alone keeps state between calls, the time
 * of the last tilt value.
 */
#include "prefpane/sheets/hid_report_text.h"

#include <algorithm>

#include "platform/foundation/text.h"
#include "services/hid_descriptor.h"

namespace {

// As wide as a formatted byte, so columns stay aligned. A masked byte equals its masked
// predecessor, so motion alone never marks a report as changed.
constexpr char kMask[] = "** ";

// The previous text's tokens, split at every blank ("01 02 " is "01", "02"
// and "").
std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

// Neighbouring text of one colour is merged, so a new segment starts only where the colour
// changes.
void append(std::vector<QV221Segment>& segments, std::string_view text, QV221Color color) {
    if (!segments.empty() && segments.back().color == color)
        segments.back().text += text;
    else
        segments.push_back({std::string(text), color});
}

}  // namespace

std::string QV221ReportText::plain() const {
    std::string out;
    for (const QV221Segment& s : segments) out += s.text;
    return out;
}

std::optional<QV221Axis> QV221axisOfDescriptor(std::span<const uint8_t> descriptor) {
    uint8_t reportID = 0;
    uint32_t bits = 0, x = 0, y = 0;
    if (!QV712axisInfo(descriptor, &reportID, &bits, &x, &y)) return std::nullopt;
    QV221Axis axis;
    axis.reportID = reportID;
    // The offsets are in bits and leave out the report id byte, hence the added 1. The length bits
    // / 4 is two fields of that width in bytes. With id 2, X at bit 16, Y at bit 28 and 12 bits
    // each, start is 2 + 1 = 3 and end is 3 + 3 = 6.
    axis.start = std::min(x, y) / 8 + (reportID != 0 ? 1 : 0);
    axis.end = axis.start + bits / 4;
    return axis;
}

std::string QV221interfaceLabel(uint32_t usagePage, uint32_t usage, uint32_t reportID) {
    return platform::formatC("%04hX-%04hX-%02hX ", static_cast<unsigned short>(usagePage),
                             static_cast<unsigned short>(usage), static_cast<unsigned short>(reportID & 0xFF));
}

QV221ReportText QV221formatReport(std::string_view previousText, uint32_t reportID, std::span<const uint8_t> bytes,
                                  const std::optional<QV221Axis>& axis, bool maskAll) {
    QV221ReportText out;
    const bool hasPrevious = !previousText.empty();
    const std::vector<std::string_view> previous = hasPrevious ? tokens(previousText) : std::vector<std::string_view>{};
    // Every token but the empty one after the last blank is a byte.
    const size_t previousBytes = previous.empty() ? 0 : previous.size() - (previous.back().empty() ? 1 : 0);
    // A report can be changed without a red byte: after "01 02 03 " the report 01 02 counts 3
    // bytes against 2, and both stay plain. A first report is likewise changed but all plain.
    out.changed = !hasPrevious || previousBytes != bytes.size();
    // With everything masked, a nonzero report id in byte 0 stays readable.
    const size_t idBytes = reportID != 0 ? 1 : 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool motion = axis && axis->reportID == reportID && axis->start <= i && i < axis->end;
        const std::string token = motion || (maskAll && i >= idBytes)
                                      ? std::string(kMask)
                                      : platform::formatC("%02hX ", static_cast<unsigned short>(bytes[i]));
        // An empty previous token is no prefix of anything.
        const bool differs = i < previous.size() && (previous[i].empty() || !token.starts_with(previous[i]));
        // After an unreadable row the previous text is a single token that no byte begins with, so
        // the first byte of the next good report is marked.
        if (differs) out.changed = true;
        append(out.segments, token, differs ? QV221Color::Changed : QV221Color::Plain);
    }
    return out;
}

QV221ReportText QV221unreadableReport(platform::IOReturn status) {
    const auto bits = static_cast<uint32_t>(status);
    const std::string text = bits ? platform::formatC("Unreadable(0x%x)", bits) : std::string("Unreadable(0x0)");
    return {{{text, QV221Color::Failure}}, true};
}

std::optional<std::string> QV221ValueDecoder::decode(uint32_t usagePage, uint32_t usage, int64_t value,
                                                     uint64_t timeStamp, bool hideKeys) {
    // Leaving before the tilt time is touched means intervals run between nonzero values, not from
    // a return to rest.
    if (value == 0) return std::nullopt;
    int button = 0, wheelV = 0, wheelH = 0, key = 0;
    double interval = 0;
    const int v = static_cast<int>(value);
    if (usagePage == 1 && (usage == 0x30 || usage == 0x31)) {
        return std::nullopt;
    } else if (usagePage == 9) {
        button = static_cast<int>(usage);
    } else if (usagePage == 1 && (usage == 0x37 || usage == 0x38)) {
        wheelV = v;
    } else if ((usagePage == 12 && usage == 0x238) || (usagePage == 1 && usage == 0x32)) {
        wheelH = v;
        // A time stamp older than the last one gives 0 instead of wrapping to a huge unsigned
        // number.
        const uint64_t ticks = timeStamp >= tiltAccessTime_ ? timeStamp - tiltAccessTime_ : 0;
        const double seconds = static_cast<double>(ticks) * numer_ / denom_ / 1e9;
        // The first value and gaps over one second show 0.00. With numer 125 and denom 3, 6000000
        // ticks are 250000000 ns, shown as 0.25.
        interval = tiltAccessTime_ != 0 && seconds <= 1.0 ? seconds : 0;
        tiltAccessTime_ = timeStamp;
    } else if (usagePage == 7 && usage <= 0xFFFE) {
        if (hideKeys) return std::nullopt;
        key = static_cast<int>(usage);
    } else {
        return std::nullopt;
    }
    // Fields not set by this value are 0, so button 3 reads "Button:3  Wheel(v):0  Wheel(h):0
    // Int:0.00  KB:0".
    return platform::formatC("Button:%-2d Wheel(v):%-2d Wheel(h):%-2d Int:%0.2f  KB:%d", button, wheelV, wheelH,
                             interval, key);
}

std::string QV221rtfOfLog(const std::vector<QV221Segment>& log, int points) {
    // The colour table's first entry is empty, so black, red and gray are 1, 2 and 3. RTF sizes
    // are in half points: 13 points become \fs26.
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Monospace;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}\n"
        "\\f0\\fs" +
        std::to_string(points * 2) + " ";
    for (const QV221Segment& s : log) {
        const int colour = s.color == QV221Color::Changed ? 2 : s.color == QV221Color::Failure ? 3 : 1;
        // The blank ends the control word and is not shown; without it a segment starting with a
        // digit would change the colour number.
        rtf += "\\cf" + std::to_string(colour) + " ";
        for (size_t i = 0; i < s.text.size();) {
            const auto c = static_cast<unsigned char>(s.text[i]);
            if (c == '\\' || c == '{' || c == '}') {
                rtf += '\\';
                rtf += static_cast<char>(c);
                ++i;
            } else if (c == '\n') {
                // RTF readers ignore a bare line break, so \par makes the new line.
                rtf += "\\par\n";
                ++i;
            } else if (c < 0x80) {
                rtf += static_cast<char>(c);
                ++i;
            } else {
                // One UTF-8 character as its UTF-16 units, each a signed \u
                // with "?" for readers without Unicode.
                const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                uint32_t code = c & (0xFF >> (length + 1));
                for (size_t k = 1; k < length && i + k < s.text.size(); ++k)
                    code = (code << 6) | (static_cast<unsigned char>(s.text[i + k]) & 0x3F);
                i += length;
                const auto unit = [&](uint32_t u) { rtf += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?"; };
                if (code >= 0x10000) {
                    code -= 0x10000;
                    unit(0xD800 + (code >> 10));
                    unit(0xDC00 + (code & 0x3FF));
                } else {
                    unit(code);
                }
            }
        }
    }
    return rtf + "}\n";
}
