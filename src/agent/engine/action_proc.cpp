// Performing the action of a button, tilt or roll. Here: a click sent as
// another button (or as itself) and the Click Lock, a roll passed on at the
// system's speed, and every other kind suppressed. The kinds that synthesise
// keys, scrolls, media keys, hot keys and the lasting actions come in with
// the key synthesis and event posting modules.

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/events/event_stream.h"
#include "platform/platform.h"

using namespace platform;

namespace {

constexpr uint64_t kClickLockOp = 32;
constexpr uint64_t kLastButtonOp = 31;

// The press, release and drag types of the button an op clicks.
uint32_t typeForOp(uint64_t op, uint64_t status) {
    const int which = op == 0 ? 0 : op == 1 ? 1 : 2;
    static constexpr uint32_t types[3][3] = {
        {kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGEventLeftMouseDragged},
        {kCGEventRightMouseDown, kCGEventRightMouseUp, kCGEventRightMouseDragged},
        {kCGEventOtherMouseDown, kCGEventOtherMouseUp, kCGEventOtherMouseDragged},
    };
    return types[which][status == kVT400press ? 0 : status == kVT400release ? 1 : 2];
}

}  // namespace

bool AppControllerClass::mouseClickProc(Event& event, TapProxy proxy, uint64_t buttonIX, uint64_t clickStatus,
                                        bool pressed, uint64_t hidModkeys, _400ActData* actData, MouseClass* mouse) {
    (void)proxy;
    (void)buttonIX;
    (void)pressed;
    (void)mouse;
    if (!actData) return false;
    if (actData->sel_ix == kVT400shortcut) shortcutClickProc(proxy, clickStatus, hidModkeys, *actData);
    if (actData->sel_ix != kVT400click)
        return clickStatus == kVT400drag ? (event.type = kCGEventMouseMoved, true) : false;

    const uint64_t op = actData->click.click_op;
    const uint64_t flags = hidModkeys | virKBModkeys;
    if (op == kClickLockOp) {
        if (clickStatus == kVT400press) {
            if (clickLockEventnum == 0) {
                clickLockEventnum = static_cast<uint64_t>(event.eventNumber);
                clickLockActionData = *actData;
                event.type = kCGEventLeftMouseDown;
                event.buttonNumber = 0;
                event.flags = flags;
                return true;
            }
            if (static_cast<uint64_t>(event.eventNumber) == clickLockEventnum) return true;
            event.type = kCGEventLeftMouseUp;
            event.buttonNumber = 0;
            event.eventNumber = static_cast<int64_t>(clickLockEventnum);
            event.flags = flags;
            clickLockEventnum = 0;
            return true;
        }
        if (clickStatus == kVT400release) return false;
        if (clickStatus == kVT400drag) {
            if (events().buttonState(SourceState::CombinedSession, 0)) {
                event.type = kCGEventLeftMouseDragged;
                event.buttonNumber = 0;
                event.eventNumber = static_cast<int64_t>(clickLockEventnum);
                event.clickState = 1;
                event.pressure = 1.0;
            } else {
                event.type = kCGEventMouseMoved;
            }
            event.flags = flags;
            return true;
        }
        return true;
    }
    if (op > kLastButtonOp) {
        // Double and triple clicks come with the event posting module.
        if (clickStatus == kVT400drag) event.type = kCGEventMouseMoved;
        return clickStatus == kVT400drag;
    }
    if (clickStatus != kVT400press && clickStatus != kVT400release && clickStatus != kVT400drag) return true;
    event.type = typeForOp(op, clickStatus);
    event.buttonNumber = static_cast<int64_t>(op);
    event.flags = flags;
    if (clickStatus == kVT400drag) {
        if (op == 1)
            event.pressure = 0;
        else if (event.type == kCGEventMouseMoved || event.type == kCGEventRightMouseDragged)
            event.pressure = 1.0;
    }
    return true;
}

bool AppControllerClass::mouseRollProc(Event& event, TapProxy proxy, uint64_t scrollIX, int64_t lineAxis,
                                       int64_t ptAxis, double fixedAxis, uint64_t hidModkeys, MouseClass& mouse,
                                       RollOut& out) {
    (void)event;
    (void)proxy;
    _400ActData* record = mouse.searchActDataForButtonIX(kNSIntegerMax, scrollIX, hidModkeys);
    if (!record || record->sel_ix != kVT400scroll) return false;
    // The roll goes on as it came, on its own axis.
    if (scrollIX <= 1) {
        out.line1 = lineAxis, out.point1 = ptAxis, out.fixed1 = fixedAxis;
    } else {
        out.line2 = lineAxis, out.point2 = ptAxis, out.fixed2 = fixedAxis;
    }
    out.modkeys = hidModkeys | virKBModkeys;
    return true;
}

void AppControllerClass::releaseProxyKey(const Event& marker, TapProxy proxy) {
    (void)marker;
    (void)proxy;
}

void AppControllerClass::stopKeyMacro() {}

void AppControllerClass::stopAutoScroll() { autoScrollMode = 0; }

void AppControllerClass::clickHotkey(int32_t hotKey, TapProxy proxy) {
    (void)hotKey;
    (void)proxy;
}

void AppControllerClass::releaseHeldModifierKeys() { virKBModkeys = 0; }
