// Microsoft: the Sculpt Comfort's side buttons arrive in a report of their
// own once the mouse is told to send it; the Surface Precision's thumb button
// comes on its keyboard interface (or, for the 0x0821, in the pointer
// report).
#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "agent/device/vendor_buttons.h"

using namespace vendor_buttons;
using mouse_detail::push;

namespace {

constexpr uint32_t kSurfacePrecisionKeyboardPID = 0x0822;

void postSurfaceButton(MouseClass& mouse, std::optional<bool> pressed) {
    if (!pressed || *pressed == mouse.setupData.boolA.load()) return;
    // Unlike the other keyboard parsers this one does not make the device
    // the last reporting one: its click goes to whichever device that is.
    if (mouse.controller) mouse.controller->postClickEvent(5, *pressed, nullptr);
    mouse.setupData.boolA = *pressed;
}

void microsoftSurfacePrecision_Callback(MouseClass& mouse, platform::IOReturn result, platform::HidDevice&, uint32_t,
                                        uint32_t reportID, const uint8_t* report, size_t length) {
    if (result != platform::kIOReturnSuccess) return;
    postSurfaceButton(mouse, extra_buttons::microsoftSurfacePrecision(reportOf(report, length), reportID));
}

int microsoftSurfacePrecision(MouseClass& mouse) {
    const bool keyboard = mouse.pid == kSurfacePrecisionKeyboardPID;
    const uint32_t pending = mouse.deviceStatus.load();
    if (pending & kVT400setupFull) {
        mouse.setupData.boolB = keyboard;
        KeyboardInterface wanted{.callback = keyboard ? &microsoftSurfacePrecision_Callback : nullptr,
                                 .failureCode = keyboard ? 6170139 : 6170147,
                                 .strictWindow = true};
        switch (openKeyboardInterface(mouse, wanted)) {
            case KeyboardStep::waiting: return 0;
            case KeyboardStep::gaveUp: return -1;
            case KeyboardStep::ready: break;
        }
        if (!keyboard) mouse.ignorePTInterfaceReportID();
    }
    if (pending & kVT400setupParseAll) {
        const Report report = pointerReport(mouse);
        const uint32_t id = report.empty() ? 0 : report[0];
        postSurfaceButton(mouse, extra_buttons::microsoftSurfacePrecision(report, id));
    }
    mouse.setDeviceStatus(keyboard ? 0 : kVT400setupParseAll);
    return 0;
}

int microsoftSculptComfort(MouseClass& mouse) {
    int refused = 0;
    if (mouse.deviceStatus.load() & kVT400setupFull) {
        // Without it the side buttons stay silent; the mouse works all the
        // same, and the device object passes the refusal on.
        const int s = MouseClass::setReport(mouse.ptInterface(), "22 D0 08 06 01 01 08 10",
                                            platform::kIOHIDReportTypeFeature);
        if (s > 0) return VT810failed(s, 6170076);
        if (s < 0) push(6170076), refused = s;
        mouse.ignorePTInterfaceReportID();
    }
    mouse.setDeviceStatus(kVT400setupParseAll);
    const extra_buttons::SculptState last{mouse.setupData.intA.load(), mouse.setupData.boolA.load()};
    const extra_buttons::SculptState next = extra_buttons::microsoftSculptComfort(pointerReport(mouse), last);
    if (next.button != last.button || next.pressed != last.pressed) {
        if (mouse.controller) mouse.controller->postClickEvent(uint64_t(next.button), next.pressed, nullptr);
        mouse.setupData.intA = next.button;
        mouse.setupData.boolA = next.pressed;
    }
    return refused;
}

}  // namespace

namespace extra_buttons {

std::optional<bool> microsoftSurfacePrecision(Report report, uint32_t reportID) {
    if (reportID != 2 || report.size() < 2) return std::nullopt;
    return report[1] != 0;
}

SculptState microsoftSculptComfort(Report report, SculptState last) {
    if (report.size() < 4 || report[0] != 0x16) return last;
    switch (report[3]) {
        case 0x31: return {3, true};
        case 0x30: return {4, true};
        case 0x29: return {5, true};
        case 0x00: return last.button == 0 ? last : SculptState{last.button, false};
        default: return last;
    }
}

}  // namespace extra_buttons

int setupDeviceMicrosoft(MouseClass& mouse) {
    int s = -1;
    switch (mouse.pid) {
        case 0x0821:
        case 0x0822: s = microsoftSurfacePrecision(mouse); break;
        case 0x07A2: s = microsoftSculptComfort(mouse); break;
        default: break;
    }
    return dispatched(mouse, s);
}
