// The chording sheet: what its popups offer for a device, which choices may be
// confirmed, how an existing chord opens, and what confirming asks of the pane.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "prefpane/editor_pane_fixture.h"
#include "prefpane/sheets/chording_sheet.h"
#include "settings/device_settings.h"

namespace {

// Drives the sheet through its own controls, with a fake pane that records requests as strings
// instead of carrying them out. Tests make actions, open the sheet with changeOperation or
// newOperation, pick popup rows with choose, then call applyOperation and compare pane.calls with
// the exact expected list. Part names come from the device through the same functions the popups
// are expected to agree with, so no test depends on their wording. A button set is a bit mask:
// buttons 1 and 4 are 2 + 16 = 18.
class ChordingSheetTest : public qvtest::EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the next line could use a device that was never set.
        if (HasFatalFailure()) return;
        device->setValue("buttonCount", 5);
        window.show();
        pane.window = &window;
    }
    std::vector<std::string> titles(const std::vector<QV227PopupItem>& items) {
        std::vector<std::string> out;
        for (const QV227PopupItem& i : items) out.push_back(i.title);
        return out;
    }
    std::string name(std::size_t ix) { return QV702partNameForButtonIX(*device, ix); }
    std::string scrollName(const char* scroll) { return QV702partNameForScroll(*device, scroll); }
    bool sheetOpen() { return sheet.opWindow() && sheet.opWindow()->isVisible(); }
    // Arguments are popup rows, not button numbers. With five buttons, rows 0 to 4 are buttons in
    // both popups; in the second, row 5 is the separator and rows 6 to 9 are wheel directions.
    void choose(int first, int second) {
        sheet.opPopupButton1()->setCurrentIndex(first);
        sheet.opPopupButton2()->setCurrentIndex(second);
    }

    QWidget window;
    // Takes the base fixture's pane by reference and is declared after window, so it is destroyed
    // before both.
    QV227OpWinDelegate sheet{pane};
};

TEST_F(ChordingSheetTest, PopupsOfferTheButtonsAndTheWheelDirectionsOfTheDevice) {
    const std::vector<std::string> buttons{name(0), name(1), name(2), name(3), name(4)};
    EXPECT_EQ(titles(QV227popupItems(device, 0)), buttons);

    // The second popup repeats the buttons and then adds a separator and four directions, ten rows
    // in all; the separator's title is a bare dash, so it is not looked up as a scroll name.
    std::vector<std::string> tilt = buttons;
    for (const char* s : {"-", "Roll Up", "Roll Down", "Tilt Left", "Tilt Right"})
        tilt.push_back(std::string(s) == "-" ? "-" : scrollName(s));
    const auto second = QV227popupItems(device, 1);
    EXPECT_EQ(titles(second), tilt);
    EXPECT_TRUE(second[5].separator());
    EXPECT_EQ(second[6].scroll, "Roll Up");
    EXPECT_EQ(second[4].buttonIX, 4u);

    // The last row follows the device's horizontal scroll setting: Tilt Right at first, Roll Right
    // for 1, Roll Down for 2.
    setQV702hScrollOpIX(*device, 1);
    EXPECT_EQ(QV227popupItems(device, 1).back().scroll, "Roll Right");
    setQV702hScrollOpIX(*device, 2);
    EXPECT_EQ(QV227popupItems(device, 1).back().scroll, "Roll Down");
    EXPECT_TRUE(QV227popupItems(nullptr, 1).empty());

    // Two buttons of one name: the second gets a blank.
    QV702setUserPartNameForButtonIX(*device, "Wheel", 1);
    QV702setUserPartNameForButtonIX(*device, "Wheel", 2);
    const auto named = titles(QV227popupItems(device, 0));
    EXPECT_EQ(named[1], "Wheel");
    EXPECT_EQ(named[2], "Wheel ");
}

TEST(ChordingRule, OnlyTwoButtonsOrAButtonAndAWheelDirectionMayBeConfirmed) {
    // Each item carries either a button index or a scroll name, and the other stays nullopt; a
    // separator would have neither.
    const QV227PopupItem b1{"1", 1, std::nullopt}, b3{"3", 3, std::nullopt}, down{"Down", std::nullopt, "Roll Down"};
    struct Case {
        const QV227PopupItem* first;
        const QV227PopupItem* second;
        bool confirmable;
    } cases[] = {
        {&b1, &b1, false}, {&b1, nullptr, false}, {nullptr, &down, false}, {&b1, &b3, true}, {&b1, &down, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV227canConfirm(QV227operation(c.first, c.second)), c.confirmable)
            << (c.first ? c.first->title : "-") << " " << (c.second ? c.second->title : "-");
    // Bits 1 and 3 give 2 + 8 = 10, whichever popup supplied which button.
    EXPECT_EQ(QV227operation(&b1, &b3).button, 0b1010u);
    EXPECT_EQ(QV227operation(&b1, &down).scroll, "Roll Down");
    // An index past the 32-bit set is no button.
    const QV227PopupItem far{"40", 40, std::nullopt};
    // Just bit 1 of the second item remains: index 40 adds nothing to the mask and does not wrap
    // round to a low bit.
    EXPECT_EQ(QV227operation(&far, &b1).button, 0b10u);
}

TEST_F(ChordingSheetTest, AnExistingChordOpensWithItsPartsSelected) {
    VT804ActionClass* buttons = make("No Action", (1 << 1) | (1 << 4), "");
    VT804ActionClass* roll = make("No Action", 1 << 2, "Roll Up");
    sheet.changeOperation({buttons});
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(sheet.opPopupButton1()->currentText().toStdString(), name(1));
    EXPECT_EQ(sheet.opPopupButton2()->currentText().toStdString(), name(4));
    EXPECT_TRUE(sheet.defaultButton()->isEnabled());
    sheet.closeOpWindow();

    // Given several actions, the sheet edits the last one, so the popups show roll's button 2 and
    // Roll Up rather than the parts of buttons.
    sheet.changeOperation({buttons, roll});
    EXPECT_EQ(sheet.targetAction(), roll);
    EXPECT_EQ(sheet.opPopupButton1()->currentText().toStdString(), name(2));
    EXPECT_EQ(sheet.opPopupButton2()->currentText().toStdString(), scrollName("Roll Up"));
    ASSERT_TRUE(sheet.cancelByPrefPane());
    EXPECT_FALSE(sheetOpen());

    sheet.newOperation();
    // A new chord starts with nothing chosen, which is why the default button is disabled until
    // two different parts are picked.
    EXPECT_EQ(sheet.opPopupButton1()->currentIndex(), -1);
    EXPECT_FALSE(sheet.defaultButton()->isEnabled());
    choose(1, 1);
    EXPECT_FALSE(sheet.defaultButton()->isEnabled());
    choose(1, 7);  // "Roll Down"
    EXPECT_TRUE(sheet.defaultButton()->isEnabled());
    sheet.closeOpWindow();
}

TEST_F(ChordingSheetTest, ConfirmingRefusesAnotherChordsCombinationAndOtherwiseAsksThePane) {
    VT804ActionClass* existing = make("No Action", (1 << 1) | (1 << 4), "");
    VT804ActionClass* mine = make("No Action", 1 << 2, "Roll Up");
    // Both chords must be in the pane's table for the duplicate to be found there; show also
    // selects the last one, mine.
    show({existing, mine});

    sheet.changeOperation({mine});
    sheet.applyOperation();  // unchanged: closes, asks nothing
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(pane.calls, std::vector<std::string>{"closeAttachedSheet"});
    pane.calls.clear();

    sheet.changeOperation({mine});
    // Buttons 1 and 4 make 18, the combination existing already holds, so confirming raises an
    // alert and leaves the sheet open for another choice.
    choose(1, 4);
    sheet.applyOperation();
    EXPECT_TRUE(sheetOpen());
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].alert.message, "This chording is already registered.");

    // Continues in the same open sheet: buttons 1 and 3 make 10. The new scroll is empty, hence
    // the trailing space in the expected string. As the list is compared whole, it also proves
    // that the refused attempt asked the pane for nothing.
    choose(1, 3);
    sheet.applyOperation();
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(pane.calls,
              (std::vector<std::string>{"change 4 Roll Up to 10 ", "updateActionList", "closeAttachedSheet"}));

    pane.calls.clear();
    sheet.newOperation();
    choose(0, 7);
    sheet.applyOperation();
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"add 1 Roll Down", "updateActionList", "closeAttachedSheet"}));

    // A nonzero status from the pane's add leads to AbendApp, which in the fake throws Abend
    // instead of ending the process; the status arrives as the first code.
    pane.addStatus = 8030559;
    sheet.newOperation();
    choose(0, 2);
    try {
        sheet.applyOperation();
        ADD_FAILURE() << "a failed insertion is fatal";
    } catch (const qvtest::FakeEditorPane::Abend& abend) {
        EXPECT_EQ(abend.code1, 8030559);
        EXPECT_EQ(abend.code2, kQV227insertFailed);
    }
    // The exception cut applyOperation short, so the test closes the window itself.
    sheet.closeOpWindow();
}

TEST_F(ChordingSheetTest, RemovingClearsTheChordInEveryApplication) {
    VT804ActionClass* chord = make("No Action", (1 << 1) | (1 << 4), "");
    show({chord});
    // Works on the table's selection without the sheet being opened, so no closeAttachedSheet is
    // expected.
    sheet.removeOperation();
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"init 18 ", "updateActionList"}));
}

}  // namespace
