/*
 * Checks how mice of many vendors deliver buttons beyond the standard ones, first in the bare
 * report parsers and then through whole simulated devices. A parser turns one input report into a
 * button mask, or into nothing if the report is not its own. In the device tests a mouse is
 * plugged, its actions are switched on, and its first pointer report starts the setup, which looks
 * for a keyboard interface or has the pointer interface's reports parsed. After that, differences
 * between successive masks become clicks in controller.clicks. Work is queued, so runPending has
 * to run before results are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "agent/device/extra_buttons.h"
#include "device_fixture.h"
#include "sim/descriptors.h"

using platform::Value;
namespace eb = extra_buttons;

namespace {

using Bytes = std::vector<uint8_t>;
using Parse = std::function<std::optional<uint32_t>(eb::Report)>;

// Button n is bit n, so buttons({5}) is 0x20 and buttons({5, 6}) is 0x60.
uint32_t buttons(std::initializer_list<int> list) {
    uint32_t b = 0;
    for (int n : list) b |= uint32_t(1) << n;
    return b;
}

struct ParseCase {
    const char* what;
    Parse parse;
    Bytes report;
    // Nothing and 0 are different answers: nothing means the report is not taken, while 0 means it
    // is taken and no button is down, which releases what was held.
    std::optional<uint32_t> expected;
};

// Every parser reads its own layout, and nothing of a report that is not
// one of its button reports or that ends early.
TEST(ExtraButtonParsers, ReportsGiveTheirButtons) {
    // Binds the report id, so that parsers with different parameters all fit Parse. An id of 0
    // stands for an interface that does not number its reports.
    auto keyboard = [](auto f, uint32_t id = 0) { return [f, id](eb::Report r) { return f(r, id); }; };
    // The same for parsers whose key layout also depends on the product id.
    auto withPID = [](auto f, uint32_t id, uint32_t pid) {
        return [f, id, pid](eb::Report r) { return f(r, id, pid); };
    };
    // Bytes that must be ignored often hold a code that would count elsewhere. With report id 1
    // the Naga's keys start at byte 3, so in {1, 0, 0x1E, 0x1F, 0x21} the 0x1E is skipped and
    // buttons 6 and 8 remain. Short reports differ by layout: a key list gives what it has, so an
    // empty Naga report is 0, while layouts with fixed places, such as the Scimitar's or the Rival
    // 500's, give nothing.
    const ParseCase cases[] = {
        {"naga: side button 1", keyboard(eb::razerNaga2014), {0, 0, 0x1E, 0, 0, 0, 0, 0}, buttons({5})},
        {"naga: number and keypad key of one button",
         keyboard(eb::razerNaga2014),
         {0, 0, 0x1E, 0x59, 0, 0, 0, 0},
         buttons({5})},
        {"naga: last keys", keyboard(eb::razerNaga2014), {0, 0, 0x27, 0x56, 0x2E, 0x62, 0, 0}, buttons({14, 15, 16})},
        {"naga: a 0 ends the list", keyboard(eb::razerNaga2014), {0, 0, 0, 0x1E, 0, 0, 0, 0}, 0},
        {"naga: with a report id one byte on",
         keyboard(eb::razerNaga2014, 1),
         {1, 0, 0x1E, 0x1F, 0x21, 0, 0, 0, 0},
         buttons({6, 8})},
        {"naga: the list ends with the report", keyboard(eb::razerNaga2014), {0, 0, 0x1E}, buttons({5})},
        {"naga hex 0x0036: keypad",
         withPID(eb::razerNagaHex, 0, 0x0036),
         {0, 0, 0x5E, 0x24, 0, 0, 0, 0},
         buttons({10})},
        {"naga hex 0x0050: seven buttons",
         withPID(eb::razerNagaHex, 0, 0x0050),
         {0, 0, 0x24, 0x59, 0, 0, 0, 0},
         buttons({11})},
        {"mamba: bytes 3 to 8",
         keyboard([](eb::Report r, uint32_t) { return eb::razerMamba2012(r); }),
         {0, 0, 0x2C, 0x01, 0x01, 0x01, 0x01, 0x01, 0x88},
         buttons({6})},
        {"allreli: code of report 3", keyboard(eb::allreliM910, 3), {3, 0x23, 0}, buttons({7})},
        {"allreli: any other code releases", keyboard(eb::allreliM910, 3), {3, 0x01, 0}, 0},
        {"allreli: another report", keyboard(eb::allreliM910, 4), {4, 0xEA, 0}, std::nullopt},
        {"etekcity", keyboard(eb::etekcityM910, 3), {3, 0xEA, 0}, buttons({6})},
        {"asus: byte 9 is a key",
         [](eb::Report r) { return eb::asusSpatha(r); },
         {0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0},
         buttons({6})},
        {"asus",
         [](eb::Report r) { return eb::asusSpatha(r); },
         {0, 0, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x04, 0x04, 0x24},
         buttons({6, 7, 8, 9, 10, 11})},
        {"contour: a 0 does not end the list",
         [](eb::Report r) { return eb::contourRollerMouseRed(r); },
         {0, 0, 0, 0x19, 0, 0, 0, 0x06},
         buttons({3, 4})},
        {"funtech",
         [](eb::Report r) { return eb::funtech19Keys(r); },
         {0, 0, 0x27, 0x1E, 0, 0, 0, 0},
         buttons({5, 14})},
        {"redragon: modifier bits",
         withPID(eb::redragonM902, 0, 0xFC01),
         {0x07, 0, 0, 0, 0, 0, 0, 0},
         buttons({5, 6, 7})},
        {"redragon 0xFC0B: Left Alt is button 3",
         withPID(eb::redragonM902, 0, 0xFC0B),
         {0x04, 0, 0, 0, 0, 0, 0, 0},
         buttons({3})},
        {"redragon 0xFA56: Left Shift is button 5", withPID(eb::redragonM902, 0, 0xFA56), {0x02, 0, 0}, buttons({5})},
        {"redragon: a report with an id", withPID(eb::redragonM902, 1, 0xFC01), {1, 0x04, 0}, std::nullopt},
        {"roccat",
         [](eb::Report r) { return eb::roccatNyth(r); },
         {0, 0, 0x2D, 0x2E, 0x20, 0, 0, 0},
         buttons({7, 15, 16})},
        {"speedlink: byte 2 set", [](eb::Report r) { return eb::speedLinkDecus(r); }, {1, 0, 5}, buttons({3})},
        {"speedlink: byte 2 clear", [](eb::Report r) { return eb::speedLinkDecus(r); }, {1, 0, 0}, buttons({4})},
        {"speedlink: another report releases", [](eb::Report r) { return eb::speedLinkDecus(r); }, {2, 0, 5}, 0},
        {"steelseries: odd and even keys", keyboard(eb::steelSeries), {0, 0, 0x1F, 0x22, 0, 0, 0, 0}, buttons({5, 6})},
        {"scimitar: all fourteen",
         [](eb::Report r) { return eb::corsairScimitar(r); },
         {0x03, 0xE0, 0xFF, 0x3F},
         buttons({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"scimitar: byte 1 and the 16-bit value do not carry into each other",
         [](eb::Report r) { return eb::corsairScimitar(r); },
         {0x03, 0xE0, 0x01, 0x00},
         buttons({3, 4, 5})},
        {"scimitar: another report",
         [](eb::Report r) { return eb::corsairScimitar(r); },
         {0x01, 0xE0, 0xFF, 0x3F},
         std::nullopt},
        {"scimitar: short", [](eb::Report r) { return eb::corsairScimitar(r); }, {0x03, 0xE0, 0xFF}, std::nullopt},
        {"samsung", [](eb::Report r) { return eb::samsungETMP900D(r); }, {0x05, 0xFF}, buttons({3})},
        {"samsung: another report", [](eb::Report r) { return eb::samsungETMP900D(r); }, {0x01, 0xFF}, std::nullopt},
        {"rgo", [](eb::Report r) { return eb::rgoTools(r); }, {0, 0xFF}, buttons({3, 4})},
        {"platinum", [](eb::Report r) { return eb::platinumBT8Button(r); }, {0, 0xC1}, buttons({5, 6})},
        {"rival 500",
         [](eb::Report r) { return eb::steelSeriesRival500(r); },
         {0, 0, 0, 0, 0, 0, 0, 0x80, 0x27},
         buttons({8, 9, 10, 11, 12})},
        {"rival 500: short",
         [](eb::Report r) { return eb::steelSeriesRival500(r); },
         {0, 0, 0, 0, 0, 0, 0, 0x80},
         std::nullopt},
        {"rival 700: keeps bit 7",
         [](eb::Report r) { return eb::steelSeriesRival700(r); },
         {0, 0, 0, 0, 0, 0, 0, 0xFF},
         0xFCu},
        {"cyborg", [](eb::Report r) { return eb::madCatzCyborgMMO7(r); }, {0, 0, 0x3C}, buttons({18, 19, 20, 21})},
        {"slimblade", [](eb::Report r) { return eb::kensingtonSlimbladeTB(r); }, {0, 0, 0, 0, 0xFF}, buttons({2, 3})},
        {"slimblade: short", [](eb::Report r) { return eb::kensingtonSlimbladeTB(r); }, {0, 0, 0, 0}, std::nullopt},
        {"elecom: bits above 5 of byte 1", [](eb::Report r) { return eb::elecom(r, 1, 0xE0); }, {1, 0xFF}, 0xE0u},
        {"empty report", keyboard(eb::razerNaga2014), {}, 0},
    };
    // EXPECT lets the remaining cases run after a failure, and the name printed with it tells
    // which one failed.
    for (const ParseCase& c : cases) EXPECT_EQ(c.parse(c.report), c.expected) << c.what;
}

TEST(ExtraButtonParsers, SculptComfortPressesAndReleasesTheLastButton) {
    using S = eb::SculptState;
    // The parser keeps no state of its own: it takes the last state and returns the next. The code
    // is in byte 3 of report 0x16.
    auto step = [](S last, uint8_t code) { return eb::microsoftSculptComfort(Bytes{0x16, 0, 0, code}, last); };
    // Compares field by field.
    auto same = [](S a, S b) { return a.button == b.button && a.pressed == b.pressed; };
    EXPECT_TRUE(same(step({}, 0x31), {3, true}));
    EXPECT_TRUE(same(step({}, 0x30), {4, true}));
    EXPECT_TRUE(same(step({}, 0x29), {5, true}));
    // Code 0 does not say which button was let go, so the remembered one is released: {3, true}
    // becomes {3, false}.
    EXPECT_TRUE(same(step({3, true}, 0), {3, false}));
    EXPECT_TRUE(same(step({}, 0), {}));  // nothing pressed yet
    // An unknown code is no release; button 3 stays down.
    EXPECT_TRUE(same(step({3, true}, 0x42), {3, true}));
    // A report with another id, or one that ends before byte 3, leaves the state as it was.
    EXPECT_TRUE(same(eb::microsoftSculptComfort(Bytes{0x15, 0, 0, 0x31}, {}), {}));
    EXPECT_TRUE(same(eb::microsoftSculptComfort(Bytes{0x16, 0, 0}, {}), {}));
}

// --- devices

using Click = std::pair<uint64_t, bool>;

// Plugs vendor mice, sends raw reports to them and collects the clicks that come out. Interface 0
// is the pointer; a keyboard interface, where a test adds one, is the last.
class Vendors : public qvtest::MouseFixture {
protected:
    // A mouse of the vendor, with actions on (pending 0x01).
    std::shared_ptr<MouseClass> activate(const sim::PluggedDevice& device) {
        // Switching actions on does not finish the setup, which waits for a pointer report, so a
        // test can still move the clock or add an interface in between.
        auto mouse = make(device);
        if (mouse) mouse->activateDeviceAction(true);
        return mouse;
    }
    // ... and its setup done by its first pointer report.
    std::shared_ptr<MouseClass> setUp(const sim::PluggedDevice& device) {
        // A keyboard interface that the model needs must be plugged before this call, or the
        // setup's first look will not find it. Not to be confused with the fixture's SetUp.
        auto mouse = activate(device);
        device.sendPointer({.dx = 1});
        runPending();
        return mouse;
    }
    sim::PluggedDevice plug(uint16_t vid, uint16_t pid, int buttons = 5) {
        sim::PlugOptions options;
        options.vendorID = vid;
        options.productID = pid;
        return sim::plugUsbMouse(session.devices(), buttons, options);
    }
    void pointer(const sim::PluggedDevice& device, Bytes report) {
        device.hid(0).sendInputReport(report);
        runPending();
    }
    void keys(const sim::PluggedDevice& device, Bytes report) {
        // Takes the last interface, so this reaches the keyboard only after one was plugged; with
        // none it would be the pointer.
        device.hid(device.interfaces.size() - 1).sendInputReport(report);
        runPending();
    }
    // Empties the list as well, so each comparison sees only the clicks since the one before.
    std::vector<Click> takeClicks() {
        std::vector<Click> out;
        for (auto& c : controller.clicks) out.emplace_back(c.button, c.pressed);
        controller.clicks.clear();
        return out;
    }
    bool silenced(const sim::PluggedDevice& device) {
        // Silencing is done by a key mapping set on the interface's service, so it can be read
        // back from the registry without sending a key.
        return session.devices().property(device.interfaces.back().pointing, "HIDKeyMapping") ==
               Value(MouseClass::keyboardMap());
    }
    // For entries whose place in the stack is not fixed by the test; the entry must match as a
    // whole.
    static bool stackHas(const VT810ErrorEntries& stack, const std::string& entry) {
        return std::find(stack.begin(), stack.end(), entry) != stack.end();
    }
};

TEST_F(Vendors, NagaSideButtonsComeFromItsSilencedKeyboardInterface) {
    auto plugged = plug(0x1532, 0x0015);
    auto mouse = activate(plugged);
    // The keyboard interface joins a moment after the pointer.
    advance(0.1);
    plugged.sendPointer({.dx = 1});
    runPending();
    // Only 0.1 s has passed, so the missing interface is still waited for and the setup stays
    // pending. The next pointer report tries again.
    EXPECT_EQ(mouse->deviceStatus, kVT400setupFull);
    sim::plugKeyboardInterface(plugged);
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(mouse->deviceStatus, 0u);
    ASSERT_TRUE(mouse->kbInterface);
    EXPECT_TRUE(silenced(plugged));

    // Cleared because the pointer reports above may have set it; what is found below then comes
    // from the key report.
    controller.last = nullptr;
    keys(plugged, {0, 0, 0x1E, 0x59, 0, 0, 0, 0});
    EXPECT_EQ(controller.last, mouse.get());  // the click is this device's
    // The masks run 0x20, 0x60, 0. Both keys of the first report belong to button 5 and make one
    // press; here 5 stays down and 6 is added; the empty report releases both, the lower button
    // first.
    keys(plugged, {0, 0, 0x1E, 0x1F, 0, 0, 0, 0});
    keys(plugged, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{5, true}, {6, true}, {5, false}, {6, false}}));

    // Switching off has to undo both halves: the mapping is taken back, so the keys type again,
    // and the reports no longer make clicks.
    mouse->activateDeviceAction(false);
    EXPECT_FALSE(silenced(plugged));
    keys(plugged, {0, 0, 0x1E, 0, 0, 0, 0, 0});
    EXPECT_TRUE(takeClicks().empty());
}

// Each keyboard model is reached by its ids, finds and silences its keyboard
// interface, and reads its own layout there.
TEST_F(Vendors, KeyboardModels) {
    struct Case {
        uint16_t vid, pid;
        bool reportIDs;  // the keyboard interface numbers its reports
        Bytes keys;
        Click first;
    };
    // The codes sit where only the right layout finds them: byte 3 for 0x1532:0x0025, byte 7 for
    // 0x0B33:0x1000. Vendor 0x04D9 appears twice, once with numbered consumer reports and once
    // with modifier bits in byte 0, so the product id has to decide.
    const Case cases[] = {
        {0x1532, 0x0036, false, {0, 0, 0x5E, 0, 0, 0, 0, 0}, {10, true}},
        {0x1532, 0x0025, false, {0, 0, 0, 0x87, 0, 0, 0, 0}, {5, true}},
        {0x04D9, 0xA09F, true, {3, 0xE9, 0}, {6, true}},
        {0x04D9, 0xFC06, false, {0x01, 0, 0, 0, 0, 0, 0, 0}, {6, true}},
        {0x0B05, 0x181C, false, {0, 0, 0x2E, 0, 0, 0, 0, 0}, {11, true}},
        {0x0B33, 0x1000, false, {0, 0, 0, 0, 0, 0, 0, 0x19}, {4, true}},
        {0x12C9, 0x1234, false, {0, 0, 0x27, 0, 0, 0, 0, 0}, {14, true}},
        {0x1E7D, 0x2E7D, false, {0, 0, 0x2E, 0, 0, 0, 0, 0}, {16, true}},
        {0x1EA7, 0x1006, false, {1, 0, 5, 0, 0, 0, 0, 0}, {3, true}},
        {0x1038, 0x1234, false, {0, 0, 0x1F, 0, 0, 0, 0, 0}, {6, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.vid << ":" << c.pid);
        auto plugged = plug(c.vid, c.pid);
        sim::plugKeyboardInterface(plugged);
        // The descriptor declares numbered reports and must be in place before the setup opens the
        // interface; the parser's offsets depend on it.
        if (c.reportIDs) plugged.hid(1).setDescriptor(sim::descriptors::consumerControl());
        auto mouse = setUp(plugged);
        EXPECT_EQ(mouse->deviceStatus, 0u);
        EXPECT_TRUE(silenced(plugged));
        controller.last = nullptr;
        keys(plugged, c.keys);
        EXPECT_EQ(controller.last, mouse.get());
        // Only a press is sent, and taking the clicks leaves the list empty for the next model.
        EXPECT_EQ(takeClicks(), std::vector<Click>{c.first});
    }
}

// The Rival 700 only silences its keys; its buttons are in the pointer
// report, where bit 7 of byte 7 is no button.
TEST_F(Vendors, Rival700SilencesItsKeysAndReadsThePointerReport) {
    auto plugged = plug(0x1038, 0x1700);
    sim::plugKeyboardInterface(plugged);
    auto mouse = setUp(plugged);
    EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll);
    EXPECT_TRUE(silenced(plugged));
    EXPECT_EQ(plugged.hid(1).openDevices(), 0);  // silenced, not read
    // 0x84 is bits 2 and 7, and only button 2 is posted. In 0x04 button 2 is still held, so
    // nothing happens; 0x40 releases 2 and presses 6.
    pointer(plugged, {1, 0, 0, 0, 0, 0, 0, 0x84});
    pointer(plugged, {1, 0, 0, 0, 0, 0, 0, 0x04});
    pointer(plugged, {1, 0, 0, 0, 0, 0, 0, 0x40});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{2, true}, {2, false}, {6, true}}));
}

TEST_F(Vendors, NagaTakesOnlyTheKeyboardInterfaceWithEightByteReports) {
    auto plugged = plug(0x1532, 0x0040);
    sim::plugKeyboardInterface(plugged);
    // The one thing that differs from an interface the Naga would take. It is set before actions
    // go on, so the setup sees no other size.
    session.devices().setProperty(plugged.interfaces.back().hidDevice, "MaxInputReportSize", Value(9));
    auto mouse = activate(plugged);
    // Just past the 0.3 s wait: by now the setup gives up on the interface and finishes without
    // one, where earlier it would still be pending.
    advance(0.31);
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_FALSE(mouse->kbInterface);
    EXPECT_EQ(mouse->deviceStatus, 0u);
}

// How long a keyboard interface may take to join: at most 0.3 s for the
// models of one shape, less than 0.3 s for the Surface Precision.
TEST_F(Vendors, KeyboardInterfaceWaitEndsAtItsEdge) {
    struct Case {
        uint16_t vid, pid;
        double after;
        bool waits;
    };
    // The edge itself is what differs: at exactly 0.3 s the models 0x0024 and 0xF789 still wait,
    // while 0x0822 and 0x0821 have stopped. A microsecond on either side pins the comparison down.
    const Case cases[] = {
        {0x1532, 0x0024, 0.299999, true}, {0x1532, 0x0024, 0.3, true},       {0x1532, 0x0024, 0.300001, false},
        {0x0A5C, 0xF789, 0.3, true},      {0x0A5C, 0xF789, 0.300001, false},  // pointer shape, keys only silenced
        {0x045E, 0x0822, 0.299999, true}, {0x045E, 0x0822, 0.3, false},      {0x045E, 0x0821, 0.3, false},
    };
    for (const Case& c : cases) {
        auto plugged = plug(c.vid, c.pid);
        auto mouse = activate(plugged);
        // No report is sent before this, so the wait cannot be counted from the first pointer
        // report; it is already running.
        advance(c.after);
        plugged.sendPointer({.dx = 1});
        runPending();
        // A pending status means that the setup is still waiting; 0 means that it ended without
        // the interface.
        EXPECT_EQ(mouse->deviceStatus, c.waits ? kVT400setupFull : 0u) << std::hex << c.pid << " " << c.after;
        EXPECT_EQ(VT810takeErrorBuf()[0], "");  // nothing went wrong
        advance(1);
    }
}

TEST_F(Vendors, KeyboardInterfaceTheDeviceRefusesLeavesAMouseWithoutExtraButtons) {
    auto plugged = plug(0x12C9, 0x0001);
    sim::plugKeyboardInterface(plugged);
    // Another client holds the interface, so opening it fails with kIOReturnExclusiveAccess.
    plugged.hid(1).setHeldExclusively(true);
    auto mouse = setUp(plugged);  // not the end of the agent
    EXPECT_EQ(mouse->deviceStatus, 0u);
    const auto stack = VT810takeErrorBuf();
    // The first entry is the code of the failed step. The system's own error is somewhere below
    // it, so it is searched for and not indexed.
    EXPECT_EQ(stack[0], "697.0659");
    EXPECT_TRUE(stackHas(stack, std::to_string(platform::kIOReturnExclusiveAccess)));
    plugged.sendPointer({.dx = 1});
    runPending();
    EXPECT_EQ(controller.last, mouse.get());  // still a mouse
}

TEST_F(Vendors, KeyboardInterfaceUnpluggedWhileInUse) {
    auto plugged = plug(0x1E7D, 0x2E7D);
    sim::plugKeyboardInterface(plugged);
    auto mouse = setUp(plugged);
    // 0x2D is button 15, which is left held as the interface goes away.
    keys(plugged, {0, 0, 0x2D, 0, 0, 0, 0, 0});
    // Taken before the removal, so that the test still has a handle to send through once the
    // registry entry is gone.
    sim::HidInterface keyboard = plugged.hid(1);
    session.devices().removeEntry(session.devices().parent(plugged.interfaces[1].hidDevice));
    runPending();
    // This report would release button 15. The click list shows the press alone, so a report from
    // a removed interface is not taken.
    keyboard.sendInputReport(Bytes{0, 0, 0, 0, 0, 0, 0, 0});
    runPending();
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{15, true}}));
    // Switching off must also work with the keyboard gone, and must leave no state behind.
    mouse->activateDeviceAction(false);
    EXPECT_EQ(mouse->setupData.uint32A, 0u);
}

TEST_F(Vendors, ConsumerCodesOfTheEtekcity) {
    auto plugged = plug(0x1D57, 0xFA60);
    sim::plugConsumerInterface(plugged);
    auto mouse = setUp(plugged);
    ASSERT_TRUE(mouse->kbInterface);
    // One code is reported at a time, so 0xEA after 0xE9 means both that button 5 is up and that
    // button 6 is down. The release comes first.
    keys(plugged, {3, 0xE9, 0x00});
    keys(plugged, {3, 0xEA, 0x00});
    keys(plugged, {3, 0x00, 0x00});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{5, true}, {5, false}, {6, true}, {6, false}}));
}

TEST_F(Vendors, RedragonModifierKeysAsButtons) {
    auto plugged = plug(0x04D9, 0xFC0B);
    sim::plugKeyboardInterface(plugged);
    auto mouse = setUp(plugged);
    // The key arrives as a modifier bit in byte 0, not as a code in the key list; for this product
    // bit 0x04 is button 3.
    keys(plugged, {0x04, 0, 0, 0, 0, 0, 0, 0});
    keys(plugged, {0x00, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{3, true}, {3, false}}));
}

TEST_F(Vendors, SculptComfortGetsItsFeatureReportAndPostsItsSideButtons) {
    auto plugged = plug(0x045E, 0x07A2);
    auto mouse = setUp(plugged);
    // The setup has to send exactly one request. The size is asserted first because the lines
    // below index into the list.
    const auto requests = plugged.hid(0).requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, platform::kIOHIDReportTypeFeature);
    EXPECT_EQ(requests[0].thread, std::this_thread::get_id());  // inside the report callback
    EXPECT_EQ(requests[0].bytes, (Bytes{0x22, 0xD0, 0x08, 0x06, 0x01, 0x01, 0x08, 0x10}));
    // There is no keyboard interface to read here: the side buttons come in on the pointer's own
    // interface, so its reports have to be parsed.
    EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll);

    // Report 0x16 is no pointer report, and is taken all the same.
    for (uint8_t code : {0x31, 0x00, 0x00, 0x29, 0x30, 0x00}) pointer(plugged, {0x16, 0, 0, code});
    // The second 0x00 finds nothing pressed and posts nothing. 0x30 straight after 0x29 presses
    // button 4 with no release in between, and the final 0x00 releases 4, the last one pressed.
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{3, true}, {3, false}, {5, true}, {4, true}, {4, false}}));
    EXPECT_EQ(plugged.hid(0).requests().size(), 1u);  // sent once
}

// A refused report is the device's failure: pushed, and the mouse goes on
// with its side buttons parsed; a mouse unplugged as it is sent owes nothing.
TEST_F(Vendors, SculptComfortThatRefusesTheReportStillParses) {
    for (platform::IOReturn answer : {platform::kIOReturnNotResponding, platform::kIOReturnNoDevice}) {
        auto plugged = plug(0x045E, 0x07A2);
        // Installed before the setup, which is when the report is sent. The answer is captured by
        // value, since the responder outlives this statement.
        plugged.hid(0).setResponder(
            [answer](sim::HidInterface&, const sim::HidRequest&, std::vector<uint8_t>&) { return answer; });
        auto mouse = setUp(plugged);
        const auto stack = VT810takeErrorBuf();
        if (answer == platform::kIOReturnNoDevice) {
            EXPECT_EQ(stack[0], "");
        } else {
            // The stack has a fixed order here: a code, the device's answer as a decimal number,
            // then another code.
            EXPECT_EQ(stack[0], "400.0746");
            EXPECT_EQ(stack[1], std::to_string(answer));
            EXPECT_EQ(stack[2], "617.0076");
        }
        // Both answers end in the same state, so the parsing of side buttons does not depend on
        // the report having been accepted.
        EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll);
        pointer(plugged, {0x16, 0, 0, 0x31});
        EXPECT_EQ(takeClicks(), (std::vector<Click>{{3, true}})) << answer;
    }
}

TEST_F(Vendors, SurfacePrecisionThumbButton) {
    // 0x0822: on the keyboard interface, report 2; the click is not made this
    // device's.
    auto keyboardModel = plug(0x045E, 0x0822);
    sim::plugKeyboardInterface(keyboardModel);
    keyboardModel.hid(1).setDescriptor(sim::descriptors::consumerControl());  // reports with ids
    auto a = setUp(keyboardModel);
    EXPECT_EQ(a->deviceStatus, 0u);
    EXPECT_TRUE(silenced(keyboardModel));
    // Cleared after the setup's pointer report, so that the null checked below means the key
    // reports did not set it.
    controller.last = nullptr;
    // The repeated {2, 1} makes no second press, and {1, 0} belongs to another report and must not
    // count as a release; only {2, 0} ends the click.
    keys(keyboardModel, {2, 1});
    keys(keyboardModel, {2, 1});
    keys(keyboardModel, {1, 0});
    keys(keyboardModel, {2, 0});
    EXPECT_EQ(controller.last, nullptr);
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{5, true}, {5, false}}));

    // 0x0821: keys only silenced, the button in pointer report 2.
    auto pointerModel = plug(0x045E, 0x0821);
    sim::plugKeyboardInterface(pointerModel);
    auto b = setUp(pointerModel);
    // Another status than the first model's 0, since here the pointer reports have to be parsed.
    EXPECT_EQ(b->deviceStatus, kVT400setupParseAll);
    EXPECT_TRUE(silenced(pointerModel));
    pointer(pointerModel, {2, 1, 0, 0});
    pointer(pointerModel, {2, 0, 0, 0});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{5, true}, {5, false}}));
}

TEST_F(Vendors, ElecomButtonsAboveTheDeclaredOnes) {
    auto plugged = sim::plugExtraButtonMouse(session.devices(), 0x056E, 0x00E3, 5);
    auto mouse = setUp(plugged);
    // intA is the byte that holds the buttons, one further on because the reports carry an id.
    // intB is the number declared, and intC masks the bits above it: with five declared, bits 5 to
    // 7, or 0xE0.
    EXPECT_EQ(mouse->setupData.intA, 1);
    EXPECT_EQ(mouse->setupData.intB, 5);
    EXPECT_EQ(mouse->setupData.intC, 0xE0);
    // Bit 0 of 0xE1 is a declared button and makes no click here; 5, 6 and 7 go down. 0x40 keeps 6
    // and releases the other two.
    pointer(plugged, {1, 0xE1, 0, 0, 0, 0, 0, 0});
    pointer(plugged, {1, 0x40, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{5, true}, {6, true}, {7, true}, {5, false}, {7, false}}));

    // Declaring no count: eight buttons, none extra; no report id: byte 0.
    auto boot = sim::plugExtraButtonMouse(session.devices(), 0x056E, 0x0061, 0);
    auto other = setUp(boot);
    EXPECT_EQ(other->setupData.intA, 0);
    EXPECT_EQ(other->setupData.intB, 8);
    EXPECT_EQ(other->setupData.intC, 0);
    // All eight bits are set, but with a mask of 0 none of them is an extra button.
    pointer(boot, {0xFF, 0, 0, 0});
    EXPECT_TRUE(takeClicks().empty());
}

TEST_F(Vendors, PointerReportModels) {
    struct Case {
        uint16_t vid, pid;
        bool anyReportID;  // its button reports are no pointer reports
        Bytes press, release;
        std::vector<Click> clicks;
    };
    // Worked for 0x1B1C:0x1B1E: 0x20 in byte 1 is button 3, and bytes 2 and 3 are read low byte
    // first as 0x0800, whose bit 11 is button 16. For 0x047D:0x2041 the low two bits of byte 4 are
    // buttons 2 and 3.
    const Case cases[] = {
        {0x047D, 0x2041, true, {7, 0, 0, 0, 0x03}, {7, 0, 0, 0, 0x00}, {{2, true}, {3, true}, {2, false}, {3, false}}},
        {0x0738, 0x1713, false, {1, 0, 0xC4, 0}, {1, 0, 0x00, 0}, {{18, true}, {18, false}}},  // bits 6, 7 post nothing
        {0x1B1C, 0x1B1E, true, {3, 0x20, 0x00, 0x08}, {3, 0, 0, 0}, {{3, true}, {16, true}, {3, false}, {16, false}}},
        {0x04E8, 0xA004, true, {5, 0x01}, {5, 0x00}, {{3, true}, {3, false}}},
        {0x0603, 0x0001, false, {1, 0x10, 0, 0}, {1, 0, 0, 0}, {{4, true}, {4, false}}},
        {0x1038, 0x170E, false, {1, 0, 0, 0, 0, 0, 0, 0, 0x20}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {{12, true}, {12, false}}},
    };
    for (const Case& c : cases) {
        auto plugged = plug(c.vid, c.pid);
        auto mouse = activate(plugged);
        // The setup's own report: parsed by none.
        if (c.anyReportID)
            plugged.sendPointer({.dx = 1}), runPending();
        else
            pointer(plugged, c.press);
        EXPECT_EQ(mouse->deviceStatus, kVT400setupParseAll) << std::hex << c.pid;
        EXPECT_TRUE(takeClicks().empty()) << std::hex << c.pid;
        // The press is sent twice: the second is equal to the first and must add no click, as only
        // changes are posted.
        pointer(plugged, c.press);
        pointer(plugged, c.press);
        pointer(plugged, c.release);
        EXPECT_EQ(takeClicks(), c.clicks) << std::hex << c.pid;
    }
}

TEST_F(Vendors, UnknownProductsOweNothing) {
    // Each vendor also occurs above with a supported product, so the vendor id alone must not be
    // enough to choose a model.
    const std::pair<uint16_t, uint16_t> products[] = {{0x045E, 0x0040}, {0x1532, 0x0016}, {0x0738, 0x1714},
                                                      {0x047D, 0x2048}, {0x1B1C, 0x1B1F}, {0x1EA7, 0x0064}};
    for (auto [vid, pid] : products) {
        auto plugged = plug(vid, pid);
        auto mouse = activate(plugged);
        plugged.sendPointer({.dx = 1});
        runPending();
        // The setup is over with the first pointer report. No keyboard interface was plugged, so a
        // pending status would mean that the mouse was taken for a model that waits for one.
        EXPECT_EQ(mouse->deviceStatus, 0u) << std::hex << vid << ":" << pid;
        EXPECT_TRUE(plugged.hid(0).requests().empty());
    }
}

// Switching actions off clears the model's state: switched on again, the
// setup runs anew and a held button is not taken for still held.
TEST_F(Vendors, ActionsOffAndOnStartAgain) {
    auto plugged = plug(0x047D, 0x2041);
    auto mouse = activate(plugged);
    plugged.sendPointer({.dx = 1});
    pointer(plugged, {7, 0, 0, 0, 0x01});
    // Button 2 is already down, so this adds no click and the press before it is the first of the
    // two expected.
    pointer(plugged, {7, 0, 0, 0, 0x01});
    mouse->activateDeviceAction(false);
    mouse->activateDeviceAction(true);
    // The setup was started anew and needs its own pointer report again before buttons are parsed.
    plugged.sendPointer({.dx = 1});
    pointer(plugged, {7, 0, 0, 0, 0x01});
    // No release lies between the presses: switching off forgets the held button without posting
    // one, and the same report then counts as a new press.
    EXPECT_EQ(takeClicks(), (std::vector<Click>{{2, true}, {2, true}}));
}

}  // namespace
