/*
 * Checks a window that downloads a ranking of pointer settings other users chose, lists it and
 * applies a chosen row. The first tests cover parsing, the request text and the reading of typed
 * fields without a window. The others drive one shared window: showing it asks for an agreement if
 * none is stored, then a download runs in a later pass of the loop, and its result becomes either
 * table rows or a message. Closing drops the list and, once sharing is agreed, sends an upload
 * command. The fixture acts as controller and as listener for those commands, and must release the
 * shared window after each test.
 */
#include "prefpane/sheets/recommended_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <vector>

#include "platform/events/event.h"
#include "prefpane/sheets/host_defaults.h"
#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/system.h"
#include "sim/window_server.h"
#include "windows_fixture.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Dereferences the result without a check, so it is meant for values that can be serialised.
std::string plistText(const Value& v) { return *platform::serializePlist(v, platform::PlistFormat::Xml); }

Value element(Value acc, Value sen, Value qty) { return Dictionary{{"Acc", acc}, {"Sen", sen}, {"Qty", qty}}; }

// Quantities fall from 100 to 1 and then start again at 100. Row 101 therefore has the same
// quantity as the first, not a higher one, and a list of 101 can fail by its length alone.
Array validRows(size_t n) {
    Array rows;
    for (size_t i = 0; i < n; ++i) rows.push_back(element(1.5, 800, 100 - static_cast<int>(i % 100)));
    return rows;
}

// Each bad case breaks a single rule, mostly just past a limit whose last good value is also
// tried: 1990 and 1991 for Sen, 20 and 20.5 for Acc, 100 and 101 for the count. One bad element
// rejects the whole answer, even after good ones.
TEST(RankingAnswer, BoundsAndShapesOfTheElements) {
    const std::string wrong = kVT838wrongDataMessage;
    const struct {
        const char* what;
        std::string body;
        std::string message;
    } cases[] = {
        {"101 elements", plistText(validRows(101)), wrong},
        {"100 elements", plistText(validRows(100)), kVT838listedMessage},
        {"Sen 1990", plistText(Array{element(1, 1990, 3)}), kVT838listedMessage},
        {"Sen 1991", plistText(Array{element(1, 1991, 3)}), wrong},
        {"Sen 4.9", plistText(Array{element(1, 4.9, 3)}), wrong},
        {"Acc 20", plistText(Array{element(20, 800, 3)}), kVT838listedMessage},
        {"Acc 20.5", plistText(Array{element(20.5, 800, 3)}), wrong},
        {"Acc -0.1", plistText(Array{element(-0.1, 800, 3)}), wrong},
        {"Qty 0", plistText(Array{element(1, 800, 0)}), wrong},
        {"a later Qty above the first", plistText(Array{element(1, 800, 3), element(1, 800, 4)}), wrong},
        {"missing Acc", plistText(Array{Dictionary{{"Sen", 800}, {"Qty", 1}}}), wrong},
        {"Acc as text", plistText(Array{element("1", 800, 1)}), wrong},
        {"Qty past 32 bits", plistText(Array{element(1, 800, int64_t{1} << 33)}), wrong},
        {"an element that is no dictionary", plistText(Array{element(1, 800, 2), Value(5)}), wrong},
        {"a dictionary root", plistText(Dictionary{{"Acc", 1}}), wrong},
        {"bytes that are no property list", "<html>gateway</html>", wrong},
        {"no elements", plistText(Array{}), kVT838notSharedMessage},
    };
    for (const auto& c : cases) {
        const VT838Ranking r = VT838parseRanking(c.body, false);
        EXPECT_EQ(r.message, c.message) << c.what;
        // Rows come with the listed message and with no other. An empty list is well formed but
        // still yields no rows, so callers must test for them before use.
        EXPECT_EQ(r.rows.has_value(), c.message == kVT838listedMessage) << c.what;
    }
}

TEST(RankingAnswer, RowsAreRankedAndRatedAgainstTheFirst) {
    Array answer{element(1.5, 800, 10), element(2, 900, 4), element(0, 1200, 7)};
    // The total travels inside an element, here the last one, and is handed on as text.
    answer.back().dictionary()->emplace("Tot", 321);
    const VT838Ranking normal = VT838parseRanking(plistText(answer), false);
    ASSERT_TRUE(normal.rows);
    // Ranks follow the order of the answer, not the quantities: 7 stays third behind 4. Ratings
    // compare each quantity with the first, so 10, 4 and 7 against 10 give 5, 2 and 3.
    EXPECT_EQ(*normal.rows, (std::vector<VT838Row>{{1, 1.5, 800, 5}, {2, 2, 900, 2}, {3, 0, 1200, 3}}));
    EXPECT_EQ(normal.total, "321");

    const VT838Ranking search = VT838parseRanking(plistText(answer), true);
    ASSERT_TRUE(search.rows);
    EXPECT_EQ((*search.rows)[1].ran, 4) << "search mode ranks by the number of users";

    // A huge first quantity keeps the rating within 1 to 5.
    const VT838Ranking big = VT838parseRanking(plistText(Array{element(1, 800, 2147483647), element(1, 800, 1)}),
                                               false);
    ASSERT_TRUE(big.rows);
    EXPECT_EQ((*big.rows)[0].rat, 5);
    EXPECT_EQ((*big.rows)[1].rat, 1);
}

TEST(RankingRequest, QueryAndSearchFieldReadings) {
    // The ids go out in decimal, so 0x046D becomes 1133 and 0xC52B becomes 50475. The flag decides
    // which of OS0 and OS1 carries a number; the other is 0.
    EXPECT_EQ(VT838rankingQuery({0x046D, 0xC52B, 7, "USB"}, true),
              "/driftel/xml/setting_rank.php?VID=1133&PID=50475&MID=7&Tra=USB&OS0=101200&OS1=0&Cnt=20");
    // An unescaped ampersand in the transport would start a new parameter, so it is sent as %26
    // and the slash as %2F.
    EXPECT_EQ(VT838rankingQuery({1, 2, 0, "a&b/c"}, false),
              "/driftel/xml/setting_rank.php?VID=1&PID=2&MID=0&Tra=a%26b%2Fc&OS0=0&OS1=101199&Cnt=20");

    // A text that begins with a digit is read as decimal up to the first other character, so 46d
    // gives 46, unless it starts with 0x. One that begins with a hex letter is read as hex.
    // Unreadable and negative texts give 0, and a number too large stops at the 32-bit maximum.
    const struct {
        const char* text;
        uint32_t value;
    } fields[] = {{"c52b", 50475}, {"46d", 46}, {" 12", 12}, {"0x46D", 1133},
                  {"", 0},         {"zz", 0},   {"-5", 0},   {"99999999999", 4294967295u}};
    for (const auto& f : fields) EXPECT_EQ(VT838readIdentityField(f.text), f.value) << f.text;
    // An empty field and the short form u both mean USB, b means Bluetooth, and other text is
    // passed on unchanged.
    EXPECT_EQ(VT838readTransport(""), "USB");
    EXPECT_EQ(VT838readTransport("u"), "USB");
    EXPECT_EQ(VT838readTransport("b"), "Bluetooth");
    EXPECT_EQ(VT838readTransport("x"), "x");
    // The prefpane component is exchanged wherever it stands in the identifier. An identifier
    // without it names no agent, and the result is empty.
    EXPECT_EQ(VT838agentForPane("vantorel.prefpane.Quorvel"), "vantorel.tarn.Quorvel");
    EXPECT_EQ(VT838agentForPane("vantorel.Driftel.prefpane"), "vantorel.Driftel.tarn");
    EXPECT_FALSE(VT838agentForPane("other.pane"));
}

// One call of applyRecommendedSens as the controller received it.
struct Applied {
    double sen, acc;
    const VT802DeviceClass* device;
};

// Fixture that is the window's controller. It keeps the settings it is told to apply and the
// commands that are posted, and answers downloads with two valid rows unless a test sets another
// reply.
class RecommendedWindow : public qvtest::WindowsTest, public VT838Controller {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        if (HasFatalFailure()) return;
        paneBundle = qvtest::makeModelBundle(dir.path() / "pane", false, "vantorel.prefpane.Quorvel");
        // These values reappear in the request as VID=1133, PID=50475, MID=0 and Tra=USB.
        device->setValue("vid", 0x046D);
        device->setValue("pid", 0xC52B);
        device->setValue("mid", 0);
        device->setValue("transport", "USB");
        // The shared window takes its controller and bundle from these class variables, so they
        // are set before a test shows it.
        VT838RecdWinClass::initClassVariablesWithController(this, &*paneBundle);
        ASSERT_EQ(
            VT824registerTARNNotification([this](const VT824Command& c) { commands.push_back(c); }, &registration), 0);
        Array answer{element(1.5, 800, 10), element(2, 900, 4)};
        answer.back().dictionary()->emplace("Tot", 57);
        server.answer(plistReply(Value(answer)));
    }
    // The window is shared through its class and the listener captures this fixture. Both have to
    // go before the fixture does, or the next test would meet a controller that no longer exists.
    void TearDown() override {
        VT838RecdWinClass::releaseSharedWindow();
        VT824removeTARNNotification(registration);
    }
    void applyRecommendedSens(double sensitivity, double acceleration, const VT802DeviceClass* d) override {
        applied.push_back({sensitivity, acceleration, d});
    }
    void agree() { platform::defaults::set(kVT838shareSettingsKey, Value(true), kPaneHostDefaultsDomain); }
    VT838RecdWinClass& win() { return VT838RecdWinClass::sharedWindow(); }
    QString message() { return win().msgText->text(); }
    // Runs the loop first because posted commands are delivered there, then keeps the upload
    // commands and writes each as receiver and sender.
    std::vector<std::string> uploads() {
        session.runtime().runPending();
        std::vector<std::string> out;
        for (const auto& c : commands)
            if (c.command == kVT824uploadCursorSpeedCmd) out.push_back(c.receiver.value_or("") + " from " + c.object);
        return out;
    }

    std::optional<platform::Bundle> paneBundle;
    std::vector<Applied> applied;
    std::vector<VT824Command> commands;
    VT824Registration registration{};
};

// The stored agreement is absent at the start, so showing the window puts up a question instead of
// a download.
TEST_F(RecommendedWindow, WithoutTheAgreementItAsksFirstAndCancelAsksNothing) {
    VT838RecdWinClass::sharedShow(device);
    auto& alerts = session.system().alerts();
    ASSERT_EQ(alerts.openSheets(), 1u);
    EXPECT_EQ(alerts.beeps(), 1);
    EXPECT_EQ(alerts.shown().back().alert.message, kVT838sharingMessage);
    EXPECT_EQ(alerts.shown().back().alert.buttons, (std::vector<std::string>{"Start Sharing", "Cancel"}));

    // Button indexes follow the list above: 1 is Cancel, 0 is Start Sharing. The second of virtual
    // time gives a wrongly started download the chance to show up.
    alerts.endSheet(1);
    session.runtime().advance(1.0);
    EXPECT_EQ(message(), kVT838sharingMessage);
    EXPECT_TRUE(server.targets().empty());
    VT838RecdWinClass::sharedClose();
    EXPECT_TRUE(uploads().empty()) << "no agreement and nothing shown: no upload";
    EXPECT_FALSE(win().isShown());
    // The agreement is given now so that it cannot be the reason for the silence; what holds the
    // request back is that the window is closed.
    agree();
    win().update();
    EXPECT_TRUE(server.targets().empty()) << "a closed window asks nothing";
}

TEST_F(RecommendedWindow, StartSharingDownloadsAppliesAndUploadsAtClosing) {
    VT838RecdWinClass::sharedShow(device);
    // The answer stores the agreement and schedules the download, which is why the server has seen
    // nothing on the next line.
    session.system().alerts().endSheet(0);
    EXPECT_TRUE(server.targets().empty()) << "the download waits for the next pass of the loop";
    session.runtime().runPending();
    EXPECT_EQ(platform::defaults::get(kVT838shareSettingsKey, kPaneHostDefaultsDomain), Value(true));
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(server.targets()[0],
              "/driftel/xml/setting_rank.php?VID=1133&PID=50475&MID=0&Tra=USB&OS0=101200&OS1=0&Cnt=20");
    EXPECT_EQ(message(), QString::fromUtf8(kVT838listedMessage));
    EXPECT_EQ(win().totalText->text(), "57");
    ASSERT_EQ(win().table->rowCount(), 2);
    EXPECT_EQ(win().table->item(1, 3)->text(), "2");

    // Row numbers start at 0, so 1 picks the second element with Sen 900 and Acc 2. With two rows,
    // 2 is out of range and must not reach the controller.
    win().applySetting(1);
    win().applySetting(2);  // past the list
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].sen, 900);
    EXPECT_EQ(applied[0].acc, 2);
    EXPECT_EQ(applied[0].device, device);

    VT838RecdWinClass::sharedClose();
    // The command is addressed to the agent whose name is derived from the pane's bundle
    // identifier, and it is posted once per closing.
    EXPECT_EQ(uploads(), (std::vector<std::string>{"vantorel.tarn.Quorvel from vantorel.prefpane.Quorvel"}));
    EXPECT_FALSE(win().recommendedList);
    EXPECT_FALSE(win().curDevice);
}

// Begins with a filled table, so the later row count shows that a failure clears old rows and does
// not leave them beside an error.
TEST_F(RecommendedWindow, FailuresEndAsMessagesWithAnEmptyTable) {
    agree();
    VT838RecdWinClass::sharedShow(device);
    session.runtime().advance(0.1);
    ASSERT_EQ(win().table->rowCount(), 2);

    server.answer({500, "busy", "text/plain", false});
    // A direct update has its result when it returns, so no loop pass is needed here, unlike after
    // showing the window. An HTTP status of 500 is reported as -1011, a bad server response.
    win().update();
    EXPECT_EQ(message(),
              "Failed to connect the server. Click the Recommend button to try again. (NSURLErrorDomain,-1011)");
    EXPECT_EQ(win().table->rowCount(), 0);

    server.answer(plistReply(Value(Array{element(1, 2000, 1)})));
    win().update();
    EXPECT_EQ(message(), kVT838wrongDataMessage);

    // The base address is read again for each request, so changing the stored default redirects
    // the open window. The refused connection gives -1004.
    qvtest::BoundPort refusing(false);
    platform::defaults::set(kVT836uploadBaseURLKey, refusing.url(), kQV724agentBundleIdentifier);
    win().update();
    EXPECT_EQ(message(),
              "Failed to connect the server. Click the Recommend button to try again. (NSURLErrorDomain,-1004)");

    // A device removed meanwhile is dropped.
    moc->deleteObject(device);
    win().update();
    EXPECT_EQ(message(), kVT838noDeviceMessage);
    EXPECT_FALSE(win().curDevice);
}

// Search mode looks up a typed identity instead of the chosen device, so it holds no current
// device and has nothing to apply settings to.
TEST_F(RecommendedWindow, OnlyShiftOpensTheSearchWhereNothingCanBeApplied) {
    agree();
    session.windowServer().stream().setKeyboardFlags(platform::kCGEventFlagMaskShift);
    VT838RecdWinClass::sharedShow(device);
    EXPECT_TRUE(win().searchMode);
    EXPECT_FALSE(win().curDevice);
    EXPECT_FALSE(win().vidText->isHidden());
    EXPECT_EQ(win().pidText->text(), "50475");
    // The fields start with the device's own ids. They are edited before the loop runs, and the
    // request takes what they hold at that moment.
    win().pidText->setText("c52b");
    win().vidText->setText("46d");
    win().transportText->setText("b");
    session.runtime().advance(0.1);
    EXPECT_EQ(server.targets().back(),
              "/driftel/xml/setting_rank.php?VID=46&PID=50475&MID=0&Tra=Bluetooth&OS0=101200&OS1=0&Cnt=20");
    // After the request the fields show what was really asked for: 46d has become 46 and b has
    // become Bluetooth.
    EXPECT_EQ(win().vidText->text(), "46");
    EXPECT_EQ(win().transportText->text(), "Bluetooth");
    EXPECT_EQ(win().table->item(1, 0)->text(), "4") << "the number of users in place of the rank";
    win().applySetting(0);
    EXPECT_TRUE(applied.empty());
    VT838RecdWinClass::sharedClose();

    // Shift together with Command is not Shift alone. The same shared window has to leave search
    // mode again, hide the fields and take the device back.
    session.windowServer().stream().setKeyboardFlags(platform::kCGEventFlagMaskShift |
                                                     platform::kCGEventFlagMaskCommand);
    VT838RecdWinClass::sharedShow(device);
    EXPECT_FALSE(win().searchMode);
    EXPECT_TRUE(win().vidText->isHidden());
    session.runtime().advance(0.1);
    EXPECT_EQ(win().curDevice, device);
}

}  // namespace
