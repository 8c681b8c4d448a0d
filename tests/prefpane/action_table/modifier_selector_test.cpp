// The modifier-key selectors: their cells and value, when they may change,
// and the held keys of the pane's windows selecting them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "prefpane/pane/modifier_selector.h"
#include "prefpane/qt_application.h"

namespace {

// Exercises ModkeySelectors without a view: the fixture answers its state callback from a struct
// the tests edit, and counts the updateActionList calls as rebuilds. Values enter by setter, click
// or held key; held keys arrive either directly through handleModifierEvent or, in the monitor
// test, as Qt key events. The checks read back the selectors' values and, where it matters, the
// number of rebuilds. One test stands apart and checks just the conversion of Qt modifiers and key
// events to selector bits.
class ModkeySelectorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        selectors.state = [this] { return state; };
        selectors.updateActionList = [this] { ++rebuilds; };
    }

    ModkeySelectors selectors;
    // Default-constructed it means the main window on the buttons tab with nothing in the way, so
    // held keys count until a test changes it.
    ModkeySelectorState state;
    int rebuilds = 0;
};

TEST_F(ModkeySelectorsTest, CellsAndValueAgreeInAllThreeSelectors) {
    selectors.setModkeySelectorValue(0x08 | 0x20);
    for (ModkeyMatrix m : {ModkeyMatrix::OnButton, ModkeyMatrix::OnWheel, ModkeyMatrix::OnChording}) {
        EXPECT_EQ(selectors.modkeySelectorValue(m), 0x28u);
        EXPECT_TRUE(selectors.isCellSelected(m, 0));  // Command
        EXPECT_FALSE(selectors.isCellSelected(m, 1));
        EXPECT_TRUE(selectors.isCellSelected(m, 2));  // Option
        EXPECT_FALSE(selectors.isCellSelected(m, 3));
    }
    EXPECT_EQ(rebuilds, 1);
    // Only the four left-key bits have cells.
    selectors.setModkeySelector(ModkeyMatrix::OnWheel, 0x01 | 0x04 | 0x2000);
    // 0x04 and 0x2000 have no cell and are dropped, which leaves 0x01.
    EXPECT_EQ(selectors.modkeySelectorValue(ModkeyMatrix::OnWheel), 0x01u);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x28u);  // the button tab's is the value
}

TEST_F(ModkeySelectorsTest, HeldKeysChangeTheSelectorsOnlyWhileAvailable) {
    struct Case {
        const char* what;
        ModkeySelectorState state;
        bool available;
    };
    const Case cases[] = {
        {"main window, buttons tab", {}, true},
        {"chording tab", {.selectedTab = 2}, true},
        {"selector disabled", {.selectorEnabled = false}, false},
        {"sheet open", {.sheetAttached = true}, false},
        {"snapping tab", {.selectedTab = 3}, false},
        {"button table being edited", {.editingButtonTable = true}, false},
        {"label being edited", {.editingClickEditable = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the value is cleared in the available state, the count is zeroed
        // after it because that call can rebuild too, and then the case's state applies.
        state = {};
        selectors.setModkeySelectorValue(0);
        rebuilds = 0;
        state = c.state;
        EXPECT_EQ(selectors.isModkeySelectorAvailable(), c.available);
        selectors.handleModifierEvent(0x02 | 0x08);
        EXPECT_EQ(selectors.modkeySelectorValue(ModkeyMatrix::OnChording), c.available ? 0x0Au : 0u);
        EXPECT_EQ(rebuilds, c.available ? 1 : 0);
        // The same keys again change nothing.
        selectors.handleModifierEvent(0x02 | 0x08);
        // An unchanged value must not rebuild the list, so the count stays at 1 in the available
        // cases.
        EXPECT_EQ(rebuilds, c.available ? 1 : 0);
    }
}

TEST_F(ModkeySelectorsTest, ClickWhileUnavailablePutsTheClickedSelectorBack) {
    selectors.setModkeySelectorValue(0x02);
    state.sheetAttached = true;
    selectors.clickModkeySelector(ModkeyMatrix::OnButton, 0x02 | 0x01);
    // The clicked selector falls back from 0x03 to the shared 0x02.
    EXPECT_EQ(selectors.modkeySelectorValue(ModkeyMatrix::OnButton), 0x02u);
    selectors.clickModkeySelector(ModkeyMatrix::OnChording, 0);
    EXPECT_EQ(selectors.modkeySelectorValue(ModkeyMatrix::OnChording), 0x02u);
    // The one rebuild comes from setting 0x02 at the start; refused clicks add none.
    EXPECT_EQ(rebuilds, 1);

    state.sheetAttached = false;
    selectors.clickModkeySelector(ModkeyMatrix::OnWheel, 0x20);
    for (ModkeyMatrix m : {ModkeyMatrix::OnButton, ModkeyMatrix::OnWheel, ModkeyMatrix::OnChording})
        EXPECT_EQ(selectors.modkeySelectorValue(m), 0x20u);
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(ModkeySelectorsTest, LockedSelectorsFollowClicksButNotHeldKeys) {
    selectors.changeModkeyLock(true);
    EXPECT_TRUE(selectors.modkeyLock(ModkeyMatrix::OnButton));
    EXPECT_TRUE(selectors.modkeyLock(ModkeyMatrix::OnChording));
    selectors.handleModifierEvent(0x02);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0u);
    selectors.clickModkeySelector(ModkeyMatrix::OnWheel, 0x01);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x01u);
    selectors.changeModkeyLock(false);
    EXPECT_FALSE(selectors.modkeyLock(ModkeyMatrix::OnWheel));
    selectors.handleModifierEvent(0x02);
    // Held keys replace the value rather than add to it: the clicked 0x01 gives way to 0x02.
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x02u);
}

TEST(ModkeySelectorValue, QtModifiersAndModifierKeyEvents) {
    qvtest::qtApplication();
    EXPECT_EQ(modkeySelectorValueOfModifiers(Qt::MetaModifier), 0x08u);
    EXPECT_EQ(modkeySelectorValueOfModifiers(Qt::ShiftModifier | Qt::AltModifier), 0x22u);
    EXPECT_EQ(modkeySelectorValueOfModifiers(Qt::ControlModifier | Qt::KeypadModifier), 0x01u);

    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        uint64_t value;
    };
    const Case cases[] = {
        // A modifier key's own press counts whether or not the event has its flag.
        {QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0x02},
        {QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0x02},
        {QEvent::KeyPress, Qt::Key_Meta, Qt::ShiftModifier, 0x0A},
        {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::MetaModifier, 0x08},
        {QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 0},
        {QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, 0x20},
    };
    for (const Case& c : cases) {
        // On a press the key's own bit is added to the flags, on a release it is removed:
        // releasing Shift with Shift and Meta flagged gives 0x0A without 0x02, so 0x08. For a key
        // such as A the flags alone count.
        QKeyEvent event(c.type, c.key, c.modifiers);
        EXPECT_EQ(modkeySelectorValueOfKeyEvent(event), c.value) << c.key;
    }
}

TEST_F(ModkeySelectorsTest, MonitorFollowsHeldKeysInTheApplicationAndPassesThemOn) {
    qvtest::qtApplication();
    QWidget window;
    int received = 0;
    // Qt runs application-wide filters before a widget's own, so an event swallowed there would be
    // missing from this count. Returning false lets the window have the event too.
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) ++*count;
            return false;
        }
    } counter;
    counter.count = &received;
    window.installEventFilter(&counter);
    window.show();

    // One event each, as the window system delivers them.
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(&window, &event);
    };
    selectors.registerModKeyEventMonitor();
    selectors.registerModKeyEventMonitor();  // one monitor only
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    send(QEvent::KeyPress, Qt::Key_Meta, Qt::ShiftModifier);
    EXPECT_EQ(selectors.modkeySelectorValue(ModkeyMatrix::OnWheel), 0x0Au);
    // The presses give 0x02 and then 0x0A, one rebuild each.
    EXPECT_EQ(rebuilds, 2);
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x08u);
    // Converted like the other events, this one would give 0; the monitor has to skip keys that
    // are not modifiers.
    send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);  // not a modifier change
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x08u);
    EXPECT_EQ(received, 4);  // every event reached the window

    // Unavailable: the keys change nothing.
    state.selectedTab = 3;
    send(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x08u);

    state.selectedTab = 0;
    selectors.removeModKeyEventMonitor();
    // One removal is enough although registering was done twice.
    EXPECT_FALSE(selectors.hasModKeyEventMonitor());
    // The buttons tab is back, so it is the missing monitor that keeps the value at 0x08.
    send(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_EQ(selectors.modkeySelectorValue(), 0x08u);
}

}  // namespace
