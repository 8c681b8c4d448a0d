// Posting what an action makes besides keys: numbered clicks, scroll events
// and the held line scroll, media, eject and power keys, the window server's
// symbolic hot keys, and the key-up marker the tap turns into a release.
//
// Clicks, hot keys and markers are main-thread work. The media-key repeat and
// the line scroll run on the global queue, at most one of each, and poll what
// the main thread writes every 0.01 s; those values sit under one lock in the
// shared state, which each loop keeps alive while it runs.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "agent/engine/app_controller.h"
#include "agent/engine/poll_wait.h"
#include "platform/events/cursor.h"
#include "platform/events/hot_keys.h"
#include "platform/hid/hid_system.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"
#include "services/errors.h"

using namespace platform;

namespace {

// Builds input events and posts them either through the tap's proxy, when the caller has one, or
// at the session tap, as the two background loops do. A hot key is taken over by saving its
// binding, giving it a private one, typing that key and putting the old binding back shortly after
// the release. A release that comes without a proxy travels as a marked scroll event, which one
// method packs and another unpacks. The counters, saved bindings and loop settings sit in one
// state object, created on first use; a loop already running picks up new settings instead of a
// second one being started.
constexpr char kQV204stringTable[] = "qv";
constexpr int64_t kQV204firstEventNumber = 10000;
// Used in two ways: as the media key it means "no repeat", and in a hot key's private binding it
// fills the first field.
constexpr uint16_t kQV204noKey = 0xFFFF;
// A delay beyond this ends a repeat (a release sets 65535).
constexpr double kQV204longestDelay = 9.0;
constexpr double kQV204hotkeyRestoreDelay = 0.1;
// The key code a hot key is bound to while the agent types it.
constexpr uint16_t kQV204hotkeyKeyOffset = 200;
// The fixed-point delta of axis 3 that marks a key-up request (X2Fix(0.077)).
constexpr double kQV204keyUpMarkerDelta = 0.077;
constexpr uint16_t kQV204powerKeyCode = 0x7F;
constexpr uint32_t kQV204powerEventDataVersion = 2;

// Key type in bits 16 and up, 0x0A for down or 0x0B for up in the next byte, repeat in bit 0. Key
// type 3 gives 0x30A00 pressed, 0x30B00 released and 0x30A01 repeated.
int64_t mediaData1(uint16_t keyType, bool pressed, bool repeat) {
    return (int64_t{keyType} << 16) | (pressed ? 0x0A00 : 0x0B00) | (repeat ? 1 : 0);
}

}  // namespace

struct EventPostingState {
    // Synthetic clicks (main thread).
    int64_t eventNum = kQV204firstEventNumber;
    // One slot for each button from 0 to 31, so a release finds the number of its own press even
    // when another button was pressed in between.
    std::array<int64_t, 32> oldEventNum{};
    // Matches no button, so the first press starts at click state 1.
    int64_t buttonIX = -1;
    int64_t clickState = 1;
    double time = 0;
    Point pt;

    // Hot keys taken over (main thread); number 0 marks a free record.
    struct HotKeyRecord {
        int32_t hotKey = 0;
        bool enabled = false;
        HotKeyValue value;
        bool down = false;  // pressed and not yet released
    };
    // The pointer leads into the vector and can dangle once registHotkey adds a record, so callers
    // look the record up again afterwards. Number 0 would find a free record.
    HotKeyRecord* hotkeyRecord(int32_t hotKey) {
        for (auto& r : hotkeys)
            if (r.hotKey == hotKey) return &r;
        return nullptr;
    }
    std::vector<HotKeyRecord> hotkeys;

    // What the loops read, written by the main thread.
    std::mutex mutex;
    struct Media {
        uint16_t key = kQV204noKey;
        uint64_t modkeys = 0;
        double delay = 0, interval = 0;
        // Set under the lock before the loop is dispatched and cleared by the loop as it ends;
        // this is what keeps it to one loop.
        bool running = false;
    } media;
    struct Line {
        double axis1 = 0, axis2 = 0;
        uint64_t modkeys = 0;
        double delay = 0, interval = 0;
        bool running = false;
    } line;
    uint64_t aheadTicks = 0;  // two attribution windows

    EventPostingState() { hotkeys.reserve(3); }
};

EventPostingState& AppControllerClass::posting() {
    if (!posting_) posting_ = std::make_shared<EventPostingState>();
    return *posting_;
}

// --- Clicks

Event AppControllerClass::numberedClickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys) {
    // oldEventNum has 32 slots, so 31 is the highest button number.
    if (buttonIX > 31) AbendApp("", kQV204stringTable, 0, 2040051);
    EventPostingState& s = posting();
    Event e = clickEvent(buttonIX, pressed, modkeys);
    if (pressed) {
        const double now = platform::clock().uptime();
        const HidSystemHandle handle = hidSystem().open();
        // Without a handle the interval is 0, no press falls within it, and each one counts as a
        // single click.
        const double clickTime = handle ? hidSystem().clickTime(handle) : 0;
        if (handle) hidSystem().close(handle);
        e.eventNumber = s.eventNum++;
        s.oldEventNum[buttonIX] = e.eventNumber;
        // The button, the exact point and the time since the previous press must all fit. Three
        // quick presses in place give states 1, 2 and 3; a move or another button starts again at
        // 1.
        const bool again = s.buttonIX == static_cast<int64_t>(buttonIX) && s.pt == e.location &&
                           now - s.time < clickTime;
        s.clickState = again ? s.clickState + 1 : 1;
        s.buttonIX = static_cast<int64_t>(buttonIX);
        s.pt = e.location;
        s.time = now;
    } else {
        e.eventNumber = s.oldEventNum[buttonIX];
    }
    e.clickState = s.clickState;
    return e;
}

void AppControllerClass::postClickEvent(uint64_t buttonIX, bool pressed, uint64_t modkeys, QV130Post route,
                                        TapProxy proxy) {
    postEvent(numberedClickEvent(buttonIX, pressed, modkeys), route, proxy);
}

// --- Symbolic hot keys

int AppControllerClass::registHotkey(int32_t hotKey, bool regist) {
    auto& records = posting().hotkeys;
    SymbolicHotKeys& keys = hotKeys();
    if (regist) {
        if (hotKey <= 0) return 0;
        size_t slot = records.size();
        // The scan goes on past a free record because the hot key may be held further along. If it
        // is, nothing is saved again: that would replace the user's binding with the agent's own.
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].hotKey == hotKey) return 0;
            if (records[i].hotKey == 0) slot = i;
        }
        if (slot == records.size()) records.emplace_back();
        EventPostingState::HotKeyRecord& r = records[slot];
        // The record is filled before the system is changed, so if a call below fails there is
        // still something to restore from.
        r.hotKey = hotKey;
        r.enabled = keys.isEnabled(hotKey);
        if (keys.value(hotKey, &r.value) != kCGErrorSuccess) r.value = HotKeyValue{};
        if (int s = keys.setEnabled(hotKey, true)) return VT810failed(s, 2040192);
        // The second field is the key code postHotkey types: hot key 32 is bound to 232. The last
        // field is 0, to go with events posted without flags.
        const HotKeyValue binding{kQV204noKey, static_cast<uint16_t>(hotKey + kQV204hotkeyKeyOffset), 0};
        if (int s = keys.setValue(hotKey, binding)) return VT810failed(s, 2040194);
        return 0;
    }
    // Every record is restored even when one fails; the first failure is
    // the answer.
    int failure = 0;
    for (auto& r : records) {
        // A negative number selects every record in use, a positive one just its own, and 0
        // selects none.
        if (r.hotKey == 0 || (hotKey >= 0 && r.hotKey != hotKey)) continue;
        if (int s = keys.setEnabled(r.hotKey, r.enabled)) {
            const int code = VT810failed(s, 2040205);
            if (!failure) failure = code;
        }
        if (int s = keys.setValue(r.hotKey, r.value)) {
            const int code = VT810failed(s, 2040207);
            if (!failure) failure = code;
        }
        // The record is freed even if a restore call failed, so a later call does not try it
        // again.
        r = EventPostingState::HotKeyRecord{};
    }
    return failure;
}

void AppControllerClass::crashRestoreHotkeys() {
    // Tests the pointer instead of calling posting(), which would create the state just to find it
    // empty.
    if (posting_) (void)registHotkey(-1, false);
}

void AppControllerClass::postHotkey(int32_t hotKey, bool pressed, TapProxy proxy) {
    const auto key = static_cast<uint16_t>(hotKey + kQV204hotkeyKeyOffset);
    if (pressed) {
        // A press needs the proxy; without it nothing is taken over or typed.
        if (!proxy) return;
        if (int s = registHotkey(hotKey, true)) AbendApp("", kQV204stringTable, s, 2040245);
        // Looked up after registration, and may be null: a number of 0 or less is accepted there
        // but gets no record.
        if (auto* r = posting().hotkeyRecord(hotKey)) r->down = true;
        Event down = makeKeyboardEvent(key, true, 0);
        down.flags = 0;
        postEvent(down, QV130Post::Proxy, proxy);
        return;
    }
    if (!proxy) {
        // Passes the plain hot key number, without the offset of 200, and leaves the binding in
        // place for now.
        postProxyKeyUpEvent(static_cast<uint16_t>(hotKey), 0, true);
        return;
    }
    Event up = makeKeyboardEvent(key, false, 0);
    up.flags = 0;
    postEvent(up, QV130Post::Proxy, proxy);
    if (auto* r = posting().hotkeyRecord(hotKey)) r->down = false;
    // The private binding stays for 0.1 s so that it is still there when the system handles the
    // typed key. The hot key number is part of the timer's key, so different hot keys do not
    // cancel one another.
    mainLoop().performAfter(kQV204hotkeyRestoreDelay, {this, "releaseHotkey", Value(int64_t{hotKey})},
                            [this, hotKey] { releaseHotkey(hotKey); });
}

void AppControllerClass::clickHotkey(int32_t hotKey, TapProxy proxy) {
    // A click while the hot key is held (the next application while the
    // switcher is up) leaves it taken over for the press that holds it.
    const auto* before = posting().hotkeyRecord(hotKey);
    // Copied out now, because the press and release below change the record.
    const bool held = before && before->down;
    postHotkey(hotKey, true, proxy);
    postHotkey(hotKey, false, proxy);
    if (!held || !proxy) return;
    // The release just posted started the restore timer and cleared down. Both are undone here;
    // otherwise the binding would be given back while the first press is still held.
    mainLoop().cancelPerform({this, "releaseHotkey", Value(int64_t{hotKey})});
    if (auto* r = posting().hotkeyRecord(hotKey)) r->down = true;
}

void AppControllerClass::releaseHotkey(int32_t hotKey) {
    if (int s = registHotkey(hotKey, false)) AbendApp("", kQV204stringTable, s, 2040284);
}

// --- Media keys, eject, power

void AppControllerClass::postMediakey(uint16_t keyType, uint64_t modkeys, bool repeat, bool pressed, TapProxy proxy) {
    const Event e = makeSystemDefinedEvent(Point{}, modkeys, 0, kNXSubtypeAuxControlButtons,
                                           mediaData1(keyType, pressed, repeat), 0);
    postEvent(e, QV130Post::Proxy, proxy);
}

void AppControllerClass::postMediakey(uint16_t keyType, uint64_t modkeys, bool pressed, TapProxy proxy,
                                      double repeatDelay, double repeatInterval) {
    if (keyType == kQV204noKey) return;
    if (pressed) {
        postMediakey(keyType, modkeys, false, true, proxy);
        postMediakeyRepeat(keyType, modkeys, repeatDelay, repeatInterval);
    } else {
        // The repeat is told to stop before the release is posted.
        postMediakeyRepeat(kQV204noKey, modkeys, repeatDelay, repeatInterval);
        postMediakey(keyType, modkeys, false, false, proxy);
    }
}

void AppControllerClass::postMediakeyRepeat(uint16_t keyType, uint64_t modkeys, double repeatDelay,
                                            double repeatInterval) {
    // posting() makes sure the state exists, then the shared_ptr is copied for the loop, which
    // captures no pointer to the controller.
    auto state = (posting(), posting_);
    {
        std::lock_guard lock(state->mutex);
        state->media.key = repeatDelay > kQV204longestDelay ? kQV204noKey : keyType;
        state->media.modkeys = modkeys;
        state->media.delay = repeatDelay;
        state->media.interval = repeatInterval;
        // A running loop sees the new values at its next poll, so another dispatch is not needed.
        if (state->media.key == kQV204noKey || state->media.running) return;
        state->media.running = true;
    }
    queues().dispatch([state] {
        uint16_t lastKey = kQV204noKey;
        uint64_t lastFlags = 0;
        for (;;) {
            EventPostingState::Media now;
            {
                std::lock_guard lock(state->mutex);
                now = state->media;
            }
            if (now.key == kQV204noKey) break;
            const bool changed = now.key != lastKey || now.modkeys != lastFlags;
            lastKey = now.key;
            lastFlags = now.modkeys;
            // A new key or new modifiers wait for the longer of the two times, later repeats for
            // the interval. With 0.5 and 0.1 the repeats come 0.5, 0.6 and 0.7 s after the press.
            const double wait = changed ? std::max(now.delay, now.interval) : now.interval;
            bool stop = false;
            const bool full = QV204pollWait(wait, [&] {
                std::lock_guard lock(state->mutex);
                stop = state->media.key == kQV204noKey;
                return !stop && state->media.key == lastKey && state->media.modkeys == lastFlags;
            });
            if (stop) break;
            // The key or modifiers changed during the wait: nothing is posted for the old ones,
            // and the next pass starts the new ones with their own delay.
            if (!full) continue;
            const Event e = makeSystemDefinedEvent(Point{}, lastFlags, 0, kNXSubtypeAuxControlButtons,
                                                   mediaData1(lastKey, true, true), 0);
            events().post(TapLocation::Session, e);
        }
        std::lock_guard lock(state->mutex);
        state->media.running = false;
    });
}

void AppControllerClass::clickMediakey(uint16_t keyType, uint64_t modkeys, TapProxy proxy) {
    postMediakey(keyType, modkeys, false, true, proxy);
    postMediakey(keyType, modkeys, false, false, proxy);
}

void AppControllerClass::postEjectKey(uint64_t modkeys, bool pressed, TapProxy proxy) {
    // Eject is a single event on the press; a release posts nothing.
    if (!pressed) return;
    postEvent(makeSystemDefinedEvent(Point{}, modkeys, 0, kNXSubtypeEject, 0, 0), QV130Post::Proxy, proxy);
}

void AppControllerClass::postPowerKey(bool pressed) {
    HidSystemEvent e;
    e.type = pressed ? kCGEventKeyDown : kCGEventKeyUp;
    e.keyCode = kQV204powerKeyCode;
    e.eventDataVersion = kQV204powerEventDataVersion;
    const HidSystemHandle handle = hidSystem().open();
    // A failed open becomes kIOReturnNotOpen, so both kinds of failure end in the one check below,
    // after the handle is closed.
    const IOReturn status = handle ? hidSystem().postEvent(handle, e) : kIOReturnNotOpen;
    if (handle) hidSystem().close(handle);
    if (status != kIOReturnSuccess) AbendApp("", kQV204stringTable, status, 2040801);
}

// --- Scroll events

Event AppControllerClass::scrollEvent(double axis1, double axis2, bool unitPixel, uint64_t modkeys) {
    Event e;
    if (unitPixel) {
        // Ten pixels to one unit, with the fraction cut off: 1.25 gives 12 and -1.25 gives -12.
        e = makeScrollWheelEvent(ScrollUnit::Pixel, 2, static_cast<int32_t>(axis1 * 10),
                                 static_cast<int32_t>(axis2 * 10));
    } else {
        // Created with zero deltas, then filled by hand so that the three forms can differ. An
        // axis value of 0.25 gives a point delta of 2 and keeps 0.25 as the fixed delta.
        // setFixedDelta counts axes from 1, the arrays from 0.
        e = makeScrollWheelEvent(ScrollUnit::Line, 2, 0, 0);
        e.lineDelta[0] = static_cast<int64_t>(amountForDeltaAxis(axis1));
        e.lineDelta[1] = static_cast<int64_t>(amountForDeltaAxis(axis2));
        e.pointDelta[0] = static_cast<int64_t>(axis1 * 10);
        e.pointDelta[1] = static_cast<int64_t>(axis2 * 10);
        e.setFixedDelta(1, axis1);
        e.setFixedDelta(2, axis2);
    }
    e.flags = modkeys;
    return e;
}

void AppControllerClass::postScrollEvent(double axis1, double axis2, bool unitPixel, uint64_t modkeys, QV130Post route,
                                         TapProxy proxy) {
    postEvent(scrollEvent(axis1, axis2, unitPixel, modkeys), route, proxy);
}

// Called from the loop without a controller object, so it and scrollEvent must stay static and
// free of member state. The lead on the timestamp is passed in for the same reason.
void AppControllerClass::postLineScrollTick(double axis1, double axis2, uint64_t modkeys, uint64_t aheadTicks) {
    Event e = scrollEvent(axis1, axis2, false, modkeys);
    e.timestamp = platform::clock().machineTime() + aheadTicks;
    events().post(TapLocation::Session, e);
}

void AppControllerClass::postLineScroll(double axis1, double axis2, uint64_t modkeys, bool pressed, double repeatDelay,
                                        double repeatInterval) {
    auto state = (posting(), posting_);
    {
        std::lock_guard lock(state->mutex);
        // A release stores 65535, which is beyond the longest delay and ends the loop. The running
        // flag is carried over because the whole struct is replaced.
        state->line = {axis1, axis2, modkeys, pressed ? repeatDelay : 65535.0, repeatInterval, state->line.running};
        state->aheadTicks = 2 * eventDelayMach;
        if (!pressed || state->line.running) return;
        state->line.running = true;
    }
    queues().dispatch([state] {
        EventPostingState::Line last;
        bool first = true;
        for (;;) {
            EventPostingState::Line now;
            uint64_t ahead;
            {
                std::lock_guard lock(state->mutex);
                now = state->line;
                ahead = state->aheadTicks;
            }
            // The first pass skips this test, so a press released before the loop got started
            // still scrolls once.
            if (!first && now.delay > kQV204longestDelay) break;
            // Scrolls before waiting, unlike the media loop, whose first press was already posted
            // by the caller. With a delay of 0.4 and an interval of 0.05 the ticks come at 0, 0.4
            // and 0.45 s.
            postLineScrollTick(now.axis1, now.axis2, now.modkeys, ahead);
            const bool changed = first || now.axis1 != last.axis1 || now.axis2 != last.axis2 ||
                                 now.modkeys != last.modkeys;
            first = false;
            last = now;
            bool stop = false;
            // The result is not needed: a change of axis or modifiers ends the wait early, and the
            // next pass scrolls with the new values at once.
            QV204pollWait(changed ? std::max(now.delay, now.interval) : now.interval, [&] {
                std::lock_guard lock(state->mutex);
                const auto& l = state->line;
                stop = l.delay > kQV204longestDelay;
                return !stop && l.axis1 == last.axis1 && l.axis2 == last.axis2 && l.modkeys == last.modkeys;
            });
            if (stop) break;
        }
        std::lock_guard lock(state->mutex);
        state->line.running = false;
    });
}

// --- The key-up marker

void AppControllerClass::postProxyKeyUpEvent(uint16_t keyCode, uint32_t kbType, bool isHotkey) {
    Event e = makeScrollWheelEvent(ScrollUnit::Line, 3, 0, 0, 0);
    e.setFixedDelta(3, kQV204keyUpMarkerDelta);
    // Keyboard type from bit 32, key code in bits 16 to 31, the hot key flag in bit 0. Type 0x28
    // with key code 0x24 and the flag set gives 0x2800240001.
    e.sourceUserData = static_cast<int64_t>((uint64_t{kbType} << 32) | (uint64_t{keyCode} << 16) | (isHotkey ? 1 : 0));
    events().post(TapLocation::Session, e);
}

int AppControllerClass::proxyKeyUpEvent(const Event& event, uint32_t type, uint16_t* keyCode, uint32_t* kbType,
                                        bool* isHotkey) {
    if (type != kCGEventScrollWheel) return 2041999;
    // Index 2 is axis 3. The raw fixed-point integers are compared, so both sides went through the
    // same conversion and no rounding can separate them.
    if (event.fixedDeltaRaw[2] != X2Fix(kQV204keyUpMarkerDelta)) return 2042000;
    const auto data = static_cast<uint64_t>(event.sourceUserData);
    // A null pointer means the caller does not want that part. The outputs are left untouched when
    // the event is not a marker, so the status must be checked first.
    if (keyCode) *keyCode = static_cast<uint16_t>(data >> 16);
    if (kbType) *kbType = static_cast<uint32_t>(data >> 32);
    if (isHotkey) *isHotkey = (data & 0xFF) != 0;
    return 0;
}
