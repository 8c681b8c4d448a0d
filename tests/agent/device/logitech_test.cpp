/*
 * Checks how the agent sets up Logitech mice and reads their vendor reports, with simulated
 * receivers and Bluetooth mice standing in for hardware. A typical test plugs in a mouse, which
 * starts with setup bits in deviceStatus, and then sends a pointer report that makes the handler
 * work those bits off. The fixture compares the bytes, times and threads of what reached the
 * command interface with what the model should get, and compares the clicks the controller
 * received with the buttons in the notifications. Time is simulated, so queued sequences with
 * pauses finish when a test advances the clock. The last tests call the simulated mouse and the
 * report parsers directly, without the agent's device handling.
 */
#include "agent/device/logitech.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "settings/device_options.h"
#include "sim/responder_hidpp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::FakeController;

// A long HID++ report: the bytes given, then zeros up to 20.
Bytes longReport(Bytes head) {
    // The four header bytes and two data bytes of a typical head get 14 zeros behind them. A head
    // of more than 20 bytes would be cut, so longer reports have to be extended after this call.
    head.resize(20, 0);
    return head;
}

// One report as the mouse saw it. The time allows the pauses in a sequence to be checked, and the
// thread shows whether it was sent from the setup queue or from the test's own thread.
struct Sent {
    Bytes bytes;
    double time;
    std::thread::id thread;
};

// Fixture that holds one plugged device at a time. receiverMouse and directMouse replace device
// and command, so a test that uses several mice unplugs the first before it plugs in the next.
class Logitech : public qvtest::MouseStoreFixture {
protected:
    // A mouse of that model paired with a receiver at that index, its
    // settings loaded and its actions on.
    std::shared_ptr<MouseClass> receiverMouse(uint16_t model, uint8_t index = 1, uint16_t receiverPID = 0) {
        const std::vector<sim::PairedDevice> paired{{index, model}};
        sim::PlugOptions options;
        options.productID = receiverPID;
        device = sim::plugLogitechReceiver(session.devices(), paired, options);
        // The mouse's responder wraps the receiver's, so one interface can answer for both. It has
        // to be in place before make() builds the mouse, or requests sent during creation would go
        // without these answers.
        device.hid(2).setResponder(sim::hidppResponder(hidpp, sim::receiverResponder(paired)));
        command = device.hid(2);
        return ready(make(device));
    }
    // A mouse connected directly over Bluetooth; keyboard adds its keyboard
    // interface.
    std::shared_ptr<MouseClass> directMouse(uint16_t pid, bool keyboard = false) {
        device = sim::plugLogitechBluetoothMouse(session.devices(), pid, hidpp);
        if (keyboard) sim::plugKeyboardInterface(device);
        // A directly connected mouse has its HID++ traffic on its first interface, the one that
        // also carries the pointer; behind a receiver it is the third.
        command = device.hid(0);
        return ready(make(device));
    }
    std::shared_ptr<MouseClass> ready(std::shared_ptr<MouseClass> m) {
        EXPECT_TRUE(m);
        // The failed expectation above does not stop the function, so this return keeps the lines
        // below from dereferencing null. Tests that could go on with a null mouse assert on the
        // result themselves.
        if (!m) return m;
        m->loadMOC(moc.get(), std::nullopt, std::nullopt);
        EXPECT_TRUE(m->appObj);
        m->activateDeviceAction(true);
        // Drops what was sent while the mouse was created, so that sent() and gaps() start with
        // the setup under test.
        command.clearRequests();
        return m;
    }

    // A pointer report with input (live) or without; the setup it runs,
    // queued sequences included, finishes.
    void report(bool live = true) {
        device.sendPointer(live ? sim::PointerReport{.dx = 1} : sim::PointerReport{});
        settle();
    }
    void notify(const Bytes& bytes) {
        command.sendInputReport(bytes);
        settle();
    }
    // The first run lets waiting work start, the clock then moves past the pauses between reports,
    // and the last run delivers what became due meanwhile. One second is far more than the longest
    // sequence here needs, two pauses of 0.06 s.
    void settle() {
        runPending();
        advance(1.0);
        runPending();
    }

    // What reached the mouse: the receiver's own register traffic left out.
    std::vector<Sent> sent() const {
        std::vector<Sent> out;
        // The index 0xFF alone does not mark receiver traffic, because a directly connected mouse
        // is addressed with 0xFF too. The third byte decides: 0x80 is dropped, while a direct
        // mouse's feature index such as 0x09 stays in the list.
        for (const auto& r : command.requests())
            if (r.kind == sim::HidRequest::Kind::SetReport &&
                !(r.bytes.size() > 1 && r.bytes[1] == 0xFF && r.bytes[2] == 0x80))
                out.push_back({r.bytes, r.time, r.thread});
        return out;
    }
    std::vector<Bytes> sentBytes() const {
        std::vector<Bytes> out;
        for (const Sent& s : sent()) out.push_back(s.bytes);
        return out;
    }
    std::vector<double> gaps() const {
        std::vector<double> out;
        const auto s = sent();
        // Starting at 1 gives one gap fewer than there are reports, and an empty list for none or
        // a single report.
        for (size_t i = 1; i < s.size(); ++i) out.push_back(s[i].time - s[i - 1].time);
        return out;
    }
    std::vector<std::pair<uint64_t, bool>> clicks() const {
        std::vector<std::pair<uint64_t, bool>> out;
        for (const FakeController::Click& c : controller.clicks) out.emplace_back(c.button, c.pressed);
        return out;
    }
    void expectGaps(const std::vector<double>& expected) {
        const auto g = gaps();
        // A mismatch in count returns from this helper before the loop could index past the end of
        // expected. The calling test still goes on.
        ASSERT_EQ(g.size(), expected.size());
        for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], expected[i], 1e-6) << "gap " << i;
    }

    // Shared with the responder of the plugged device, so changing its status or answer in the
    // middle of a test affects the next request. It also carries over to the next device plugged
    // in the same test.
    std::shared_ptr<sim::HidppMouse> hidpp = std::make_shared<sim::HidppMouse>();
    sim::PluggedDevice device;
    // Kept apart from device so that a test can still read the recorded requests after unplugging
    // the mouse.
    sim::HidInterface command;
};

// ---------------------------------------------------------------- dispatch

TEST_F(Logitech, ModelsNobodyServesOweNothingAndGetNothing) {
    // The receiver matters as much as the model: 0x4069 is served as an MX Master in other tests,
    // but gets nothing behind these two receivers.
    struct Case {
        uint16_t model;
        uint16_t receiver;
    };
    // An unknown model behind the receiver, a gaming mouse whose receiver
    // needs another model id, and an unknown Logitech product.
    for (const Case& c : {Case{0x4999, 0}, Case{0x4069, 0xC531}, Case{0x4069, 0xC999}}) {
        auto m = receiverMouse(c.model, 1, c.receiver);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->deviceStatus, kVT400setupFull);
        report();
        // The bits are cleared although nothing was sent. If they stayed, every later report would
        // ask for a setup that no handler can do.
        EXPECT_EQ(m->deviceStatus, 0u) << std::hex << c.model << " " << c.receiver;
        EXPECT_TRUE(sentBytes().empty());
        // An action that the model does not serve is ignored with 0, not reported as an error.
        EXPECT_EQ(m->deviceControl("Switch Wheel Mode"), 0);
        device.unplug();
    }
}

// Checks only that something was sent, which is enough to tell a served gaming model from an
// unserved one; the bytes themselves are not pinned here.
TEST_F(Logitech, GamingModelsBehindTheirReceiversReachTheirHandlers) {
    struct Case {
        uint16_t model;
        uint16_t receiver;
    };
    for (const Case& c : {Case{0x4053, 0xC539}, Case{0x102A, 0xC531}}) {
        auto m = receiverMouse(c.model, 1, c.receiver);
        ASSERT_TRUE(m);
        report();
        EXPECT_FALSE(sentBytes().empty()) << std::hex << c.receiver;
        device.unplug();
    }
}

TEST_F(Logitech, AKeyboardTypeCommandInterfaceHeldElsewhereKeepsTheBits) {
    auto m = receiverMouse(0x4069);
    // Both conditions are set by hand: the command interface counts as a keyboard, and another
    // client holds it exclusively. Setup then returns 0 without touching the bits, so the work
    // stays owed and a later report can do it.
    m->isCMDInterfaceKB = true;
    command.setHeldExclusively(true);
    EXPECT_EQ(setupDeviceLogitech(*m), 0);
    EXPECT_EQ(m->deviceStatus, kVT400setupFull);
    EXPECT_EQ(logitechDeviceControl(*m, "Switch Wheel Mode"), 0);
    EXPECT_FALSE(m->setupData.intC);  // the handler did not run

    command.setHeldExclusively(false);
    report();
    // Once the interface is free, an ordinary report is enough to finish the setup that was put
    // off.
    EXPECT_EQ(m->deviceStatus, 0u);
    EXPECT_FALSE(sentBytes().empty());
}

// ---------------------------------------------------------------- MX Master

TEST_F(Logitech, MXMasterBehindAReceiverSendsItsSettingsOnTheSetupQueue) {
    // The expected bytes are built from one feature index. For 0x4041 it is 0x08, so smooth
    // scrolling goes to 0x0C and the wheel settings to 0x0B; for 0x4069 each is one higher.
    struct Case {
        uint16_t model;
        uint8_t feature;  // the reprogrammable controls' index; the others follow
    };
    for (const Case& c : {Case{0x4041, 0x08}, Case{0x4069, 0x09}}) {
        auto m = receiverMouse(c.model, 2);
        // A stored 2 goes out as 0x04, the smallest value that the shift conversion yields in
        // these tests, and shows up in the fourth report.
        setQV603shiftSens(*m->appObj, 2);
        setQV603wheelModeIX(*m->appObj, 1);  // free spin
        report(false);                       // the full setup does not wait for input
        const uint8_t f = c.feature;
        const std::vector<Bytes> expected{
            longReport({0x11, 0x02, f, 0x3A, 0x00, 0xC4, 0x03, 0x00, 0x52}),
            longReport({0x11, 0x02, f, 0x3A, 0x00, 0xC3, 0x03, 0x00, 0x52}),
            {0x10, 0x02, uint8_t(f + 4), 0x2A, 0x02, 0x00, 0x00},
            {0x10, 0x02, uint8_t(f + 3), 0x1A, 0x00, 0x04, 0x00},
            {0x10, 0x02, uint8_t(f + 3), 0x1A, 0x01, 0x00, 0x00},
        };
        EXPECT_EQ(sentBytes(), expected) << std::hex << c.model;
        // Five reports have four gaps: the second diversion follows the first after 0.06 s, smooth
        // scrolling goes out at the same moment as the second diversion, the shift value waits
        // another 0.06 s, and the wheel mode follows it at once.
        expectGaps({0.06, 0, 0.06, 0});
        // The pauses must not block the main thread, so none of the reports may come from the
        // thread that runs the test.
        for (const Sent& s : sent()) EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_EQ(m->deviceStatus, 0u);
        EXPECT_FALSE(m->setupData.boolA);  // the mode sent
        device.unplug();
    }
}

TEST_F(Logitech, MXMasterShiftSensitivityBytes) {
    struct Case {
        int64_t stored;
        uint8_t sent;
    };
    // These cases pin the edges: 0 becomes 16, 2 is raised to 4, 4 and 50 pass unchanged, and 51
    // or more becomes 0xFF.
    for (const Case& c : {Case{0, 0x10}, Case{2, 0x04}, Case{4, 0x04}, Case{50, 0x32}, Case{51, 0xFF}, Case{60, 0xFF}})
        EXPECT_EQ(logitechMXMasterShiftValue(c.stored), c.sent) << c.stored;
}

TEST_F(Logitech, MXMasterWheelModeToggledByTheUserSurvivesAReconnectButNotASettingsChange) {
    auto m = receiverMouse(0x4069);
    report();
    ASSERT_TRUE(m->setupData.boolA);  // ratchet, as stored
    command.clearRequests();

    // An odd number of toggles leaves the wheel in free spin (0x01) while the stored mode is
    // ratchet (0x02). The two resends below can then show which of the two modes they used.
    EXPECT_EQ(m->deviceControl("Switch Wheel Mode"), 0);
    EXPECT_EQ(m->deviceControl("Switch Wheel Mode"), 0);
    EXPECT_EQ(m->deviceControl("Switch Wheel Mode"), 0);
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{{0x10, 0x01, 0x0C, 0x1A, 0x01, 0x00, 0x00},
                                               {0x10, 0x01, 0x0C, 0x1A, 0x02, 0x00, 0x00},
                                               {0x10, 0x01, 0x0C, 0x1A, 0x01, 0x00, 0x00}}));

    // Wake is not a bit this model serves behind a receiver.
    command.clearRequests();
    m->addDeviceStatus(kVT400setupWake);
    report();
    EXPECT_TRUE(sentBytes().empty());
    EXPECT_EQ(m->deviceStatus, 0u);

    // The link came back: the notice of another device type changes nothing,
    // this one asks for the settings again, with the mode last sent.
    notify({0x10, 0x01, 0x41, 0x07, 0xA1, 0x69, 0x40});
    EXPECT_EQ(m->deviceStatus, 0u);
    command.clearRequests();
    controller.last = nullptr;
    command.sendInputReport(Bytes{0x10, 0x01, 0x41, 0x04, 0xA1, 0x69, 0x40});
    runPending();
    EXPECT_EQ(m->deviceStatus, kVT400setupResend);
    report();
    auto s = sentBytes();
    // Five reports are the full sequence: two diversions, smooth scrolling, the shift value and
    // the wheel mode. After a lost link the device needs its diversions again, not just its
    // settings.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0][5], 0xC4);  // the controls are diverted again
    EXPECT_EQ(s[4], (Bytes{0x10, 0x01, 0x0C, 0x1A, 0x01, 0x00, 0x00}));

    // A settings change sends the stored mode.
    command.clearRequests();
    m->addDeviceStatus(kVT400setupChanged);
    report();
    s = sentBytes();
    // A settings change leaves out the two diversions, which are still in force, so the wheel mode
    // is the third report and not the fifth.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2], (Bytes{0x10, 0x01, 0x0C, 0x1A, 0x02, 0x00, 0x00}));
}

TEST_F(Logitech, MXMaster2SOverBluetoothParsesEveryReportOfItsOwnInterface) {
    auto m = directMouse(0xB019);
    report();
    const auto s = sentBytes();
    // The same five steps as behind a receiver, but addressed to 0xFF and all sent as 20-byte long
    // reports.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], longReport({0x11, 0xFF, 0x09, 0x3A, 0x00, 0xC4, 0x03, 0x00, 0x52}));
    EXPECT_EQ(s[2], longReport({0x11, 0xFF, 0x0D, 0x2A, 0x02, 0x01, 0x01}));
    EXPECT_EQ(s[3], longReport({0x11, 0xFF, 0x0C, 0x1A, 0x00, 0x10}));
    EXPECT_EQ(s[4], longReport({0x11, 0xFF, 0x0C, 0x1A, 0x02}));
    EXPECT_EQ(m->unifyingIx, 0xFF);
    // Parse-all is a lasting state and not owed work: it stays set after setup, so that vendor
    // reports arriving on the pointer's own interface are parsed.
    EXPECT_EQ(m->deviceStatus, kVT400setupParseAll);
    // The device's answers to the diversion came back on this interface and
    // were not taken for buttons.
    EXPECT_TRUE(clicks().empty());

    // A notification lists all controls held at that moment, and clicks come from comparing it
    // with the list before. The first holds 0xC4 (button 6) and 0xC3 (button 5), the second has
    // lost 0xC4 and releases 6, and the empty third releases 5. Presses come in button order, not
    // in list order.
    notify(longReport({0x11, 0xFF, 0x09, 0x00, 0x00, 0xC4, 0x00, 0xC3}));
    notify(longReport({0x11, 0xFF, 0x09, 0x00, 0x00, 0xC3}));
    notify(longReport({0x11, 0xFF, 0x09, 0x00}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{5, true}, {6, true}, {6, false}, {5, false}}));
    EXPECT_EQ(m->deviceStatus, kVT400setupParseAll);
}

TEST_F(Logitech, MXMasterNotificationsBehindAReceiverMakeItTheReportingDeviceFirst) {
    auto m = receiverMouse(0x4069);
    report();
    // Cleared so that the check below proves that the notification itself, without a pointer
    // report, made this mouse the last one used.
    controller.last = nullptr;
    command.sendInputReport(longReport({0x11, 0x01, 0x09, 0x00, 0x00, 0x53, 0x00, 0x56}));
    runPending();
    EXPECT_EQ(controller.last, m.get());
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{3, true}, {4, true}}));
    // The held buttons are kept as a bit mask with the button number as the bit: 1 << 3 plus 1 <<
    // 4 is 0x18.
    EXPECT_EQ(m->setupData.uint32A, 0x18u);
}

TEST_F(Logitech, MXMasterSequenceThatTheDeviceRefusesIsRetriedOnTheNextReport) {
    auto m = receiverMouse(0x4069);
    // Set after the mouse is ready, so creation succeeds and the refusal hits the setup sequence.
    hidpp->status = platform::kIOReturnError;
    report();
    EXPECT_EQ(sentBytes().size(), 1u);  // the first one refused ends the sequence
    // The full setup comes back as a re-send, so the controls are diverted.
    EXPECT_EQ(m->deviceStatus, kVT400setupResend);
    EXPECT_EQ(m->setupData.uint32B, 0u);

    hidpp->status = 0;
    command.clearRequests();
    report();
    // The retry starts from the beginning and does not resume at the refused report.
    EXPECT_EQ(sentBytes().size(), 5u);
    EXPECT_EQ(m->deviceStatus, 0u);
}

TEST_F(Logitech, WhateverTheMXMasterAnswersTheSettingsGoOutAndNoAnswerIsAButton) {
    using Answer = sim::HidppMouse::Answer;
    for (Answer answer : {Answer::Echo, Answer::Error, Answer::Silent}) {
        hidpp->answer = answer;
        auto m = receiverMouse(0x4069);
        report();
        EXPECT_EQ(sentBytes().size(), 5u) << int(answer);
        EXPECT_EQ(m->deviceStatus, 0u);
        // An echoed diversion carries control ids such as 0xC4 just like a button notification.
        // Its function byte, 0x3A instead of 0, is what keeps it from being read as a press.
        EXPECT_TRUE(clicks().empty());
        device.unplug();
    }
}

TEST_F(Logitech, ABurstOfMXMasterRequestsSendsOnlyTheLastOfThoseWaiting) {
    auto m = receiverMouse(0x4069);
    report();
    command.clearRequests();
    // The first request starts at once; the two queued behind it while it
    // sends are one burst.
    for (int64_t s : {5, 6, 7}) {
        // Shift values 5, 6 and 7 pass through the conversion unchanged, so each request can be
        // recognised by its byte.
        setQV603shiftSens(*m->appObj, s);
        m->addDeviceStatus(kVT400setupChanged);
        device.sendPointer({.dx = 1});
        // The clock is not advanced here, so the first sequence is still in its pause when the
        // other two requests arrive. Using report() would let each one finish and there would be
        // no burst.
        runPending();
    }
    settle();
    std::vector<uint8_t> shifts;
    // The wheel mode goes to the same feature and function, 0x0C and 0x1A, and differs in the
    // fifth byte, which is 0 only for the shift value. Request 6 is missing from the result
    // because 7 replaced it while waiting.
    for (const Bytes& b : sentBytes())
        if (b[2] == 0x0C && b[3] == 0x1A && b[4] == 0x00) shifts.push_back(b[5]);
    EXPECT_EQ(shifts, (std::vector<uint8_t>{5, 7}));
}

TEST_F(Logitech, AnMXMasterUnpluggedInTheMiddleOfItsSequenceEndsItSilently) {
    auto m = receiverMouse(0x4069);
    device.sendPointer({.dx = 1});
    runPending();
    advance(0.03);  // the first report went out, the queue pauses
    device.unplug();
    settle();
    EXPECT_EQ(sentBytes().size(), 1u);
    // Unlike a refusal, a removal does not put the re-send bit back, since there is no device left
    // to retry on.
    EXPECT_EQ(m->deviceStatus, 0u);
}

// ---------------------------------------------------------------- MX Anywhere, MX Ergo

TEST_F(Logitech, MXAnywhere2SDivertsItsTiltAndResendsSmoothScrollingAfterAReconnect) {
    auto m = receiverMouse(0x406A);
    report();
    const std::vector<Bytes> expected{
        longReport({0x11, 0x01, 0x09, 0x3B, 0x00, 0x5D, 0x23}),
        longReport({0x11, 0x01, 0x09, 0x3B, 0x00, 0x5B, 0x23}),
        {0x10, 0x01, 0x0C, 0x2B, 0x02, 0x03, 0x03},
    };
    EXPECT_EQ(sentBytes(), expected);
    expectGaps({0.06, 0.06});
    EXPECT_EQ(m->deviceStatus, 0u);
    // The device's answers repeat the diverted controls: no button.
    EXPECT_TRUE(clicks().empty());

    // A settings change that leaves smooth scrolling as it was sends nothing.
    command.clearRequests();
    m->addDeviceStatus(kVT400setupChanged);
    report();
    // The handler compares with what it sent last, so a change elsewhere in the settings costs no
    // traffic. After a reconnect that comparison must not hold the report back, as the full list
    // below shows.
    EXPECT_TRUE(sentBytes().empty());

    notify({0x10, 0x01, 0x41, 0x04, 0x80, 0x6A, 0x40});
    EXPECT_EQ(m->deviceStatus, kVT400setupResend);
    report();
    EXPECT_EQ(sentBytes(), expected);

    notify(longReport({0x11, 0x01, 0x08, 0x00, 0x00, 0x5D, 0x00, 0x52}));
    // Control ids map to buttons per model: 0x5D is button 6 here but button 7 on the M720.
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{2, true}, {6, true}}));
}

TEST_F(Logitech, MXAnywhereWithoutTiltDiversionSendsNothing) {
    auto m = receiverMouse(0x404A);
    report();
    EXPECT_TRUE(sentBytes().empty());
    // Having nothing to send still counts as done, so the setup bit is cleared.
    EXPECT_EQ(m->deviceStatus, 0u);
}

TEST_F(Logitech, MXErgoPrecisionModeAndItsButton) {
    auto m = receiverMouse(0x406F, 3);
    report();
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{longReport({0x11, 0x03, 0x0A, 0x3B, 0x00, 0xED, 0x23}),
                                               {0x10, 0x03, 0x09, 0x3B, 0x01, 0x00, 0x00},
                                               longReport({0x11, 0x03, 0x09, 0x5B, 0x00, 0x00, 0x01}),
                                               {0x10, 0x03, 0x0D, 0x1B, 0x01, 0x00, 0x00}}));
    expectGaps({0, 0.06, 0.06});

    command.clearRequests();
    // The action flips the mode and sends its three reports without the diversion. The long
    // report's last set byte goes from 1 to 2 and the final one from 0x01 0x00 to 0x00 0x40.
    EXPECT_EQ(m->deviceControl("Switch Precision Mode"), 0);
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{{0x10, 0x03, 0x09, 0x3B, 0x01, 0x00, 0x00},
                                               longReport({0x11, 0x03, 0x09, 0x5B, 0x00, 0x00, 0x02}),
                                               {0x10, 0x03, 0x0D, 0x1B, 0x00, 0x40, 0x00}}));
    EXPECT_TRUE(m->setupData.boolB);

    // Refused: the mode stays what the device has.
    hidpp->status = platform::kIOReturnError;
    VT810takeErrorBuf();
    EXPECT_EQ(m->deviceControl("Switch Precision Mode"), 4000771);
    // boolB follows the device and not the request. If it flipped on a failed send, the next
    // switch would ask for the mode that the device already has.
    EXPECT_TRUE(m->setupData.boolB);
    hidpp->status = 0;

    notify(longReport({0x11, 0x03, 0x0A, 0x00, 0x00, 0xED}));
    notify(longReport({0x11, 0x03, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{5, true}, {5, false}}));
}

// The opposite of the MX Master's refusal: this setup gives up and clears its bits, where the
// queued one leaves a re-send behind.
TEST_F(Logitech, AFailedMainThreadSetupLeavesNothingHalfSetAndTheAgentRunning) {
    auto m = receiverMouse(0x406F);
    hidpp->status = platform::kIOReturnError;
    report();
    EXPECT_EQ(m->deviceStatus, 0u);  // skipped, not retried on every report
    EXPECT_FALSE(m->setupData.boolB);
    EXPECT_TRUE(m->actionEnabled);
}

// ---------------------------------------------------------------- the other models

TEST_F(Logitech, M950WaitsForALiveReportThenSendsSmoothScrolling) {
    auto m = receiverMouse(0x101A);
    report(false);
    EXPECT_TRUE(sentBytes().empty());
    // A report without input leaves the bit set, so the setup is put off and not lost.
    EXPECT_EQ(m->deviceStatus, kVT400setupFull);
    report();
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{{0x10, 0x01, 0x80, 0x01, 0x42, 0x00, 0x00}}));
    EXPECT_EQ(m->deviceStatus, 0u);

    command.clearRequests();
    setQV703smoothScrollOn(*m->appObj, false);
    m->addDeviceStatus(kVT400setupChanged);
    report();
    // Turning smooth scrolling off clears just the 0x40 bit of the fifth byte: 0x42 becomes 0x02.
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{{0x10, 0x01, 0x80, 0x01, 0x02, 0x00, 0x00}}));
}

TEST_F(Logitech, M560ButtonsFromVendorValuesAreEachReleased) {
    auto m = receiverMouse(0x402D);
    // Button 7 lies above this count, and its release must still arrive; otherwise the button
    // would stay pressed.
    m->buttonCount = 5;  // a definition that knows fewer buttons
    report();
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{{0x10, 0x01, 0x0A, 0x35, 0x00, 0xAF, 0x03},
                                               {0x10, 0x01, 0x14, 0x15, 0x01, 0x00, 0x00}}));
    expectGaps({0.06});
    EXPECT_EQ(m->deviceStatus, 0u);

    notify(longReport({0x11, 0x01, 0x0A, 0x00, 0x00, 0xAE}));
    notify(longReport({0x11, 0x01, 0x0A, 0x00, 0x00, 0xAF}));
    notify(longReport({0x11, 0x01, 0x0A, 0x00, 0x00, 0x00}));
    // 0xAE stands for button 5 and 0xAF for button 7, and the value 0 ends with nothing held.
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{5, true}, {7, true}, {5, false}, {7, false}}));
}

TEST_F(Logitech, M545ButtonsFromVendorValues) {
    auto m = receiverMouse(0x4028);
    report();
    EXPECT_TRUE(sentBytes().empty());
    notify(longReport({0x11, 0x01, 0x15, 0x00, 0x00, 0xA9}));
    notify(longReport({0x11, 0x01, 0x15, 0x00, 0x00, 0x42}));  // not a button: held as it was
    notify(longReport({0x11, 0x01, 0x15, 0x00, 0x00, 0x00}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{6, true}, {6, false}}));
}

TEST_F(Logitech, M510ADVTakesTheLaterOfTwoButtonBytes) {
    receiverMouse(0x4051);
    report();
    notify(longReport({0x11, 0x01, 0x0D, 0x00, 0x00, 0x53, 0x56}));
    notify(longReport({0x11, 0x01, 0x0D, 0x00, 0x00, 0x5D, 0x00}));
    // In the first report 0x56 (button 4) wins over 0x53 (button 3). In the second the later byte
    // is 0, so the earlier 0x5D counts: button 4 goes up and button 6 goes down.
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{4, true}, {4, false}, {6, true}}));
}

TEST_F(Logitech, M720BehindAReceiverAndDirect) {
    auto m = receiverMouse(0x405E);
    report();
    EXPECT_EQ(m->deviceStatus, 0u);
    // The function byte is 0x10 and not 0, yet the M720 still takes this as a button report.
    notify(longReport({0x11, 0x01, 0x06, 0x10, 0x00, 0xD0, 0x00, 0x5D}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{5, true}, {7, true}}));
    device.unplug();

    // The controller keeps its clicks across devices, so they are cleared to compare only those of
    // the direct mouse.
    controller.clicks.clear();
    auto direct = directMouse(0xB015);
    report();
    EXPECT_EQ(direct->deviceStatus, kVT400setupParseAll);
    notify(longReport({0x11, 0xFF, 0x06, 0x00, 0x00, 0x53}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{3, true}}));
}

TEST_F(Logitech, M337AndM557ButtonsOnTheirPointerInterface) {
    auto m337 = directMouse(0xB014);
    report();
    EXPECT_EQ(m337->deviceStatus, kVT400setupParseAll);
    notify(longReport({0x11, 0xFF, 0x05, 0x00, 0x00, 0x56}));
    notify(longReport({0x11, 0xFF, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{3, true}, {3, false}}));
    device.unplug();

    controller.clicks.clear();
    auto m557 = directMouse(0xB010, true);
    report();
    EXPECT_EQ(m557->deviceStatus, kVT400setupParseAll);
    // The M557 reports its button in a two-byte report with id 0x04 and not in a HID++ control
    // list: 1 presses button 5 and 0 releases it.
    notify({0x04, 0x01});
    notify({0x04, 0x00});
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{5, true}, {5, false}}));
}

// Repeated reports do not wear the wait out: the full setup stays owed until the keyboard
// interface appears, and the next report then completes it.
TEST_F(Logitech, M557WaitsForItsKeyboardInterface) {
    auto m = directMouse(0xB010);
    report();
    report();
    EXPECT_EQ(m->deviceStatus, kVT400setupFull);
    sim::plugKeyboardInterface(device);
    report();
    EXPECT_EQ(m->deviceStatus, kVT400setupParseAll);
}

TEST_F(Logitech, T400WaitsForItsKeyboardInterfaceOnlyAMoment) {
    device = sim::plugLogitechReceiver(session.devices(), {{1, 0x4026}});
    // The keyboard interface's registry entry has to go before make() runs, so that the mouse is
    // built without finding it. That is why this test does not use receiverMouse.
    session.devices().removeEntry(device.interfaces[1].hidDevice);
    command = device.hid(2);
    auto m = ready(make(device));
    report();  // within 0.3 s of its arrival: asked again on the next report
    EXPECT_EQ(m->deviceStatus, kVT400setupFull);
    advance(0.3);
    report();
    // After the wait the setup finishes without the keyboard interface, in contrast to the M557,
    // which goes on waiting.
    EXPECT_EQ(m->deviceStatus, 0u);
    EXPECT_FALSE(m->kbInterface);
}

TEST_F(Logitech, T400ButtonFromItsKeyboardInterface) {
    auto m = receiverMouse(0x4026);
    report();
    EXPECT_EQ(m->deviceStatus, 0u);
    const uint8_t press[8] = {0x01}, release[8] = {};
    controller.last = nullptr;
    // The button arrives on the receiver's second interface and not on the command interface, so
    // notify() cannot be used here.
    device.hid(1).sendInputReport(press);
    runPending();
    device.hid(1).sendInputReport(release);
    runPending();
    EXPECT_EQ(controller.last, m.get());
    EXPECT_EQ(clicks(), (std::vector<std::pair<uint64_t, bool>>{{3, true}, {3, false}}));
}

TEST_F(Logitech, MXRevolutionSetupAfterPlugInAndWake) {
    auto m = receiverMouse(0x0000, 1, 0xC51A);
    report();
    m->addDeviceStatus(kVT400setupChanged);
    report();
    m->addDeviceStatus(kVT400setupWake);
    report();
    const Bytes setup{0x10, 0x01, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Three rounds give two setups: the plug-in and the wake each send one, and the settings
    // change in between sends nothing.
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{setup, setup}));
}

// Tests the simulator itself, since the other tests rely on its answers. It opens the interface
// directly, and no agent mouse is made.
TEST_F(Logitech, SimulatedMouseAnswersLookupsRegistersAndErrors) {
    hidpp->features[0x2121] = 0x0C;
    hidpp->registers[0x07] = {0x42, 0x00, 0x00};
    device = sim::plugLogitechBluetoothMouse(session.devices(), 0xB019, hidpp);
    const platform::IOObject entry = session.devices().handle(device.interfaces[0].hidDevice);
    auto hid = platform::registry().createHidDevice(entry);
    // The handle is needed only to create the device, so it is released right after, before an
    // assertion below could leave the test early.
    platform::registry().release(entry);
    ASSERT_EQ(hid->open(platform::kIOHIDOptionsTypeNone), platform::kIOReturnSuccess);
    hid->scheduleWithRunLoop();
    std::vector<Bytes> answers;
    uint8_t buffer[32];
    hid->registerInputReportCallback(buffer, sizeof buffer,
                                     [&](platform::IOReturn, platform::HidDevice&, uint32_t, uint32_t, const uint8_t* r,
                                         size_t n, uint64_t) { answers.emplace_back(r, r + n); });
    // Sends one request and returns what came back for it. Old answers are cleared first, and the
    // pending run delivers the callback. The send must succeed in all modes: an error or silence
    // shows in the answers, not in the return value.
    auto ask = [&](Bytes request) {
        answers.clear();
        EXPECT_EQ(hid->setReport(platform::kIOHIDReportTypeOutput, request[0], request.data(), request.size()),
                  platform::kIOReturnSuccess);
        runPending();
        return answers;
    };
    // The lookup answer repeats the four header bytes and puts the index 0x0C where the request
    // had the feature id 0x2121.
    EXPECT_EQ(ask(longReport({0x11, 0xFF, 0x00, 0x0A, 0x21, 0x21})),
              (std::vector<Bytes>{longReport({0x11, 0xFF, 0x00, 0x0A, 0x0C})}));
    EXPECT_EQ(ask({0x10, 0xFF, 0x81, 0x07, 0x00, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x81, 0x07, 0x42, 0x00, 0x00}}));
    hidpp->answer = sim::HidppMouse::Answer::Error;
    // The error for a short request is a long report: 0xFF takes the feature's place, then come
    // the refused request's feature and function bytes, 0x0B and 0x1A, and then the error code 5.
    EXPECT_EQ(ask({0x10, 0xFF, 0x0B, 0x1A, 0x02, 0x00, 0x00}),
              (std::vector<Bytes>{longReport({0x11, 0xFF, 0xFF, 0x0B, 0x1A, 0x05})}));
    hidpp->answer = sim::HidppMouse::Answer::Silent;
    EXPECT_TRUE(ask({0x10, 0xFF, 0x0B, 0x1A, 0x02, 0x00, 0x00}).empty());
    // The callback refers to buffer and answers, which are declared after hid and so are destroyed
    // before it. The device is therefore closed while both still exist.
    hid->close(platform::kIOHIDOptionsTypeNone);
}

// ---------------------------------------------------------------- parsers

TEST(LogitechParsers, ControlListsAndButtons) {
    struct Case {
        const char* what;
        std::optional<uint32_t> (*parse)(uint32_t, const uint8_t*, size_t);
        Bytes report;
        size_t length;  // 0: the whole report
        // No value means that the report does not speak of buttons and what is held stays as it
        // was; 0 means that it does and nothing is held, which releases everything.
        std::optional<uint32_t> held;
    };
    // Eight unknown ids fill bytes 4 to 19; a longer report's 9th is not read.
    Bytes eight = longReport({0x11, 1,    0x08, 0,    0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                              0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08});
    // Copied before the ninth id is appended to eight. Its byte 19 is the low half of the eighth
    // id, so that id becomes 0x0053, button 3.
    Bytes eighthKnown = eight;
    eighthKnown[19] = 0x53;
    eight.insert(eight.end(), {0x00, 0x53});
    // Read with its bytes swapped, the big-endian case would yield 0x00C4 and button 6 instead of
    // 5. A cut to 6 bytes leaves one whole id, and a cut to 5 leaves half of one, which is ignored
    // and gives an empty list, not a missing value.
    const Case cases[] = {
        {"ids are big-endian", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0, 0x00, 0xC3, 0xC4, 0x00}), 0,
         1u << 5},
        {"a 0 ends the list", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0, 0x00, 0x00, 0x00, 0xC4}), 0, 0u},
        {"unknown ids", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0, 0x01, 0x53}), 0, 0u},
        {"the 8th id counts", logitechMXMasterButtons, eighthKnown, 0, 1u << 3},
        {"no 9th id", logitechMXMasterButtons, eight, 0, 0u},
        {"a request's answer", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0x3A, 0x00, 0xC4}), 0, {}},
        {"another feature", logitechMXMasterButtons, longReport({0x11, 1, 0x0A, 0, 0x00, 0xC4}), 0, {}},
        {"only what arrived", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0, 0x00, 0x53, 0x00, 0x56}), 6,
         1u << 3},
        {"half an id", logitechMXMasterButtons, longReport({0x11, 1, 0x08, 0, 0x00, 0x53}), 5, 0u},
        {"too short", logitechMXMasterButtons, {0x11, 1, 0x08}, 0, {}},
        {"MX Anywhere short notice", logitechMXAnywhereButtons, {0x10, 1, 0x08, 0, 0x00, 0x52, 0}, 0, 1u << 2},
        {"MX Anywhere answer", logitechMXAnywhereButtons, longReport({0x11, 1, 0x09, 0x3B, 0x00, 0x5D}), 0, {}},
        {"M720 any low feature", logitechM720Buttons, longReport({0x11, 1, 0x0F, 0x3B, 0x00, 0x5B}), 0, 1u << 6},
        {"M720 high feature", logitechM720Buttons, longReport({0x11, 1, 0x10, 0, 0x00, 0x5B}), 0, {}},
        {"M510 ADV later byte", logitechM510ADVButtons, longReport({0x11, 1, 0x0D, 0, 0, 0x53, 0x56}), 0, 1u << 4},
        {"M510 ADV unknown later", logitechM510ADVButtons, longReport({0x11, 1, 0x0D, 0, 0, 0x5B, 0x99}), 0, 1u << 5},
        {"M510 ADV cut", logitechM510ADVButtons, longReport({0x11, 1, 0x0D, 0, 0, 0x53, 0x56}), 6, 1u << 3},
    };
    for (const Case& c : cases) {
        const size_t n = c.length ? c.length : c.report.size();
        EXPECT_EQ(c.parse(c.report[0], c.report.data(), n), c.held) << c.what;
    }
}

TEST(LogitechParsers, LinkNoticesAndValues) {
    const Bytes link{0x10, 0x01, 0x41, 0x04, 0xBF, 0x69, 0x40};
    EXPECT_TRUE(logitechLinkReestablished(0x10, link.data(), link.size(), 4));
    EXPECT_FALSE(logitechLinkReestablished(0x10, link.data(), link.size(), 7));
    // Four bytes end just before the flags at index 4, so the notice cannot be judged and is
    // refused.
    EXPECT_FALSE(logitechLinkReestablished(0x10, link.data(), 4, 4));
    // Seen with 0xBF above, these values show that bit 7 must be set and bit 6 clear: 0x7F and
    // 0x02 lack the first, and 0xC0 has both.
    for (uint8_t bits : {0x7F, 0xC0, 0x02}) {
        const Bytes other{0x10, 0x01, 0x41, 0x04, bits, 0x69, 0x40};
        EXPECT_FALSE(logitechLinkReestablished(0x10, other.data(), other.size(), 4)) << int(bits);
    }
    // These two parsers get the long report without its id byte: 19 bytes, with the feature at
    // index 1 and the value at index 4, one place earlier than in the reports above.
    Bytes value(19, 0);
    value[1] = 0x0A, value[4] = 0xB0;
    EXPECT_EQ(logitechM560Button(value.data(), value.size()), 6u);
    EXPECT_EQ(logitechM560Button(value.data(), 6), std::nullopt);  // not the long report's value
    value[1] = 0x15, value[4] = 0xAE;
    // The M545 parser returns a mask of held buttons, here bit 5, while the M560 parser above
    // returns the button number itself.
    EXPECT_EQ(logitechM545Buttons(value.data(), value.size()), 1u << 5);
    EXPECT_EQ(logitechT400Key(nullptr, 0), std::nullopt);
}

}  // namespace
