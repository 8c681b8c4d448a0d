/*
 * Checks which reports MouseClass sends, when, and from which thread. The simulated interface logs
 * each request with its bytes, time and thread, and the tests read that log after the calls. The
 * first group sends templates straight from the test's thread; the second puts setup sequences on
 * a queue with a thread of its own, which works while the test advances the simulated clock.
 * Results written by that thread are read only once the queue is idle or shut down.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "sim/system.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens the HID device itself, so the static send methods can be tested without a MouseClass
// object or an activation.
class Sender : public qvtest::MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        plugged = sim::plugUsbMouse(session.devices(), 5);
        const platform::IOObject h = session.devices().handle(plugged.interfaces[0].hidDevice);
        device = platform::registry().createHidDevice(h);
        platform::registry().release(h);
        ASSERT_EQ(device->open(platform::kIOHIDOptionsTypeNone), platform::kIOReturnSuccess);
    }
    std::vector<Bytes> sent() const {
        std::vector<Bytes> out;
        for (const auto& r : plugged.hid().requests()) out.push_back(r.bytes);
        return out;
    }
    // Seconds between consecutive reports.
    std::vector<double> gaps() const {
        std::vector<double> out;
        const auto requests = plugged.hid().requests();
        // Starts at the second request, so a log of none or one gives no gaps and a loop over them
        // checks nothing.
        for (size_t i = 1; i < requests.size(); ++i) out.push_back(requests[i].time - requests[i - 1].time);
        return out;
    }
    // The device answers status from its nth report on.
    void failFrom(size_t n, platform::IOReturn status) {
        auto count = std::make_shared<size_t>(0);  // the responder is copied for every call
        plugged.hid().setResponder(
            [n, status, count](sim::HidInterface&, const sim::HidRequest&, std::vector<uint8_t>&) {
                // Counts before comparing: with n = 4 three reports succeed, and the fourth and
                // all later ones get the status. Each call of failFrom starts again from 0.
                return ++*count >= n ? status : platform::kIOReturnSuccess;
            });
    }

    sim::PluggedDevice plugged;
    std::shared_ptr<platform::HidDevice> device;
};

TEST_F(Sender, TemplatesSendOneReportPerLineWithTheirPauses) {
    struct Case {
        const char* text;
        bool hidpp;
        int answer;
        std::vector<Bytes> reports;
    };
    // The second line has 65 values and is refused, yet the first has already gone out: lines are
    // sent as they are read, not after a check of the whole template. The string is named because
    // the cases keep pointers into it.
    const std::string tooLong = "01\n" + [] {
        std::string line;
        for (int i = 0; i < 65; ++i) line += "01 ";
        return line;
    }();
    // Values are hexadecimal, with or without 0x, and blank lines send nothing. ZZ is left out by
    // setReport but becomes the device index, here 0xFF, in the other method. 100 is 256 and
    // doesn't fit a byte, so its line isn't sent.
    const Case cases[] = {
        {"01 02\n\n  \n\t03 0x04 05\n", false, 0, {{1, 2}, {3, 4, 5}}},
        {"01 ZZ 02", false, 0, {{1, 2}}},
        {"10 ZZ 02", true, 0, {{0x10, 0xFF, 2}}},
        {"01 100", false, 4000616, {}},
        {"01 100", true, 6073342, {}},
        {tooLong.c_str(), false, 4000613, {{1}}},
        {tooLong.c_str(), true, 6073338, {{1}}},
        {"02", true, 0, {{2}}},  // too short to rewrite
        {"", false, 0, {}},
    };
    for (const Case& c : cases) {
        plugged.hid().clearRequests();
        const int answer = c.hidpp ? MouseClass::logitechMXMasterSetReport(device.get(), c.text, 0xFF, 1)
                                   : MouseClass::setReport(device.get(), c.text, platform::kIOHIDReportTypeFeature);
        EXPECT_EQ(answer, c.answer) << c.text;
        EXPECT_EQ(sent(), c.reports) << c.text;
        for (double gap : gaps()) EXPECT_NEAR(gap, 0.06, 1e-9) << c.text;
    }
    EXPECT_EQ(MouseClass::setReport(nullptr, "01", 1), 4000601);
    EXPECT_EQ(MouseClass::logitechMXMasterSetReport(nullptr, "01", 1, 1), 6073326);
    // A default string_view has a null pointer and counts as a missing template, unlike the empty
    // text above, which answers 0.
    EXPECT_EQ(MouseClass::setReport(device.get(), std::string_view(), 1), 4000601);
}

TEST_F(Sender, HidppVariantTwoAddressesTheNextFeatureIndex) {
    // Variant 2 raises the third byte by one, 0x0B to 0x0C, besides putting the device index 0x01
    // in place of ZZ.
    ASSERT_EQ(MouseClass::logitechMXMasterSetReport(device.get(), "10 ZZ 0B 1A 02 00 00\n", 0x01, 2), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x10, 0x01, 0x0C, 0x1A, 0x02, 0x00, 0x00}}));
    EXPECT_EQ(plugged.hid().requests()[0].type, platform::kIOHIDReportTypeOutput);
}

TEST_F(Sender, GapsInsideATemplateAndBetweenCallsAreExact) {
    ASSERT_EQ(MouseClass::setReport(device.get(), "01 01\n01 02\n", 2), 0);
    // The gap to the next call comes out as exactly 0.2 s, so setReport pauses only between lines.
    // A pause after the last line as well would make it 0.26 s.
    platform::clock().sleepFor(0.2);
    ASSERT_EQ(MouseClass::setReport(device.get(), "01 03\n", 2), 0);
    const auto g = gaps();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NEAR(g[0], 0.06, 1e-9);
    EXPECT_NEAR(g[1], 0.2, 1e-9);
    for (const auto& r : plugged.hid().requests()) EXPECT_EQ(r.thread, std::this_thread::get_id());
}

TEST_F(Sender, DeviceGoneMidTemplateEndsItQuietly) {
    std::string text;
    for (int i = 0; i < 41; ++i) text += "01 " + std::to_string(i % 10) + "\n";
    failFrom(4, platform::kIOReturnNoDevice);
    // A device that has gone away is no error: the answer is 0, nothing is pushed, and the
    // remaining 37 of 41 lines are not tried.
    EXPECT_EQ(MouseClass::setReport(device.get(), text, 2), 0);
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(VT810takeErrorBuf()[0], "");

    plugged.hid().clearRequests();
    // Any other status, like this one, also stops the template, but is returned and pushed
    // together with its place.
    failFrom(2, platform::kIOReturnNotResponding);
    EXPECT_EQ(MouseClass::setReport(device.get(), text, 2), platform::kIOReturnNotResponding);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(VT810takeErrorBuf()[0], "400.0631");
}

TEST_F(Sender, UsbVendorRequestGoesToTheDeviceAbove) {
    auto mouse = make(plugged);
    ASSERT_EQ(mouse->usbVendorRequest(0x1234, 0x0005, 6059999), 0);
    const auto requests = session.devices().usbRequests(plugged.top);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bmRequestType, 0x40);
    EXPECT_EQ(requests[0].bRequest, 0x02);
    EXPECT_EQ(requests[0].wValue, 0x1234);
    EXPECT_EQ(requests[0].wIndex, 0x0005);
    EXPECT_EQ(requests[0].wLength, 0);

    session.devices().setUsbResponder(
        plugged.top, [](const sim::UsbRequest&, std::vector<uint8_t>&) { return platform::kIOReturnNotResponding; });
    // The third argument is the code to answer on failure; the device's own status isn't what
    // comes back.
    EXPECT_EQ(mouse->usbVendorRequest(1, 2, 6059999), 6059999);
}

class SetupQueue : public qvtest::MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        plugged = sim::plugUsbMouse(session.devices(), 5);
        mouse = make(plugged);
        mouse->activateDeviceAction(true);
        mouse->deviceStatus = 0;
    }
    // A sequence that reports the bits it was given after a pause.
    void queue(uint32_t bits, int answer = 0, double pause = 0.1) {
        // All calls share these two cells, which is what lets a burst merge its bits into one
        // send. With null cells, as in the logout test, each sequence stands alone.
        mouse->queueSetupSequence(&mouse->setupData.intA, &mouse->setupData.uint32B, bits, 6073250,
                                  [this, answer, pause](MouseClass&, uint32_t given) {
                                      platform::clock().sleepFor(pause);
                                      sends.push_back(given);
                                      return answer;
                                  });
    }
    sim::PluggedDevice plugged;
    std::shared_ptr<MouseClass> mouse;
    std::vector<uint32_t> sends;  // written by the queue's thread, read once it is idle
};

TEST_F(SetupQueue, OnlyTheLastOfABurstSendsWithEveryBitMerged) {
    queue(kVT400setupResend);
    queue(kVT400setupChanged);
    queue(kVT400setupChanged);
    advance(1.0);
    // Three calls give one send with the bits joined by OR. Both cells must be zero afterwards, or
    // the next burst would start with stale bits.
    EXPECT_EQ(sends, (std::vector<uint32_t>{kVT400setupResend | kVT400setupChanged}));
    EXPECT_EQ(mouse->setupData.intA, 0);
    EXPECT_EQ(mouse->setupData.uint32B, 0u);
}

TEST_F(SetupQueue, FailureRestoresTheBitsOrEndsTheAgent) {
    queue(kVT400setupResend | kVT400setupLogin, platform::kIOReturnNotResponding);
    advance(0.5);
    // The device's refusal puts the bits back as owed, so the setup isn't lost.
    EXPECT_EQ(mouse->deviceStatus, kVT400setupResend | kVT400setupLogin);

    queue(kVT400setupChanged, 6073999);
    try {
        // The failure happens in a queued sequence, but the end of the process surfaces here, in
        // the thread that advances the clock.
        advance(0.5);
        ADD_FAILURE() << "the agent went on";
    } catch (const sim::ProcessEnded& end) {
        EXPECT_EQ(end.status, kVT810fatalExitStatus);
    }
}

TEST_F(SetupQueue, LogoutDropsWhatHasNotStarted) {
    for (uint32_t bits : {1u, 2u, 4u})
        mouse->queueSetupSequence(nullptr, nullptr, bits, 6070880, [this](MouseClass&, uint32_t given) {
            platform::clock().sleepFor(0.3);
            sends.push_back(given);
            return 0;
        });
    // The first sequence is 0.1 s into its 0.3 s and the other two are waiting; the count includes
    // the running one.
    advance(0.1);
    EXPECT_EQ(MouseClass::setupQueueOperationCount(), 3u);
    // Only the waiting ones are dropped. The running one finishes, so its bit 1 is the single
    // entry.
    MouseClass::cancelSetupQueue();
    advance(1.0);
    EXPECT_EQ(sends, (std::vector<uint32_t>{1u}));
    EXPECT_EQ(MouseClass::setupQueueOperationCount(), 0u);
}

TEST_F(SetupQueue, SequenceSendsFromTheQueueThreadBesideTheMainThread) {
    mouse->queueSetupSequence(nullptr, nullptr, 1, 6071491, [](MouseClass& m, uint32_t) {
        return MouseClass::setReport(m.ptInterface(), "01 01\n01 02\n01 03\n", 2);
    });
    // Lands in the middle of the 0.06 s pause after the queue's first report.
    advance(0.03);
    ASSERT_EQ(MouseClass::setReport(mouse->ptInterface(), "01 09\n", 2), 0);
    advance(0.5);
    const auto requests = plugged.hid().requests();
    ASSERT_EQ(requests.size(), 4u);
    const double start = requests[0].time;
    struct Expected {
        uint8_t second;
        double at;
        bool main;
    };
    // The main thread's report slips in at 0.03 s without waiting for the queue, and the queue's
    // own reports keep their times of 0.06 and 0.12 s.
    const Expected expected[] = {{1, 0, false}, {9, 0.03, true}, {2, 0.06, false}, {3, 0.12, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].bytes.at(1), expected[i].second) << i;
        EXPECT_NEAR(requests[i].time - start, expected[i].at, 1e-9) << i;
        EXPECT_EQ(requests[i].thread == std::this_thread::get_id(), expected[i].main) << i;
    }
}

TEST_F(SetupQueue, StopEndsPromptlyWithASequenceWaitingForTheMainThread) {
    // Minus 1 means not reached, 0 that the main loop didn't take the call, 1 that it ran.
    std::atomic<int> handOff{-1};
    mouse->queueSetupSequence(nullptr, nullptr, 1, 6071603, [&](MouseClass& m, uint32_t) {
        platform::clock().sleepFor(0.2);
        handOff = MouseClass::runOnMain([] {}) ? 1 : 0;
        return MouseClass::setReport(m.ptInterface(), "01 01\n01 02\n01 03\n", 2);
    });
    queue(kVT400setupFull);  // never starts
    advance(0.1);
    const double start = now();
    // The loop must stop before the shutdown: the sequence is about to ask for the main thread,
    // which will itself be waiting for the queue. A stopped loop makes runOnMain answer false and
    // not wait.
    platform::mainLoop().stop();
    MouseClass::shutdownSetupQueue();
    EXPECT_EQ(handOff, 0);
    // What is left is 0.1 s of the sleep and two pauses of 0.06 s, 0.22 s in all.
    EXPECT_LT(now() - start, 0.5);
    EXPECT_TRUE(sends.empty());
    // The sequence that had started still sends all its reports after the failed hand-off.
    EXPECT_EQ(plugged.hid().requests().size(), 3u);
}

}  // namespace
