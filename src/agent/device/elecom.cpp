// Elecom: buttons beyond those the mouse declares arrive in the spare high
// bits of the pointer report's button byte.
#include <algorithm>

#include "agent/device/vendor_buttons.h"
#include "platform/platform.h"

using namespace vendor_buttons;
using namespace platform;

namespace {

// intA: the byte of the pointer report that holds the buttons (1 behind a
// report id); intB: the declared button count; intC: the bits above it.
void elecomButtonLayout(MouseClass& mouse) {
    Registry& r = registry();
    int32_t byteIndex = 0;
    if (HidDevice* pointer = mouse.ptInterface()) {
        const auto elements = r.searchProperty(pointer->service(), "InputReportElements",
                                               kIORegistryIterateRecursively | kIORegistryIterateParents);
        if (elements && elements->array() && elements->array()->size() > 1) byteIndex = 1;
    }
    int64_t count = 8;
    if (const IOObject entry = mouse.copyIORegistry()) {
        const auto declared = r.searchProperty(entry, "HIDPointerButtonCount", kIORegistryIterateRecursively);
        if (declared && declared->integer()) count = std::clamp<int64_t>(*declared->integer(), 0, 8);
        r.release(entry);
    }
    mouse.setupData.intA = byteIndex;
    mouse.setupData.intB = int32_t(count);
    mouse.setupData.intC = int32_t(0xFF - ((1 << count) - 1));
    mouse.ignorePTInterfaceReportID();
}

}  // namespace

namespace extra_buttons {

std::optional<uint32_t> elecom(Report report, int32_t byteIndex, uint32_t mask) {
    if (byteIndex < 0 || size_t(byteIndex) >= report.size()) return std::nullopt;
    return report[size_t(byteIndex)] & mask & 0xFFu;
}

}  // namespace extra_buttons

int setupDeviceElecom(MouseClass& mouse) {
    const uint32_t pending = mouse.deviceStatus.load();
    if (pending & kVT400setupFull) elecomButtonLayout(mouse);
    if (pending & kVT400setupParseAll) {
        const uint32_t mask = uint32_t(mouse.setupData.intC) & 0xFF;
        postButtonChanges(mouse, extra_buttons::elecom(pointerReport(mouse), mouse.setupData.intA.load(), mask), mask);
    }
    mouse.setDeviceStatus(kVT400setupParseAll);
    return 0;
}
