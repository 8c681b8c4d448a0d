// The numeric fields: arrow-key steps on their grid within their ranges, the
// value transformers, and the too-fast safeguard on its own 5 s timer.

#include <QKeyEvent>
#include <QTest>

#include <clocale>

#include "prefpane/editor_pane_fixture.h"
#include "prefpane/sheets/value_fields.h"
#include "settings/kinds/scroll.h"

namespace {

// One press of an arrow key: the field's key, the value before it, the direction, whether Shift
// asks for the coarser step, and the value after it.
struct Step {
    const char* key;
    double value;
    bool up;
    bool shift;
    double expected;
};

// The step depends on the field, on Shift and, for the speed factors, on the size of the value. A
// result is brought to a multiple of the step and kept within the field's range.
TEST(ValueFieldSteps, ArrowKeysSnapToTheFieldsGridAndStopAtItsRange) {
    // Worked cases: tracking 0.1 goes up by 0.01 to 0.11 but down by 0.001 to 0.099, since the
    // grid is finer below 0.1. An interval of 1 with Shift goes to 10 and not 11, because the
    // result lands on a multiple of ten.
    const Step steps[] = {
        {"sensitivityDisplay", 1899, true, false, 1900},
        {"sensitivityDisplay", 1893, true, true, 1900},
        {"sensitivityDisplay", 1950, true, false, 1900},  // a typed value above the range comes down
        {"sensitivityDisplay", 5, false, false, 5},
        {"trackingSpeed", 1.00, true, false, 1.01},
        {"trackingSpeed", 1.00, true, true, 1.1},
        {"trackingSpeed", 0.05, true, false, 0.051},
        {"trackingSpeed", 0.1, false, false, 0.099},
        {"trackingSpeed", 0.1, true, false, 0.11},
        {"trackingSpeed", 0, false, false, 0},
        {"QV752scrollSensFactor", -5, true, false, -4.99},
        {"QV752scrollSensFactor", -0.1, false, false, -0.11},
        {"QV752scrollSensFactor", 0, false, false, -0.001},
        {"QV752scrollLines", 3, true, false, 3.1},
        {"QV752scrollLines", 3, false, true, 2},
        {"QV752scrollIntervalMS", 1, false, false, 1},
        {"QV752scrollIntervalMS", 1, true, true, 10},
    };
    for (const Step& s : steps) {
        const QV230FieldRange* range = QV230fieldRangeForKey(s.key);
        // The lookup answers with a pointer; stopping here keeps a key without a range from being
        // dereferenced in the next line.
        ASSERT_TRUE(range) << s.key;
        // Decimal steps such as 0.051 have no exact binary form, so the results are compared
        // within a small tolerance.
        EXPECT_NEAR(QV230steppedValue(*range, s.value, s.up, s.shift), s.expected, 1e-9)
            << s.key << " " << s.value << (s.up ? " up" : " down") << (s.shift ? " shift" : "");
    }
    // A step that changes nothing is no step; the shown text counts, and a
    // text that is no number falls back to the model's value.
    const QV230FieldRange& sens = *QV230fieldRangeForKey("sensitivityDisplay");
    EXPECT_FALSE(QV230arrowStep(sens, "1900", 1600, true, false));
    EXPECT_EQ(QV230arrowStep(sens, "1600", 1000, true, false), 1601);
    EXPECT_EQ(QV230arrowStep(sens, "fast", 1000, true, false), 1001);
    // The leading plus is read as part of the number: 0.5 less 0.01 is 0.49. Falling back to the
    // model's 0 would have given -0.001.
    EXPECT_EQ(QV230arrowStep(*QV230fieldRangeForKey("QV752scrollSensFactor"), "+0.5", 0, false, false), 0.49);
}

TEST(ValueTransformers, RoundTripsAndFormats) {
    EXPECT_EQ(QV200SensitivityTransClass::reverseTransformedValue("12.7"), "12");
    // The fraction is cut off toward zero, so -3.9 becomes -3 and not -4.
    EXPECT_EQ(QV200SensitivityTransClass::reverseTransformedValue("-3.9"), "-3");
    EXPECT_EQ(QV200SensitivityTransClass::reverseTransformedValue("fast"), "0");
    // A number too large for a 32-bit int is held at the largest one instead of overflowing.
    EXPECT_EQ(QV200SensitivityTransClass::reverseTransformedValue("1e30"), "2147483647");
    // The shown speed is the square root of the stored one, and the way back squares it: 2.25
    // shows as 1.5, and 1.5 is stored as 2.25.
    EXPECT_EQ(QV200TrackingTransClass::transformedValue(2.25), 1.5);
    EXPECT_EQ(QV200TrackingTransClass::reverseTransformedValue(1.5), "2.25");
    // The way back also rounds to three decimals, so 0.6875 returns as 0.688 and a round trip need
    // not give the same text.
    EXPECT_EQ(QV200TrackingTransClass::reverseTransformedValue(QV200TrackingTransClass::transformedValue(0.6875)),
              "0.688");
    EXPECT_EQ(QV200TrackingTransClass::transformedValue(-1), 0);  // acceleration off
    // 1133 is 46D in hexadecimal, padded to four digits. A longer value keeps all its digits, as
    // the next line shows.
    EXPECT_EQ(QV200HexTransClass::transformedValue(1133), "0x046D");
    EXPECT_EQ(QV200HexTransClass::transformedValue(0x12345), "0x12345");
}

class ValueFieldTest : public qvtest::EditorPaneTest {
protected:
    VT805CursorSpeedClass& speed() { return *device->selectedCursorSpeed(); }
    // Reads the text from the cursor speed and not from a widget, which tells a value that was
    // written from one that is merely shown.
    std::string sensitivity() { return QV230cursorSpeedText(speed(), "sensitivityDisplay"); }
};

TEST_F(ValueFieldTest, ArrowKeysInTheFieldsWriteTheSteppedTextAndNothingWhenNothingChanges) {
    QV230CursorSpeedTextClass sens(pane, true);
    QV230CursorSpeedTextClass tracking(pane, false);
    speed().setValue("trackingSpeed", "1");
    // The field was made before the speed was set to 1. A step starts from the shown text, so the
    // field must catch up first.
    tracking.refresh();
    EXPECT_EQ(sens.text().toStdString(), "1600");

    QTest::keyClick(&sens, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&tracking, Qt::Key_Up);
    EXPECT_EQ(sensitivity(), "1610");
    EXPECT_EQ(*speed().value("trackingSpeed").string(), "1.01");
    EXPECT_EQ(tracking.text().toStdString(), "1.01");

    speed().setSensitivityDisplay(1900);
    sens.refresh();
    // Clears out the notifications of the set-up, so that a count above zero could come from the
    // key press alone.
    moc->processPendingChanges();
    int changes = 0;
    auto observation = speed().observe("sensitivity", [&](platform::store::Object&, const std::string&) { ++changes; });
    QTest::keyClick(&sens, Qt::Key_Up);
    // At the top of the range the key must not write at all; storing 1900 over 1900 would still
    // count as a change here.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(sensitivity(), "1900");
}

TEST_F(ValueFieldTest, StepsAreWrittenInTheCLocaleWhateverTheProcessLocale) {
    // German uses a decimal comma. A conversion that followed the process locale could stop
    // reading "1.4" at the point, or write "1,5" into the settings.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    QV230CursorSpeedTextClass tracking(pane, false);
    speed().setValue("trackingSpeed", "1.4");
    tracking.refresh();
    QTest::keyClick(&tracking, Qt::Key_Up, Qt::ShiftModifier);
    // The locale belongs to the whole process, so it is put back before the result is checked and
    // before other tests run.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(*speed().value("trackingSpeed").string(), "1.5");
}

TEST_F(ValueFieldTest, ScrollFieldsEditTheSelectedActionAndCommitOnReturn) {
    VT804ActionClass* scroll = make("Scroll", 0, "Roll Up");
    show({scroll});
    QV234ScrollSpeedTextClass lines(pane, "QV752scrollLines");
    setQV752scrollLines(*scroll, "3");
    lines.refresh();
    QTest::keyClick(&lines, Qt::Key_Up);
    EXPECT_EQ(QV752scrollLines(*scroll), "3.1");

    lines.setText("12");
    // setText() changes the widget alone; Return is what commits the text to the selected action.
    QTest::keyClick(&lines, Qt::Key_Return);
    EXPECT_EQ(QV752scrollLines(*scroll), "12");
    // Out of range: the model's message, and the value stays.
    lines.setText("5000");
    QTest::keyClick(&lines, Qt::Key_Return);
    EXPECT_EQ(QV752scrollLines(*scroll), "12");
    ASSERT_FALSE(alerts().shown().empty());
    EXPECT_NE(alerts().shown().back().alert.message.find("A value of 5000 is out of range."), std::string::npos);
}

// Typing into the sensitivity field, then leaving it.
void type(QV230CursorSpeedTextClass& field, const char* text) {
    // With everything selected the first key replaces the old text. Key events count as typing by
    // the user, which setText() does not, and the too-fast question depends on that difference.
    field.selectAll();
    QTest::keyClicks(&field, text);
    field.controlTextDidEndEditing();
}

// 1950 is above the 1900 the arrow keys stop at, but the model accepts it when typed. It is stored
// first and questioned afterwards, so the restore has to undo a value already in use.
TEST_F(ValueFieldTest, TooFastSensitivityIsRestoredAfterFiveSecondsUnlessKept) {
    QV230CursorSpeedTextClass sens(pane, true);
    type(sens, "1950");
    EXPECT_EQ(sensitivity(), "1950");
    ASSERT_EQ(alerts().openSheets(), 1u);
    EXPECT_EQ(alerts().shown().back().alert.message,
              "Cursor speed is too fast. It will be restored to the system defaults in 5 seconds.");
    EXPECT_EQ(alerts().shown().back().alert.buttons, (std::vector<std::string>{"Restore now", "Keep setting"}));
    EXPECT_EQ(alerts().beeps(), 1);

    // The simulated clock stops just short of the limit, at 4.9 s, and then passes it at 5.1 s.
    advance(4.9);
    EXPECT_EQ(sensitivity(), "1950");
    advance(0.2);
    EXPECT_EQ(sensitivity(), "1600");  // the device's own resolution
    EXPECT_EQ(sens.text().toStdString(), "1600");
    EXPECT_FALSE(sens.safeguard().isAsking());
    // The late answer of the question that ended by itself changes nothing.
    speed().setSensitivityDisplay(1700);
    alerts().endSheet(1);
    EXPECT_EQ(sensitivity(), "1700");

    type(sens, "1950");
    alerts().endSheet(1);  // Keep setting
    // Twice the waiting time: keeping the setting must also stop the timer, or the value would
    // still fall back to 1600.
    advance(10);
    EXPECT_EQ(sensitivity(), "1950");

    type(sens, "1999");  // beyond the model's range: refused, so no question
    EXPECT_EQ(sensitivity(), "1950");
    EXPECT_EQ(alerts().openSheets(), 1u);  // the range message

    sens.setText("1920");
    sens.controlTextDidEndEditing();  // not typed by the user: no question
    EXPECT_FALSE(sens.safeguard().isAsking());
}

// Answer 0 restores 1600 while the field exists. The second question is left open when the scope
// ends, and neither its timer nor the same answer may then reach the destroyed field.
TEST_F(ValueFieldTest, RestoreNowEndsTheQuestionAndAGoneFieldLeavesTheValue) {
    {
        QV230CursorSpeedTextClass sens(pane, true);
        type(sens, "1950");
        alerts().endSheet(0);  // Restore now
        EXPECT_EQ(sensitivity(), "1600");
        type(sens, "1950");
    }
    // The field (and the pane with it) went before the 5 s were up.
    advance(6);
    EXPECT_EQ(sensitivity(), "1950");
    alerts().endSheet(0);
    EXPECT_EQ(sensitivity(), "1950");
}

}  // namespace
