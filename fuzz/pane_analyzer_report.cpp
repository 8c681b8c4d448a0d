// The analyzer shows a device's reports through the motion bytes that the
// device's own descriptor names: any descriptor and any report must give a
// row of one three-character token per byte, reading nothing outside the
// report.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "prefpane/sheets/hid_report_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte splits the input into a descriptor and a report.
    const size_t split = 1 + data[0] % (size - 1);
    const std::span<const uint8_t> descriptor(data + 1, split - 1);
    const std::span<const uint8_t> report(data + split, size - split);
    const auto axis = QV221axisOfDescriptor(descriptor);
    const QV221ReportText first = QV221formatReport("", report.empty() ? 0 : report[0], report, axis, false);
    const std::string shown = first.plain();
    const QV221ReportText masked = QV221formatReport(shown, 1, report, axis, true);
    if (masked.plain().size() != shown.size()) __builtin_trap();
    return 0;
}
