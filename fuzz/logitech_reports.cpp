// HID++ reports, vendor values and keyboard reports come from devices (and
// from any other device paired to the same receiver): every parser must read
// only the bytes that arrived, and answer only buttons of its model's range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent/device/logitech.h"

namespace {

void within(const std::optional<uint32_t>& held, unsigned first, unsigned last) {
    if (!held) return;
    const uint32_t range = ((uint32_t(2) << last) - 1) & ~((uint32_t(1) << first) - 1);
    if (*held & ~range) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of exactly the length received, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    const uint32_t reportID = size ? bytes[0] : 0;

    const LogitechControlList list = logitechControlIDs(p, size);
    if (list.count > list.ids.size()) __builtin_trap();
    for (size_t i = 0; i < list.count; ++i)
        if (list.ids[i] == 0) __builtin_trap();
    (void)logitechLinkReestablished(reportID, p, size, 4);

    within(logitechMXMasterButtons(reportID, p, size), 3, 7);
    within(logitechMXAnywhereButtons(reportID, p, size), 2, 6);
    within(logitechM720Buttons(reportID, p, size), 3, 7);
    within(logitechM510ADVButtons(reportID, p, size), 3, 6);
    within(logitechM545Buttons(p, size), 5, 6);
    if (auto b = logitechM560Button(p, size); b && *b != 0 && (*b < 5 || *b > 7)) __builtin_trap();
    (void)logitechMXErgoControl(reportID, p, size);
    (void)logitechM337Pressed(reportID, p, size);
    (void)logitechM557Pressed(reportID, p, size);
    (void)logitechT400Key(p, size);
    return 0;
}
