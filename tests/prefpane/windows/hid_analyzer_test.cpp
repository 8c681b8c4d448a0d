/*
 * Checks a sheet that shows raw HID reports live, first through free functions and a value
 * decoder, then with a simulated mouse. A report travels from the simulated device through the run
 * loop to the analyzer, which masks it, compares it with the last text of its row, and refreshes
 * the row and the decoded value line. Changed text also goes to the log while logging runs and the
 * row is ticked. The fixture is itself the pane the analyzer calls back, so it supplies device and
 * parent window and records the calls. The loop has to run before results are read.
 */
#include "prefpane/sheets/hid_analyzer.h"

#include <QTableWidget>
#include <QTest>

#include <vector>

#include "platform/foundation/files.h"
#include "sim/catalogue.h"
#include "sim/descriptors.h"
#include "sim/devices.h"
#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/window_server.h"
#include "windows_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
const QV221Color R = QV221Color::Changed;
const QV221Color P = QV221Color::Plain;

TEST(AnalyzerReport, MotionMaskFromTheDescriptorAndTheChangeRules) {
    // 12-bit X and Y at bit offsets 8 and 20 of report 2.
    const auto axis = QV221axisOfDescriptor(sim::descriptors::bluetoothMouse());
    // The report id byte comes first, so payload bits 8 to 31 fall in bytes 2, 3 and 4 of the
    // whole report. The expected triple is therefore report 2, first byte 2, end 5, with the end
    // not included.
    ASSERT_EQ(axis, (QV221Axis{2, 2, 5}));
    EXPECT_FALSE(QV221axisOfDescriptor(sim::descriptors::bootKeyboard()));

    const Bytes moved{0x02, 0x00, 0x12, 0x34, 0x56, 0x00, 0x00};
    const QV221ReportText first = QV221formatReport("", 2, moved, axis, false);
    EXPECT_EQ(first.plain(), "02 00 ** ** ** 00 00 ");
    EXPECT_TRUE(first.changed) << "nothing shown before";

    // The comparison works on the shown text, not on the raw bytes: masked bytes read the same
    // before and after, so they cannot count as a change. The segments also pin the colouring,
    // because a report can be changed without any red in it, as when it got shorter or when
    // nothing was shown before.
    const struct {
        const char* what;
        const char* previous;
        Bytes bytes;
        bool changed;
        std::vector<QV221Segment> segments;
    } cases[] = {
        {"motion only",
         "02 00 ** ** ** 00 00 ",
         {0x02, 0x00, 0x99, 0x88, 0x77, 0x00, 0x00},
         false,
         {{"02 00 ** ** ** 00 00 ", P}}},
        {"button 3 pressed",
         "02 00 ** ** ** 00 00 ",
         {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
         true,
         {{"02 ", P}, {"04 ", R}, {"** ** ** 00 00 ", P}}},
        {"longer: the first extra byte",
         "01 00 ",
         {0x01, 0x00, 0x05, 0x06},
         true,
         {{"01 00 ", P}, {"05 ", R}, {"06 ", P}}},
        {"shorter with the same first bytes", "02 00 07 ", {0x02, 0x00}, true, {{"02 00 ", P}}},
        {"after a failure", "Unreadable(0xe00002c5)", {0x01}, true, {{"01 ", R}}},
        {"another report id is not masked", "", {0x03, 0x11, 0x22}, true, {{"03 11 22 ", P}}},
    };
    // The id is taken from the first byte, so the axis mask of report 2 applies to the rows that
    // start with 0x02 and leaves the others readable.
    for (const auto& c : cases) {
        const uint32_t id = c.bytes[0];
        const QV221ReportText got = QV221formatReport(c.previous, id, c.bytes, axis, false);
        EXPECT_EQ(got.changed, c.changed) << c.what;
        EXPECT_EQ(got.segments, c.segments) << c.what;
    }
    // With the last argument true the contents are hidden whether or not an axis is known. The
    // zero byte is starred like the rest, so the text does not tell which positions hold a key,
    // while the leading report id stays readable.
    EXPECT_EQ(QV221formatReport("", 1, Bytes{0x01, 0x02, 0x00, 0x04}, std::nullopt, true).plain(), "01 ** ** ** ");

    EXPECT_EQ(QV221unreadableReport(platform::kIOReturnExclusiveAccess).plain(), "Unreadable(0xe00002c5)");
    EXPECT_EQ(QV221unreadableReport(0).plain(), "Unreadable(0x0)");
    // Usage page, usage and report id, zero-padded to fixed widths so that labels line up. The
    // trailing space lets the report text follow directly.
    EXPECT_EQ(QV221interfaceLabel(1, 2, 2), "0001-0002-02 ");
}

TEST(AnalyzerValues, OneLinePerValueAndTheTiltInterval) {
    // A 1:1 ratio makes one timestamp tick one nanosecond, so the times below can be written as
    // seconds times 1e9.
    QV221ValueDecoder d(1, 1);  // nanoseconds
    const double s = 1e9;
    EXPECT_EQ(d.decode(9, 3, 1, 0, false), "Button:3  Wheel(v):0  Wheel(h):0  Int:0.00  KB:0");
    EXPECT_FALSE(d.decode(9, 3, 0, 0, false)) << "a release leaves the line";
    EXPECT_FALSE(d.decode(1, 0x30, 5, 0, false));
    EXPECT_FALSE(d.decode(0xFF00, 1, 5, 0, false));
    // Each line describes the one value just decoded: the button of the first call is back to 0
    // here. A two-character value such as -1 takes one of the padding spaces, which keeps the
    // columns in place.
    EXPECT_EQ(d.decode(1, 0x38, -1, 0, false), "Button:0  Wheel(v):-1 Wheel(h):0  Int:0.00  KB:0");
    // The interval is measured between tilts. This first tilt has no predecessor and gives 0.00;
    // the next one, at 10.4 s, gives 10.4 - 10 = 0.40.
    EXPECT_EQ(d.decode(12, 0x238, 1, uint64_t(10 * s), false), "Button:0  Wheel(v):0  Wheel(h):1  Int:0.00  KB:0");
    EXPECT_EQ(d.decode(12, 0x238, 1, uint64_t(10.4 * s), false), "Button:0  Wheel(v):0  Wheel(h):1  Int:0.40  KB:0");
    // Usage 0x32 on page 1 also counts as horizontal wheel. It comes 2.0 s after the last tilt and
    // in the other direction, and the interval starts again at 0.00 instead of showing 2.00.
    EXPECT_EQ(d.decode(1, 0x32, -1, uint64_t(12.4 * s), false), "Button:0  Wheel(v):0  Wheel(h):-1 Int:0.00  KB:0");
    EXPECT_EQ(d.decode(7, 4, 1, 0, false), "Button:0  Wheel(v):0  Wheel(h):0  Int:0.00  KB:4");
    EXPECT_FALSE(d.decode(7, 4, 1, 0, true)) << "no key while secure input is on";
}

TEST(AnalyzerLog, RtfWithColoursAndEscapes) {
    // The last segment holds each kind of character that RTF cannot take as it is: braces, a
    // backslash, a letter outside ASCII and a line end.
    const std::vector<QV221Segment> log{
        {"0001-0002-02 01 ", P}, {"04 ", R}, {"\n", P}, {"Unreadable(0x0) {a\\b} é\n", QV221Color::Failure}};
    // RTF counts font sizes in half points, so 13 becomes fs26. The colour table opens with an
    // empty entry 0, which makes plain text cf1, changed bytes cf2 and failures cf3. The letter é
    // is written as its code 233 with a question mark for readers without Unicode.
    EXPECT_EQ(QV221rtfOfLog(log, 13),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Monospace;}}"
              "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red128\\green128\\blue128;}\n"
              "\\f0\\fs26 \\cf1 0001-0002-02 01 \\cf2 04 \\cf1 \\par\n"
              "\\cf3 Unreadable(0x0) \\{a\\\\b\\} \\u233?\\par\n}\n");
}

// Fixture that plays the pane for the analyzer. Its overrides hand out the test device and window,
// and keep the application keys that the analyzer asks to edit.
class Analyzer : public qvtest::WindowsTest, public QV221AnalyzerPane {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // tested here before the session is used.
        if (HasFatalFailure()) return;
        window.resize(500, 400);
        window.show();
        mouse = sim::plugBluetoothMouse(session.devices());
        // The location id ties the stored device to the plugged one; without it the analyzer finds
        // nothing to open.
        device->setLocationID(mouse.locationID);
    }
    // The analyzer is destroyed while the window, the pane and the simulated session it works with
    // still exist.
    void TearDown() override { analyzer.reset(); }

    VT802DeviceClass* currentDevice() override { return device; }
    std::optional<std::string> currentDeviceInfo() override { return "Test Mouse (Bluetooth)"; }
    void changeSettingApplication(const std::optional<std::string>& key) override {
        editing.push_back(key.value_or("(none)"));
    }
    QWidget* mainWindow() override { return &window; }

    // Joins label and report text of each row in list order, so a test can compare whole lines.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : analyzer->reportList()) out.push_back(r.interface + r.report.plain());
        return out;
    }
    std::string logText() const {
        std::string out;
        for (const auto& s : analyzer->log()) out += s.text;
        return out;
    }
    // Sending alone is not enough: the pending work of the loop is run here so that callers can
    // check rows and log straight away.
    void pointer(const sim::PointerReport& r) {
        mouse.sendPointer(r);
        session.runtime().runPending();
    }

    QWidget window;
    sim::PluggedDevice mouse;
    std::vector<std::string> editing;
    // Declared last because it is built on this fixture as its pane; the members above are then
    // constructed before it and destroyed after it.
    std::unique_ptr<QV221AnalyzerWinDelegate> analyzer = std::make_unique<QV221AnalyzerWinDelegate>(*this);
};

// Three registry entries share one location: the mouse, a keyboard that another client holds, and
// a shim. The test follows them from opening to closing.
TEST_F(Analyzer, OpensEveryInterfaceButTheShimAndShowsOneThatRefuses) {
    sim::plugKeyboardInterface(mouse);
    mouse.hid(1).setHeldExclusively(true);
    session.devices().defineClass("IOHIDDeviceShim", "IOHIDDevice");
    // The entry has the mouse's location and usages, so its class is what sets it apart from a
    // real interface.
    session.devices().addEntry(mouse.top, "IOHIDDeviceShim",
                               {{"LocationID", mouse.locationID}, {"PrimaryUsagePage", 1}, {"PrimaryUsage", 2}});

    analyzer->showAnalyzerWindow();
    analyzer->showAnalyzerWindow();
    ASSERT_EQ(attachedSheet(&window), analyzer->mainWindow());
    EXPECT_EQ(analyzer->openInterfaces(), 2u) << "the shim is passed over, and nothing is opened twice";
    EXPECT_EQ(mouse.hid(0).openDevices(), 1);
    EXPECT_FALSE(analyzer->stopLogging);
    // The mouse has no row yet because it has sent nothing. The refused keyboard gets one at once,
    // with the error code in place of bytes.
    EXPECT_EQ(rows(), (std::vector<std::string>{"0001-0006-00 Unreadable(0xe00002c5)"}));
    EXPECT_EQ(analyzer->reportList()[0].report.segments[0].color, QV221Color::Failure);

    pointer({.dx = 3});
    // The mouse row goes ahead of the keyboard row that was already there, so the list is not in
    // order of arrival.
    EXPECT_EQ(rows()[0], "0001-0002-02 02 00 ** ** ** 00 00 ");
    EXPECT_EQ(analyzer->mainWindow()->findChild<QTableWidget*>("reportList")->rowCount(), 2);

    EXPECT_TRUE(analyzer->cancelByPrefPane());
    EXPECT_FALSE(attachedSheet(&window));
    EXPECT_EQ(mouse.hid(0).openDevices(), 0);
    EXPECT_TRUE(analyzer->stopLogging);
    EXPECT_TRUE(analyzer->reportList().empty());
    pointer({.buttons = 1});
    EXPECT_TRUE(analyzer->reportList().empty()) << "nothing arrives after closing";
}

TEST_F(Analyzer, ADeviceThatIsNotConnectedOpensNothing) {
    device->setLocationID(std::nullopt);
    analyzer->showAnalyzerWindow();
    EXPECT_FALSE(attachedSheet(&window));
    EXPECT_EQ(mouse.hid(0).openDevices(), 0);
}

// Follows one mouse through motion, a press, a release and tilts, and compares what reaches the
// log with what reaches the value line.
TEST_F(Analyzer, ChangedReportsAreLoggedAndTheLineKeepsTheButton) {
    analyzer->showAnalyzerWindow();
    analyzer->showLogWindow();
    pointer({.dx = 3});
    // Different motion gives the same masked text as before, hence no second log line.
    pointer({.dx = -2, .dy = 5});
    EXPECT_EQ(logText(), "0001-0002-02  02 00 ** ** ** 00 00 \n") << "motion is logged once";

    // Bit value 4 is the third button. The release that follows decodes to nothing, so the value
    // line still names button 3 afterwards.
    pointer({.buttons = 4});
    EXPECT_EQ(analyzer->elementInfo(), "Button:3  Wheel(v):0  Wheel(h):0  Int:0.00  KB:0");
    pointer({});
    EXPECT_EQ(analyzer->elementInfo(), "Button:3  Wheel(v):0  Wheel(h):0  Int:0.00  KB:0");
    const auto& log = analyzer->log();
    const size_t reds = std::count_if(log.begin(), log.end(), [](const QV221Segment& s) { return s.color == R; });
    EXPECT_EQ(reds, 2u) << "press and release each show the button byte red";
    EXPECT_EQ(logText(),
              "0001-0002-02  02 00 ** ** ** 00 00 \n"
              "0001-0002-02  02 04 ** ** ** 00 00 \n"
              "0001-0002-02  02 00 ** ** ** 00 00 \n");

    // Two tilts 0.4 s apart in virtual time.
    pointer({.pan = 1});
    session.runtime().advance(0.4);
    // The return to zero between the tilts neither replaces the line nor restarts the interval,
    // which stays 0.40.
    pointer({.pan = 0});
    pointer({.pan = 1});
    EXPECT_EQ(analyzer->elementInfo(), "Button:0  Wheel(v):0  Wheel(h):1  Int:0.40  KB:0");

    // A row switched off is shown but not logged.
    const size_t before = analyzer->log().size();
    auto* table = analyzer->mainWindow()->findChild<QTableWidget*>("reportList");
    // Column 2 of the table holds the tick box that decides whether this row is logged.
    table->item(0, 2)->setCheckState(Qt::Unchecked);
    pointer({.buttons = 1});
    EXPECT_EQ(analyzer->log().size(), before);
    EXPECT_EQ(rows()[0], "0001-0002-02 02 01 ** ** ** 00 00 ");
}

// The sheet is open before secure input is switched on and off, so the state has to be looked up
// as reports arrive, not once at opening.
TEST_F(Analyzer, KeyboardReportsAreMaskedWhileSecureInputIsOn) {
    sim::plugKeyboardInterface(mouse);
    analyzer->showAnalyzerWindow();
    // Boot keyboard layout: modifiers, a reserved byte, then six key slots. Usage 4 in the first
    // slot is the letter A. These reports have no id byte, so the mask covers all eight bytes.
    const Bytes keyA{0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes none(8, 0);
    session.windowServer().stream().setSecureEventInput(true);
    mouse.hid(1).sendInputReport(keyA);
    session.runtime().runPending();
    EXPECT_EQ(rows()[0], "0001-0006-00 ** ** ** ** ** ** ** ** ");
    mouse.hid(1).sendInputReport(none);
    session.runtime().runPending();
    EXPECT_EQ(analyzer->elementInfo(), "") << "no key usage reaches the line";

    session.windowServer().stream().setSecureEventInput(false);
    mouse.hid(1).sendInputReport(keyA);
    session.runtime().runPending();
    EXPECT_EQ(rows()[0], "0001-0006-00 00 00 04 00 00 00 00 00 ");
}

TEST_F(Analyzer, LogKeysPassThroughAndSaving) {
    analyzer->showAnalyzerWindow();
    analyzer->showLogWindow();
    auto* view = analyzer->logWindow()->findChild<QV221LogView*>();
    ASSERT_TRUE(view);
    pointer({.dx = 1});
    // Space writes a divider line into the log itself, so it is also part of what is saved later.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(logText(), "0001-0002-02  02 00 ** ** ** 00 00 \n--------------------\n");
    EXPECT_EQ(view->toPlainText().toStdString(), logText());
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(view->toPlainText().toStdString(), logText()) << "the log cannot be edited";

    // Return and the keypad's Enter both toggle the pause. The report sent in between is lost to
    // the log and is not added on resuming.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(analyzer->stopLogging);
    pointer({.buttons = 1});
    EXPECT_EQ(logText(), "0001-0002-02  02 00 ** ** ** 00 00 \n--------------------\n") << "paused";
    QTest::keyClick(view, Qt::Key_Enter);
    pointer({.buttons = 2});
    EXPECT_TRUE(logText().ends_with("--------------------\n0001-0002-02  02 02 ** ** ** 00 00 \n")) << logText();

    qvtest::TempDir out("log");
    // The file holds the RTF form at size 13. A target in a folder that does not exist makes save
    // return false.
    ASSERT_TRUE(analyzer->save(out.path() / kQV221logFileName));
    EXPECT_EQ(qvtest::readFile(out.path() / kQV221logFileName), QV221rtfOfLog(analyzer->log(), 13));
    EXPECT_FALSE(analyzer->save(out.path() / "missing" / "DeviceLog.rtf"));

    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(analyzer->log().empty());
    EXPECT_TRUE(view->toPlainText().isEmpty());

    // Entering with the pointer selects the system's own settings. Closing has to undo that
    // itself, since no leave event is sent here.
    analyzer->mouseEntered();
    analyzer->closeAnalyzerWindow();
    EXPECT_EQ(editing, (std::vector<std::string>{"Quorvel System", "(none)"}))
        << "closing under the pointer ends the pass-through";
    EXPECT_FALSE(analyzer->logWindow()->isVisible());
}

}  // namespace
