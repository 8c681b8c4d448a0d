/*
 * Checks three small kinds of action: moving the cursor to a screen target, device operations and
 * compounds. For snapping, the menu depends on the AppKit version, so a target has one index in
 * the full list and another in the menu. Device operations come from the device definition, which
 * tests replace through a hook before they read the action. A compound holds other actions as live
 * objects, so its tests build temporary actions and compare them by identity as well as by
 * function.
 */
#include <gtest/gtest.h>

#include "settings/kinds/dispatch.h"
#include "settings/kinds/snapping_device_compound.h"
#include "settings_fixture.h"
#include "sim/system.h"

using platform::Dictionary;
using platform::Value;

namespace {

class SmallKindsTest : public qvtest::ActionsTest {
protected:
    // The product's own reading comes back for the tests that run after these.
    void TearDown() override { QV704testSeam().deviceOps = nullptr; }
    // The lists are captured by value because the hook runs long after this call has returned. It
    // gives the same operations for every device. Leaving out the titles makes the case where
    // names must be shown instead.
    void offer(std::vector<std::string> ops, std::vector<std::string> titles = {}) {
        QV704testSeam().deviceOps = [ops, titles](const VT802DeviceClass&) { return QV702DeviceOps{ops, titles}; };
    }
};

TEST_F(SmallKindsTest, SnappingTargetsAndDefaults) {
    const auto& targets = QV768snappingTargets();
    ASSERT_EQ(targets.size(), 10u);
    EXPECT_EQ(targets[2], "Default Button");
    EXPECT_EQ(targets[7], "Fullscreen Button");
    EXPECT_EQ(targets[8], "Grow Contorl");
    EXPECT_EQ(targets[9], "Dock");

    // Nothing is stored yet, so "Default Button" is the default: index 2 in the full target list
    // but 0 in the menu, which orders its items differently.
    auto* a = make("Cursor Snapping", 4, "");
    EXPECT_EQ(QV768snappingOp(*a), "Default Button");
    EXPECT_EQ(QV768snappingOpIX(*a), 2u);
    EXPECT_EQ(QV768snappingOpMenuIX(*a), 0u);
    EXPECT_FALSE(QV768snappingClick(*a) || QV768snappingBounce(*a) || QV768snappingJump(*a));
    EXPECT_EQ(QV704displayFuncName(*a), "Snap to Default Button");

    QV768setSnappingOpMenuIX(*a, 7);  // Dock on a current system
    EXPECT_EQ(QV768snappingOp(*a), "Dock");
    EXPECT_EQ(QV768snappingOpIX(*a), 9u);
    // Item 2 is "-", which names no target, so the choice is ignored and "Dock" stays.
    QV768setSnappingOpMenuIX(*a, 2);  // a separator
    EXPECT_EQ(QV768snappingOp(*a), "Dock");
    QV768setSnappingOp(*a, "Default Button");
    QV768setSnappingClick(*a, true);
    // Turning the click off again must remove the key rather than store false, and choosing the
    // default target must do the same.
    QV768setSnappingClick(*a, false);
    EXPECT_EQ(a->func()->size(), 1u) << "only the Selector is left";
}

// The menu is built from the current version at each call. At 1343 the fullscreen button takes the
// place of the zoom button, and the grow control is offered at 1137 but no longer at 1138.
TEST_F(SmallKindsTest, SnappingMenuByAppKitVersion) {
    struct Case {
        double appKit;
        std::vector<std::string> items;
    } cases[] = {
        {1343,
         {"Default Button", "Cancel Button", "-", "Close Button", "Minimize Button", "Fullscreen Button", "-", "Dock"}},
        {1138, {"Default Button", "Cancel Button", "-", "Close Button", "Minimize Button", "Zoom Button", "-", "Dock"}},
        {1137,
         {"Default Button", "Cancel Button", "-", "Close Button", "Minimize Button", "Zoom Button", "Grow Contorl", "-",
          "Dock"}},
    };
    for (const auto& c : cases) {
        session.system().facts().setAppKitVersionNumber(c.appKit);
        EXPECT_EQ(QV768snappingOpItems(), c.items) << c.appKit;
    }
    // A target the menu no longer offers keeps its index for the agent.
    session.system().facts().setAppKitVersionNumber(1343);
    auto* zoom = make("Cursor Snapping", 4, "", {{"Snapping Op", "Zoom Button"}});
    EXPECT_EQ(QV768snappingOpMenuIX(*zoom), kVT804notFound);
    EXPECT_EQ(QV768snappingOpIX(*zoom), 6u);
}

// A missing key equals the stored default, so an explicit "Default Button" matches an empty
// function. Bounce is compared only together with click, since it has no effect without it.
TEST_F(SmallKindsTest, SnappingEquality) {
    struct Case {
        Dictionary a, b;
        bool equal;
    } cases[] = {
        {{{"Snapping Bounce", true}}, {}, true},  // bounce counts only when clicking
        {{{"Snapping Bounce", true}, {"Snapping Click", true}}, {{"Snapping Click", true}}, false},
        {{{"Snapping Click", true}}, {}, false},
        {{{"Snapping Jump", true}}, {}, false},
        {{{"Snapping Op", "Dock"}}, {}, false},
        {{{"Snapping Op", "Default Button"}}, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            QV704isEqualToFuncOfAction(*make("Cursor Snapping", 4, "", c.a), *make("Cursor Snapping", 4, "", c.b)),
            c.equal);
}

TEST_F(SmallKindsTest, SnappingWarningOutsideThePaneAndMoves) {
    auto* a = make("Cursor Snapping", 4, "");
    int sheets = 0;
    QV768accessibilitySheet() = [&] { ++sheets; };
    // Without a pane the function still reports the warning but doesn't open the sheet, which the
    // counter confirms.
    EXPECT_TRUE(QV768snappingWarning(*a, nullptr)) << "no pane, so no trust is known";
    EXPECT_EQ(sheets, 0);
    // The hook is global and refers to the local counter, so it must be cleared before this
    // function returns.
    QV768accessibilitySheet() = nullptr;
    EXPECT_FALSE(QV704validate(*a));
    EXPECT_EQ(QV704icon(*a), "Snapping");

    // Snapping can't sit on a rolling wheel. A wheel place alone then falls back to "No Action", a
    // wheel with a button held to "Undefined", while tilting accepts the action and keeps its
    // target.
    QV704setButton(*a, 0, "Roll Down");
    EXPECT_EQ(a->selector(), "No Action");
    auto* chord = make("Cursor Snapping", 4, "");
    QV704setButton(*chord, 4, "Roll Vertically");
    EXPECT_EQ(chord->selector(), "Undefined");
    auto* tilt = make("Cursor Snapping", 4, "", {{"Snapping Op", "Dock"}});
    QV704setButton(*tilt, 0, "Tilt Right");
    EXPECT_EQ(QV768snappingOp(*tilt), "Dock");
}

// The first operation offered is the default, so an action without a stored one changes its
// meaning with the definition. An index past the end is ignored: with three operations, 3 leaves
// "Profile" in place.
TEST_F(SmallKindsTest, DeviceControlFollowsTheDefinitionsOperations) {
    auto* a = make("Device Control", 4, "");
    // Without a definition's operations: no op, no text, not found.
    EXPECT_EQ(QV766deviceOp(*a), "");
    EXPECT_EQ(QV766deviceOpIX(*a), kVT804notFound);
    EXPECT_EQ(QV704displayFuncName(*a), "");
    EXPECT_TRUE(QV766deviceOpMenu(*a).empty());

    offer({"DPI Up", "DPI Down", "Profile"}, {"Resolution up", "Resolution down", "Next profile"});
    EXPECT_EQ(QV766deviceOp(*a), "DPI Up");
    EXPECT_EQ(QV766deviceOpIX(*a), 0u);
    EXPECT_EQ(QV704displayFuncName(*a), "Resolution up");
    QV766setDeviceOpIX(*a, 2);
    EXPECT_EQ(QV766deviceOp(*a), "Profile");
    EXPECT_EQ(QV704displayFuncName(*a), "Next profile");
    QV766setDeviceOpIX(*a, 3);
    EXPECT_EQ(QV766deviceOp(*a), "Profile");
    QV766setDeviceOp(*a, "DPI Up");
    EXPECT_EQ(a->funcValueForKey("Device Op"), nullptr) << "the first operation is never stored";

    // A stored op that the definition no longer offers stays stored.
    auto* stale = make("Device Control", 4, "", {{"Device Op", "Sniper"}});
    EXPECT_EQ(QV766deviceOp(*stale), "Sniper");
    EXPECT_EQ(QV766deviceOpIX(*stale), kVT804notFound);
    EXPECT_EQ(QV704displayFuncName(*stale), "");

    // Titles missing: the names are shown.
    offer({"DPI Up"});
    EXPECT_EQ(QV704displayFuncName(*a), "DPI Up");

    // This one stores the first operation explicitly while the other has no key. They are equal
    // because the operation in effect is compared.
    auto* b = make("Device Control", 8, "", {{"Device Op", "DPI Up"}});
    EXPECT_TRUE(QV704isEqualToFuncOfAction(*a, *b));
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*a, *stale));
    EXPECT_EQ(QV704icon(*a), "Device");

    QV704setButton(*b, 0, "Roll Up");
    EXPECT_EQ(b->selector(), "No Action");
}

TEST_F(SmallKindsTest, CompoundHoldsItsActionsInMemoryOnly) {
    // The parent application is set by hand because these actions are made directly, not through
    // the fixture's make.
    auto tmp = [&](const char* selector, uint64_t button, Dictionary extra = {}) {
        Dictionary f = extra;
        f["Selector"] = selector;
        auto a = VT804ActionClass::tmpActionWithObject(VT804ActionClass::actDicWithButton(button, "", 0, "", &f, ""),
                                                       moc.get());
        a->setParentApplication(def);
        return a;
    };
    auto undefined = tmp("Undefined", 4);
    auto same = tmp("Same as Default", 4);
    auto zoomIn = tmp("System Control", 8, {{"System Op", "Zoom In"}});
    auto zoomOut = tmp("System Control", 8, {{"System Op", "Zoom Out"}});

    // A repeated action appears once, and null pointers and "Same as Default" are dropped.
    // "Undefined" is an action of its own here and stays.
    auto avail = QV758availableActions({undefined, undefined, same, nullptr});
    ASSERT_EQ(avail.size(), 1u);
    EXPECT_EQ(avail[0], undefined);

    auto compound = tmp("Compound", 0);
    Dictionary f = QV758funcWithCompoundList({zoomIn, zoomOut});
    compound->setFuncWithDictionary(&f);
    auto list = QV758compoundList(*compound);
    ASSERT_EQ(list.size(), 2u);
    // Compares pointers: the compound refers to the very same action, not to a copy.
    EXPECT_EQ(list[0], zoomIn);
    EXPECT_EQ(QV704displayFuncName(*compound), "Zoom In\nZoom Out");

    auto twin = tmp("Compound", 0);
    // The first member is a separate object with the same function, so compounds are equal by what
    // their members do, taken in order, and not by identity.
    QV758setCompoundList(*twin, {tmp("System Control", 8, {{"System Op", "Zoom In"}}), zoomOut});
    EXPECT_TRUE(QV704isEqualToFuncOfAction(*compound, *twin));
    auto shorter = tmp("Compound", 0);
    QV758setCompoundList(*shorter, {zoomIn});
    EXPECT_FALSE(QV704isEqualToFuncOfAction(*compound, *shorter));

    // Only the inherited kinds and compounds are left out: an empty list
    // leaves the key out.
    EXPECT_EQ(QV758funcWithCompoundList({same}), (Dictionary{{"Selector", "Compound"}}));

    // A "Compound List" from outside names no actions.
    auto imported = tmp("Compound", 0, {{"Compound List", platform::Array{Value("x"), Value(platform::Uid{3})}}});
    EXPECT_TRUE(QV758compoundList(*imported).empty());
    EXPECT_FALSE(QV704validate(*imported));
}

}  // namespace
