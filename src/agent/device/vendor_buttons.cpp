/*
 * Reads the extra buttons of a mouse from a key list or from the pointer report and posts a click
 * for each change. keyboardSetup and pointerSetup work off the pending bits in deviceStatus and
 * then store what is still owed; while the keyboard interface is awaited they leave the bits
 * alone, so that the setup is tried again. Both report paths end in postButtonChanges, which
 * compares against the set stored in setupData.uint32A.
 */
#include "agent/device/vendor_buttons.h"

#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/loop_agenda.h"

using namespace platform;
using mouse_detail::push;

namespace vendor_buttons {

namespace {

// How long after the device came its keyboard interface may still join.
constexpr int64_t kKeyboardWaitNanos = 300'000'000;

// In whole nanoseconds, so that a report exactly 0.3 s after the device came
// is at the edge and not a rounding error past it.
int64_t nanosSinceAttached(const MouseClass& mouse) {
    return platform::secondsToNanos(platform::clock().uptime() - mouse.attachedTime);
}

}  // namespace

void postButtonChanges(MouseClass& mouse, std::optional<uint32_t> buttons, uint32_t range) {
    if (!buttons) return;
    const uint32_t last = mouse.setupData.uint32A.load(std::memory_order_relaxed);
    if (*buttons == last) return;
    // With last 0x08, buttons 0x10 and range 0x18, changed is 0x18: button 3 is released first,
    // then button 4 pressed.
    const uint32_t changed = (last ^ *buttons) & range;
    for (unsigned n = 0; n < 32; ++n)
        if ((changed >> n & 1) && mouse.controller)
            mouse.controller->postClickEvent(n, (*buttons >> n & 1) != 0, nullptr);
    // The whole set is stored, including bits outside range and changes met without a controller,
    // so those are not posted later.
    mouse.setupData.uint32A.store(*buttons, std::memory_order_relaxed);
}

uint32_t keyListButtons(Report report, size_t first, size_t last, bool shiftWithID, uint32_t reportID, bool zeroEnds,
                        KeyButton button, uint32_t productID) {
    // A nonzero report id takes up the first byte and moves the list by one: bytes 1 to 6 become 2
    // to 7.
    if (shiftWithID && reportID != 0) ++first, ++last;
    uint32_t held = 0;
    for (size_t i = first; i <= last && i < report.size(); ++i) {
        const uint8_t key = report[i];
        if (key == 0 && zeroEnds) break;
        const int n = button(key, productID);
        // The upper bound keeps the shift within 32 bits; a negative n means that the key is no
        // button.
        if (n >= 0 && n < 32) held |= uint32_t(1) << n;
    }
    return held;
}

KeyboardStep openKeyboardInterface(MouseClass& mouse, const KeyboardInterface& wanted) {
    const Value value(wanted.value);
    const int s = mouse.setKBInterfaceWithUsagePage(wanted.usagePage, wanted.usage, wanted.key,
                                                    wanted.key ? &value : nullptr, wanted.callback);
    if (s == 0) return KeyboardStep::ready;
    if (s == -1) {
        const int64_t waited = nanosSinceAttached(mouse);
        // They differ only at the edge: at exactly 300,000,000 ns the strict window gives up and
        // the other still waits.
        const bool inTime = wanted.strictWindow ? waited < kKeyboardWaitNanos : waited <= kKeyboardWaitNanos;
        return inTime ? KeyboardStep::waiting : KeyboardStep::gaveUp;
    }
    // The interface is there but could not be silenced or opened (held by
    // another process, gone again): the mouse still works as a mouse.
    push(s);
    push(wanted.failureCode);
    return KeyboardStep::gaveUp;
}

int keyboardSetup(MouseClass& mouse, const KeyboardInterface& wanted) {
    if (mouse.deviceStatus.load() & kVT400setupFull) {
        switch (openKeyboardInterface(mouse, wanted)) {
            // Returns before setDeviceStatus, so the full-setup bit stays pending for the next
            // attempt.
            case KeyboardStep::waiting: return 0;
            case KeyboardStep::gaveUp: return -1;
            case KeyboardStep::ready: break;
        }
    }
    mouse.setDeviceStatus(0);
    return 0;
}

void keyboardReport(MouseClass& mouse, IOReturn result, std::optional<uint32_t> buttons, uint32_t range) {
    if (result != kIOReturnSuccess) return;
    // Attributed to this device first, so that the click it posts is.
    mouse.deviceReportCallback();
    postButtonChanges(mouse, buttons, range);
}

int pointerSetup(MouseClass& mouse, const PointerModel& model) {
    const uint32_t pending = mouse.deviceStatus.load();
    if (pending & kVT400setupFull) {
        if (model.ignoreReportID) mouse.ignorePTInterfaceReportID();
        if (model.silence) {
            switch (openKeyboardInterface(mouse, *model.silence)) {
                case KeyboardStep::waiting: return 0;
                case KeyboardStep::gaveUp: return -1;
                case KeyboardStep::ready: break;
            }
        }
    }
    // When the model does not parse the setup report, this round is skipped; the status set below
    // drops the full-setup bit, so the next report is parsed.
    const bool parse = (pending & kVT400setupParseAll) && (model.parsesSetupReport || !(pending & kVT400setupFull));
    if (parse) postButtonChanges(mouse, model.parse(pointerReport(mouse)), model.range);
    mouse.setDeviceStatus(kVT400setupParseAll);
    return 0;
}

int dispatched(MouseClass& mouse, int status) {
    // Only -1 is turned into success with nothing pending; any other status goes back unchanged,
    // its bits untouched.
    if (status != -1) return status;
    mouse.setDeviceStatus(0);
    return 0;
}

}  // namespace vendor_buttons
