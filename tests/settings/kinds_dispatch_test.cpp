/*
 * Exercises the functions that work on an action of whatever kind: list validation, the kind menu,
 * names, help, warnings, change of kind and splitting of two-way scrolls. They pick the behaviour
 * from the action's selector, and for inherited kinds from the actual action behind it. Questions
 * about devices, other actions and alert sheets go through the hooks of a shared test seam, which
 * the fixture fills and individual tests replace. Because that seam outlives a test, it is saved
 * before set-up and put back afterwards.
 */
#include <gtest/gtest.h>

#include "lists_fixture.h"
#include "platform/foundation/defaults.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/modifier_keys.h"
#include "sim/system.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

class DispatchTest : public qvtest::ListsTest {
protected:
    void SetUp() override {
        // Saved before anything can fail, because gtest runs TearDown even after a fatal failure
        // in SetUp, and TearDown then writes this copy back over the seam.
        saved = QV704testSeam();
        ListsTest::SetUp();
        if (HasFatalFailure()) return;
        auto& s = QV704testSeam();
        // The index counts from zero and the names from one, so index 2 gives "Button 3". The
        // expected texts in the tests rely on these names.
        s.partNameForButtonIX = [](const VT802DeviceClass&, std::size_t ix) {
            return "Button " + std::to_string(ix + 1);
        };
        s.partNameForScroll = [](const VT802DeviceClass&, std::string_view scroll) { return std::string(scroll); };
        // Records message and informative text instead of showing a sheet, so tests can count the
        // warnings and compare them. The lambda holds this, which is why the seam must not keep it
        // after the fixture is gone.
        s.sheetAlert = [this](QV704Window*, std::string_view message, std::string_view informative) {
            sheets.emplace_back(std::string(message), std::string(informative));
        };
    }
    void TearDown() override { QV704testSeam() = saved; }

    VT804ActionClass* action(VT803AppClass* in, uint64_t button, std::string_view scroll, uint64_t modkeys,
                             const char* selector = nullptr, Dictionary extra = {}) {
        // With neither a selector nor extra entries no function is set at all, which leaves the
        // action at the initial kind of its position. A selector argument replaces a "Selector"
        // entry in extra.
        VT804ActionClass* a = in->insertActionWithButton(button, scroll, modkeys);
        if (selector) extra["Selector"] = selector;
        if (!extra.empty()) a->setFuncWithDictionary(&extra);
        return a;
    }
    // Merely a non-null token that stands for "there is a window". It points at an int, so nothing
    // may use it as a real window; the sheet hook above ignores it.
    QV704Window* window() { return reinterpret_cast<QV704Window*>(&windowObject); }

    QV704TestSeam saved;
    std::vector<std::pair<std::string, std::string>> sheets;
    int windowObject = 0;
};

// Builds the dictionary form that list validation takes, without modifiers, so two entries with
// equal button and scroll share a position.
Dictionary actDic(uint64_t button, const char* scroll, const char* selector, Dictionary extra = {}) {
    extra["Selector"] = selector;
    return VT804ActionClass::actDicWithButton(button, scroll, 0, "", &extra, "");
}

TEST_F(DispatchTest, ListValidation) {
    Array valid;
    // Buttons run from 1 to 1001, so the positions all differ and the duplicate rule cannot answer
    // first. Removing one entry leaves 1000, the largest list shown to pass.
    for (int i = 0; i < 1001; ++i) valid.push_back(actDic(static_cast<uint64_t>(i + 1), "", "Click"));
    EXPECT_EQ(QV704validateActDicList(valid, moc.get()), "Too much actions (1001).");
    valid.pop_back();
    EXPECT_EQ(QV704validateActDicList(valid, moc.get()), std::nullopt);
    EXPECT_EQ(QV704validateActDicList({}, moc.get()), std::nullopt);

    // The two entries differ in kind but share button 8, so duplicates are judged by position and
    // not by function.
    EXPECT_EQ(QV704validateActDicList({actDic(8, "", "Click"), actDic(8, "", "No Action")}, moc.get()),
              "Actions are duplicated.");
    // The first message in list order.
    EXPECT_EQ(QV704validateActDicList({actDic(1, "", "Click"), actDic(2, "", "Scroll", {{"Scroll Lines", "2000"}}),
                                       actDic(4, "", "Keyboard Shortcut")},
                                      moc.get()),
              "ScrollLines(2000) is illegal.");
    // The same two faulty entries as above in reverse order. The other message comes back, which
    // shows that the search stops at the first failing entry and has no ranking of errors.
    EXPECT_EQ(QV704validateActDicList(
                  {actDic(4, "", "Keyboard Shortcut"), actDic(2, "", "Scroll", {{"Scroll Lines", "2000"}})}, moc.get()),
              "Key is not assigned.");
    // Kinds without a validation of their own, and unknown kinds, are valid.
    EXPECT_EQ(QV704validateActDicList({actDic(1, "", "No Action"), actDic(2, "", "Bogus")}, moc.get()), std::nullopt);
}

TEST_F(DispatchTest, ValidationErrorAlert) {
    VT804ActionClass* bad = action(def, 4, "", 0, "Scroll", {{"Scroll Lines", "2000"}});
    EXPECT_TRUE(QV704showValidationError(*bad));
    auto shown = session.system().alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].error);
    EXPECT_EQ(shown[0].error->description, "ScrollLines(2000) is illegal.");
    // A Scroll without a line count is valid. The call returns false and the alert count stays at
    // one.
    EXPECT_FALSE(QV704showValidationError(*action(def, 4, "", 0, "Scroll")));
    EXPECT_EQ(session.system().alerts().shown().size(), 1u);
}

TEST_F(DispatchTest, KindMenuByPosition) {
    const std::vector<std::string> wheel = {
        "Scroll", "Keyboard Shortcut", "System Control", "Mission Control", "Music Control", "Application Switcher",
        "-",      "No Action"};
    // Takes head by value, so the shared tail lists such as wheel stay unchanged between the
    // expectations.
    auto with = [](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(QV704selectorItems(*action(def, 0, "Roll Up", 0)), wheel);
    // The inheritance entry depends on where the action lives: an application action offers the
    // default setting, and a default action with modifiers offers the one without modifiers. A
    // default action without modifiers has nothing to inherit from and gets no such entry.
    EXPECT_EQ(QV704selectorItems(*action(app, 0, "Roll Up", 0)), with({"Same as Default", "-"}, wheel));
    EXPECT_EQ(QV704selectorItems(*action(def, 0, "Roll Up", kVT804leftCommand)),
              with({"Same as No Modifier Keys", "-"}, wheel));
    EXPECT_EQ(QV704selectorItems(*action(def, 0, "Tilt Horizontally", 0)), wheel);
    // On a wheel the System and Mission Control items are titled by what they do there.
    EXPECT_EQ(QV704selectorMenu(*action(def, 0, "Roll Down", 0)),
              std::vector<std::string>({"Scroll", "Keyboard Shortcut", "Zoom", "Move a Space", "Music Control",
                                        "Application Switcher", "-", "No Action"}));

    const std::vector<std::string> buttons = {"Click",
                                              "Scroll",
                                              "Keyboard Shortcut",
                                              "System Control",
                                              "Mission Control",
                                              "Music Control",
                                              "Application Switcher",
                                              "Cursor Snapping",
                                              "Open",
                                              "-",
                                              "No Action"};
    VT804ActionClass* tilt = action(def, 0, "Tilt Left", 0);
    EXPECT_EQ(QV704selectorItems(*tilt), buttons);
    EXPECT_EQ(QV704selectorMenu(*tilt), buttons);
    // Stays in force for the rest of this test, which is why the last index check below measures
    // against withDevice and not against buttons.
    QV704testSeam().hasDeviceOps = [](const VT802DeviceClass&) { return true; };
    auto withDevice = buttons;
    // Position 9 is the separator, so the device entry lands after "Open" and before the line.
    withDevice.insert(withDevice.begin() + 9, "Device Control");
    EXPECT_EQ(QV704selectorItems(*tilt), withDevice);

    // A chord offers "Undefined" in place of "No Action".
    VT804ActionClass* chord = action(def, 3, "", 0, "No Action");
    auto items = QV704selectorItems(*chord);
    EXPECT_EQ(items.back(), "Undefined");
    EXPECT_EQ(std::count(items.begin(), items.end(), "No Action"), 0);
    // The chord was given "No Action" explicitly, a kind its menu leaves out. It gets no index,
    // unlike the unoffered "Compound" on a single button at the end of this test.
    EXPECT_EQ(QV704selectorMenuIX(*chord), kVT804notFound);

    VT804ActionClass* single = action(def, 4, "", 0, "Scroll");
    EXPECT_EQ(QV704selectorMenuIX(*single), 1u);
    // Choosing a menu entry has to change both the selector and the "Selector" entry inside the
    // function, so both are checked.
    QV704setSelectorMenuIX(*single, 0);
    EXPECT_EQ(single->selector(), "Click");
    EXPECT_EQ(*single->funcValueForKey("Selector"), Value("Click"));
    // A kind the menu does not offer shows as "No Action".
    single->setSelector("Compound");
    // The device entry makes twelve items, so "No Action" sits at index 11.
    EXPECT_EQ(QV704selectorMenuIX(*single), withDevice.size() - 1);
}

TEST_F(DispatchTest, InheritedDisplayAndHelp) {
    // A key name of two lines is displayed line by line, each in its own parentheses, and the op
    // joins the last line.
    VT804ActionClass* base = action(def, 2, "", 0, "Click", {{"Click Keyname", "X\nY"}});
    VT804ActionClass* inherited = action(app, 2, "", kVT804leftShift, "Same as No Modifier Keys");
    // Stands in for the lookup of the action that really runs. Whatever the inherited action's own
    // position, it now resolves to base, so display, help and icon must come from the Click there.
    QV704testSeam().actualAction = [base](const VT804ActionClass&) {
        return VT804ActionClass::tmpActionWithObject(*base, base->moc());
    };
    EXPECT_EQ(QV704displayFuncName(*inherited), " (X)\n (Y + Secondary Click)");
    QV704updateHelp(*inherited);
    EXPECT_EQ(inherited->helpText,
              "The function of the default setting is executed because the function of no modifier keys is the "
              "\u201cSame as Default\u201d.\n (X)\n (Y + Secondary Click)");
    EXPECT_EQ(QV704icon(*inherited), "Click");

    // Without an actual action the kind's own name shows.
    QV704testSeam().actualAction = [](const VT804ActionClass&) { return std::shared_ptr<VT804ActionClass>(); };
    EXPECT_EQ(QV704displayFuncName(*inherited), "Same as No Modifier Keys");
    EXPECT_EQ(QV704displayFuncName(*action(def, 2, "", 0, "No Action")), "No Action");
    EXPECT_EQ(QV704icon(*action(def, 2, "", 0, "No Action")), "Noaction");

    // A null selector leaves the function unset, so the first two rows test the initial kinds.
    // Button 2 and the chord 3 share the tab but need different help, since an unassigned chord is
    // one that does not run.
    struct Case {
        uint64_t button;
        const char* selector;
        const char* help;
        const char* tab;
    } cases[] = {{2, nullptr, "Nothing is assigned.", "Initial"},
                 {3, nullptr, "This chording is not executed.", "Initial"},
                 {2, "No Action", "Nothing is assigned.", "Initial"},
                 {2, "Click", "", "Click"},
                 {2, "Keyboard Shortcut", "", "Shortcut"},
                 {2, "Scroll", "", "Scroll"}};
    for (const auto& c : cases) {
        VT804ActionClass* a = action(def, c.button, "", 0, c.selector);
        EXPECT_EQ(QV704selectorTabLabel(*a), c.tab);
        EXPECT_EQ(a->helpText, c.help);
    }
}

TEST_F(DispatchTest, NamesFromThePartNames) {
    EXPECT_EQ(QV704displayFullName(*action(def, 1, "", kVT804leftCommand)), "cmd + Button 1");
    EXPECT_EQ(QV704displayFullName(*action(def, 1, "", 0)), "Button 1");
    // 5 is 1 + 4, so bits 0 and 2 are set. They become indexes 0 and 2 and give "Button 1" and
    // "Button 3", followed by the scroll name.
    EXPECT_EQ(QV704displayName(*action(def, 5, "Roll Up", 0)), "Button 1 + Button 3 + Roll Up");
    EXPECT_EQ(QV704displayName(*action(def, 0, "Roll Up", 0)), "Roll Up");

    EXPECT_EQ(QV704alignedDisplayNameForButton(*action(def, 4, "", 0)), (QV704AlignedText{"Button 3", 21, 21, true}));
    // 6 is 2 + 4, which names buttons 2 and 3 in rising order.
    EXPECT_EQ(QV704alignedDisplayNameForChording(*action(def, 6, "", 0)),
              (QV704AlignedText{"Button 2 + Button 3", 21, 21, false}));
    EXPECT_EQ(QV704displayName(*action(def, 4, "", 0)), "Button 3");

    std::vector<std::string> renamed;
    // Notes name and index for each rename, so the single entry expected below proves both that
    // mask 4 turns into index 2 and that the chord caused no call.
    QV704testSeam().setUserPartNameForButtonIX = [&](VT802DeviceClass&, std::string_view n, std::size_t ix) {
        renamed.push_back(std::string(n) + "@" + std::to_string(ix));
    };
    QV704setDisplayName(*action(def, 4, "", 0), "Wheel");
    QV704setDisplayName(*action(def, 3, "", 0), "Chord");  // chords keep their parts' names
    EXPECT_EQ(renamed, std::vector<std::string>{"Wheel@2"});
}

TEST_F(DispatchTest, ChordingWarningNamesTheButtonToPressFirst) {
    VT804ActionClass* primary = action(def, qvtest::button(1), "", 0, "Click");
    VT804ActionClass* secondary = action(def, qvtest::button(2), "", 0, "Click");
    bool bothPrimary = false;
    // Answers the question of what each button of the chord does alone. Button 1 finds Primary
    // Click in either phase; button 2 finds it once bothPrimary is set. The flag is captured by
    // reference, so flipping it later changes the answers without installing a new hook.
    QV704testSeam().searchAppAction = [&](const VT804ActionClass&, uint64_t button, uint64_t) {
        VT804ActionClass* found = button == qvtest::button(1) || bothPrimary ? primary : secondary;
        return VT804ActionClass::tmpActionWithObject(*found, moc.get());
    };
    // Only Button 1 of the chord has Primary Click.
    VT804ActionClass* chord = action(def, qvtest::buttons(1, 2), "", 0, "Keyboard Shortcut");
    // With Primary Click on one button, the advice is to press the other one first.
    EXPECT_TRUE(QV704chordingWarning(*chord, window()));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].first,
              "Please press \u201cButton 2\u201d first to execute this chording operation because \u201cButton 1\u201d "
              "has Primary Click.");
    // With Primary Click on both buttons no pressing order helps, so the same chord now gets the
    // other message, which suggests a different function.
    bothPrimary = true;
    EXPECT_TRUE(QV704chordingWarning(*chord, window()));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].first,
              "This chording operation may not be executed properly because \u201cButton 1\u201d and \u201cButton "
              "2\u201dhave Primary Click. You can avoid the issue if you assign a function other than Primary Click "
              "to either button.");
    // Not for single buttons or chords with a scroll; none without Primary Click.
    EXPECT_FALSE(QV704chordingWarning(*action(def, 1, "", 0), window()));
    EXPECT_FALSE(QV704chordingWarning(*action(def, 3, "Roll Up", 0), window()));
    // With no action found for either button there is no Primary Click to conflict with, and the
    // general warning call stays silent too.
    QV704testSeam().searchAppAction = [](const VT804ActionClass&, uint64_t, uint64_t) {
        return std::shared_ptr<VT804ActionClass>();
    };
    EXPECT_FALSE(QV704warning(*chord, window()));
}

TEST_F(DispatchTest, ZoomWarningNeedsTheExactModifiers) {
    // Turns on the system's zoom by scroll wheel and ties it to Control alone. Control with Shift
    // is therefore no clash, although it contains the zoom modifier.
    platform::defaults::set("closeViewScrollWheelToggle", Value(true), "com.apple.universalaccess");
    platform::defaults::set("closeViewScrollWheelModifiersInt", Value(static_cast<int64_t>(kQV704flagControl)),
                            "com.apple.universalaccess");
    VT804ActionClass* control = action(def, 0, "Roll Vertically", kVT804leftControl, "Scroll");
    VT804ActionClass* controlShift = action(def, 0, "Roll Vertically", kVT804leftControl | kVT804leftShift, "Scroll");
    EXPECT_FALSE(QV704scrollWarning(*controlShift, window()));
    // The two AppKit versions lie on either side of a change in wording: 1186 points to the Mouse
    // pane and 1187 to Accessibility. The warning itself appears for both.
    for (double version : {1186.0, 1187.0}) {
        session.system().facts().setAppKitVersionNumber(version);
        EXPECT_TRUE(QV704warning(*control, window()));
    }
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].second, "System Preferences > Mouse > Zoom using scroll wheel holding");
    EXPECT_EQ(sheets[1].second,
              "System Preferences > Accessibility > Zoom > \u201cUse scroll gesture witn modifier keys to zoom\u201d.");
    QV704updateWarning(*control);
    // Updating without a window still records the result in the action, so the flag can be read
    // without a sheet coming up.
    EXPECT_TRUE(control->warning);
    EXPECT_EQ(sheets.size(), 2u);  // no window, nothing shown
}

TEST_F(DispatchTest, RepeatWarningsOfTheActualKind) {
    // Supplies the list of chords that hold the button back. It comes out as the second text of
    // each sheet.
    QV704testSeam().chordingOperations = [](const VT804ActionClass&) { return std::string("Button 2 + Button 3"); };
    struct Case {
        const char* selector;
        Dictionary func;
        std::optional<std::string> message;  // none: no warning
    } cases[] = {
        {"Click", {}, std::nullopt},  // Primary Click on the primary button
        {"Click",
         {{"Click Op", "Middle Click"}},
         "This button is not able to drag. You need to assign the \u201cUndefined\u201d to the following chording "
         "operations if you would like to avoid it."},
        {"Keyboard Shortcut",
         {},
         "Assigned Keys do not repeat. You need to assign the \u201cUndefined\u201d to the following chording "
         "operations if you would like to avoid it."},
        {"Scroll",
         {},
         "This function will be executed when this button is released. You need to assign the \u201cUndefined\u201d "
         "to the following chording operations if you would like to avoid it."},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the count of one refers to this row's warning and not to an
        // earlier one.
        sheets.clear();
        VT804ActionClass* a = action(def, qvtest::button(1), "", 0, c.selector, c.func);
        EXPECT_EQ(QV704warning(*a, window()), c.message.has_value()) << c.selector;
        if (c.message) {
            ASSERT_EQ(sheets.size(), 1u);
            EXPECT_EQ(sheets[0], std::make_pair(*c.message, std::string("Button 2 + Button 3")));
        }
    }
}

TEST_F(DispatchTest, ChangingTheKindKeepsOnlyItsKeys) {
    // The function mixes a key of Click, a key of Scroll and "Delete protected", which neither
    // kind owns. The key list follows the selector, so it names the Click keys even though a
    // scroll key is present.
    VT804ActionClass* a = action(def, 2, "", 0, "Click",
                                 {{"Click Op", "Double Click"}, {"Scroll Lines", "3"}, {"Delete protected", true}});
    EXPECT_EQ(QV704funcKeys(a->func()), QV752clickKeys());
    EXPECT_TRUE(QV704funcKeys(nullptr).empty());
    // Changing the kind drops the keys that the new kind does not own: "Click Op" goes here and
    // "Scroll Lines" at the next change. "Delete protected" survives both, so it must stay exempt
    // from the clean-up.
    QV704changeSelector(*a, "Scroll");
    EXPECT_EQ(*a->func(), (Dictionary{{"Selector", "Scroll"}, {"Scroll Lines", "3"}, {"Delete protected", true}}));
    QV704changeSelector(*a, "No Action");
    EXPECT_EQ(*a->func(), (Dictionary{{"Selector", "No Action"}, {"Delete protected", true}}));
}

TEST_F(DispatchTest, GenericSplitCopiesTheFunctionToBothHalves) {
    Dictionary f = {{"Selector", "No Action"}};
    // The selector is already inside f, so null is passed and the function stays exactly what the
    // halves are compared with.
    VT804ActionClass* a = action(def, 8, "Tilt Horizontally", kVT804leftShift, nullptr, f);
    a->setValue("funcName", Value("mine"));
    // A horizontal tilt splits into left and right, in that order. Button, modifiers, function and
    // name are carried over, and only the scroll differs.
    auto halves = QV704actDicsForTwoWayScroll(*a);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0], VT804ActionClass::actDicWithButton(8, "Tilt Left", kVT804leftShift, "", &f, "mine"));
    EXPECT_EQ(halves[1], VT804ActionClass::actDicWithButton(8, "Tilt Right", kVT804leftShift, "", &f, "mine"));
    // A tilt in one direction is no two-way scroll, so the empty list means that there is nothing
    // to split.
    EXPECT_TRUE(QV704actDicsForTwoWayScroll(*action(def, 8, "Tilt Left", 0, "No Action")).empty());
}

// Functions from setting files and definitions may hold anything; every
// reader takes a mistyped value as absent.
TEST_F(DispatchTest, MistypedFunctionValuesAreSurvivable) {
    // Besides wrong types the list has numbers that no narrow integer can hold, such as 1e300, and
    // a negative one. Converting them unchecked would be undefined or would wrap into a plausible
    // value.
    const std::vector<Value> odd = {
        Value("x"),   Value(Array{Value(1)}), Value(Dictionary{{"a", 1}}), Value(true), Value(-5),
        Value(1e300), Value(-1e300),          Value(platform::Data{1, 2})};
    std::vector<std::string> keys = QV752clickKeys();
    // The keys of all three kinds go into one function, because a reader may look at a key
    // whatever the selector says.
    for (const auto& k : QV752scrollKeys()) keys.push_back(k);
    for (const auto& k : QV754shortcutKeys()) keys.push_back(k);
    for (const char* selector : {"Click", "Scroll", "Keyboard Shortcut"})
        for (const char* where : {"", "Roll Vertically", "Tilt Left"})
            for (const Value& v : odd) {
                Dictionary f;
                for (const auto& k : keys) f[k] = v;
                // Set after the loop so that it replaces a plain value stored under the same key.
                // The list holds the odd value once as an entry and once inside each field of a
                // proper entry, which reaches both levels of reading.
                f["Shortcut List"] = Array{
                    v, Value(Dictionary{{"Keycode", v}, {"Modkeys", v}, {"Interval", v}, {"Op", v}})};
                // An empty scroll gets button 8 and the others get no button, so each position is
                // a button or a wheel but not both.
                VT804ActionClass* a = action(def, where[0] ? 0 : 8, where, 0, selector, f);
                // The results of these calls are dropped, since getting through them without a
                // crash or an exception is what counts.
                QV704displayFuncName(*a);
                QV704validate(*a);
                QV704actDicsForTwoWayScroll(*a);
                QV704isEqualToFuncOfAction(*a, *a);
                QV704selectorTabLabel(*a);
                QV752validatedScrollInterval(*a);
                QV752validatedScrollLines(*a);
                QV750clickOpItems(*a);
                // Read for each selector, not just for "Click". Even the numbers must give 0xFFFF:
                // -5 and 1e300 lie outside the range and may not be cut down to 16 bits.
                EXPECT_EQ(QV750clickKeycode(*a), 0xFFFF) << platform::describe(v);  // none of them is a key code
            }
}

}  // namespace
