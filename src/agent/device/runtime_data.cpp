/*
 * Turns a device's stored settings into tables that can be searched on each input event, and
 * chooses the table in force. loadMOC finds or creates the device record, buildAppDataList builds
 * a buffer of records for the default actions, the system and each further application, and
 * changeApplicationToMatchingKey makes one buffer current. searchActDataForButtonIX then looks up
 * held buttons, roll and modifier keys in the current buffer. A buffer is filled first and closed
 * with finish, because find is a binary search over what finish has sorted. Records hold bare
 * pointers into their buffer, so they are good only while it lives.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "services/registry_speed.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/chords.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/device_options.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/kinds/snapping_device_compound.h"
#include "settings/kinds/switcher_open.h"
#include "settings/kinds/system_music_mission.h"
#include "settings/store.h"

using namespace platform;
using mouse_detail::fatal;
using mouse_detail::push;

namespace {

// The order is that of raw bytes, not of numbers: on a little-endian machine button 256 (00 01
// ...) sorts before button 1 (01 00 ...). MouseAppData::find searches in this same order by way of
// searchKey, so the two can only be changed together.
bool operationLess(const _400Operation& a, const _400Operation& b) { return std::memcmp(&a, &b, sizeof a) < 0; }

// A "%g" text of the settings as a number (C locale); 0 when it is none.
double numberOf(const std::string& text) {
    const Value v(text);
    return VT828doubleValue(&v).value_or(0.0);
}

}  // namespace

// ---------------------------------------------------------------- the buffer

MouseAppData::SearchKey MouseAppData::searchKey(const _400Operation& op) {
    // Bytes in memory order are the big-endian reading of each word.
    auto word = [](uint64_t v) {
        // Swapping lets a plain integer comparison reproduce memcmp: 1 becomes 0x0100000000000000
        // and 256 becomes 0x0001000000000000, so 256 still comes first.
        if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
        return v;
    };
    // The words stand in the order in which memcmp meets the fields; another order here would
    // disagree with the sorted records.
    return {word(op.button), word(op.scroll_ix), word(op.modkeys)};
}

// keys_ runs parallel to records_, so the position found in one is used as the index into the
// other. All three words must match exactly; otherwise, or with an empty buffer, the answer is
// null. Among records with the same operation the first in sorted order wins, and std::sort does
// not promise that this is the one added first.
_400ActData* MouseAppData::find(const _400Operation& key) {
    const SearchKey k = searchKey(key);
    auto less = [](const SearchKey& a, const SearchKey& b) {
        if (a[0] != b[0]) return a[0] < b[0];
        if (a[1] != b[1]) return a[1] < b[1];
        return a[2] < b[2];
    };
    auto it = std::lower_bound(keys_.begin(), keys_.end(), k, less);
    if (it == keys_.end() || (*it)[0] != k[0] || (*it)[1] != k[1] || (*it)[2] != k[2]) return nullptr;
    return &records_[size_t(it - keys_.begin())];
}

// The records store the returned address as it is, so the container must not move its elements
// when a later text is added.
const std::string* MouseAppData::keep(std::string text) { return &texts_.emplace_back(std::move(text)); }

const std::vector<Dictionary>* MouseAppData::keep(std::vector<Dictionary> list) {
    return &shortcutLists_.emplace_back(std::move(list));
}

const std::vector<Data>* MouseAppData::keep(std::vector<Data> list) {
    return &openLists_.emplace_back(std::move(list));
}

// The sort comes before the keys are taken, since keys_ has to mirror the final order of records_.
// A record appended afterwards would have no key and break the pairing. The action list is kept
// alongside because each record carries a bare pointer to its action.
void MouseAppData::finish(VT804ActionList actions, std::optional<Data> chords) {
    std::sort(records_.begin(), records_.end(),
              [](const _400ActData& a, const _400ActData& b) { return operationLess(a.operation, b.operation); });
    keys_.clear();
    keys_.reserve(records_.size());
    for (const _400ActData& r : records_) keys_.push_back(searchKey(r.operation));
    actions_ = std::move(actions);
    chords_ = std::move(chords);
}

// ---------------------------------------------------------------- building

std::optional<_400ActData> MouseClass::actDataObjWithAction(const VT804ActionPtr& action, MouseAppData& owner) {
    // A null action yields no record, which makes appDataObjWithActionList give up the whole list.
    if (!action) return std::nullopt;
    _400ActData r;
    // Padding is cleared too, because operationLess compares raw bytes. It also leaves 0 in
    // whatever a kind does not set, such as shortcut_keycode when the shortcut list has two
    // entries.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    const VT804ActionClass& a = *action;
    r.operation.button = a.buttonVal();
    const size_t scrollIX = a.scrollIX();
    // kNSIntegerMax stands for "no roll"; the button-only lookups in searchActDataForButtonIX pass
    // the same value, so both sides must agree on it.
    r.operation.scroll_ix = a.hasScroll() && scrollIX != kVT804notFound ? scrollIX : kNSIntegerMax;
    r.operation.modkeys = a.modkeysVal();
    r.sel_ix = a.selectorIX();
    r.action = action.get();
    switch (r.sel_ix) {
        case kVT400undefined: break;
        case kVT400click: {
            auto& c = r.click;
            c.click_op = QV750clickOpIX(a);
            c.click_modkeys = QV750clickModkeys(a);
            c.click_kblayout = owner.keep(QV750clickKBLayout(a));
            c.click_kbtype = QV750clickKBType(a);
            c.click_character = owner.keep(QV750clickCharacter(a));
            c.click_keycode = QV750clickKeycode(a);
            c.click_key = c.click_keycode != kVT400noKeycode;
            // Set explicitly, since the zero left by memset would be a real key code on macOS.
            c.click_new_keycode = kVT400noKeycode;
            break;
        }
        case kVT400shortcut: {
            auto& s = r.shortcut;
            std::vector<Dictionary> list = QV754shortcutList(a);
            s.shortcut_count = list.size();
            // Only a list of exactly one entry has its key copied into the record, for the direct
            // route through clickKeyForShortcut; with three entries the count is 3 and
            // mouseRollProc hands the list to postKeyMacro.
            if (list.size() == 1) {
                if (QV754::isValidEnter(list[0])) {
                    s.shortcut_kblayout = owner.keep(QV754::keyboardLayout(list[0]));
                    s.shortcut_kbtype = QV754::keyboardType(list[0]);
                    s.shortcut_character = owner.keep(QV754::character(list[0]));
                    s.shortcut_keycode = QV754::keycode(list[0]);
                    s.shortcut_modkeys = QV754::modkeys(list[0]);
                } else {
                    // An entry that fails isValidEnter must not pass for a single key. The count
                    // of 0 steers mouseRollProc away from the direct route, while the list itself
                    // is still kept below.
                    s.shortcut_count = 0;
                }
            }
            // Moved only now, after the size and the first entry have been read from it.
            s.shortcut_list = owner.keep(std::move(list));
            s.shortcut_continuous = QV754shortcutContinuous(a);
            s.shortcut_new_keycode = kVT400noKeycode;
            break;
        }
        case kVT400scroll: {
            auto& s = r.scroll;
            s.scroll_dir = QV752scrollDirIX(a);
            s.scroll_automode = QV752scrollAutoModeIX(a);
            s.scroll_reverse = QV752scrollReverse(a);
            s.scroll_auto_interval = QV752validatedScrollAutoInterval(a);
            s.scroll_modkeys = QV752scrollModkeys(a);
            s.scroll_linear = QV752scrollLinearMode(a);
            s.scroll_factor = numberOf(QV752scrollSensFactor(a));
            s.scroll_accl = numberOf(QV752scrollAcceleration(a));
            s.scroll_disable_accl = QV752scrollDisableAccl(a);
            s.scroll_interval = QV752validatedScrollInterval(a);
            s.scroll_lines = QV752validatedScrollLines(a);
            break;
        }
        case kVT400system: r.system.system_op = QV756systemOpIX(a); break;
        case kVT400switcher: r.switcher.switcher_op = QV760switcherOpIX(a); break;
        case kVT400music:
            r.music.music_op = QV762musicOpIX(a);
            r.music.music_finetune = QV762musicFinetuneVol(a);
            break;
        case kVT400mission: r.mission.mission_op = QV764missionOpIX(a); break;
        case kVT400device: r.device.device_op = owner.keep(QV766deviceOp(a)); break;
        case kVT400snapping:
            r.snapping.snapping_op = QV768snappingOpIX(a);
            r.snapping.snapping_click = QV768snappingClick(a);
            r.snapping.snapping_bounce = QV768snappingBounce(a);
            r.snapping.snapping_jump = QV768snappingJump(a);
            break;
        case kVT400open: r.open.open_list = owner.keep(QV769openList(a)); break;
        // Such a record differs from an Undefined one: a lookup finds and returns it, and a press
        // or release then performs nothing, whereas Undefined makes the lookup answer null.
        default:
            // Same as Default, Same as No Modifier Keys, No Action, Compound.
            r.sel_ix = kVT400noAction;
            break;
    }
    return r;
}

// All or nothing: an empty list or a single null action pushes a code and returns null, and the
// partly filled buffer is dropped. buildAppDataList treats that null as fatal.
MouseAppDataRef MouseClass::appDataObjWithActionList(const VT804ActionList& list) {
    if (list.empty()) {
        push(4100256);
        return nullptr;
    }
    auto buffer = std::make_shared<MouseAppData>();
    for (const VT804ActionPtr& action : list) {
        std::optional<_400ActData> record = actDataObjWithAction(action, *buffer);
        if (!record) {
            push(4100264);
            return nullptr;
        }
        buffer->append(*record);
    }
    buffer->finish(list, QV704chordingButtonListObjForActionList(list));
    return buffer;
}

// The table is put together in a local and moved into appDataList at the end, so the member never
// shows a half-built state. It reads deviceObj, which must be set before the call.
void MouseClass::buildAppDataList(store::Context* moc) {
    const VT804ActionList def = QV702defActionList(*deviceObj);
    if (def.empty()) fatal(0, 4100068);
    MouseAppDataList table;
    MouseAppDataRef buffer = appDataObjWithActionList(def);
    if (!buffer) fatal(0, 4100079);
    table.emplace_back("", std::move(buffer));
    buffer = appDataObjWithActionList(QV704systemActionList(moc));
    if (!buffer) fatal(0, 4100085);
    table.emplace_back(kVT400systemKey, std::move(buffer));
    for (VT803AppClass* app : deviceObj->applications()) {
        // The default application's actions are already in the table, built from def above.
        if (app->isDefault()) continue;
        buffer = appDataObjWithActionList(QV702appActionListForApp(*deviceObj, app, def));
        if (!buffer) fatal(0, 4100115);
        table.emplace_back(app->matchingKey(), std::move(buffer));
    }
    appDataList = std::move(table);
}

void MouseClass::loadMOC(store::Context* moc, const std::optional<std::string>& matchingKeyForSystemPref,
                         const std::optional<std::string>& deviceIndex) {
    const std::string t = transport.value_or("");
    VT802DeviceClass* record = VT814fetchDevice(vid, pid, mid, t, moc);
    if (record) {
        QV714searchAndApplyDeviceDefinition(record);
    } else {
        // Without a controller or a preferences file both values reach QV714insertDefinedDevice as
        // -1.0, without passing through the rounding.
        double sensitivity = -1.0, acceleration = -1.0;
        if (std::optional<std::filesystem::path> file = controller ? controller->qv4PrefsFile() : std::nullopt) {
            VT812rectCS(file, &sensitivity, &acceleration);
            sensitivity = VT812round1(4, sensitivity);
            acceleration = VT812round1(4, acceleration);
        }
        const IOObject entry = copyIORegistry();
        record = QV714insertDefinedDevice(vid, pid, mid, t, entry, moc, sensitivity, acceleration);
        // Released after the insert has used it and before the null check, so that both outcomes
        // give the entry back.
        if (entry) registry().release(entry);
        if (!record) fatal(0, 4000875);
    }
    // deviceObj must be in place before buildAppDataList, and defAppObj before the selection at
    // the end, which falls back on it.
    deviceObj = record;
    buttonCount = static_cast<int32_t>(record->value("buttonCount").integer().value_or(0));
    hScrollOp = QV702hScrollOpIX(*record);
    defAppObj = record->defApplication();
    appObj = nullptr;
    buildAppDataList(moc);
    // No reference into the buffers of the previous load may survive it.
    appDataObj.reset();
    // These are bare pointers to records of the old buffers, which may be gone once the table is
    // replaced and appDataObj is reset.
    buttonActData.fill(nullptr);
    tiltActData = nullptr;
    // The null process makes it look up the frontmost application, so appDataObj is filled again
    // before the load returns.
    changeApplicationToProc(nullptr, matchingKeyForSystemPref, deviceIndex);
}

// ---------------------------------------------------------------- selection

bool MouseClass::changeApplicationToMatchingKey(std::string_view key) {
    // Application and buffer are chosen separately. A key that only the table knows gets its own
    // buffer while appObj falls back to defAppObj.
    appObj = nullptr;
    if (deviceObj)
        for (VT803AppClass* app : deviceObj->applications())
            if (app->isEqualToMatchingKey(key)) {
                appObj = app;
                break;
            }
    if (!appObj) appObj = defAppObj;
    // Kept for the return value: true means that a different buffer became current, so choosing
    // the same one again answers false.
    const MouseAppDataRef old = appDataObj;
    MouseAppDataRef chosen;
    for (const auto& [tableKey, buffer] : appDataList)
        if (VT803AppClass::compareMatchingKey(tableKey, key)) {
            chosen = buffer;
            break;
        }
    if (!chosen)
        for (const auto& [tableKey, buffer] : appDataList)
            if (tableKey.empty()) chosen = buffer;
    appDataObj = chosen;
    // Taken from the buffer just chosen, so it has to be renewed together with appDataObj.
    chordingButton = chosen ? chosen->chordingButton() : nullptr;
    chordingButtonLength = chosen ? chosen->chordingButtonLength() : 0;
    // The value 0 also switches off the thinning of tiny smooth-scroll events in mouseRollProc.
    defScrollSensFactor = deviceObj && appObj && QV703smoothScrollOn(*appObj) ? QV702smoothScrollSens(*deviceObj) : 0;
    return appDataObj != old;
}

bool MouseClass::changeApplicationToProc(const RunningApplication* proc,
                                         const std::optional<std::string>& matchingKeyForSystemPref,
                                         const std::optional<std::string>& deviceIndex) {
    // Declared outside the if because proc points into it until the end of the method.
    std::optional<RunningApplication> front;
    if (!proc) {
        front = VT812frontmostApplication();
        proc = front ? &*front : nullptr;
    }
    if (!proc) return changeApplicationToMatchingKey("");
    // While the system settings are in front for this very device, the key handed in replaces that
    // of the settings application, so the actions being set up there can be tried on the spot.
    if (proc->bundleIdentifier == "com.apple.systempreferences" && deviceIndex && isEqualToDeviceIndex(*deviceIndex))
        return changeApplicationToMatchingKey(matchingKeyForSystemPref.value_or(""));
    return changeApplicationToMatchingKey(VT803AppClass::matchingKeyFromProc(*proc));
}

// ---------------------------------------------------------------- lookup

_400ActData* MouseClass::searchActDataForButtonIX(uint64_t b, uint64_t s, uint64_t flags) {
    // b is a button number up to 31 and s a roll; kNSIntegerMax in either place means none. The
    // pointer returned leads into the current buffer and must not be kept past its replacement.
    if (!appDataObj) return nullptr;
    MouseAppData& data = *appDataObj;
    const uint64_t held = buttonStatus;
    const uint64_t m = VT804ActionClass::usedModkeys(flags);
    auto find = [&](uint64_t button, uint64_t scroll, uint64_t modkeys) {
        return data.find(_400Operation{button, scroll, modkeys});
    };
    auto answer = [](_400ActData* r) { return r && r->sel_ix != kVT400undefined ? r : nullptr; };

    // Stage 1: the held set; an Undefined record under the modifier keys
    // falls back to the search without them.
    _400ActData* r = find(held, s, m);
    if ((!r || r->sel_ix == kVT400undefined) && m != 0) r = find(held, s, 0);
    if (r && r->sel_ix != kVT400undefined) return r;

    // Skips a search that stage 1 has already made: for b = 3 held alone, held is 8 and stage 2
    // would look for 1 << 3 = 8 again. Likewise a roll with no button held would meet the same key
    // in stage 3.
    if (s == kNSIntegerMax) {
        if (b <= 31 && held == (uint64_t(1) << b)) return nullptr;
    } else if (held == 0) {
        return nullptr;
    }
    // Stage 2 lets a button act by itself when the combination has no action: with button 1 held
    // and b = 4, held is 0x12 and the search goes on with 0x10. The bound also keeps the shift
    // valid when b is kNSIntegerMax.
    if (b <= 31) {
        const uint64_t bit = uint64_t(1) << b;
        // Here, unlike in stage 1, an Undefined record under the modifier keys ends the search
        // with null; the keyless record is tried only when there is none at all.
        if ((r = find(bit, kNSIntegerMax, m))) return answer(r);
        if (m != 0 && (r = find(bit, kNSIntegerMax, 0))) return answer(r);
    }
    // A button without a roll carries kNSIntegerMax and stops here; stage 3 looks for the roll
    // alone, ignoring held buttons.
    if (s > 8) return nullptr;
    r = find(0, s, m);
    if (!r) {
        if (m == 0) return nullptr;
        r = find(0, s, 0);
    }
    return answer(r);
}
