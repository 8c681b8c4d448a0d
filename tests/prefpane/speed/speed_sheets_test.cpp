// The speed help panel (its zero button, the controls on the document's
// markers, the choices cleared), the DPI table's default mark and restore
// question, and the wheel-mode sheet fitted to the options it shows.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>

#include "prefpane/editor_pane_fixture.h"
#include "prefpane/sheets/dpi_table.h"
#include "prefpane/sheets/speed_help.h"
#include "prefpane/sheets/wheel_mode_sheet.h"
#include "settings/definitions.h"
#include "settings/device_options.h"
#include "settings/device_settings.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Puts the test's own window and two plain line edits into the pane, so that the focus moves of
// the help view can be read from window.focusWidget() without building the real editor.
class SpeedSheetsTest : public qvtest::EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        // A fatal failure in the base SetUp() leaves just that function, not this one. Without
        // this check the lines below would work on a fixture that is half built.
        if (HasFatalFailure()) return;
        window.resize(600, 400);
        pane.window = &window;
        pane.sensitivityField = &sensitivity;
        pane.trackingField = &tracking;
    }
    VT805CursorSpeedClass& speed() { return *device->selectedCursorSpeed(); }
    // The new definition holds nothing but the given keys, so a feature that is not named in
    // content is absent from the device.
    void define(Dictionary content) {
        device->setDeviceDefinition(std::make_shared<VT834DeviceDefinition>("Test", std::move(content)));
    }

    // Declared before the fields that have it as parent, so it is destroyed after them. A QWidget
    // deletes the children it still has, and here that would be a delete on members of the
    // fixture.
    QWidget window;
    QLineEdit* sensitivityEdit = nullptr;
    QLineEdit sensitivity{&window};
    QLineEdit tracking{&window};
};

// Each case gets a fresh help view, writes its settings, clicks once and counts the store's
// notifications. A click that is refused must leave the settings and also the focus as they were.
TEST_F(SpeedSheetsTest, TheZeroButtonSetsTrackingSpeedZeroUnlessTheSpeedIsOffOrLocked) {
    struct Case {
        const char* what;
        bool disabled, locked;
        const char* tracking;
        bool accelerationOff;
        const char* expected;
        // Whether the click stores anything, which the tracking text alone cannot tell: with
        // acceleration off the text is "0" before and after, yet the click has to clear
        // disableAccl.
        bool changes;
    } cases[] = {
        {"tracking 1.5", false, false, "1.5", false, "0", true},
        {"acceleration off", false, false, "0", true, "0", true},
        {"already zero", false, false, "0", false, "0", false},
        {"speed switched off", true, false, "1.5", false, "1.5", false},
        {"favourite locked", false, true, "1.5", false, "1.5", false},
    };
    for (const Case& c : cases) {
        QV250SpeedHelpViewClass help(pane);
        device->setValue("cursorSpeedDisabled", c.disabled);
        speed().setValue("isLocked", c.locked);
        speed().setValue("trackingSpeed", c.tracking);
        speed().setValue("disableAccl", c.accelerationOff);
        // The focus starts away from the sensitivity field, so finding it there afterwards shows
        // that the click moved it.
        tracking.setFocus();
        // Delivers the changes made by the case's own set-up before the observer is added;
        // otherwise they would be counted as the click's.
        moc->processPendingChanges();
        int changes = 0;
        const int token = moc->addObserver([&](const platform::store::ChangeNotification&) { ++changes; });
        help.zeroButton()->click();
        moc->processPendingChanges();
        moc->removeObserver(token);
        EXPECT_EQ(*speed().value("trackingSpeed").string(), c.expected) << c.what;
        EXPECT_FALSE(speed().value("disableAccl").boolean().value_or(false) && c.changes) << c.what;
        EXPECT_EQ(changes > 0, c.changes) << c.what;
        // Not the same as c.changes: a speed that is already zero stores nothing, but the click
        // still moves the focus to the sensitivity field.
        const bool acted = !c.disabled && !c.locked;
        EXPECT_EQ(window.focusWidget() == &sensitivity, acted) << c.what;
    }
}

// The controls float over the text at the places of %1, %2 and %3. A control whose marker is not
// in the document is parked at kQV250outOfSight.
TEST_F(SpeedSheetsTest, ControlsSitOnTheirMarkersAndFollowTheText) {
    QV250SpeedHelpViewClass help(pane);
    QString long_text;
    // Sixty paragraphs overflow a view 200 pixels high, which gives the scroll bar a range to move
    // in.
    for (int i = 0; i < 60; ++i) long_text += "<p>Line</p>";
    help.setDocument(("<p>Zero: %1</p>" + long_text + "<p>Long: %3</p>").toStdString());
    help.window()->resize(300, 200);
    help.show();
    help.adjustScroll();
    EXPECT_EQ(help.shortBox()->pos(), kQV250outOfSight);  // no "%2" in this document
    EXPECT_NE(help.zeroButton()->pos(), kQV250outOfSight);
    const QPoint before = help.zeroButton()->pos();
    QScrollBar* bar = help.speedHelpTextView()->verticalScrollBar();
    // QScrollBar limits a value to its range, so with a shorter document setValue(40) would scroll
    // less and the exact offset below would not hold.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    // Scrolling down by 40 moves the text up by 40, and the button has to go with it: the same x,
    // and y less 40.
    EXPECT_EQ(help.zeroButton()->pos(), before - QPoint(0, 40));
    EXPECT_GT(help.longBox()->pos().y(), help.zeroButton()->pos().y());

    // The built-in document places all three; showing clears the choices.
    QV250SpeedHelpViewClass builtIn(pane);
    builtIn.show();
    EXPECT_NE(builtIn.shortBox()->pos(), kQV250outOfSight);
    auto radios = builtIn.longBox()->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    // Picking the second choice also sends the focus to the tracking field, and the choice stays
    // marked until the panel is shown again.
    radios[1]->click();
    EXPECT_EQ(window.focusWidget(), &tracking);
    EXPECT_TRUE(radios[1]->isChecked());
    builtIn.show();
    EXPECT_FALSE(radios[1]->isChecked());
}

// Builds the stored form of a level list. A level without the mark has no "default" key at all,
// rather than a false one, and this matters because the tests compare whole arrays.
Array levels(std::initializer_list<std::pair<int, bool>> list) {
    Array out;
    for (auto [value, isDefault] : list) {
        Dictionary d{{"value", value}};
        if (isDefault) d["default"] = true;
        out.push_back(Value(d));
    }
    return out;
}

TEST(DPITable, MarkingALevelDefaultRemovesTheOtherMarks) {
    // The user ticked level 3; level 1 had the mark.
    const Array ticked = levels({{400, true}, {800, false}, {1600, true}, {3200, false}});
    // Rows count from 0, so row 2 is level 3. Its mark at 1600 stays, the older one at 400 goes,
    // and the result equals a list in which 400 never had the key.
    EXPECT_EQ(QV228levelsWithDefault(ticked, 2), levels({{400, false}, {800, false}, {1600, true}, {3200, false}}));
    EXPECT_FALSE(QV228levelsWithDefault(levels({{400, false}, {1600, true}}), 1));  // nothing changes
    EXPECT_FALSE(QV228levelsWithDefault(levels({{400, true}}), 0));                 // a single level
    EXPECT_FALSE(QV228levelsWithDefault(ticked, 4));                                // no such row
    EXPECT_EQ(QV228DPITableDelegate::levelText(2), "3");
}

// Edits go through the model's setData(), as a table view would send them, and are then read back
// from the device rather than from the model.
TEST_F(SpeedSheetsTest, TheDPITableNumbersTheLevelsAndKeepsOneDefault) {
    define(Dictionary{{"dpiCount", 4},
                      {"dpiMinValue", 200},
                      {"dpiMaxValue", 8000},
                      {"dpiValues", levels({{400, true}, {800, false}, {1600, false}, {3200, false}})}});
    QV228DPITableDelegate table(pane);
    QV228DPITableModel model(pane, table);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(3, QV228DPITableModel::Level), Qt::DisplayRole).toString(), "4");
    EXPECT_EQ(model.data(model.index(1, QV228DPITableModel::Value), Qt::DisplayRole).toULongLong(), 800u);

    int announced = 0;
    auto watch = device->observe("QV702dpiValues", [&](platform::store::Object&, const std::string&) { ++announced; });
    // 1000 lies within 200 to 8000, so the typed text is accepted and stored as a number in place
    // of 800.
    EXPECT_TRUE(model.setData(model.index(1, QV228DPITableModel::Value), "1000", Qt::EditRole));
    EXPECT_EQ(QV702dpiValueAtIndex(*device, 1), 1000u);
    EXPECT_GE(announced, 2);  // the store's change and the table's own announcement
    // Outside the device's range, or no number: refused, nothing stored.
    for (const char* typed : {"100", "9000", "fast"})
        EXPECT_FALSE(model.setData(model.index(1, QV228DPITableModel::Value), typed, Qt::EditRole)) << typed;
    // 100 is under dpiMinValue and 9000 over dpiMaxValue, so the 1000 accepted before is still
    // there.
    EXPECT_EQ(QV702dpiValueAtIndex(*device, 1), 1000u);

    // Moves the mark from row 0 to row 2. The loop below looks at every row, so a mark left behind
    // on the old one would show.
    EXPECT_TRUE(model.setData(model.index(2, QV228DPITableModel::Default), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(QV702dpiDefLevel(*device), 2u);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model.data(model.index(row, QV228DPITableModel::Default), Qt::CheckStateRole).toInt() == Qt::Checked,
                  row == 2)
            << row;
    // The edits above are still pending in the store; they are delivered here so that the count
    // covers changeDPIDefault() alone.
    moc->processPendingChanges();
    int changes = 0;
    const int token = moc->addObserver([&](const platform::store::ChangeNotification&) { ++changes; });
    table.changeDPIDefault(2);  // marked again: nothing to store
    moc->processPendingChanges();
    moc->removeObserver(token);
    EXPECT_EQ(changes, 0);
}

// initializeButton() returns with the question still open and the levels untouched. The answer
// comes later through endSheet(), where 0 is OK and 1 is Cancel.
TEST_F(SpeedSheetsTest, RestoringTheDPILevelsAsksFirst) {
    QV228DPITableDelegate table(pane);
    const Array mine = levels({{400, true}, {800, false}});
    setQV702userDPIValues(*device, mine);

    table.initializeButton();
    ASSERT_EQ(alerts().openSheets(), 1u);
    EXPECT_EQ(alerts().shown().back().alert.message, "Are you sure you want to restore all DPI values?");
    EXPECT_EQ(alerts().beeps(), 1);
    alerts().endSheet(1);  // Cancel
    EXPECT_EQ(QV702userDPIValues(*device), mine);

    table.initializeButton();
    alerts().endSheet(0);  // OK: the definition's levels apply again
    // Restoring removes the user's own list instead of copying the definition's levels into it.
    EXPECT_TRUE(QV702userDPIValues(*device).empty());
}

TEST_F(SpeedSheetsTest, TheWheelModeSheetFitsTheOptionsItShowsAndEditsTheApplication) {
    QV608WinDelegate wheel(pane);
    wheel.setOptionsVisible(true, true);
    wheel.adjustWindowFrame();
    const QRect both = wheel.wheelModeWindow()->geometry();
    wheel.setOptionsVisible(true, false);
    wheel.adjustWindowFrame();
    const QRect one = wheel.wheelModeWindow()->geometry();
    EXPECT_EQ(one.height(), both.height() - 34);  // the smooth-scroll box and the gap above it
    // The sheet gives up height at its bottom edge and keeps its horizontal centre, so it stays in
    // place under the title bar when an option goes.
    EXPECT_EQ(one.top(), both.top());
    EXPECT_EQ(one.center().x(), both.center().x());

    // Opened for a device that switches wheel modes but does not scroll
    // smoothly, the sheet is the smaller one.
    define(Dictionary{{"Logitech autoWheelMode", true}});
    window.show();
    wheel.showWindow();
    // isHidden() tells whether the widget itself was hidden, while isVisible() also depends on its
    // parents being on screen.
    EXPECT_FALSE(wheel.wheelModePopup()->isHidden());
    EXPECT_TRUE(wheel.smoothScrollBox()->isHidden());
    EXPECT_EQ(wheel.wheelModeWindow()->height(), one.height());
    wheel.closeWindow();
    define(Dictionary{});
    wheel.showWindow();  // a device without the options: none shown
    EXPECT_TRUE(wheel.wheelModeWindow()->isVisible());
    EXPECT_TRUE(wheel.smoothScrollBox()->isHidden());
    EXPECT_EQ(pane.calls.back(), "removeAllUndoActions");
    wheel.setOptionsVisible(true, true);
    wheel.smoothScrollBox()->click();
    // The click reaches the setting at once, while the sheet is still open; closing it is not what
    // stores the edit.
    EXPECT_FALSE(QV703smoothScrollOn(*def));
    wheel.wheelModePopup()->setCurrentIndex(1);
    // QComboBox emits activated() for a choice by the user but not for setCurrentIndex(), so the
    // test sends the signal itself.
    emit wheel.wheelModePopup()->activated(1);
    EXPECT_EQ(QV603wheelMode(*def), kQV603freeSpin);
    ASSERT_TRUE(wheel.cancelByPrefPane());
    EXPECT_FALSE(wheel.wheelModeWindow()->isVisible());
}

}  // namespace
