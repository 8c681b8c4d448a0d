// Performing the action of a button, tilt or roll by its kind. A click is
// rewritten and passed on, or posted behind the keys it presses; every other
// kind is carried out here (anything lasting starts on a worker) and the
// event it came with is suppressed. Main thread only, inside the tap.

#include <cmath>
#include <cstdlib>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/events/event_stream.h"
#include "platform/hid/hid_system.h"
#include "platform/platform.h"
#include "services/errors.h"

using namespace platform;

namespace {

constexpr char kStringTable[] = "qv";
// Ops 0 to 31 are button numbers and go straight into event.buttonNumber; clickProc must deal with
// these three before it gets that far.
constexpr uint64_t kClickLockOp = 32;
constexpr uint64_t kDoubleClickOp = 33;
constexpr uint64_t kTripleClickOp = 34;
constexpr uint64_t kLastButtonOp = 31;
// Cannot be 0, which is a valid media key type in kMusicKeys. releaseProxyKey also reads this
// value as "release the modifier keys".
constexpr uint16_t kNoKey = 0xFFFF;
constexpr int32_t kNoHotkey = -1;

// Scroll directions.
enum : uint64_t { kDirUp = 0, kDirDown = 1, kDirLeft = 2, kDirRight = 3, kDirAuto = 6 };

constexpr int32_t kSwitcherHotkey = 71;
constexpr double kMediaRepeatDelay = 0.25;
constexpr double kMediaRepeatInterval = 0.05;
// Shift and Option: the volume keys' quarter steps.
constexpr uint64_t kFinetuneModkeys = 0xA0000;
// Tiny smooth-scroll events closer together than this do one notch's work.
constexpr double kSmoothNotchGap = 0.16;
constexpr int64_t kTinyPointDelta = 3;
constexpr double kShortcutNotchGap = 0.3;
constexpr double kRunOnce = 65535;

// Symbolic hot keys by op; kNoHotkey where the op is not a hot key.
constexpr int32_t kSystemHotkeys[] = {17, 19, kNoHotkey, 160, 64, 163, 73, 70, 176};
// Both lie past the nine entries of kSystemHotkeys (0 to 8), so hotkeyOf would find nothing for
// them; kindClickProc tests them first.
constexpr uint64_t kSystemPower = 9, kSystemEject = 10;
constexpr int32_t kMissionHotkeys[] = {32, 33, 36, 62, 79, 81, 118, 119, 120, 121, 122, kNoHotkey, 75, 85, 83};
// Media key types by op; kNoKey where the op is not a media key.
constexpr uint16_t kMusicKeys[] = {16, 17, 18, 0, 1, 7};
// The volume ops are indices into kMusicKeys, where 3 gives key type 0 and 4 gives 1; eject lies
// past its six entries and has a route of its own.
constexpr uint64_t kMusicVolumeUp = 3, kMusicVolumeDown = 4, kMusicEject = 6;
enum : uint64_t { kSwitcherShow = 0, kSwitcherSpecific = 1, kSwitcherNext = 2, kSwitcherPrevious = 3 };

// An op from the settings may lie beyond the table; it then counts as no hot key instead of
// reading past the end.
template <size_t N>
int32_t hotkeyOf(const int32_t (&table)[N], uint64_t op) {
    return op < N ? table[op] : kNoHotkey;
}

uint16_t musicKey(uint64_t op) { return op < std::size(kMusicKeys) ? kMusicKeys[op] : kNoKey; }

// The press, release and drag types of the button an op clicks.
uint32_t typeForOp(uint64_t op, uint64_t status) {
    // Ops from 2 up share the Other types and are told apart by buttonNumber alone: op 4 on
    // release gives types[2][1], kCGEventOtherMouseUp. A status that is neither press nor release
    // is taken as a drag.
    const int which = op == 0 ? 0 : op == 1 ? 1 : 2;
    static constexpr uint32_t types[3][3] = {
        {kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGEventLeftMouseDragged},
        {kCGEventRightMouseDown, kCGEventRightMouseUp, kCGEventRightMouseDragged},
        {kCGEventOtherMouseDown, kCGEventOtherMouseUp, kCGEventOtherMouseDragged},
    };
    return types[which][status == kVT400press ? 0 : status == kVT400release ? 1 : 2];
}

bool isButtonDown(uint32_t type) {
    return type == kCGEventLeftMouseDown || type == kCGEventRightMouseDown || type == kCGEventOtherMouseDown;
}

}  // namespace

// Modifier keys the user holds to select an action are not passed on to its
// output; the others are.
static uint64_t baseFlags(const _400ActData& record, uint64_t hidModkeys) {
    return record.operation.modkeys ? 0 : hidModkeys;
}

// Presses the key first and then the modifier keys, and returns the flags the click itself must
// carry. A release of the same modifier keys left over from an earlier click is cancelled before
// they are pressed, so that it cannot lift them in the middle of this click.
uint64_t AppControllerClass::pressClickKeys(_400ActData& record, uint64_t base, TapProxy proxy) {
    const _400ClickData& c = record.click;
    if (c.click_key) postKeyForButtonClick(&record, true, proxy);
    if (!c.click_modkeys) return base | virKBModkeys;
    cancelReleaseModkeys(c.click_modkeys);
    return postModkeys(c.click_modkeys, base, c.click_kbtype, true, proxy, false);
}

// Hands the modifier keys to delayReleaseModkeys and returns the flags for the button's release.
// The key of the action is not released here; the callers do that once the button is up.
uint64_t AppControllerClass::releaseClickFlags(const _400ActData& record, uint64_t base) {
    const uint64_t m = record.click.click_modkeys;
    return m ? delayReleaseModkeys(m, base) : base | virKBModkeys;
}

// True means that the event, rewritten in place, goes on by itself; false means that it is
// suppressed, because it was already posted or must not appear. A click with keys is posted here
// so that it follows the keys it depends on.
bool AppControllerClass::clickProc(Event& event, TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys,
                                   _400ActData& record) {
    const _400ClickData& c = record.click;
    const uint64_t op = c.click_op;
    const uint64_t base = baseFlags(record, hidModkeys);
    const bool keyed = c.click_key || c.click_modkeys;
    // Saved before event.type is overwritten: the route of a release and the pressure of a drag
    // depend on the type the event came with.
    const uint32_t typeIn = event.type;

    if (op == kClickLockOp) return clickLockProc(event, proxy, clickStatus, hidModkeys, record);
    if (op == kDoubleClickOp || op == kTripleClickOp) {
        // The number of complete clicks to put before the final press. A double click arriving
        // with clickState 1 sends down and up with 1, then a down with 2 that stays held; a triple
        // click sends 1 and 2 in full and holds 3.
        const int64_t k = op == kDoubleClickOp ? 1 : 2;
        const int64_t state = event.clickState;
        event.buttonNumber = 0;
        if (clickStatus == kVT400press) {
            event.flags = pressClickKeys(record, base, proxy);
            const QV130Post route = keyed ? QV130Post::Ahead : QV130Post::Proxy;
            for (int64_t i = 0; i < k; ++i) {
                event.clickState = state + i;
                event.type = kCGEventLeftMouseDown;
                postEvent(event, route, proxy);
                event.type = kCGEventLeftMouseUp;
                postEvent(event, route, proxy);
            }
            event.type = kCGEventLeftMouseDown;
            event.clickState = state + k;
            // Without keys the last press is the tapped event itself, which the system delivers
            // after those posted through the proxy.
            if (!keyed) return true;
            postEvent(event, QV130Post::Ahead, proxy);
            return false;
        }
        if (clickStatus == kVT400release) {
            event.flags = releaseClickFlags(record, base);
            event.type = kCGEventLeftMouseUp;
            // The same state as the last press above, so that the two belong together: 1 + 1 = 2
            // for a double click.
            event.clickState = state + k;
            if (!keyed) return true;
            postEvent(event, typeIn == kCGEventLeftMouseDown ? QV130Post::Ahead : QV130Post::Proxy, proxy);
            // The key goes up after the button, so that it is held for the whole click.
            if (c.click_key) postKeyForButtonClick(&record, false, proxy);
            return false;
        }
        if (clickStatus == kVT400drag) {
            event.type = kCGEventLeftMouseDragged;
            event.clickState = state + k;
            event.pressure = 1.0;
            event.flags = base | virKBModkeys;
        }
        return true;
    }
    // Reached only by ops above the triple click. Their press and release are suppressed and a
    // drag becomes a plain move, so the pointer still follows the mouse.
    if (op > kLastButtonOp) {
        if (clickStatus == kVT400drag) event.type = kCGEventMouseMoved;
        return clickStatus == kVT400drag;
    }
    if (clickStatus != kVT400press && clickStatus != kVT400release && clickStatus != kVT400drag) return true;
    if (clickStatus == kVT400drag) {
        event.type = typeForOp(op, clickStatus);
        event.buttonNumber = static_cast<int64_t>(op);
        event.flags = base | virKBModkeys;
        // A right drag gets pressure 0. For the other ops a move or a right drag gets 1.0, and
        // every other incoming type keeps the pressure it has.
        if (op == 1)
            event.pressure = 0;
        else if (typeIn == kCGEventMouseMoved || typeIn == kCGEventRightMouseDragged)
            event.pressure = 1.0;
        // A plain move that becomes a drag is given the state of a single click.
        if (typeIn == kCGEventMouseMoved) event.clickState = 1;
        return true;
    }
    const bool press = clickStatus == kVT400press;
    event.flags = press ? pressClickKeys(record, base, proxy) : releaseClickFlags(record, base);
    event.type = typeForOp(op, clickStatus);
    event.buttonNumber = static_cast<int64_t>(op);
    if (!keyed) return true;
    if (press) {
        postEvent(event, QV130Post::Ahead, proxy);
        return false;
    }
    // A button-down handed in is the object that just replayed a held-back
    // chord press: its release must come after that press.
    postEvent(event, isButtonDown(typeIn) ? QV130Post::Ahead : QV130Post::Proxy, proxy);
    if (c.click_key) postKeyForButtonClick(&record, false, proxy);
    return false;
}

// The lock holds the left button down until the next press of any button.
bool AppControllerClass::clickLockProc(Event& event, TapProxy proxy, uint64_t clickStatus, uint64_t hidModkeys,
                                       _400ActData& record) {
    // clickLockEventnum holds the state: 0 means unlocked, any other value is the number of the
    // press that started the lock. The first press sends the left button down, and a later press
    // with another number sends it up.
    const _400ClickData& c = record.click;
    const uint64_t base = baseFlags(record, hidModkeys);
    const bool keyed = c.click_key || c.click_modkeys;
    if (clickStatus == kVT400press) {
        if (clickLockEventnum == 0) {
            clickLockEventnum = static_cast<uint64_t>(event.eventNumber);
            event.flags = pressClickKeys(record, base, proxy);
            event.type = kCGEventLeftMouseDown;
            event.buttonNumber = 0;
            // Assigned from the record itself rather than by its address, since the buffer the
            // record lies in can be replaced while the lock holds.
            clickLockActionData = record;
            if (!keyed) return true;
            postEvent(event, QV130Post::Ahead, proxy);
            return false;
        }
        // The press that started the lock may come by again; with the same number it must not end
        // the lock.
        if (static_cast<uint64_t>(event.eventNumber) == clickLockEventnum) return true;
        event.flags = releaseClickFlags(record, base);
        event.type = kCGEventLeftMouseUp;
        event.buttonNumber = 0;
        // The release takes the number of the press it ends, not that of the press that caused it:
        // locked by 120 and ended by press 134, it goes out with 120. Hence the number is used
        // before it is cleared.
        event.eventNumber = static_cast<int64_t>(clickLockEventnum);
        clickLockEventnum = 0;
        if (!keyed) return true;
        postEvent(event, QV130Post::Proxy, proxy);
        if (c.click_key) postKeyForButtonClick(&record, false, proxy);
        return false;
    }
    // Suppressed in both phases: after the first press the button has to stay down, and after the
    // second the left button has already been sent up.
    if (clickStatus == kVT400release) return false;
    if (clickStatus == kVT400drag) {
        // Asks the system instead of clickLockEventnum, so that movement turns into a drag only
        // while the left button really counts as down.
        if (events().buttonState(SourceState::CombinedSession, 0)) {
            event.type = kCGEventLeftMouseDragged;
            event.buttonNumber = 0;
            event.eventNumber = static_cast<int64_t>(clickLockEventnum);
            event.clickState = 1;
            event.pressure = 1.0;
        } else {
            event.type = kCGEventMouseMoved;
        }
        event.flags = base | virKBModkeys;
    }
    return true;
}

// Called for the press and again for the release. Kinds that can be held, such as hot keys, media
// keys and scrolling, get both; opening files, snapping, device operations and switching
// applications act on the press alone, or they would run twice per click.
void AppControllerClass::kindClickProc(TapProxy proxy, bool pressed, uint64_t hidModkeys, _400ActData& record,
                                       MouseClass* mouse) {
    // Media and eject keys carry the agent's own modifiers as well.
    const uint64_t keyFlags = record.operation.modkeys ? 0 : hidModkeys | virKBModkeys;
    switch (record.sel_ix) {
        case kVT400scroll: {
            const _400ScrollData& s = record.scroll;
            if (s.scroll_dir == kDirAuto) {
                // The local shared_ptr keeps the device alive during the call; without a mouse,
                // autoScroll gets a null device.
                std::shared_ptr<HidDevice> device = mouse ? mouse->ptInterfaceList[0].device : nullptr;
                autoScroll(s.scroll_automode, pressed, s.scroll_accl, s.scroll_reverse, s.scroll_auto_interval,
                           record.operation.modkeys, device);
                break;
            }
            // Up and Left are positive, Down and Right negative: with scroll_lines 3, Down gives
            // axis1 = -3 and Right axis2 = -3. An unknown direction leaves both at 0.
            double axis1 = 0, axis2 = 0;
            switch (s.scroll_dir) {
                case kDirUp: axis1 = s.scroll_lines; break;
                case kDirDown: axis1 = -s.scroll_lines; break;
                case kDirLeft: axis2 = s.scroll_lines; break;
                case kDirRight: axis2 = -s.scroll_lines; break;
                default: break;
            }
            const uint64_t flags = s.scroll_modkeys | (record.operation.modkeys ? 0 : hidModkeys | virKBModkeys);
            postLineScroll(axis1, axis2, flags, pressed, s.scroll_interval, s.scroll_interval);
            break;
        }
        case kVT400system: {
            const uint64_t op = record.system.system_op;
            if (op == kSystemPower)
                postPowerKey(pressed);
            else if (op == kSystemEject)
                postEjectKey(keyFlags, pressed, proxy);
            else if (const int32_t hotKey = hotkeyOf(kSystemHotkeys, op); hotKey != kNoHotkey)
                postHotkey(hotKey, pressed, proxy);
            break;
        }
        case kVT400switcher:
            switch (record.switcher.switcher_op) {
                case kSwitcherShow:
                    postHotkey(kSwitcherHotkey, pressed, proxy);
                    if (pressed) appSwitcherShown = true;
                    break;
                case kSwitcherSpecific:
                    if (pressed && record.action) (void)activateAppInAction(*record.action);
                    break;
                case kSwitcherNext:
                case kSwitcherPrevious:
                    if (pressed) (void)switchAppToNext(record.switcher.switcher_op == kSwitcherNext);
                    break;
                default: break;
            }
            break;
        case kVT400music: {
            const uint64_t op = record.music.music_op;
            if (op == kMusicEject) {
                postEjectKey(keyFlags, pressed, proxy);
            } else if (const uint16_t key = musicKey(op); key != kNoKey) {
                postMediakey(key, musicFlags(record, keyFlags), pressed, proxy, kMediaRepeatDelay,
                             kMediaRepeatInterval);
            }
            break;
        }
        case kVT400mission:
            if (const int32_t hotKey = hotkeyOf(kMissionHotkeys, record.mission.mission_op); hotKey != kNoHotkey)
                postHotkey(hotKey, pressed, proxy);
            break;
        case kVT400snapping:
            if (pressed)
                buttonCursorSnapping(record.snapping.snapping_op, record.snapping.snapping_jump,
                                     record.snapping.snapping_click, record.snapping.snapping_bounce);
            break;
        case kVT400open:
            if (pressed && record.open.open_list) openFileList(*record.open.open_list);
            break;
        case kVT400device:
            // Any nonzero answer of the device operation goes to AbendApp together with this
            // place's own code.
            if (pressed && mouse && record.device.device_op)
                if (int s = mouse->deviceControl(*record.device.device_op)) AbendApp("", kStringTable, s, 2000691);
            break;
        default: break;
    }
}

uint64_t AppControllerClass::musicFlags(const _400ActData& record, uint64_t keyFlags) {
    const uint64_t op = record.music.music_op;
    const bool volume = op == kMusicVolumeUp || op == kMusicVolumeDown;
    // Only the two volume ops get the extra keys: flags of 0 become 0xA0000, that is 0x80000 for
    // Option and 0x20000 for Shift.
    return volume && record.music.music_finetune ? keyFlags | kFinetuneModkeys : keyFlags;
}

// True lets the event go on, false suppresses it. A null record answers false as well, just like
// an action carried out, so a caller that wants the event to pass must check for the record
// itself.
bool AppControllerClass::mouseClickProc(Event& event, TapProxy proxy, uint64_t buttonIX, uint64_t clickStatus,
                                        bool pressed, uint64_t hidModkeys, _400ActData* actData, MouseClass* mouse) {
    (void)buttonIX;
    (void)pressed;
    if (!actData) return false;
    if (actData->sel_ix == kVT400click) return clickProc(event, proxy, clickStatus, hidModkeys, *actData);
    // The press behind this drag was suppressed, so a drag would reach applications without its
    // button-down. As a plain move it still carries the pointer along.
    if (clickStatus == kVT400drag) {
        event.type = kCGEventMouseMoved;
        event.flags = hidModkeys | virKBModkeys;
        return true;
    }
    if (actData->sel_ix == kVT400shortcut)
        shortcutClickProc(proxy, clickStatus, hidModkeys, *actData);
    else if (clickStatus == kVT400press || clickStatus == kVT400release)
        kindClickProc(proxy, clickStatus == kVT400press, hidModkeys, *actData, mouse);
    return false;
}

// True only for a scroll action, whose result the caller takes from out. False covers no record, a
// tiny event left out and an action already carried out, so the result alone does not tell them
// apart.
bool AppControllerClass::mouseRollProc(Event& event, TapProxy proxy, uint64_t scrollIX, int64_t lineAxis,
                                       int64_t ptAxis, double fixedAxis, uint64_t hidModkeys, MouseClass& mouse,
                                       RollOut& out) {
    // No button is named, so the search tries the roll with the buttons held and then the roll
    // alone.
    _400ActData* record = mouse.searchActDataForButtonIX(kNSIntegerMax, scrollIX, hidModkeys);
    if (!record) return false;
    const bool isScroll = record->sel_ix == kVT400scroll;
    const _400ScrollData& s = record->scroll;

    // A smooth-scrolling device sends many tiny events per notch; an action
    // that is not a speed scroll takes one of them per notch.
    if (mouse.defScrollSensFactor != 0 && !(isScroll && !s.scroll_linear)) {
        (void)mouse.setScrollSensFactor(scrollIX <= 1 ? mouse.defScrollSensFactor : 0);
        // Tiny means no whole line and at most 3 points either way. After one counted at 10.00 s,
        // another at 10.10 s is dropped and one at 10.17 s counts. The time moves on only when an
        // event counts, so a steady stream still gets through; larger events skip the test and
        // leave the time alone.
        if (lineAxis == 0 && std::llabs(ptAxis) <= kTinyPointDelta) {
            const double now = machToSec(event.timestamp);
            if (fixedAxis == 0 || now - linearScrollTime < kSmoothNotchGap) return false;
            linearScrollTime = now;
        }
    }

    if (isScroll) {
        const bool vertical = s.scroll_dir == kDirUp || s.scroll_dir == kDirDown;
        const bool negated = s.scroll_dir == kDirDown || s.scroll_dir == kDirRight;
        int64_t line = 0, point = 0;
        double fixed = 0;
        // With kDirAuto the axes in out stay as the caller had them, and only the modifier keys
        // are set.
        bool write = s.scroll_dir <= kDirRight;
        if (s.scroll_linear) {
            line = static_cast<int64_t>(s.scroll_lines);
            point = static_cast<int64_t>(10 * s.scroll_lines);
            fixed = s.scroll_lines;
            if (negated) line = -line, point = -point, fixed = -fixed;
        } else {
            // The speed scroll starts from the roll's own deltas, and the sign of point decides
            // about turning them. For Down, a point of 30 becomes -30 while -30 stays; for Up it
            // is the other way round.
            line = lineAxis, point = ptAxis, fixed = fixedAxis;
            if (mouse.setScrollSensFactor(s.scroll_factor, s.scroll_accl, s.scroll_disable_accl)) {
                const int64_t sign = fixedAxis < 0 ? -1 : 1;
                line = event.isContinuous ? 0 : sign;
                point = event.isContinuous ? sign : 10 * sign;
            }
            // Up and Left keep a forward roll's sign, Down and Right turn it.
            if ((point > 0) == negated) line = -line, point = -point, fixed = -fixed;
        }
        // Only the axis of the action is written, which is how a vertical roll can come out as a
        // horizontal one.
        if (write) {
            if (vertical)
                out.line1 = line, out.point1 = point, out.fixed1 = fixed;
            else
                out.line2 = line, out.point2 = point, out.fixed2 = fixed;
        }
        out.modkeys = s.scroll_modkeys | (record->operation.modkeys ? 0 : hidModkeys | virKBModkeys);
        return true;
    }

    if (record->sel_ix == kVT400shortcut) {
        const _400ShortcutData& sc = record->shortcut;
        if (!sc.shortcut_continuous) {
            // One roll fires once, on its second notch.
            const double now = machToSec(event.timestamp);
            if (now - shortcutRollingTime > kShortcutNotchGap || scrollIX != shortcutRollingDir)
                shortcutRollingCount = 0;
            else
                ++shortcutRollingCount;
            // Direction and time are stored for the notches that do not fire too, so a long roll
            // stays one roll. Notches at 5.0, 5.1 and 5.2 s count 0, 1 and 2, and only the second
            // fires; one at 5.6 s starts again at 0.
            shortcutRollingDir = scrollIX;
            shortcutRollingTime = now;
            if (shortcutRollingCount != 1) return false;
        }
        const uint64_t flags = baseFlags(*record, hidModkeys);
        if (sc.shortcut_count == 1)
            clickKeyForShortcut(record, flags, proxy);
        else if (sc.shortcut_list)
            postKeyMacro(*sc.shortcut_list, flags, true, kRunOnce, 0);
        return false;
    }

    const uint64_t keyFlags = record->operation.modkeys ? 0 : hidModkeys | virKBModkeys;
    // A roll has no release, so these kinds use calls that click the key as a whole instead of the
    // pressed and released pairs of kindClickProc. Ops not picked out below do nothing on a roll.
    switch (record->sel_ix) {
        case kVT400system:
            if (record->system.system_op <= 1) clickHotkey(hotkeyOf(kSystemHotkeys, record->system.system_op), proxy);
            break;
        case kVT400switcher:
            if (record->switcher.switcher_op == kSwitcherNext || record->switcher.switcher_op == kSwitcherPrevious)
                (void)switchAppToNext(record->switcher.switcher_op == kSwitcherNext);
            break;
        case kVT400music: {
            const uint64_t op = record->music.music_op;
            // The range leaves out op 0 and everything past volume down, so each key looked up
            // here is in the table.
            if (op >= 1 && op <= kMusicVolumeDown) clickMediakey(musicKey(op), musicFlags(*record, keyFlags), proxy);
            break;
        }
        case kVT400mission: {
            const uint64_t op = record->mission.mission_op;
            // These four ops stand for the table entries 79, 81, 85 and 83; the range of the table
            // alone would let the others through.
            if (op == 4 || op == 5 || op == 13 || op == 14) clickHotkey(hotkeyOf(kMissionHotkeys, op), proxy);
            break;
        }
        default: break;
    }
    return false;
}

void AppControllerClass::releaseProxyKey(const Event& marker, TapProxy proxy) {
    uint16_t keyCode = 0;
    uint32_t kbType = 0;
    bool isHotkey = false;
    // A nonzero answer means that the marker yields no key to release. Otherwise the key is let go
    // by the route it belongs to: as a hot key, where keyCode is the hot key's number, as all
    // modifier keys, or as an ordinary key.
    if (proxyKeyUpEvent(marker, marker.type, &keyCode, &kbType, &isHotkey) != 0) return;
    if (isHotkey) {
        postHotkey(keyCode, false, proxy);
    } else if (keyCode == kNoKey) {
        // The global release first, so modifiers another route pressed go up
        // too; then whatever the agent's own accounting still holds.
        (void)postModkeys(~uint64_t{0}, 0, 0, false, proxy, true);
        (void)postModkeys(~uint64_t{0}, 0, 0, false, proxy, false);
    } else {
        postKey(keyCode, kbType, 0, 0, false, proxy, false, 0, 0);
    }
}

void AppControllerClass::stopKeyMacro() {
    // The macro and the key repeat are stopped separately: the flag is for the macro, and the
    // call, naming no particular key, is for the repeat.
    shortcutMacroStop = true;
    stopKeyRepeat(kNoKey, 0, 0);
}

void AppControllerClass::stopAutoScroll() {
    // As a release long after the start: a running scroll ends, its mark goes.
    autoScrollTime = 0;
    autoScroll(0, false, 0, false, 0, 0, nullptr);
}

void AppControllerClass::releaseHeldModifierKeys() { releaseAgentModkeys(); }
