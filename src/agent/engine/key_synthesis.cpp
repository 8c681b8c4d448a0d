// Typing keys for the agent's actions: single key events with the key's own
// flags, modifier keys pressed and released in a fixed order while counting
// which of them the agent holds, the delayed release of a click's modifiers,
// a held key repeating like the keyboard, key macros, and a recorded key
// moved to the key that types the same character under the current layout.
//
// The main thread (tap callback, delayed releases) and the repeat and macro
// loops on the global queue both press and release modifiers: the accounting
// of what the agent holds and the posts it decides are done under one lock,
// so a modifier is never pressed twice nor left down. What the loops poll
// sits under the state's own lock.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "agent/engine/poll_wait.h"
#include "platform/events/event.h"
#include "platform/foundation/text.h"
#include "platform/hid/hid_system.h"
#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"
#include "services/errors.h"
#include "services/key_names.h"
#include "settings/kinds/shortcut.h"
#include "settings/modifier_keys.h"

using namespace platform;

namespace {

constexpr char kQV202stringTable[] = "qv";
// Stands for "no key": a shortcut of modifiers alone, or a record with no key held. CGPostKeyEvent
// posts nothing for it.
constexpr uint16_t kQV202noKey = 0xFFFF;
// Dropped from a key posted through a tap proxy.
constexpr uint64_t kQV202nonCoalesced = 0x20000000;
// In seconds. A repeat delay above this means no repeat at all: postKeyRepeat cancels, and a macro
// ends after one pass.
constexpr double kQV202longestDelay = 9.0;
constexpr double kQV202releaseDelay = 0.1;
constexpr double kQV202macroEntryGap = 0.03;
constexpr size_t kQV202macroEntries = 100;
// Command, Control, Caps Lock, function, keypad and help: all but Shift and Option.
constexpr uint64_t kQV202requiredMask = 0xF50000;
constexpr uint16_t kQV202searchedKeys = 96;
// U+F700 and above is where AppKit places arrow and function keys, which do not name a character a
// layout could type.
constexpr char32_t kQV202lastSearchable = 0xF6FF;
// These two must stay equal to the tilt indices in event_tap.cpp, under which a tilt's record is
// looked up.
constexpr uint64_t kQV202scrollTiltLeft = 6;
constexpr uint64_t kQV202scrollTiltRight = 7;
constexpr double kQV202tiltRepeatDelay = 0.6;
// Without the HID system: the system's own defaults.
constexpr double kQV202defaultRepeatDelay = 0.5;
constexpr double kQV202defaultRepeatInterval = 1.0 / 12.0;

// Presses walk it top to bottom, releases bottom to top.
struct ModRow {
    uint64_t flag;
    uint64_t deviceBit;
    uint16_t keyCode;
};
// Each row pairs a modifier's general flag with the bit and key code of its left-hand key; the two
// bits are set and cleared together. The row index also serves as the bit number of a subset in
// releaseAgentModkeys.
constexpr ModRow g_modlist[] = {
    {kQV704flagShift, kVT804leftShift, 56},
    {kQV704flagControl, kVT804leftControl, 59},
    {kQV704flagOption, kVT804leftOption, 58},
    {kQV704flagCommand, kVT804leftCommand, 55},
};

// Key-state bits of the layouts and the event flags they stand for.
struct KeyStateFlag {
    uint32_t state;
    uint64_t flag;
};
// Read in both directions by the two functions below. Flags without a row, such as function or
// keypad, are lost on the way to key state and do not come back.
constexpr KeyStateFlag kKeyStateFlags[] = {
    {kKeyStateCommand, kQV704flagCommand},           {kKeyStateShift, kQV704flagShift},
    {kKeyStateCapsLock, kCGEventFlagMaskAlphaShift}, {kKeyStateOption, kQV704flagOption},
    {kKeyStateControl, kQV704flagControl},
};

uint32_t keyStateOf(uint64_t flags) {
    uint32_t state = 0;
    for (const auto& k : kKeyStateFlags)
        if (flags & k.flag) state |= k.state;
    return state;
}

uint64_t flagsOf(uint32_t state) {
    uint64_t flags = 0;
    for (const auto& k : kKeyStateFlags)
        if (state & k.state) flags |= k.flag;
    return flags;
}

// The first code point of UTF-8 text (0 for none).
char32_t firstCodePoint(const std::string& text) {
    // The lead byte gives the number of bytes that follow. For C3 A9, one byte follows, 0xC3 &
    // 0x1F is 3, and 3 << 6 with 0x29 added is 0xE9. Text cut short ends the loop early; the bytes
    // are not checked for valid UTF-8.
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i <= extra && i < static_cast<int>(text.size()); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return cp;
}

}  // namespace

// Shared by the calling thread and the background loops, which keep their own shared_ptr so that
// the state outlives the controller if need be. The locks cover different data: modifiers guards
// virKBModkeys, mutex guards the rest, and nothing below takes one inside the scope of the other.
struct KeySynthesisState {
    // Modifier accounting and the posts it decides.
    std::recursive_mutex modifiers;

    std::mutex mutex;
    struct Repeat {
        uint16_t keyCode = kQV202noKey;
        uint32_t kbType = 0;
        uint64_t modkeys = 0;
        double delay = 0, interval = 0;
        // canceled is a request made by the callers; running tells that a loop exists and is
        // cleared by the loop itself as it ends.
        bool canceled = true;
        bool running = false;
        // Each press counts, so a new press of the same key waits the delay.
        uint64_t press = 0;
    } repeat;
    std::set<uint16_t> repeatKeyMap;  // keys whose repeats were posted
    // The wish and the fact are kept apart: macroPressed follows the button, macroRunning the
    // loop, which finishes its pass after the button is let go.
    bool macroPressed = false;
    bool macroRunning = false;
};

KeySynthesisState& AppControllerClass::keys() {
    if (!keys_) keys_ = std::make_shared<KeySynthesisState>();
    return *keys_;
}

// --- Single keys

uint64_t AppControllerClass::modkeysForKey(uint16_t keyCode, bool pressed) {
    (void)pressed;
    return keyOwnFlags(keyCode);
}

// Returns the flags the event really carried, the key's own included, so that a caller can build
// the next event on them. For no key it returns 0.
uint64_t AppControllerClass::CGPostKeyEvent(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, bool repeat,
                                            bool pressed, TapProxy proxy) {
    if (keyCode == kQV202noKey) return 0;
    Event e = makeKeyboardEvent(keyCode, pressed, kbType);
    uint64_t flags = modkeys | modkeysForKey(keyCode, pressed);
    if (proxy) flags &= ~kQV202nonCoalesced;
    e.flags = flags;
    e.autorepeat = repeat ? 1 : 0;
    if (proxy)
        events().postThroughTap(proxy, e);
    else
        events().post(TapLocation::Session, e);
    return flags;
}

// --- Modifiers

uint64_t AppControllerClass::postModkeys(uint64_t modkeys, uint64_t hidModkeys, uint32_t kbType, bool pressed,
                                         TapProxy proxy, bool global) {
    std::lock_guard lock(keys().modifiers);
    // The result if no row needs posting: the modifiers held by the user and by the agent
    // together.
    uint64_t result = hidModkeys | virKBModkeys;
    for (size_t n = 0; n < std::size(g_modlist); ++n) {
        // With four rows, a release starts at index 3, Command, and ends at index 0, Shift.
        const ModRow& row = pressed ? g_modlist[n] : g_modlist[std::size(g_modlist) - 1 - n];
        if (!(modkeys & row.flag)) continue;
        const uint64_t held = virKBModkeys.load();
        if (pressed) {
            // A modifier that is already down is neither posted nor added to virKBModkeys. If the
            // user holds Shift, the agent does not press it, and the matching release finds it
            // missing from held and leaves the user's Shift alone. A global call bypasses both
            // tests.
            if (!global && ((hidModkeys | held) & row.flag)) continue;
            virKBModkeys = held | row.flag | row.deviceBit;
        } else {
            if (!global && !(held & row.flag)) continue;
            virKBModkeys = held & ~(row.flag | row.deviceBit);
        }
        // Taken after the change, so a modifier's press event already carries its own flag and its
        // release event no longer does.
        result = virKBModkeys | hidModkeys;
        if (global)
            (void)events().postKeyboardEvent(0, row.keyCode, pressed);
        else
            CGPostKeyEvent(row.keyCode, kbType, result, false, pressed, proxy);
    }
    return result;
}

// Works out what virKBModkeys would be after such a press or release, without posting or storing
// anything. postKey uses it to get the flags of a release that is still to come.
uint64_t AppControllerClass::virKBModkeysAffectedWithModkeys(uint64_t modkeys, bool pressed) const {
    uint64_t held = virKBModkeys;
    for (const ModRow& row : g_modlist) {
        if (!(modkeys & row.flag)) continue;
        if (pressed)
            held |= row.flag | row.deviceBit;
        else
            held &= ~(row.flag | row.deviceBit);
    }
    return held;
}

// Posts modifier presses without entering them in virKBModkeys. The flags add up along the way:
// for Shift and Command the first event carries Shift, the second both.
uint64_t AppControllerClass::CGPostFlagsEvent(uint64_t modkeys, uint32_t kbType, uint64_t hidModkeys, TapProxy proxy) {
    std::lock_guard lock(keys().modifiers);
    uint64_t flags = hidModkeys;
    for (const ModRow& row : g_modlist) {
        if (!(modkeys & row.flag)) continue;
        flags |= row.flag | row.deviceBit;
        flags = CGPostKeyEvent(row.keyCode, kbType, flags, false, true, proxy);
    }
    return flags;
}

uint64_t AppControllerClass::delayReleaseModkeys(uint64_t modkeys, uint64_t hidModkeys) {
    const PerformKey key{this, "releaseModkeys", Value(static_cast<int64_t>(modkeys))};
    // The key includes the set of modifiers, so a repeated call for the same set starts the 0.1 s
    // again, while a different set keeps its own timer. The timer holds a bare this and must be
    // cancelled before the controller goes.
    mainLoop().cancelPerform(key);
    mainLoop().performAfter(kQV202releaseDelay, key, [this, modkeys] { releaseModkeys(modkeys); });
    return CGPostFlagsEvent(virKBModkeys, 0, hidModkeys, TapProxy{});
}

// The hardware flags are read when the release runs, not when it was scheduled, so the events
// reflect what the user holds by then.
void AppControllerClass::releaseModkeys(uint64_t modkeys) {
    (void)postModkeys(modkeys, events().flagsState(SourceState::HidSystem), 0, false, TapProxy{}, false);
}

void AppControllerClass::cancelReleaseModkeys(uint64_t modkeys) {
    mainLoop().cancelPerform({this, "releaseModkeys", Value(static_cast<int64_t>(modkeys))});
}

void AppControllerClass::releaseAgentModkeys() {
    // A pending release names its set of the four modifier flags.
    for (unsigned subset = 1; subset < 16; ++subset) {
        uint64_t modkeys = 0;
        for (size_t n = 0; n < std::size(g_modlist); ++n)
            if (subset & (1u << n)) modkeys |= g_modlist[n].flag;
        cancelReleaseModkeys(modkeys);
    }
    (void)postModkeys(virKBModkeys, 0, 0, false, TapProxy{}, false);
}

void AppControllerClass::clickModKeys(uint64_t modkeys, uint64_t hidModkeys, uint32_t kbType, TapProxy proxy) {
    (void)postModkeys(modkeys, hidModkeys, kbType, true, proxy, false);
    (void)postModkeys(modkeys, hidModkeys, kbType, false, proxy, false);
}

void AppControllerClass::clickKey(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, uint64_t hidModkeys,
                                  TapProxy proxy) {
    // The flags returned here go on the key press and later name the modifiers to release;
    // postModkeys then skips those the agent does not hold. The proxy serves these modifier
    // presses alone, and the rest goes to the session.
    const uint64_t pressedFlags = postModkeys(modkeys, hidModkeys, kbType, true, proxy, false);
    CGPostKeyEvent(keyCode, kbType, pressedFlags, false, true, TapProxy{});
    // Read again at this point, before the modifiers are released, so the key goes up with its
    // modifiers still set.
    CGPostKeyEvent(keyCode, kbType, hidModkeys | virKBModkeys, false, false, TapProxy{});
    (void)postModkeys(pressedFlags, hidModkeys, kbType, false, TapProxy{}, false);
}

// --- Held keys and their repeat

void AppControllerClass::postKey(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, uint64_t hidModkeys, bool pressed,
                                 TapProxy proxy, bool isProxyForModkeys, double repeatDelay, double repeatInterval) {
    if (keyCode == kQV202noKey) return;
    // With isProxyForModkeys set, the modifiers go through the proxy and the key itself to the
    // session.
    const TapProxy keyProxy = isProxyForModkeys ? TapProxy{} : proxy;
    if (pressed) {
        // Modifiers go down before the key, and the flags that result are used for the key and its
        // repeats alike.
        const uint64_t flags = postModkeys(modkeys, hidModkeys, kbType, true, proxy, false);
        CGPostKeyEvent(keyCode, kbType, flags, false, true, keyProxy);
        postKeyRepeat(keyCode, kbType, flags, repeatDelay, repeatInterval);
        return;
    }
    // The repeat is stopped before the key goes up, or a late repeat could follow the release and
    // look like a new press. Its flags are those that will hold once the modifiers are up.
    stopKeyRepeat(keyCode, kbType, hidModkeys | virKBModkeysAffectedWithModkeys(modkeys, false));
    CGPostKeyEvent(keyCode, kbType, hidModkeys | virKBModkeys, false, false, keyProxy);
    (void)postModkeys(modkeys, hidModkeys, kbType, false, proxy, false);
}

void AppControllerClass::postKeyRepeat(uint16_t keyCode, uint32_t kbType, uint64_t modkeys, double repeatDelay,
                                       double repeatInterval) {
    // keys() creates the state if needed, then the shared_ptr is copied. The loop captures the
    // copy and not the controller.
    auto state = (keys(), keys_);
    {
        std::lock_guard lock(state->mutex);
        auto& r = state->repeat;
        // This cancels a repeat already under way too, so a key that does not repeat still
        // silences the one before it.
        if (keyCode == kQV202noKey || repeatDelay > kQV202longestDelay) {
            r.canceled = true;
            return;
        }
        r.keyCode = keyCode, r.kbType = kbType, r.modkeys = modkeys;
        r.delay = repeatDelay, r.interval = repeatInterval;
        r.canceled = false;
        ++r.press;
        // No second loop starts while one is marked as running; the running one copies key, timing
        // and press count afresh in each cycle.
        if (r.running) return;
        r.running = true;
    }
    queues().dispatch([state] {
        KeySynthesisState::Repeat last;
        // Differs from any key accepted above, so the first cycle counts as a change and waits the
        // long time.
        last.keyCode = kQV202noKey;
        for (;;) {
            KeySynthesisState::Repeat now;
            {
                std::lock_guard lock(state->mutex);
                now = state->repeat;
            }
            if (now.canceled) break;
            // With a delay of 0.5 and an interval of 0.083, a changed key waits 0.5 before its
            // first repeat and 0.083 before each later one. If the interval is the longer of the
            // two, it sets the first wait as well.
            const bool changed = now.keyCode != last.keyCode || now.kbType != last.kbType ||
                                 now.modkeys != last.modkeys || now.press != last.press;
            last = now;
            bool canceled = false;
            // A change of key, type or flags ends the wait without a post; the
            // next cycle waits the long time again.
            const bool full = QV204pollWait(changed ? std::max(now.delay, now.interval) : now.interval, [&] {
                // Asked during the wait; true means go on waiting. It also leaves canceled behind,
                // which tells a stop from a mere change after the wait is cut short.
                std::lock_guard lock(state->mutex);
                const auto& r = state->repeat;
                canceled = r.canceled;
                return !canceled && r.keyCode == last.keyCode && r.kbType == last.kbType && r.modkeys == last.modkeys &&
                       r.press == last.press;
            });
            if (canceled) break;
            if (!full) continue;
            Event e = makeKeyboardEvent(last.keyCode, true, last.kbType);
            e.flags = last.modkeys | keyOwnFlags(last.keyCode);
            e.autorepeat = 1;
            {
                // Under the lock, so a stop sees either no repeat or its key.
                std::lock_guard lock(state->mutex);
                // Checked once more because the lock was free between the end of the wait and
                // here, and a stop may have come in.
                if (state->repeat.canceled) break;
                state->repeatKeyMap.insert(last.keyCode);
                events().post(TapLocation::Session, e);
            }
        }
        std::lock_guard lock(state->mutex);
        state->repeat.running = false;
    });
}

void AppControllerClass::stopKeyRepeat(uint16_t keyCode, uint32_t kbType, uint64_t hidModkeys) {
    KeySynthesisState& s = keys();
    bool repeated = false;
    {
        std::lock_guard lock(s.mutex);
        s.repeat.canceled = true;
        // True only if a repeat of this key was really posted. In that case a key-up marked as a
        // repeat is sent, and postKey follows with the ordinary one.
        repeated = s.repeatKeyMap.erase(keyCode) != 0;
    }
    if (repeated) CGPostKeyEvent(keyCode, kbType, hidModkeys, true, false, TapProxy{});
}

// --- Shortcut and click records

void AppControllerClass::postKeyForShortcut(_400ActData* record, uint64_t hidModkeys, bool pressed, TapProxy proxy,
                                            double repeatDelay, double repeatInterval) {
    // record is dereferenced right below, so the code counts on AbendApp not returning. The kind
    // is checked as well because the shortcut fields are meaningful for that kind of record.
    if (!record) AbendApp("", kQV202stringTable, 0, 2020616);
    if (record->sel_ix != kVT400shortcut) AbendApp("", kQV202stringTable, 0, 2020617);
    _400ShortcutData& s = record->shortcut;
    if (pressed) {
        // For a front application with one of these two bundle id prefixes, the key bypasses the
        // proxy and only its modifiers go through it. With no front application known, vm is
        // false.
        const auto& front = frontBundleID();
        const bool vm = front && (front->starts_with("com.parallels") || front->starts_with("com.vmware"));
        // A shortcut of modifiers alone is posted as global, so each modifier goes out even if the
        // user already holds it.
        if (s.shortcut_keycode == kQV202noKey) {
            (void)postModkeys(s.shortcut_modkeys, hidModkeys, s.shortcut_kbtype, true, proxy, true);
            s.shortcut_new_keycode = kQV202noKey;
            s.shortcut_new_modkeys = s.shortcut_modkeys;
        } else {
            // Conversion works on copies and leaves the recorded key as it was. Its result is
            // stored in the shortcut_new fields, so the release lifts the key that was pressed
            // even if the layout has changed in between.
            uint16_t keyCode = s.shortcut_keycode;
            uint64_t modkeys = s.shortcut_modkeys;
            (void)convertKeycode(&keyCode, &modkeys, s.shortcut_kblayout, s.shortcut_kbtype, s.shortcut_character,
                                 nullptr, virKBModkeys | hidModkeys);
            postKey(keyCode, s.shortcut_kbtype, modkeys, hidModkeys, true, proxy, vm, repeatDelay, repeatInterval);
            s.shortcut_new_keycode = keyCode;
            s.shortcut_new_modkeys = modkeys;
        }
        // Remembered because another application may be in front by the time of the release, which
        // must take the same route as the press.
        s.shortcut_mod_proxy = vm;
        return;
    }
    if (s.shortcut_new_keycode == kQV202noKey)
        (void)postModkeys(s.shortcut_modkeys, hidModkeys, s.shortcut_kbtype, false, proxy, true);
    else
        postKey(s.shortcut_new_keycode, s.shortcut_kbtype, s.shortcut_new_modkeys, hidModkeys, false, proxy,
                s.shortcut_mod_proxy, repeatDelay, repeatInterval);
    s.shortcut_new_keycode = kQV202noKey;
    s.shortcut_new_modkeys = 0;
    s.shortcut_mod_proxy = false;
}

void AppControllerClass::clickKeyForShortcut(_400ActData* record, uint64_t hidModkeys, TapProxy proxy) {
    if (!record) AbendApp("", kQV202stringTable, 0, 2020747);
    if (record->sel_ix != kVT400shortcut) AbendApp("", kQV202stringTable, 0, 2020748);
    _400ShortcutData& s = record->shortcut;
    if (s.shortcut_keycode == kQV202noKey) {
        clickModKeys(s.shortcut_modkeys, hidModkeys, s.shortcut_kbtype, proxy);
    } else {
        uint16_t keyCode = s.shortcut_keycode;
        uint64_t modkeys = s.shortcut_modkeys;
        (void)convertKeycode(&keyCode, &modkeys, s.shortcut_kblayout, s.shortcut_kbtype, s.shortcut_character, nullptr,
                             virKBModkeys | hidModkeys);
        clickKey(keyCode, s.shortcut_kbtype, modkeys, hidModkeys, proxy);
    }
    // The click is complete, so nothing is left for a later release to lift.
    s.shortcut_new_keycode = kQV202noKey;
    s.shortcut_new_modkeys = 0;
    s.shortcut_mod_proxy = false;
}

void AppControllerClass::postKeyForButtonClick(_400ActData* record, bool pressed, TapProxy proxy) {
    if (!record) AbendApp("", kQV202stringTable, 0, 2020798);
    if (record->sel_ix != kVT400click) AbendApp("", kQV202stringTable, 0, 2020799);
    _400ClickData& c = record->click;
    if (pressed) {
        uint16_t keyCode = c.click_keycode;
        // convertKeycode needs somewhere to write its modifiers, but the result is dropped: the
        // key is posted with flags 0 besides its own.
        uint64_t unused = c.click_modkeys;
        (void)convertKeycode(&keyCode, &unused, c.click_kblayout, c.click_kbtype, c.click_character, nullptr, 0);
        CGPostKeyEvent(keyCode, c.click_kbtype, 0, false, true, proxy);
        c.click_new_keycode = keyCode;
        return;
    }
    // A release without an earlier press finds no key here and posts nothing.
    if (c.click_new_keycode != kQV202noKey) CGPostKeyEvent(c.click_new_keycode, c.click_kbtype, 0, false, false, proxy);
    c.click_new_keycode = kQV202noKey;
}

// A Keyboard Shortcut on a button or tilt: repeating at the system's key
// repeat (a tilt no sooner than after 0.6 s), with the held flags unless the
// action asks for modifier keys of its own.
void AppControllerClass::shortcutClickProc(TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys,
                                           _400ActData& record) {
    // Drags arrive here as well and must not press the key again.
    if (clickStatus != kVT400press && clickStatus != kVT400release) return;
    double delay = kQV202defaultRepeatDelay, interval = kQV202defaultRepeatInterval;
    if (hidSystem_) {
        delay = hidSystem().keyRepeatThreshold(hidSystem_);
        interval = hidSystem().keyRepeatInterval(hidSystem_);
    }
    const uint64_t scroll = record.operation.scroll_ix;
    // A system delay of 0.25 becomes 0.6 for a tilt, while 0.75 stays as it is.
    if ((scroll == kQV202scrollTiltLeft || scroll == kQV202scrollTiltRight) && delay < kQV202tiltRepeatDelay)
        delay = kQV202tiltRepeatDelay;
    const uint64_t flags = record.operation.modkeys ? 0 : hidModkeys;
    const bool pressed = clickStatus == kVT400press;
    // One shortcut is held and repeated as a key; with any other count the list, if there is one,
    // is played as a macro.
    if (record.shortcut.shortcut_count == 1)
        postKeyForShortcut(&record, flags, pressed, proxy, delay, interval);
    else if (record.shortcut.shortcut_list)
        postKeyMacro(*record.shortcut.shortcut_list, flags, pressed, delay, interval);
}

// --- Key macros

void AppControllerClass::postKeyMacro(const std::vector<Dictionary>& list, uint64_t hidModkeys, bool pressed,
                                      double repeatDelay, double repeatInterval) {
    // An empty list has nothing to play, but it still stops a macro that is running.
    if (list.empty()) {
        shortcutMacroStop = true;
        return;
    }
    auto state = (keys(), keys_);
    {
        std::lock_guard lock(state->mutex);
        // Stored before the tests, since a release does no more than this: the running loop reads
        // it after its pass.
        state->macroPressed = pressed;
        if (!pressed || state->macroRunning) return;
        state->macroRunning = true;
    }
    // Cleared after the early returns, so a release or a press during a running macro does not
    // undo a stop already asked for.
    shortcutMacroStop = false;
    // Read once on the calling thread and used for the whole macro, so a change of layout part-way
    // does not mix two layouts.
    const std::optional<InputSource> target = keyboard().currentKeyboardLayout();
    dispatchWork([this, state, list, hidModkeys, repeatDelay, repeatInterval, target] {
        const auto stillPressed = [&] {
            std::lock_guard lock(state->mutex);
            return state->macroPressed;
        };
        for (bool first = true;; first = false) {
            // Entries beyond the first 100 are not played.
            const size_t n = std::min(list.size(), kQV202macroEntries);
            for (size_t i = 0; i < n; ++i) {
                const Dictionary& entry = list[i];
                if (QV754::isValidEnter(entry)) {
                    uint16_t keyCode = QV754::keycode(entry);
                    uint64_t modkeys = QV754::modkeys(entry);
                    const uint32_t kbType = QV754::keyboardType(entry);
                    if (keyCode == kQV202noKey) {
                        clickModKeys(modkeys, hidModkeys, kbType, TapProxy{});
                    } else {
                        const std::string layout = QV754::keyboardLayout(entry);
                        const std::string character = QV754::character(entry);
                        (void)convertKeycode(&keyCode, &modkeys, &layout, kbType, &character,
                                             target ? &*target : nullptr, virKBModkeys | hidModkeys);
                        clickKey(keyCode, kbType, modkeys, hidModkeys, TapProxy{});
                    }
                } else if (QV754::isValidWait(entry)) {
                    // An interval that cannot be read as a number counts as no wait.
                    const double wait = parseDouble(QV754::interval(entry)).value_or(0);
                    // This break leaves the list only; the test after the list then sees the stop
                    // flag and ends the macro.
                    if (shortcutMacroStop || !QV204pollWait(wait, [&] { return !shortcutMacroStop; })) break;
                }
                platform::clock().sleepFor(kQV202macroEntryGap);
            }
            // A button let go in mid-pass does not cut the pass short, because macroPressed is
            // looked at only here and in the wait below.
            if (shortcutMacroStop || !stillPressed() || repeatDelay > kQV202longestDelay) break;
            // The last entry has already slept the gap, so it is taken off: a delay of 0.5 waits
            // 0.47 more, an interval of 0.083 waits 0.053.
            const double wait = (first ? std::max(repeatDelay, repeatInterval) : repeatInterval) - kQV202macroEntryGap;
            if (!QV204pollWait(wait, [&] { return !shortcutMacroStop && stillPressed(); })) break;
        }
        std::lock_guard lock(state->mutex);
        state->macroRunning = false;
    });
}

// --- Layout conversion

bool AppControllerClass::convertKeycode(uint16_t* keyCode, uint64_t* modkeys, const std::string* kbLayout,
                                        uint32_t kbType, const std::string* character, const InputSource* target,
                                        uint64_t curModkeys) {
    // Owns the layout that target points to when the caller passed none, so it must live as long
    // as the function uses target.
    std::optional<InputSource> current;
    if (!target) {
        current = keyboard().currentKeyboardLayout();
        if (current) target = &*current;
    }
    // Nothing to convert without a recorded layout and character, for keys that control rather
    // than type, or when the layout is the recorded one. The key then stays, with the modifiers
    // held now added.
    if (!kbLayout || kbLayout->empty() || !character || character->empty() || QV712controlKeyname(*keyCode) ||
        !target || target->identifier == *kbLayout) {
        *modkeys |= curModkeys;
        return false;
    }
    std::string wanted = *character;
    if (const auto recorded = keyboard().find(*kbLayout)) {
        const uint32_t letters = keyboard().letterChangingModifiers(recorded->keyLayout);
        if (letters) {
            // Only modifiers that change letters in the recorded layout are applied, so that
            // wanted becomes the character the key typed there with them; Command and the like
            // count only where the layout reacts to them.
            const uint64_t changing = flagsOf(keyStateOf(*modkeys | curModkeys) & letters);
            const auto typed = QV712characterFromUCKeyLayout(recorded->keyLayout, kbType, *keyCode, changing);
            if (typed && !typed->empty()) wanted = *typed;
        }
    }
    uint16_t found = 0;
    uint64_t foundFlags = 0;
    // Shift and Option are left out of the required flags because the new layout may need others
    // for the same character: a digit typed bare on a US layout takes Shift on a French one. On
    // success the flags found replace the old ones.
    if (getKeycode(&found, &foundFlags, *target, (*modkeys | curModkeys) & kQV202requiredMask, kbType, wanted) == 0) {
        *keyCode = found;
        *modkeys = foundFlags;
        return true;
    }
    *modkeys |= curModkeys;
    return false;
}

int AppControllerClass::getKeycode(uint16_t* keyCode, uint64_t* modkeys, const InputSource& source,
                                   uint64_t requiredModkeys, uint32_t kbType, const std::string& character) {
    // Returns 0 when a key was found and an error number otherwise. Both outputs are written on
    // success alone, so a caller's values survive a failure.
    if (!keyCode || !modkeys || character.empty()) return 2021010;
    const char32_t wanted = firstCodePoint(character);
    // Control characters, delete and the function-key range are refused, since a search for a
    // typed character has no use for them.
    if (wanted > kQV202lastSearchable || wanted < 0x20 || wanted == 0x7F) return 2021014;
    const KeyboardLayouts& layouts = keyboard();
    const uint32_t letters = layouts.letterChangingModifiers(source.keyLayout);
    // Required modifiers that do not change letters are left out of the translation, but come back
    // in the flags returned.
    const uint32_t required = keyStateOf(requiredModkeys) & letters;
    // Command, then Control, then Shift, then Option, Option varying fastest.
    constexpr uint32_t order[] = {kKeyStateCommand, kKeyStateControl, kKeyStateShift, kKeyStateOption};
    // Keys are the outer loop, so a lower key code that needs modifiers wins over a higher one
    // that types the character bare.
    for (uint16_t key = 0; key < kQV202searchedKeys; ++key) {
        for (uint32_t combo = 0; combo < 16; ++combo) {
            uint32_t state = 0;
            // Bit 3 of combo is Command and bit 0 Option: combo 5, binary 0101, tries Control and
            // Option.
            for (int b = 0; b < 4; ++b)
                if (combo & (8u >> b)) state |= order[b];
            // A modifier without effect on letters would give the same text as the combination
            // without it, so such combinations are skipped.
            if (state & ~letters) continue;
            const KeyTranslation t = layouts.translate(source.keyLayout, kbType, key, state | required);
            // A failed translation ends the whole search with its error, not just this key.
            if (t.status) return VT810failed(t.status, 2021054);
            if (!t.text.empty() && firstCodePoint(t.text) == wanted) {
                *keyCode = key;
                *modkeys = flagsOf(state) | requiredModkeys;
                return 0;
            }
        }
    }
    return 2021069;
}
