/*
 * Checks how stored actions become lookup buffers, and how a mouse picks first a buffer and then a
 * record in it. Action objects made from dictionaries go through appDataObjWithActionList, and
 * searchActDataForButtonIX or find reads the result. The first tests hand such a buffer straight
 * to the mouse; the Selection tests put applications and actions into the store and let loadMOC
 * build a buffer for each matching key. The current buffer is state on the mouse, appDataObj, and
 * appObj and chordingButton have to move with it. Records are raw pointers into a buffer, so they
 * live only as long as some reference holds it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "device_fixture.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/chords.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/kinds/shortcut.h"
#include "settings/store.h"
#include "sim/system.h"

using platform::Dictionary;

namespace {

// Bits of a modifier mask. Actions below are stored with 0x02 only, and a lookup with 0x04 has to
// reach the same records.
constexpr uint64_t kShift = 0x02, kRightShift = 0x04;

class RuntimeData : public qvtest::MouseStoreFixture {
protected:
    // extra is taken by value, so the caller's dictionary stays as it was; a Selector already in
    // it would be replaced.
    static Dictionary func(const char* selector, Dictionary extra = {}) {
        extra["Selector"] = selector;
        return extra;
    }
    // button is a mask here, so bit(3) | bit(4) makes a chord, and an empty scroll name means no
    // scroll. The dictionary goes in by address; a temporary passed as f lives to the end of the
    // caller's full expression and so outlasts this call.
    VT804ActionPtr act(uint64_t button, const char* scroll, uint64_t modkeys, const Dictionary& f) {
        return VT804ActionClass::tmpActionWithObject(
            VT804ActionClass::actDicWithButton(button, scroll, modkeys, "", &f, ""), moc.get());
    }
    // The kind found, 0 for none.
    uint64_t lookup(uint32_t held, uint64_t button, uint64_t scroll, uint64_t flags) {
        // The held buttons are no argument of the search, which takes them from the mouse, so they
        // are set first. held is a mask while button is an index: button 3 pressed alone is bit(3)
        // and 3.
        mouse->buttonStatus = held;
        const _400ActData* r = mouse->searchActDataForButtonIX(button, scroll, flags);
        return r ? r->sel_ix : 0;
    }
};

// The cast comes before the shift, so the shift is done in 64 bits and n may go up to 63.
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

TEST_F(RuntimeData, NewRecordIsSeededFromThePreviousVersionsPreferences) {
    struct Case {
        std::optional<std::filesystem::path> file;
        const char* trackingSpeed;
    };
    // A file without the speed resource reads as the old version's defaults.
    for (const Case& c : {Case{std::nullopt, "0.6875"}, Case{dir.path() / "Old Prefs", "0.5"}}) {
        auto other = make(sim::plugUsbMouse(session.devices(), 3));
        // Set before loadMOC, because the load creates the record and seeds it from this file. The
        // two expected speeds tell the sources apart: 0.6875 with no file, 0.5 with a path.
        controller.prefsFile = c.file;
        other->loadMOC(moc.get(), std::nullopt, std::nullopt);
        ASSERT_TRUE(other->deviceObj);
        const auto speeds = other->deviceObj->cursorSpeeds();
        ASSERT_EQ(speeds.size(), 5u);
        EXPECT_EQ(*speeds[0]->value("trackingSpeed").string(), c.trackingSpeed);
        EXPECT_EQ(*speeds[0]->value("sensitivity").string(), "400");
        // Both mice are plugged with the same options, so a record left behind could be found
        // again in the next case instead of a new one being seeded.
        EXPECT_TRUE(moc->deleteObject(other->deviceObj));
    }
}

TEST_F(RuntimeData, LookupFallsBackInItsOrder) {
    // Buttons 0 and 3 are stored singly but not as a chord; button 2 with Roll Up is the one
    // chord. Button 5 is Undefined under Shift and real without it, button 6 is Undefined only,
    // and button 7 is not stored.
    mouse->appDataObj = MouseClass::appDataObjWithActionList({
        act(bit(0), "", 0, func("Click")),
        act(bit(3), "", 0, func("Keyboard Shortcut")),
        act(bit(4), "", 0, func("Click")),
        act(bit(5), "", kShift, func("Undefined")),
        act(bit(5), "", 0, func("System Control")),
        act(bit(6), "", 0, func("Undefined")),
        act(bit(2), "Roll Up", 0, func("Mission Control")),
        act(0, "Roll Up", 0, func("Scroll")),
        act(0, "Tilt Left", 0, func("Music Control")),
    });
    ASSERT_TRUE(mouse->appDataObj);
    struct Case {
        const char* what;
        uint32_t held;
        uint64_t button, scroll, flags;
        uint64_t kind;
    };
    // Marks the absent half of an operation. Zero cannot do that, since scroll index 0 is Roll Up.
    constexpr uint64_t none = kNSIntegerMax;
    // Undefined counts as not stored. With button 5 and flags 0x02 the Shift record is Undefined,
    // so the search goes on to the record without modifiers and gives System Control; button 6 has
    // nothing further to fall back on and gives 0. A roll with button 1 and Shift held drops both
    // and ends at the plain Scroll record.
    const Case cases[] = {
        {"single button", bit(3), 3, none, 0, kVT400shortcut},
        {"no chord: the button alone", bit(0) | bit(3), 3, none, 0, kVT400shortcut},
        {"Shift held, stored without", bit(4), 4, none, kShift, kVT400click},
        {"Undefined under Shift falls back", bit(5), 5, none, kShift, kVT400system},
        {"right Shift folds onto left", bit(5), 5, none, kRightShift, kVT400system},
        {"alone and nothing stored", bit(7), 7, none, 0, 0},
        {"with another, nothing stored", bit(0) | bit(7), 7, none, 0, 0},
        {"Undefined alone", bit(6), 6, none, 0, 0},
        {"Undefined beside another", bit(0) | bit(6), 6, none, 0, 0},
        {"extra button outside the set", 0, 20, none, 0, 0},
        {"roll alone", 0, none, 0, 0, kVT400scroll},
        {"chord of button and roll", bit(2), none, 0, 0, kVT400mission},
        {"roll with an unrelated button", bit(1), none, 0, kShift, kVT400scroll},
        {"roll with nothing stored", 0, none, 1, 0, 0},
        {"roll with a button, nothing stored", bit(2), none, 1, 0, 0},
        {"tilt", 0, none, 6, 0, kVT400music},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.held, c.button, c.scroll, c.flags), c.kind) << c.what;
}

TEST_F(RuntimeData, EveryRecordIsFoundByItsOwnOperation) {
    // A fixed seed gives the same operations on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::set<std::tuple<uint64_t, int, uint64_t>> ops;
    VT804ActionList list;
    const char* scrolls[] = {"", "Roll Up", "Roll Down", "Tilt Left", "Tilt Right"};
    while (list.size() < 120) {
        // About a third have no button; the others get a mask from 1 to 0xFFFF, that is, at least
        // one of sixteen buttons.
        const uint64_t buttons = random() % 3 == 0 ? 0 : (random() % 0xFFFF) + 1;
        // Without a button the scroll is 1 to 4, never the empty name, so no action is left
        // without an operation.
        const int scroll = buttons == 0 ? 1 + random() % 4 : random() % 5;
        const uint64_t modkeys = std::vector<uint64_t>{0, 0x01, 0x02, 0x08, 0x20, 0x2A}[random() % 6];
        // A repeated operation is skipped: two records with one operation would make the address
        // find returns ambiguous.
        if (!ops.insert({buttons, scroll, modkeys}).second) continue;
        list.push_back(act(buttons, scrolls[scroll], modkeys, func("System Control")));
    }
    auto buffer = MouseClass::appDataObjWithActionList(list);
    ASSERT_EQ(buffer->count(), list.size());
    // Walks the buffer and not the list, so the test does not depend on the order in which the
    // records are laid out. Addresses are compared, which proves that it is this very record.
    for (size_t i = 0; i < buffer->count(); ++i) {
        const _400Operation op = buffer->records()[i].operation;
        EXPECT_EQ(buffer->find(op), &buffer->records()[i]);
        // None of the modifier masks above has bit 0x1000, so this operation is not stored. find
        // is exact and must miss, where the mouse's search would fall back.
        EXPECT_FALSE(buffer->find({op.button, op.scroll_ix, op.modkeys | 0x1000}));
    }
}

TEST_F(RuntimeData, RecordsCarryTheKindsValues) {
    const Dictionary valid = QV754::shortcutWithOp("Enter Key", "U.S.", 40, "a", "A", 0, 0x100000, "0");
    auto keyList = [](std::vector<Dictionary> entries) {
        platform::Array a(entries.begin(), entries.end());
        return Dictionary{{"Shortcut List", a}};
    };
    // Three lengths of shortcut list are told apart: one whose only entry is empty counts as 0,
    // one of three keeps the count with a null layout, and a single shortcut has its character and
    // modifiers in the record itself.
    auto buffer = MouseClass::appDataObjWithActionList({
        act(bit(3), "", 0, func("Compound")),
        act(bit(4), "", 0, func("Same as Default")),
        act(bit(5), "", 0, func("Keyboard Shortcut", keyList({Dictionary{}}))),
        act(bit(6), "", 0, func("Keyboard Shortcut", keyList({valid, valid, valid}))),
        act(bit(7), "", 0, func("Keyboard Shortcut", keyList({valid}))),
        act(bit(8), "", 0, func("Click", {{"Click Keycode", 0x24}})),
    });
    ASSERT_TRUE(buffer);
    // find wants the button as a mask, unlike the search on the mouse, and kNSIntegerMax in the
    // place of the scroll that these actions lack.
    auto at = [&](int b) { return buffer->find({bit(b), kNSIntegerMax, 0}); };
    EXPECT_EQ(at(3)->sel_ix, kVT400noAction);
    EXPECT_EQ(at(4)->sel_ix, kVT400noAction);
    EXPECT_EQ(at(5)->shortcut.shortcut_count, 0u);
    EXPECT_EQ(at(6)->shortcut.shortcut_count, 3u);
    EXPECT_EQ(at(6)->shortcut.shortcut_kblayout, nullptr);
    const auto& one = at(7)->shortcut;
    EXPECT_EQ(one.shortcut_count, 1u);
    ASSERT_TRUE(one.shortcut_character);
    EXPECT_EQ(*one.shortcut_character, "a");
    EXPECT_EQ(one.shortcut_modkeys, 0x100000u);
    // Only the stored values come from the dictionary; the new keycode starts as kVT400noKeycode,
    // here and for the click below.
    EXPECT_EQ(one.shortcut_new_keycode, kVT400noKeycode);
    EXPECT_EQ(at(7)->action->buttonVal(), bit(7));
    const auto& click = at(8)->click;
    EXPECT_TRUE(click.click_key);
    EXPECT_EQ(click.click_keycode, 0x24);
    EXPECT_EQ(click.click_new_keycode, kVT400noKeycode);

    // An empty list gives no buffer at all, not one with zero records, and leaves an error code
    // behind.
    EXPECT_FALSE(MouseClass::appDataObjWithActionList({}));
    EXPECT_EQ(VT810takeErrorBuf()[0], "410.0256");
}

// A mouse whose record has three applications, of which only Safari.app has an action: Mission
// Control on button 3.
class Selection : public RuntimeData {
protected:
    void SetUp() override {
        RuntimeData::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would run on a half-made fixture.
        if (HasFatalFailure()) return;
        // Needed before the inserts, since it is the load that gives the mouse its deviceObj.
        mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
        ASSERT_TRUE(mouse->deviceObj);
        VT802DeviceClass* device = mouse->deviceObj;
        device->insertApplicationWithObject(Dictionary{{"matchingKey", "Apps/Tool.app"}});
        device->insertApplicationWithObject(Dictionary{{"matchingKey", "Other/Tool.app"}});
        safari = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"}});
        VT804ActionClass* a = safari->insertActionWithButton(bit(3), "", 0);
        const Dictionary f = func("Mission Control");
        a->setFuncWithDictionary(&f);
        // The first load ran before these inserts; this one builds the table with them.
        mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
    }
    MouseAppDataRef buffer(const std::string& key) {
        for (auto& [k, b] : mouse->appDataList)
            if (k == key) return b;
        return nullptr;
    }
    pid_t launch(const char* bundleID, const char* path) {
        platform::RunningApplication app;
        app.bundleIdentifier = bundleID;
        app.bundlePath = path;
        app.localizedName = "App";
        const pid_t pid = session.system().workspace().launch(app);
        // The tests pass no process to changeApplicationToProc, which then goes by the frontmost
        // application.
        session.system().workspace().setFrontmost(pid);
        return pid;
    }
    VT803AppClass* safari = nullptr;
};

TEST_F(Selection, TableHoldsTheDefaultThePassThroughAndEveryApplication) {
    std::vector<std::string> keys;
    for (auto& [k, b] : mouse->appDataList) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"", kVT400systemKey, "Apps/Tool.app", "Other/Tool.app", "Safari.app"}));
    EXPECT_EQ(mouse->buttonCount, 16);
    EXPECT_EQ(mouse->appDataObj, buffer(""));
    EXPECT_EQ(mouse->appObj, mouse->defAppObj);
    EXPECT_EQ(mouse->defScrollSensFactor, 0.0);

    // The result tells whether the selection changed: true here, false for the same key again, and
    // true for an unknown key, because that moves back to the default.
    EXPECT_TRUE(mouse->changeApplicationToMatchingKey("Safari.app"));
    EXPECT_EQ(mouse->appObj, safari);
    EXPECT_FALSE(mouse->changeApplicationToMatchingKey("Safari.app"));
    EXPECT_EQ(mouse->appDataObj, buffer("Safari.app"));
    EXPECT_EQ(mouse->searchActDataForButtonIX(3, kNSIntegerMax, 0)->sel_ix, kVT400mission);

    EXPECT_TRUE(mouse->changeApplicationToMatchingKey("Unknown.app"));
    EXPECT_EQ(mouse->appDataObj, buffer(""));
    EXPECT_EQ(mouse->appObj, mouse->defAppObj);

    // Two keys end in the same path: the first wins, for the buffer and the record alike.
    mouse->changeApplicationToMatchingKey("Tool.app");
    EXPECT_EQ(mouse->appDataObj, buffer("Apps/Tool.app"));
    EXPECT_EQ(mouse->appObj->matchingKey(), "Apps/Tool.app");
}

TEST_F(Selection, FrontmostApplicationAndTheSystemPreferencesRule) {
    launch("com.example.safari", "/Applications/Safari.app");
    EXPECT_TRUE(mouse->changeApplicationToProc(nullptr, std::nullopt, std::nullopt));
    EXPECT_EQ(mouse->appDataObj, buffer("Safari.app"));

    // The index identifies this mouse by its ids and transport. While System Preferences is in
    // front, the key passed in counts only if the index passed with it is this mouse's own.
    const std::string ownIndex = VT802DeviceClass::indexWithVID(mouse->vid, mouse->pid, mouse->mid, "USB");
    launch("com.apple.systempreferences", "/Applications/System Preferences.app");
    mouse->changeApplicationToProc(nullptr, "Safari.app", ownIndex);
    EXPECT_EQ(mouse->appDataObj, buffer("Safari.app"));
    mouse->changeApplicationToProc(nullptr, "Safari.app", "1-2-0-USB");  // the pane shows another device
    EXPECT_EQ(mouse->appDataObj, buffer(""));
    mouse->changeApplicationToProc(nullptr, kVT400systemKey, ownIndex);
    EXPECT_EQ(mouse->appDataObj, buffer(kVT400systemKey));
}

TEST_F(Selection, ReloadDropsEveryReferenceIntoTheOldBuffers) {
    mouse->changeApplicationToMatchingKey("Safari.app");
    MouseAppDataRef held = mouse->appDataObj;  // what a worker still typing keeps
    _400ActData* record = mouse->searchActDataForButtonIX(3, kNSIntegerMax, 0);
    // Plants raw pointers into the old buffer in two places; the load must clear them, since they
    // would dangle once that buffer is freed.
    mouse->buttonActData[3] = record;
    mouse->tiltActData = record;
    mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
    EXPECT_EQ(mouse->buttonActData[3], nullptr);
    EXPECT_EQ(mouse->tiltActData, nullptr);
    // held keeps the old buffer alive, so the new one cannot have its address and the comparison
    // is conclusive.
    EXPECT_NE(mouse->appDataObj, held);
    EXPECT_EQ(record->action->buttonVal(), bit(3));  // still alive through the held buffer
}

TEST_F(Selection, ChordListLivesInTheSelectedBuffer) {
    // The default buffer is selected and has no chord, so there is no list.
    EXPECT_EQ(mouse->chordingButton, nullptr);
    VT804ActionClass* chord = safari->insertActionWithButton(bit(3) | bit(4), "", 0);
    const Dictionary f = func("Mission Control");
    chord->setFuncWithDictionary(&f);
    mouse->loadMOC(moc.get(), std::nullopt, std::nullopt);
    mouse->changeApplicationToMatchingKey("Safari.app");
    ASSERT_NE(mouse->chordingButton, nullptr);
    EXPECT_EQ(mouse->chordingButton, mouse->appDataObj->chordingButton());
    EXPECT_NE(VT804chordingButtonForModkeysVal(0, mouse->chordingButton, mouse->chordingButtonLength) & bit(3), 0u);
    // Back at the default the pointer must turn null again and not go on pointing into the
    // Safari.app buffer.
    mouse->changeApplicationToMatchingKey("");
    EXPECT_EQ(mouse->chordingButton, nullptr);
}

}  // namespace
