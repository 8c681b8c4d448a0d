// The event tap at the head of the session's event stream: which device each
// pointer event came from, which button, tilt or roll it stands for, the
// hold-back of a button that may begin a chord, and the release of every
// held action of a device.
//
// The callback runs for every pointer event of the session; a move with
// nothing held returns after the attribution test and allocates nothing.

#include <algorithm>
#include <bit>
#include <limits>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/events/cursor.h"
#include "platform/events/window_list.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "services/errors.h"
#include "settings/chords.h"

using namespace platform;

namespace {

constexpr char kQV130stringTable[] = "qv";

constexpr uint64_t kQV130tapMask = eventMaskBit(kCGEventLeftMouseDown) | eventMaskBit(kCGEventLeftMouseUp) |
                                   eventMaskBit(kCGEventRightMouseDown) | eventMaskBit(kCGEventRightMouseUp) |
                                   eventMaskBit(kCGEventMouseMoved) | eventMaskBit(kCGEventLeftMouseDragged) |
                                   eventMaskBit(kCGEventRightMouseDragged) | eventMaskBit(kCGEventScrollWheel) |
                                   eventMaskBit(kCGEventOtherMouseDown) | eventMaskBit(kCGEventOtherMouseUp) |
                                   eventMaskBit(kCGEventOtherMouseDragged);
// Types 1 to 7 give 0xFE, type 22 (the wheel) gives 0x400000 and types 25 to 27 give 0x0E000000.
// The build stops if the list above no longer adds up to that mask.
static_assert(kQV130tapMask == 0x0E4000FE);

// The fixed-point delta of axis 2 that marks a tilt release.
constexpr double kQV130tiltReleaseDelta = 0.125;
// The fixed-point delta of axis 3 that marks a delayed key release.
constexpr double kQV130keyUpMarkerDelta = 0.077;

// Button numbers carried by the click events that wheelProc makes up for a tilt. mouseClickProc
// still gets kNSIntegerMax as the index, so a tilt takes no slot in buttonActData.
constexpr uint64_t kTiltLeftButton = 30;
constexpr uint64_t kTiltRightButton = 31;
constexpr uint64_t kScrollTiltLeft = 6;
constexpr uint64_t kScrollTiltRight = 7;

bool isMoveOrDrag(uint32_t type) {
    return type == kCGEventMouseMoved || type == kCGEventLeftMouseDragged || type == kCGEventRightMouseDragged ||
           type == kCGEventOtherMouseDragged;
}

// The raw fixed-point values are compared, so no rounding can spoil the match: 0.125 is 8192 in
// 16.16 form. Raw index 1 is axis 2, because setFixedDelta counts axes from 1.
bool isTiltReleaseMarker(const Event& e) {
    return e.type == kCGEventScrollWheel && e.fixedDeltaRaw[1] == X2Fix(kQV130tiltReleaseDelta);
}

bool isKeyUpMarker(const Event& e) {
    return e.type == kCGEventScrollWheel && e.fixedDeltaRaw[2] == X2Fix(kQV130keyUpMarkerDelta);
}

// The button a move or drag stands for: the last pressed one, or the lowest
// held one when the last press has been released; none when a tilt was the
// last action.
uint64_t lastButton(const MouseClass& m) {
    // With buttons 2 and 4 held, buttonStatus is 0b10100, and once the last press is gone
    // countr_zero gives 2. With nothing held and no last press the result stays kNSIntegerMax.
    if (!m.isLastActionButton) return kNSIntegerMax;
    if (m.lastButtonIX == kNSIntegerMax && m.buttonStatus != 0) return std::countr_zero(m.buttonStatus);
    return m.lastButtonIX;
}

}  // namespace

// --- Installing and removing

void AppControllerClass::installEventTap() {
    // Each part is made only if it is missing, so a second call after a success merely computes
    // eventDelayMach again.
    auto& stream = events();
    if (!eventSource_) {
        eventSource_ = stream.createSource(SourceState::CombinedSession);
        if (!eventSource_) AbendApp("", kQV130stringTable, 0, 1300045);
        // A longer interval would let events posted from this source hold back the user's own
        // mouse and keyboard input for that time.
        eventSource_->setLocalEventsSuppressionInterval(0);
    }
    if (!eventSourcePriv_) {
        eventSourcePriv_ = stream.createSource(SourceState::Private);
        if (!eventSourcePriv_) AbendApp("", kQV130stringTable, 0, 1300052);
    }
    // Must be set before the tap can deliver: attributed() measures against it, and postEvent
    // stamps its Ahead events with twice this value.
    eventDelayMach = secToMach(kVT400attributionWindow);
    if (!eventTap_) {
        // The tap is an active one, so the callback's result decides: true lets the event through
        // with the changes made to it, false drops it. The lambda holds a bare this, so the tap
        // must be gone before the controller is.
        eventTap_ = stream.createTap(
            TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kQV130tapMask,
            [this](TapProxy proxy, uint32_t type, Event& event) { return eventTapCallback(proxy, type, event); });
        if (!eventTap_) AbendApp("", kQV130stringTable, 0, 1300073);
        eventTap_->schedule();
    }
}

void AppControllerClass::removeEventTap() {
    if (!eventTap_ && !eventSource_ && !eventSourcePriv_) return;
    // Every symbolic hot key taken over for a moment is given back first.
    (void)registHotkey(-1, false);
    // Taken off the run loop and disabled before it is destroyed, so that no callback is delivered
    // while the tap is being torn down.
    if (eventTap_) {
        eventTap_->unschedule();
        eventTap_->setEnabled(false);
        eventTap_.reset();
    }
    eventSource_.reset();
    eventSourcePriv_.reset();
}

TapProxy AppControllerClass::tapProxy() const { return eventTap_ ? eventTap_->proxy() : TapProxy{}; }

// --- The callback

bool AppControllerClass::attributed(const Event& event) const {
    const MouseClass* d = lastMouse_;
    if (!d) return false;
    // Time plays no part here: with secure event input on, a last-used device whose first
    // interface is a keyboard is credited with the event. ptInterfaceList must have at least one
    // entry.
    if (d->ptInterfaceList[0].isKeyboard && events().secureEventInputEnabled()) return true;
    // Done in double because an unsigned difference would wrap when the stamp is older than the
    // access. Such an event gets a negative distance and counts as the device's. With a window of
    // 10 ticks, an access at 1000 claims stamps up to 1009.
    const double distance = static_cast<double>(event.timestamp) - static_cast<double>(d->accessTime);
    return distance < static_cast<double>(eventDelayMach);
}

bool AppControllerClass::eventTapCallback(TapProxy proxy, uint32_t type, Event& event) {
    // 1. Notices about the tap itself.
    if (type == kCGEventTapDisabledByUserInput) return true;
    // Both notices have numbers far above 27, the highest type in the mask, so this test would
    // also catch the user-input notice and switch the tap back on; that one must be sorted out
    // first. After a timeout the tap stays off until it is enabled again.
    if (type == kCGEventTapDisabledByTimeout || type >= 28) {
        if (eventTap_) eventTap_->setEnabled(true);
        return true;
    }
    // 2. Gesture and momentum scrolling is never processed.
    if (type == kCGEventScrollWheel && (event.momentumPhase != 0 || event.scrollPhase != 0)) return true;
    // 3. Trackball auto-scroll holds the cursor still.
    if (autoScrollMode == 2 && isMoveOrDrag(type)) {
        (void)cursor().warp(autoScrollCursorPos);
        return true;
    }
    // 4. The agent's own delayed key release.
    if (proxy && isKeyUpMarker(event)) {
        // Tested ahead of attribution, so the marker does its work whichever device was used last.
        // Dropping it keeps applications from seeing a scroll event that carries no real
        // scrolling.
        releaseProxyKey(event, proxy);
        return false;
    }
    // 5. Attribution.
    MouseClass* d = lastMouse_;
    const bool isOwn = attributed(event);

    // 6. While a Click Lock holds, presses and drags of any device go to it.
    if (clickLockEventnum != 0) {
        uint64_t ix = kNSIntegerMax, s = kNSIntegerMax;
        // A plain move also comes back as kVT400drag and so goes to the lock as well. A release or
        // a wheel event falls through to the steps below.
        getButtonIX(&ix, &s, event, type, d);
        // Presses and drags return from this block without reaching eventProc, so the device's
        // button state has to be brought up to date here.
        if (isOwn && d) d->changeButtonStatus(ix, s);
        if (s == kVT400press || s == kVT400drag) {
            // A local copy is passed, so fields that mouseClickProc writes do not end up in
            // clickLockActionData.
            _400ActData record = clickLockActionData;
            const bool pass = mouseClickProc(event, proxy, kNSIntegerMax, s, false, event.flags, &record, nullptr);
            logEvent(type, ix, s, nullptr,
                     pass ? QV130LogEntry::Outcome::Rewritten : QV130LogEntry::Outcome::Suppressed);
            return pass;
        }
    }
    // 7. Presses that end auto-scroll or answer the application switcher.
    if (isMouseDownType(type)) {
        // Polled by the macro loop in postKeyMacro. It is raised before the press reaches its own
        // action, because a macro started by this same press clears it again; the other order
        // would stop the new macro at once.
        shortcutMacroStop = true;
        bool suppress = false;
        if (autoScrollMode != 0) {
            stopAutoScroll();
            suppress = true;
        }
        if (type == kCGEventOtherMouseDown && appSwitcherShown) {
            // The flag can be out of date, as the switcher may close without the agent. The window
            // list is read afresh only when the flag is set, which spares other presses the query.
            appSwitcherShown = isAppSwitherShown();
            if (appSwitcherShown) {
                clickHotkey(71, proxy);
                appSwitcherShown = false;
                suppress = true;
            }
        }
        if (suppress) {
            // The press is dropped but the button is down. Without this, getButtonIX would take a
            // following drag of the button for a press not yet seen and report a late press.
            if (isOwn && d) d->changeButtonStatus(static_cast<uint64_t>(event.buttonNumber), kVT400press);
            logEvent(type, kNSIntegerMax, kVT400press, isOwn ? d : nullptr, QV130LogEntry::Outcome::Suppressed);
            return false;
        }
    }
    // 8, 9. Others' events, and moves with nothing held, pass unchanged.
    if (!isOwn || !d) return true;
    if (type == kCGEventMouseMoved && d->buttonStatus == 0 && d->tiltStatus == 0) return true;
    // 10.
    return eventProc(event, type, proxy, *d);
}

// --- Decoding

void AppControllerClass::getButtonIX(uint64_t* buttonIX, uint64_t* clickStatus, const Event& event, uint32_t type,
                                     const MouseClass* mouse) const {
    uint64_t ix = kNSIntegerMax, s = kNSIntegerMax;
    switch (type) {
        case kCGEventLeftMouseDown: ix = 0, s = kVT400press; break;
        case kCGEventLeftMouseUp: ix = 0, s = kVT400release; break;
        case kCGEventRightMouseDown: ix = 1, s = kVT400press; break;
        case kCGEventRightMouseUp: ix = 1, s = kVT400release; break;
        case kCGEventMouseMoved:
            // When a press was swallowed, as with a held-back chord button, its motion can arrive
            // as plain moves; lastButton ties them to the held button again.
            ix = mouse ? lastButton(*mouse) : kNSIntegerMax;
            s = kVT400drag;
            break;
        case kCGEventLeftMouseDragged: ix = 0, s = kVT400drag; break;
        case kCGEventRightMouseDragged:
        case kCGEventOtherMouseDragged: {
            const auto b = static_cast<uint64_t>(event.buttonNumber);
            if (!mouse) {
                ix = b, s = kVT400drag;
            } else if (b < 32 && ((mouse->buttonStatus >> b) & 1)) {
                ix = lastButton(*mouse), s = kVT400drag;
            } else {
                // A drag of a button whose press was not seen arrives as a late press.
                ix = b;
                // With buttonCount 5, an unseen button 3 becomes a press, while number 30 stays a
                // drag. The max keeps a negative count from turning into a huge unsigned limit.
                s = b < static_cast<uint64_t>(std::max(mouse->buttonCount, 0)) ? kVT400press : kVT400drag;
            }
            break;
        }
        case kCGEventOtherMouseDown: ix = static_cast<uint64_t>(event.buttonNumber), s = kVT400press; break;
        case kCGEventOtherMouseUp: ix = static_cast<uint64_t>(event.buttonNumber), s = kVT400release; break;
        default: break;
    }
    *buttonIX = ix;
    *clickStatus = s;
}

// --- Processing an attributed event

bool AppControllerClass::eventProc(Event& event, uint32_t type, TapProxy proxy, MouseClass& mouse) {
    const uint64_t f = event.flags;
    uint64_t ix = kNSIntegerMax, s = kNSIntegerMax;
    getButtonIX(&ix, &s, event, type, &mouse);

    // Any other button or a wheel uses up a held-back press in a chord.
    if (ix != mouse.chording1stButtonIX) mouse.chordingIgnore1stButton = true;

    // The last action was not a button, so the move goes to the tilt's record, which is null when
    // no tilt is held.
    if (ix == kNSIntegerMax && s == kVT400drag) {
        const bool pass = mouseClickProc(event, proxy, kNSIntegerMax, kVT400drag, true, f, mouse.tiltActData, &mouse);
        logEvent(type, ix, s, &mouse, pass ? QV130LogEntry::Outcome::Rewritten : QV130LogEntry::Outcome::Suppressed);
        return pass;
    }
    // Within the tap's mask, only the wheel leaves getButtonIX with neither an index nor a status.
    if (ix == kNSIntegerMax) return wheelProc(event, proxy, f, mouse);

    // Has to come before chording, which counts the pressed buttons and expects this press to be
    // among them.
    mouse.changeButtonStatus(ix, s);
    bool handled = false;
    const bool chordResult = chording(event, proxy, ix, s, f, mouse, &handled);
    if (handled) return chordResult;

    // The record of a press holds for its drags and its release.
    _400ActData* record = nullptr;
    const bool slot = ix < mouse.buttonActData.size();
    if (s == kVT400press) {
        // The search depends on the modifier flags at the press. Keeping its result means that
        // letting go of a modifier in mid-drag does not switch the action.
        record = mouse.searchActDataForButtonIX(ix, kNSIntegerMax, f);
        if (slot) mouse.buttonActData[ix] = record;
    } else if (slot) {
        record = mouse.buttonActData[ix];
        if (!record && s == kVT400drag)
            record = mouse.buttonActData[ix] = mouse.searchActDataForButtonIX(ix, kNSIntegerMax, f);
    } else if (s == kVT400drag) {
        record = mouse.searchActDataForButtonIX(ix, kNSIntegerMax, f);
    }
    const bool pressed = s != kVT400release;
    const bool pass = mouseClickProc(event, proxy, ix, s, pressed, f, record, &mouse);
    // Emptied after the release has used it. releaseAllActionsWithMouse takes a filled slot as the
    // sign of an action still held.
    if (s == kVT400release && slot) mouse.buttonActData[ix] = nullptr;
    logEvent(type, ix, s, &mouse, pass ? QV130LogEntry::Outcome::Rewritten : QV130LogEntry::Outcome::Suppressed);
    return pass;
}

// Press 3 alone, as a chord button, is held back and noted as the first. If 4 follows, eventProc
// sees an index other than 3 and marks the first press as used; 4 takes the plain path and the
// release of 3 is swallowed. If nothing follows, the release of 3 sends the press first. The
// result counts only when handled is set.
bool AppControllerClass::chording(Event& event, TapProxy proxy, uint64_t ix, uint64_t s, uint64_t f, MouseClass& mouse,
                                  bool* handled) {
    *handled = false;
    // Shifting a 64-bit value by 64 or more is undefined, so such indices, kNSIntegerMax included,
    // are ruled out first.
    if (ix >= 64) return true;
    const uint64_t m = VT804chordingButtonForModkeysVal(f, mouse.chordingButton, mouse.chordingButtonLength);
    if (!((m >> ix) & 1)) return true;

    if (s == kVT400press) {
        if (mouse.numOfPressedButton() != 1) return true;
        mouse.chording1stButtonIX = ix;
        mouse.chordingIgnore1stButton = false;
        *handled = true;
        logEvent(event.type, ix, s, &mouse, QV130LogEntry::Outcome::HeldBack);
        return false;
    }
    if (ix != mouse.chording1stButtonIX) return true;
    if (s == kVT400drag) {
        // The press was held back from the applications, so they get a plain move and not a drag
        // without a press.
        event.type = kCGEventMouseMoved;
        *handled = true;
        return true;
    }
    if (s != kVT400release) return true;

    mouse.chording1stButtonIX = kNSIntegerMax;
    if (mouse.chordingIgnore1stButton) {
        *handled = true;
        logEvent(event.type, ix, s, &mouse, QV130LogEntry::Outcome::Suppressed);
        return false;
    }
    // Not part of a chord after all: the press goes out just before its release.
    _400ActData* record = mouse.searchActDataForButtonIX(ix, kNSIntegerMax, f);
    // The release goes on in eventProc, which reads its record from this slot.
    if (ix < mouse.buttonActData.size()) mouse.buttonActData[ix] = record;
    // One event serves both halves: pressure 1.0 while it stands for the press, 0 again for the
    // release.
    event.pressure = 1.0;
    // An event posted through the tap's proxy enters the stream ahead of the one the callback is
    // about to return, which puts the press before the release.
    if (mouseClickProc(event, proxy, ix, kVT400press, true, f, record, &mouse))
        postEvent(event, QV130Post::Proxy, proxy);
    event.pressure = 0;
    logEvent(event.type, ix, kVT400press, &mouse, QV130LogEntry::Outcome::Replayed);
    return true;  // the release takes the plain path
}

bool AppControllerClass::wheelProc(Event& event, TapProxy proxy, uint64_t f, MouseClass& mouse) {
    const bool tiltRelease = isTiltReleaseMarker(event);
    // The tilt marker is let past this test, since a release lost to the open switcher would leave
    // the tilt's action held. Real scrolling goes to the switcher unchanged.
    if (!tiltRelease && appSwitcherShown) {
        appSwitcherShown = isAppSwitherShown();
        if (appSwitcherShown) return true;
    }
    const int64_t P1 = event.pointDelta[0], P2 = event.pointDelta[1];
    if (P1 == 0 && P2 == 0 && !tiltRelease) return true;

    // Gathers the results of both axes. They are copied into the event at the end, once it is
    // certain that neither axis was suppressed.
    RollOut out;
    bool suppressed = false;
    if (P1 != 0) {
        const uint64_t scrollIX = P1 < 0 ? 1 : 0;
        if (!mouseRollProc(event, proxy, scrollIX, event.lineDelta[0], P1, event.fixedDelta(1), f, mouse, out))
            suppressed = true;
    }
    if (P2 != 0 || tiltRelease) {
        if (mouse.hScrollOp == 1) {
            const uint64_t scrollIX = P2 < 0 ? 3 : 2;
            if (!mouseRollProc(event, proxy, scrollIX, event.lineDelta[1], P2, event.fixedDelta(2), f, mouse, out))
                suppressed = true;
        } else if (mouse.hScrollOp == 0) {
            // Here horizontal scrolling stands for a tilt: a non-zero value is a tilt to one side
            // and 0 lets go of it.
            const int64_t value = tiltRelease ? 0 : P2;
            bool isLeft = false;
            uint64_t t = kNSIntegerMax;
            // t is set only on a change of state. Further scroll events of a tilt already held
            // leave it at kNSIntegerMax, so no second click is made, yet they are swallowed too.
            mouse.changeTiltStatus(value, event.timestamp, &isLeft, &t);
            if (t != kNSIntegerMax) {
                const bool pressed = t == kVT400press;
                if (pressed)
                    mouse.tiltActData = mouse.searchActDataForButtonIX(kNSIntegerMax,
                                                                       isLeft ? kScrollTiltLeft : kScrollTiltRight, f);
                Event click = clickEvent(isLeft ? kTiltLeftButton : kTiltRightButton, pressed, f);
                const bool post = mouseClickProc(click, proxy, kNSIntegerMax, t, pressed, f, mouse.tiltActData, &mouse);
                // Kept from press to release, so both use the same record, and dropped once the
                // release has been processed.
                if (!pressed) mouse.tiltActData = nullptr;
                if (post) postEvent(click, QV130Post::Proxy, proxy);
                logEvent(event.type, isLeft ? kTiltLeftButton : kTiltRightButton, t, &mouse,
                         QV130LogEntry::Outcome::Suppressed);
            }
            suppressed = true;
        } else {
            suppressed = true;
        }
    }
    // One suppressed axis drops the whole event, including what the other axis had to scroll.
    if (suppressed) {
        logEvent(event.type, kNSIntegerMax, kNSIntegerMax, &mouse, QV130LogEntry::Outcome::Suppressed);
        return false;
    }
    event.lineDelta[0] = out.line1;
    event.pointDelta[0] = out.point1;
    event.setFixedDelta(1, out.fixed1);
    event.lineDelta[1] = out.line2;
    event.pointDelta[1] = out.point2;
    event.setFixedDelta(2, out.fixed2);
    event.flags = out.modkeys;
    logEvent(event.type, kNSIntegerMax, kNSIntegerMax, &mouse, QV130LogEntry::Outcome::Rewritten);
    return true;
}

// --- Releasing held actions

void AppControllerClass::releaseAllActions() {
    if (!ioResourceList_) return;
    for (const auto& m : visibleDevices()) releaseAllActionsWithMouse(m.get());
}

void AppControllerClass::releaseAllActionsWithMouse(MouseClass* d) {
    if (!d) return;
    stopKeyMacro();
    stopAutoScroll();
    for (uint64_t i = 0; i < d->buttonActData.size(); ++i) {
        if (!d->buttonActData[i]) continue;
        Event release = clickEvent(i, false);
        // The release runs through eventProc directly, so it takes the same path as a real one.
        // What is left to post goes out as Ahead, which keeps the tap from crediting it to the
        // device and processing it again.
        if (eventProc(release, release.type, TapProxy{}, *d)) postEvent(release, QV130Post::Ahead, TapProxy{});
        d->buttonActData[i] = nullptr;
    }
    if (d->tiltActData) {
        // The marker is handed to eventProc without being posted. It reaches wheelProc, which
        // turns it into the release of the held tilt.
        Event marker = createTiltReleaseEvent();
        (void)eventProc(marker, marker.type, TapProxy{}, *d);
        d->tiltActData = nullptr;
    }
    // Cleared after the loop, because the releases above still update it through eventProc.
    d->buttonStatus = 0;
    // A held-back press that never became a chord is not replayed.
    d->chording1stButtonIX = kNSIntegerMax;
    d->chordingIgnore1stButton = false;
    releaseHeldModifierKeys();
}

// --- Synthetic events

void AppControllerClass::postEvent(const Event& event, QV130Post route, TapProxy proxy) {
    auto& stream = events();
    switch (route) {
        // With a proxy the event joins the stream behind this tap and does not come back to the
        // callback. Without one it is posted to the session, where the tap sees it.
        case QV130Post::Proxy:
            if (proxy) {
                stream.postThroughTap(proxy, event);
                return;
            }
            stream.post(TapLocation::Session, event);
            return;
        case QV130Post::Session: {
            Event copy = event;
            copy.timestamp = 0;
            stream.post(TapLocation::Session, copy);
            return;
        }
        // With a window of 10 ticks and the clock at 1000 the stamp is 1020. Against an access at
        // 1000 the distance is 20, so attributed() turns it down and the event passes untouched.
        case QV130Post::Ahead: {
            Event copy = event;
            copy.timestamp = platform::clock().machineTime() + 2 * eventDelayMach;
            stream.post(TapLocation::Session, copy);
            return;
        }
    }
}

Event AppControllerClass::clickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys) const {
    uint32_t type;
    if (buttonIX == 0)
        type = pressed ? kCGEventLeftMouseDown : kCGEventLeftMouseUp;
    else if (buttonIX == 1)
        type = pressed ? kCGEventRightMouseDown : kCGEventRightMouseUp;
    else
        type = pressed ? kCGEventOtherMouseDown : kCGEventOtherMouseUp;
    // Buttons 0 and 1 have event types of their own; the rest share the other-button types and are
    // told apart by this number. The click lands where the cursor is now.
    Event e = makeMouseEvent(type, cursor().position(), static_cast<int64_t>(buttonIX));
    e.flags = modkeys;
    return e;
}

Event AppControllerClass::createTiltReleaseEvent() const {
    // Line and point deltas are both zero, so the fixed-point value of axis 2 is all that tells
    // this event from an empty scroll, which wheelProc would pass on at once.
    Event e = makeScrollWheelEvent(ScrollUnit::Line, 2, 0, 0);
    e.setFixedDelta(2, kQV130tiltReleaseDelta);
    return e;
}

// proxy must point to a TapProxy, as it is cast back without a check; null posts to the session.
void AppControllerClass::postTiltReleaseEvent(const void* proxy) {
    const Event e = createTiltReleaseEvent();
    if (proxy)
        postEvent(e, QV130Post::Proxy, *static_cast<const TapProxy*>(proxy));
    else
        postEvent(e, QV130Post::Session, TapProxy{});
}

void AppControllerClass::postClickEvent(uint64_t buttonIX, bool pressed, const void* proxy) {
    const Event e = clickEvent(buttonIX, pressed);
    if (proxy)
        postEvent(e, QV130Post::Proxy, *static_cast<const TapProxy*>(proxy));
    else
        postEvent(e, QV130Post::Session, TapProxy{});
}

bool AppControllerClass::isAppSwitherShown() const {
    const auto list = windows().windows(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements);
    if (!list) return false;
    for (const auto& w : *list) {
        // The cast truncates, so a window at alpha 0.9 counts as 0 and is skipped; one that is
        // still fading in does not count as shown.
        if (static_cast<int64_t>(w.alpha) != 1) continue;
        if (w.ownerName == "Dock" && w.layer == 20 && !w.name) return true;
        if (w.layer == 498) return true;
    }
    return false;
}

void AppControllerClass::logEvent(uint32_t type, uint64_t ix, uint64_t s, const MouseClass* mouse,
                                  QV130LogEntry::Outcome outcome) {
    // Without a log sink no entry is built, which keeps the call cheap in the callback.
    if (!log_) return;
    QV130LogEntry entry;
    entry.type = type;
    entry.buttonIX = ix;
    entry.clickStatus = s;
    if (mouse) entry.locationID = mouse->locationID;
    entry.outcome = outcome;
    log_(entry);
}
