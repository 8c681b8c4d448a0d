/*
 * Checks the operations that system, music and mission actions can perform: their fixed tables,
 * the op implied by each button or scroll position, the menus offered and the texts shown. Tests
 * build actions with make from a selector, button, scroll and optional func dictionary, then read
 * them through the kind's own functions or through the general QV704 functions that dispatch on
 * the selector. An op missing from the func dictionary means the position's initial op, so many
 * checks look for an absent key, not a value. Menus and some texts also depend on the AppKit
 * version held by the session's system facts, which has to be set before they are read.
 */
#include <gtest/gtest.h>

#include "settings/kinds/dispatch.h"
#include "settings/kinds/system_music_mission.h"
#include "settings_fixture.h"
#include "sim/system.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Adds control of the AppKit version to the shared action fixture, so one test can compare several
// system versions.
class OpKindsTest : public qvtest::ActionsTest {
protected:
    // Changes the facts of the session's system, not an action, so it affects later menu, move and
    // display calls for actions that already exist too. The value is a double because fractions
    // matter: 1038.9 and 1039 give different Mission Control menus.
    void appKit(double v) { session.system().facts().setAppKitVersionNumber(v); }
};

// Returns null for an absent key, which lets a test tell "not stored" from a stored value. The
// pointer refers into the dictionary and is usable only while that dictionary lives.
const Value* at(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Dereferences the lookup without a check, so the argument must be an action dictionary that holds
// a func dictionary.
const Dictionary& funcOf(const Dictionary& actDic) { return *platform::dictionaryAt(actDic, "func"); }

// Pins the zero-based positions in the op tables. These are separate from menu positions: Siri is
// at 8 in the system table but at 4 in a button's menu under AppKit 1504. Inserting or reordering
// an entry shifts the indexes after it, and the size column also catches an entry appended at the
// end.
TEST(OpKindTables, IndexesTheAgentReceives) {
    struct Case {
        const std::vector<std::string>& table;
        std::size_t size;
        std::size_t ix;
        const char* op;
    } cases[] = {
        {QV756systemOpList(), 11, 0, "Zoom In"},
        {QV756systemOpList(), 11, 2, "Zoom"},
        {QV756systemOpList(), 11, 6, "Front Row"},
        {QV756systemOpList(), 11, 8, "Siri"},
        {QV756systemOpList(), 11, 10, "Eject"},
        {QV762musicOpList(), 9, 0, "Play"},
        {QV762musicOpList(), 9, 4, "Volume Down"},
        {QV762musicOpList(), 9, 7, "Change Music"},
        {QV762musicOpList(), 9, 8, "Change Volume"},
        {QV764missionOpList(), 15, 3, "Dashboard"},
        {QV764missionOpList(), 15, 6, "Switch to Desktop 1"},
        {QV764missionOpList(), 15, 10, "Switch to Desktop 5"},
        {QV764missionOpList(), 15, 11, "Move a Space"},
        {QV764missionOpList(), 15, 12, "Spaces"},
        {QV764missionOpList(), 15, 14, "Move Down a Space"},
    };
    for (const auto& c : cases) {
        // Fatal on purpose: the next line indexes without a bounds check, so a shorter table has
        // to end the test first.
        ASSERT_EQ(c.table.size(), c.size);
        EXPECT_EQ(c.table[c.ix], c.op);
    }
    EXPECT_EQ(QV764missionOpIX("???"), kVT804notFound);
    EXPECT_EQ(QV764missionOpIX("Spaces"), 12u);
}

// Each row gives the op an action has at a position when none is stored. Setting that same op must
// leave the key out. For example, Roll Left implies Volume Down for music, so storing Volume Down
// there adds nothing to the func dictionary.
TEST_F(OpKindsTest, InitialOpsByPositionAreNeverStored) {
    struct Case {
        const char* scroll;
        const char* system;
        const char* music;
        const char* mission;
    } cases[] = {
        {"", "Spotlight", "Play", "Mission Control"},
        {"Roll Up", "Zoom In", "Volume Up", "Move Left a Space"},
        {"Roll Down", "Zoom Out", "Volume Down", "Move Right a Space"},
        {"Roll Left", "Zoom In", "Volume Down", "Move Left a Space"},
        {"Roll Right", "Zoom Out", "Volume Up", "Move Right a Space"},
        {"Tilt Left", "Zoom In", "Volume Down", "Move Left a Space"},
        {"Tilt Right", "Zoom Out", "Volume Up", "Move Right a Space"},
        {"Roll Vertically", "Zoom", "Change Volume", "Move a Space"},
        {"Roll Horizontally", "Zoom", "Change Volume", "Move a Space"},
        {"Tilt Horizontally", "Zoom", "Change Volume", "Move a Space"},
    };
    for (const auto& c : cases) {
        // A row without scroll text stands for a plain button and uses button 4; scroll rows use
        // button 0.
        uint64_t button = *c.scroll ? 0 : 4;
        auto* s = make("System Control", button, c.scroll);
        auto* m = make("Music Control", button, c.scroll);
        auto* x = make("Mission Control", button, c.scroll);
        EXPECT_EQ(QV756systemOp(*s), c.system) << c.scroll;
        EXPECT_EQ(QV762musicOp(*m), c.music) << c.scroll;
        EXPECT_EQ(QV764missionOp(*x), c.mission) << c.scroll;
        // Stores a differing op first, so that setting the initial op below has a key to remove.
        // Without this step the later null check would pass even if the setter did nothing.
        QV756setSystemOp(*s, "Power");
        EXPECT_EQ(QV756systemOp(*s), "Power");
        QV756setSystemOp(*s, c.system);
        QV762setMusicOp(*m, c.music);
        QV764setMissionOp(*x, "");
        EXPECT_EQ(s->funcValueForKey("System Op"), nullptr) << c.scroll;
        EXPECT_EQ(m->funcValueForKey("Music Op"), nullptr) << c.scroll;
        EXPECT_EQ(x->funcValueForKey("Mission Op"), nullptr) << c.scroll;
    }
    // A wrong-typed op reads as absent.
    auto* odd = make("System Control", 4, "", {{"System Op", 7}});
    EXPECT_EQ(QV756systemOp(*odd), "Spotlight");
}

// A two-way scroll becomes two one-way action dictionaries, the up or left half first. Roll
// Vertically with a zoom gives Roll Up with Zoom In and Roll Down with Zoom Out; both are the
// initial ops of their halves, so neither half stores a System Op.
TEST_F(OpKindsTest, TwoWaySplitsIntoHalvesWithInitialOpsLeftOut) {
    // The factory zoom: left Control with the wheel.
    auto* zoom = make("System Control", 0, "Roll Vertically", {}, kVT804leftControl);
    auto halves = QV704actDicsForTwoWayScroll(*zoom);
    // Fatal because the lines below index both halves.
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(VT804::scroll(halves[0]), "Roll Up");
    EXPECT_EQ(VT804::scroll(halves[1]), "Roll Down");
    EXPECT_EQ(VT804::modkeys(halves[0]), kVT804leftControl);
    EXPECT_EQ(at(funcOf(halves[0]), "System Op"), nullptr);
    EXPECT_EQ(at(funcOf(halves[1]), "System Op"), nullptr);
    EXPECT_EQ(at(halves[0], "name"), nullptr);
    EXPECT_EQ(at(halves[0], "funcName"), nullptr);

    // An op is stored in a half only where it differs from that half's initial op. Music on Roll
    // Horizontally implies Volume Down on the left and Volume Up on the right, so the plain row
    // stores nothing, while the reversed row stores Volume Up and Volume Down. Change Music stores
    // Next and Previous because the halves' initial ops are volume ops.
    struct Case {
        const char* selector;
        const char* scroll;
        Dictionary func;
        const char* opKey;
        const char* first;  // stored op of each half, "" for none (the half's initial op)
        const char* second;
    } cases[] = {
        {"System Control", "Roll Vertically", {{"System Zoom Reverse", true}}, "System Op", "Zoom Out", "Zoom In"},
        {"Music Control", "Roll Horizontally", {{"Music Op Reverse", true}}, "Music Op", "Volume Up", "Volume Down"},
        {"Music Control", "Roll Horizontally", {}, "Music Op", "", ""},
        {"Music Control", "Roll Vertically", {{"Music Op", "Change Music"}}, "Music Op", "Next", "Previous"},
        {"Music Control",
         "Tilt Horizontally",
         {{"Music Op", "Change Music"}, {"Music Op Reverse", true}},
         "Music Op",
         "Next",
         "Previous"},
        {"Mission Control", "Roll Horizontally", {}, "Mission Op", "", ""},
        {"Mission Control",
         "Roll Vertically",
         {{"Mission Op Reverse", true}},
         "Mission Op",
         "Move Right a Space",
         "Move Left a Space"},
    };
    for (const auto& c : cases) {
        auto* a = make(c.selector, 0, c.scroll, c.func);
        auto h = QV704actDicsForTwoWayScroll(*a);
        ASSERT_EQ(h.size(), 2u) << c.selector << c.scroll;
        const char* want[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            const Value* op = at(funcOf(h[i]), c.opKey);
            // An empty expectation means the key must be absent, not present with empty text. In
            // the other branch a missing op compares as empty text, so the row fails with its
            // message instead of dereferencing null.
            if (!*want[i])
                EXPECT_EQ(op, nullptr) << c.selector << c.scroll << i;
            else
                EXPECT_EQ(op ? *op->string() : "", want[i]) << c.selector << c.scroll << i;
        }
    }

    // Fine-tune travels with both volume halves.
    auto* fine = make("Music Control", 0, "Roll Vertically", {{"Music Fine-tune Volume", true}});
    for (const auto& h : QV704actDicsForTwoWayScroll(*fine))
        EXPECT_EQ(platform::booleanAt(funcOf(h), "Music Fine-tune Volume"), true);

    // A one-way op stored on a two-way scroll gives no halves.
    for (auto* a : {make("System Control", 0, "Roll Vertically", {{"System Op", "Launchpad"}}),
                    make("Music Control", 0, "Roll Vertically", {{"Music Op", "Play"}}),
                    make("Mission Control", 0, "Roll Vertically", {{"Mission Op", "Desktop"}})})
        EXPECT_TRUE(QV704actDicsForTwoWayScroll(*a).empty()) << a->selector();
}

// The menu depends on the kind, the position and the AppKit version; "-" marks a separator. Rows
// sit on both sides of some limits: a button has Front Row at 1137 but not at 1504, where Siri is
// offered, and the up and down space moves are there at 1038.9 but gone at 1039. A two-way scroll
// offers only two-way ops, such as Zoom.
TEST_F(OpKindsTest, MenusByPositionAndAppKitVersion) {
    struct Case {
        double appKit;
        const char* selector;
        uint64_t button;
        const char* scroll;
        std::vector<std::string> items;
    } cases[] = {
        {1504,
         "System Control",
         4,
         "",
         {"Spotlight", "Look Up", "Notification Center", "Launchpad", "Siri", "-", "Zoom In", "Zoom Out", "-", "Power",
          "Eject"}},
        {1187,
         "System Control",
         4,
         "",
         {"Spotlight", "Look Up", "Notification Center", "Launchpad", "-", "Zoom In", "Zoom Out", "-", "Power",
          "Eject"}},
        {1138,
         "System Control",
         4,
         "Tilt Left",
         {"Spotlight", "Look Up", "Launchpad", "-", "Zoom In", "Zoom Out", "-", "Power", "Eject"}},
        {1137, "System Control", 4, "", {"Spotlight", "Front Row", "-", "Zoom In", "Zoom Out", "-", "Power", "Eject"}},
        {1504, "System Control", 0, "Roll Left", {"Zoom In", "Zoom Out"}},
        {1504, "System Control", 0, "Tilt Horizontally", {"Zoom"}},
        {1504, "Music Control", 0, "Roll Vertically", {"Change Music", "Change Volume"}},
        {1504, "Music Control", 0, "Roll Up", {"Next", "Previous", "-", "Volume Up", "Volume Down"}},
        {1504,
         "Music Control",
         4,
         "",
         {"Play", "Next", "Previous", "-", "Volume Up", "Volume Down", "Mute", "-", "Eject"}},
        {1038.9,
         "Mission Control",
         0,
         "Roll Down",
         {"Move Up a Space", "Move Down a Space", "Move Left a Space", "Move Right a Space"}},
        {1039, "Mission Control", 0, "Roll Down", {"Move Left a Space", "Move Right a Space"}},
        {1039, "Mission Control", 0, "Roll Horizontally", {"Move a Space"}},
        {1039,
         "Mission Control",
         4,
         "",
         {"Mission Control", "Application Windows", "Desktop", "Dashboard", "-", "Move Left a Space",
          "Move Right a Space", "-", "Switch to Desktop 1", "Switch to Desktop 2", "Switch to Desktop 3",
          "Switch to Desktop 4", "Switch to Desktop 5"}},
        {1038,
         "Mission Control",
         4,
         "",
         {"Mission Control", "Application Windows", "Desktop", "Dashboard", "-", "Spaces", "-", "Move Up a Space",
          "Move Down a Space", "Move Left a Space", "Move Right a Space", "-", "Switch to Desktop 1",
          "Switch to Desktop 2", "Switch to Desktop 3", "Switch to Desktop 4"}},
    };
    for (const auto& c : cases) {
        // The version must be in place before the menu is requested, since each row may need a
        // different one.
        appKit(c.appKit);
        auto* a = make(c.selector, c.button, c.scroll);
        std::vector<std::string> items;
        // Picks the kind's own menu function by selector index. A selector matching none of the
        // three leaves the list empty, which fails against the row's items.
        if (a->selectorIX() == kQV704system) items = QV756systemOpItems(*a);
        if (a->selectorIX() == kQV704music) items = QV762musicOpItems(*a);
        if (a->selectorIX() == kQV704mission) items = QV764missionOpItems(*a);
        EXPECT_EQ(items, c.items) << c.selector << " " << c.scroll << " at " << c.appKit;
        // The general dispatch must return the same list as the direct call, so a kind wired to
        // the wrong functions is caught here.
        EXPECT_EQ(QV704kindOps(a->selectorIX())->opItems(*a), c.items);
    }
}

// Menu positions count separators. At AppKit 1504 a button's system menu runs Spotlight 0 to Siri
// 4, a separator at 5, then Zoom In at 6.
TEST_F(OpKindsTest, MenuPositionsAndSettingByPosition) {
    appKit(1504);
    auto* s = make("System Control", 4, "");
    EXPECT_EQ(QV756systemOpMenuIX(*s), 0u);  // Spotlight
    QV756setSystemOpMenuIX(*s, 4);
    EXPECT_EQ(QV756systemOp(*s), "Siri");
    QV756setSystemOpMenuIX(*s, 5);  // a separator changes nothing
    // A position past the end of the 11 entries is ignored, just like the separator.
    QV756setSystemOpMenuIX(*s, 99);
    EXPECT_EQ(QV756systemOp(*s), "Siri");
    // Nine ops plus two separators.
    EXPECT_EQ(QV756systemOpMenu(*s).size(), 11u);

    // "Spaces" is no longer offered, yet stays what the agent performs.
    auto* spaces = make("Mission Control", 4, "", {{"Mission Op", "Spaces"}});
    // The menu position and the table index answer different questions: an op missing from the
    // current menu has no position to select, but keeps its name and its index 12 for the agent.
    EXPECT_EQ(QV764missionOpMenuIX(*spaces), kVT804notFound);
    EXPECT_EQ(QV764displayMissionFuncName(*spaces), "Spaces");
    EXPECT_EQ(QV764missionOpIX(*spaces), 12u);
}

TEST_F(OpKindsTest, MovesKeepTheOpWhereTheNewPositionOffersIt) {
    appKit(1504);
    auto* siri = make("System Control", 8, "", {{"System Op", "Siri"}});
    QV704setButton(*siri, 16, "");
    EXPECT_EQ(siri->buttonVal(), 16u);
    EXPECT_EQ(QV756systemOp(*siri), "Siri");
    // A one-way scroll offers only Zoom In and Zoom Out, so Siri cannot be kept here.
    QV704setButton(*siri, 0, "Roll Up");
    EXPECT_EQ(QV756systemOp(*siri), "???");
    EXPECT_EQ(QV756systemOpIX(*siri), kVT804notFound);

    appKit(1187);
    auto* older = make("System Control", 8, "", {{"System Op", "Siri"}});
    // The same button-to-button move as above now loses the op, because the menu at 1187 has no
    // Siri.
    QV704setButton(*older, 16, "");
    EXPECT_EQ(QV756systemOp(*older), "???");

    // An op that becomes the new position's initial op is not stored.
    auto* vol = make("Music Control", 0, "Roll Up", {{"Music Op", "Volume Down"}});
    // Volume Down had to be stored at Roll Up, where Volume Up is implied. At Roll Down it is the
    // implied op itself, so the key goes while the op read back stays the same.
    QV704setButton(*vol, 0, "Roll Down");
    EXPECT_EQ(QV762musicOp(*vol), "Volume Down");
    EXPECT_EQ(vol->funcValueForKey("Music Op"), nullptr);
    auto* mission = make("Mission Control", 4, "", {{"Mission Op", "Move Left a Space"}});
    QV704setButton(*mission, 0, "Roll Left");
    EXPECT_EQ(QV764missionOp(*mission), "Move Left a Space");
}

// Two actions are equal when they do the same thing at their position, even if their dictionaries
// differ. A reverse flag counts only on a two-way scroll. Fine-tune counts only for volume ops,
// including the implied Change Volume of a two-way scroll, and is ignored for Mute or Change
// Music.
TEST_F(OpKindsTest, Equality) {
    struct Case {
        const char* selector;
        const char* scroll;
        Dictionary a, b;
        bool equal;
    } cases[] = {
        {"System Control", "Roll Vertically", {}, {{"System Zoom Reverse", true}}, false},
        {"System Control", "Roll Up", {{"System Zoom Reverse", true}}, {}, true},
        {"System Control", "", {{"System Op", "Power"}}, {{"System Op", "Eject"}}, false},
        {"Music Control",
         "",
         {{"Music Op", "Volume Up"}, {"Music Fine-tune Volume", true}},
         {{"Music Op", "Volume Up"}},
         false},
        {"Music Control", "", {{"Music Op", "Mute"}, {"Music Fine-tune Volume", true}}, {{"Music Op", "Mute"}}, true},
        {"Music Control", "Roll Vertically", {{"Music Fine-tune Volume", true}}, {}, false},
        {"Music Control",
         "Roll Vertically",
         {{"Music Op", "Change Music"}, {"Music Fine-tune Volume", true}},
         {{"Music Op", "Change Music"}},
         true},
        {"Mission Control", "Tilt Horizontally", {{"Mission Op Reverse", true}}, {}, false},
        {"Mission Control", "", {{"Mission Op Reverse", true}}, {}, true},
    };
    for (const auto& c : cases) {
        uint64_t button = *c.scroll ? 0 : 4;
        auto* a = make(c.selector, button, c.scroll, c.a);
        auto* b = make(c.selector, button, c.scroll, c.b);
        EXPECT_EQ(QV704isEqualToFuncOfAction(*a, *b), c.equal) << c.selector << " " << c.scroll;
    }
    auto* s = make("System Control", 4, "");
    auto* m = make("Music Control", 4, "");
    // Different kinds are unequal even though neither action stores an op.
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*s, *m));
}

TEST_F(OpKindsTest, DisplayTextsAndKindTitles) {
    appKit(1504);
    EXPECT_EQ(QV704displayFuncName(*make("System Control", 4, "")), "Spotlight");
    EXPECT_EQ(QV704displayFuncName(*make("Music Control", 0, "Roll Horizontally")), "Change Volume");
    EXPECT_EQ(QV704displayFuncName(*make("Mission Control", 4, "", {{"Mission Op", "Switch to Desktop 2"}})),
              "Switch to Desktop 2");
    // The title of a kind follows the position: a scroll, which offers only zoom ops, is titled
    // Zoom, while a button keeps the kind's general title.
    EXPECT_EQ(QV756displaySystemSelector(*make("System Control", 0, "Roll Up")), "Zoom");
    EXPECT_EQ(QV756displaySystemSelector(*make("System Control", 4, "")), "System Control");
    EXPECT_EQ(QV764displayMissionSelector(*make("Mission Control", 0, "Roll Vertically")), "Move a Space");
    EXPECT_EQ(QV764displayMissionSelector(*make("Mission Control", 4, "")), "Mission Control");
    EXPECT_EQ(QV704icon(*make("Music Control", 4, "")), "Music");

    // Below 1039 some ops are shown under other names, while the stored names stay the same.
    // Switch to Desktop 4 shows as Switch to Space 4, but Switch to Desktop 5, which the menu at
    // 1038 does not offer, keeps its own name.
    appKit(1038.5);
    auto* all = make("Mission Control", 4, "");
    EXPECT_EQ(QV704displayFuncName(*all), "All Windows");
    EXPECT_EQ(QV704displayFuncName(*make("Mission Control", 4, "", {{"Mission Op", "Switch to Desktop 4"}})),
              "Switch to Space 4");
    EXPECT_EQ(QV704displayFuncName(*make("Mission Control", 4, "", {{"Mission Op", "Switch to Desktop 5"}})),
              "Switch to Desktop 5");
    EXPECT_EQ(QV764displayMissionSelector(*all), "Exposé");
    // The menu holds display texts, whereas QV764missionOpItems returns op names; its first item
    // at 1038 is still Mission Control.
    EXPECT_EQ(QV764missionOpMenu(*all)[0], "All Windows");
}

// The return value tells whether a warning applies, and the window argument decides whether it is
// also shown. A null window makes the call a silent query.
TEST_F(OpKindsTest, ZoomWarningWhenTheSystemZoomIsOff) {
    // The fresh home has neither zoom by wheel nor by keyboard switched on.
    auto* zoomIn = make("System Control", 4, "", {{"System Op", "Zoom In"}});
    auto* launchpad = make("System Control", 4, "", {{"System Op", "Launchpad"}});
    EXPECT_TRUE(QV756systemWarning(*zoomIn, *zoomIn, nullptr));
    EXPECT_FALSE(QV756systemWarning(*launchpad, *launchpad, nullptr));
    // The actual action's op decides.
    EXPECT_TRUE(QV756systemWarning(*launchpad, *zoomIn, nullptr));
    EXPECT_TRUE(QV704warning(*zoomIn, nullptr));
    // Confirms that none of the calls with a null window put up an alert.
    EXPECT_TRUE(session.system().alerts().shown().empty());
    // Given a window, the sheet says which setting to turn on.
    int windowObject = 0;
    // The address of a local int serves as a non-null window handle. It works only as long as
    // nothing reads it as a real window object.
    EXPECT_TRUE(QV756systemWarning(*zoomIn, *zoomIn, reinterpret_cast<QV704Window*>(&windowObject)));
    auto shown = session.system().alerts().shown();
    // Fatal because the checks below read the first alert.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].alert.message, "You need to turn on the following setting.");
    EXPECT_EQ(shown[0].alert.informativeText,
              "System Preferences > Accessibility > Zoom > \u201cUse keyboard shortcuts to zoom\u201d.");
    EXPECT_FALSE(QV756systemOpHidden(*zoomIn));
    // The reverse option is hidden because this is a button action, and reversing applies to
    // two-way scrolls.
    EXPECT_TRUE(QV756systemZoomReverseHidden(*zoomIn));
}

TEST_F(OpKindsTest, ValidAlwaysAndFlagsStoredOnlyWhenSet) {
    auto* m = make("Music Control", 4, "", {{"Music Op", "Volume Up"}});
    EXPECT_FALSE(QV704validate(*m));
    EXPECT_TRUE(QV762musicFinetuneVolShown(*m));
    QV762setMusicFinetuneVol(*m, true);
    EXPECT_TRUE(QV762musicFinetuneVol(*m));
    // Clearing the flag removes its key instead of storing false, so an action switched on and off
    // again has the same dictionary as one never touched.
    QV762setMusicFinetuneVol(*m, false);
    EXPECT_EQ(m->funcValueForKey("Music Fine-tune Volume"), nullptr);
    // Compares whole dictionaries, so an extra key in the built func would fail as well.
    EXPECT_EQ(QV756funcWithSystemOp("Power"), (Dictionary{{"Selector", "System Control"}, {"System Op", "Power"}}));
    EXPECT_EQ(QV764funcWithMissionOp(""), (Dictionary{{"Selector", "Mission Control"}}));
    // The list names the keys belonging to the music kind, in a fixed order, whether or not they
    // are stored. Here only Music Op is present, since the flag was cleared above.
    EXPECT_EQ(QV704funcKeys(m->func()),
              (std::vector<std::string>{"Music Op", "Music Op Reverse", "Music Fine-tune Volume"}));
}

}  // namespace
