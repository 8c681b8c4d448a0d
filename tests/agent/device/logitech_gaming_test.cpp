/*
 * Checks what the gaming mouse models send for a setup, a wake, a returning link and a device
 * operation, and how their input reports become clicks. plug() makes a device object with a record
 * of resolution levels and puts a simulated mouse behind interface 1; report() then calls the
 * model's handler, which acts on the bits in deviceStatus. Some models send from the main thread
 * and others from a setup queue, so tests advance the virtual time before they read what arrived.
 * A failed queued setup puts a bit back into deviceStatus, and the next report tries again.
 */
#include "agent/device/logitech_gaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "sim/responder_gaming.h"
#include "sim/system.h"

namespace {

using platform::Array;
using platform::Dictionary;
using Bytes = std::vector<uint8_t>;
using ModelSetup = int (*)(MouseClass& mouse);

// A report as the tests write it: its bytes in hexadecimal, "feature " before
// a feature report.
struct Sent {
    std::string text;
    double time = 0;
    // Whether the report came from the thread that ran SetUp; queued sequences run on another one.
    bool onMain = false;
};

std::string hex(const Bytes& bytes) {
    std::string out;
    // Room for a space, two digits and the terminating zero.
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02X", out.empty() ? "" : " ", b);
        out += digits;
    }
    return out;
}

// A 20-byte report of a prefix and zeros.
std::string longReport(const std::string& prefix) {
    std::string out = prefix;
    // A byte takes three characters with its space, and the last one two. "11 FF 05" has 8
    // characters, (8 + 1) / 3 = 3 bytes, so 17 zeros follow.
    for (size_t n = (prefix.size() + 1) / 3; n < 20; ++n) out += " 00";
    return out;
}

// The helpers read the model plugged last, so a loop over several models resets mouse and objects
// and unplugs the device before its next pass.
class Gaming : public qvtest::MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        bundle = qvtest::makeModelBundle(dir.path());
        ASSERT_TRUE(bundle);
        ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc), 0);
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override {
        // Drops this reference before the base clears objects, so the device object can end while
        // the store that owns its record still exists.
        mouse.reset();
        MouseFixture::TearDown();
    }

    // The setup function of the plugged model; report() calls it directly, past the dispatch by
    // device.
    ModelSetup handler = nullptr;

    // Plugs the model with a record of these levels (the default one marked)
    // and switches its actions on: its full setup waits for the first live
    // report. What was sent to find the device is forgotten.
    void plug(uint16_t pid, ModelSetup setup, std::vector<int> levels = {400, 800, 1600}, int defaultLevel = 1) {
        plugged = sim::plugLogitechGamingMouse(session.devices(), pid);
        // The responder is in place before make(), so the mouse can already answer while the
        // device object looks for it.
        plugged.hid(1).setResponder(sim::gamingMouseResponder(model));
        mouse = make(plugged);
        ASSERT_TRUE(mouse);
        Array list;
        for (size_t i = 0; i < levels.size(); ++i) {
            Dictionary level{{"value", levels[i]}};
            // With the default arguments this marks 800, at index 1. An empty list has nothing to
            // mark, which gives a model without levels.
            if (int(i) == defaultLevel) level["default"] = true;
            list.push_back(std::move(level));
        }
        record = VT814insertDevice(moc.get());
        record->setDeviceDefinition(std::make_shared<VT834DeviceDefinition>(
            "Test", Dictionary{{"dpiCount", 20}, {"dpiMinValue", 50}, {"dpiMaxValue", 30000}, {"dpiValues", list}}));
        // The record goes in before the actions are switched on, so nothing run by the switch
        // meets an object without one.
        mouse->deviceObj = record;
        handler = setup;
        mouse->activateDeviceAction(true);
        runPending();
        forget();
    }
    void forget() {
        plugged.hid(1).clearRequests();
        // failFrom is compared with this count, so after forget() a failFrom of 3 refuses the
        // third report from here on. failFrom itself is left as it was.
        model->writes = 0;
        VT810takeErrorBuf();
    }
    // The model's setup of the pending bits, as a pointer report that moves
    // (a live one), or one that carries nothing, runs it.
    int report(bool live = true) {
        // Byte 0 is the same for both kinds of report; the movement in byte 2 is what the wireless
        // models wait for.
        mouse->ptInterfaceBuf.fill(0);
        mouse->ptInterfaceBuf[0] = 1;
        if (live) mouse->ptInterfaceBuf[2] = 1;
        const int answer = handler(*mouse);
        // Runs what is due now without waiting for later steps; a test has to call advance() for
        // those.
        runPending();
        return answer;
    }
    // The error stack, newest first.
    static std::vector<std::string> errors() {
        std::vector<std::string> out;
        // Reading empties the stack, so a test that checks the result twice has to keep it. Slots
        // without an error come back as empty strings and are left out.
        for (const std::string& e : VT810takeErrorBuf())
            if (!e.empty()) out.push_back(e);
        return out;
    }
    static std::string code(int c) {
        // Splits the number into a group and four digits: 6070391 gives 607 and 391, and 391 +
        // 10000 = 10391 without its first digit is "0391", so the result is "607.0391". The
        // addition keeps the leading zeros.
        return std::to_string(c / 10000) + "." + std::to_string(c % 10000 + 10000).substr(1);
    }
    std::vector<Sent> sent() const {
        std::vector<Sent> out;
        for (const auto& r : plugged.hid(1).requests()) {
            // Reports that were read from the mouse are no part of a sequence, so just the ones
            // written to it are listed.
            if (r.kind != sim::HidRequest::Kind::SetReport) continue;
            const bool feature = r.type == platform::kIOHIDReportTypeFeature;
            out.push_back({(feature ? "feature " : "") + hex(r.bytes), r.time, r.thread == mainThread});
        }
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Sent& s : sent()) out.push_back(s.text);
        return out;
    }
    // The reports with the seconds since the previous one (the first: since
    // start).
    void expectTimeline(const std::vector<std::pair<double, std::string>>& expected, double start) const {
        const std::vector<Sent> got = sent();
        // Without this stop the loop would read past the shorter of the two lists.
        ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(texts());
        double previous = start;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, expected[i].second);
            // Gaps are compared, not times since the start, so one late report fails at its own
            // index and doesn't shift the ones after it.
            EXPECT_NEAR(got[i].time - previous, expected[i].first, 1e-6);
            previous = got[i].time;
        }
    }
    // The simulation throws ProcessEnded where the agent would exit. Caught here, it becomes an
    // ordinary failure, and the rest of the test still runs.
    void expectNoEnd(double seconds) {
        try {
            advance(seconds);
        } catch (const sim::ProcessEnded&) {
            ADD_FAILURE() << "the agent ended";
        }
    }

    qvtest::TempHome home;
    qvtest::TempDir dir;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<VT814Context> moc;
    // Owned by moc, which is why it is a plain pointer.
    VT802DeviceClass* record = nullptr;
    sim::PluggedDevice plugged;
    // Shared with the responders, and the same object for each plug() in a test, so failFrom,
    // failWith and silent stay in force for the next model until the test changes them.
    std::shared_ptr<sim::GamingMouseModel> model = std::make_shared<sim::GamingMouseModel>();
    std::shared_ptr<MouseClass> mouse;
    std::thread::id mainThread;
};

// ---------------------------------------------------------------- levels

TEST_F(Gaming, LevelOfEachOperation) {
    plug(0xC246, &logitechG300);
    // Current level, then the expected level, resolution and answer. DPI Up stays at the top level
    // 2, DPI Down stays at 0, and DPI Cycle goes from 2 back to 0. A current level of 7 lies
    // outside the three levels, and DPI Down brings it to the last one, 2. An operation that isn't
    // about resolution answers an error number but still reports level 1 with its 800.
    struct Case {
        const char* operation;
        int32_t current, level, dpi, answer;
    } cases[] = {
        {"Default DPI", 0, 1, 800, 0},  {"DPI Up", 2, 2, 1600, 0},
        {"DPI Up", 0, 1, 800, 0},       {"DPI Cycle", 2, 0, 400, 0},
        {"DPI Cycle", 1, 2, 1600, 0},   {"DPI Down", 2, 1, 800, 0},
        {"DPI Down", 0, 0, 400, 0},     {"DPI Down", 7, 2, 1600, 0},
        {"DPI Current", 2, 2, 1600, 0}, {"Switch Wheel Mode", 1, 1, 800, 6073560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " from " + std::to_string(c.current));
        int32_t dpi = -1, level = -1;
        EXPECT_EQ(logitechGetDPI(*mouse, &dpi, &level, c.operation, c.current), c.answer);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(dpi, c.dpi);
    }
    // A record without levels gives no resolution to send.
    mouse->deviceObj = VT814insertDevice(moc.get());
    int32_t dpi = -1, level = -1;
    // The call still answers 0, so a caller has to look at dpi to learn that there is nothing to
    // send.
    EXPECT_EQ(logitechGetDPI(*mouse, &dpi, &level, "DPI Up", 0), 0);
    EXPECT_EQ(dpi, 0);
}

// ---------------------------------------------------------------- what each model receives

TEST_F(Gaming, SetupSequencesOfTheMainThreadModels) {
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        uint32_t bits;
        // Seconds since the previous report, and the report.
        std::vector<std::pair<double, std::string>> reports;
    };
    const std::string g402LED = longReport("11 FF 05 5A 01 00 80 00 FF");
    // The resolution can be read off the bytes. G402 and G602 take it as it is, so 800 is 03 20,
    // while the G600 takes steps of 50, so 800 / 50 = 16 is 10. A full setup sends the default
    // level. A resend sends the current one, here still level 0, so the G602 gets 400 as 01 90.
    const Case cases[] = {
        {0xC041, &logitechG5, kVT400setupFull, {{0, "10 00 80 01 01 00 00 00"}, {0.2, "10 00 80 63 82 00 00 00"}}},
        {0xC041, &logitechG5, kVT400setupWake, {{0, "10 00 80 01 01 00 00 00"}, {0.2, "10 00 80 63 82 00 00 00"}}},
        {0xC041, &logitechG5, kVT400setupResend, {}},
        {0xC246,
         &logitechG300,
         kVT400setupFull,
         {{0, "feature F0 01 00 00"}, {0.06, "feature F1 04"}, {0.06, "feature F2 05"}, {0, "feature F2 4D"}}},
        {0xC246, &logitechG300, kVT400setupWake, {}},
        {0xC245, &logitechG400, kVT400setupFull, {{0, "feature 20 03"}, {0.2, "feature 8E 07"}}},
        {0xC24A, &logitechG600, kVT400setupFull, {{0, "feature F0 01 00 00"}, {0, "feature F2 03 07 10 00"}}},
        // A wake re-sends the current level (the first, as nothing was set).
        {0xC24A, &logitechG600, kVT400setupWake, {{0, "feature F2 03 07 08 00"}}},
        {0xC07E,
         &logitechG402,
         kVT400setupFull,
         {{0, "10 FF 05 3A 01 00 00"},
          {0.06, g402LED},
          {0.1, "10 FF 0F 1A 02 00 00"},
          {0.1, "10 FF 0C 3A 00 03 20"},
          {0.1, longReport("11 FF 05 5A 00 00 02 00 02")},
          {2.0, longReport("11 FF 05 5A 00 00 01")}}},
        {0xC07E, &logitechG402, kVT400setupWake, {{0, "10 FF 05 3A 01 00 00"}, {0.06, g402LED}}},
        {0xC537,
         &logitechG602,
         kVT400setupFull,
         {{0, "10 FF 80 A3 01 00 00"},
          {0, longReport("11 01 0D 3F 01 03 20")},
          {0, longReport("11 01 10 3F 01 02 01")}}},
        {0xC537,
         &logitechG602,
         kVT400setupResend,
         {{0, "10 FF 80 A3 01 00 00"},
          {0, longReport("11 01 0D 3F 01 01 90")},
          {0, longReport("11 01 10 3F 01 01 01")}}},
        {0xC083, &logitechG403, kVT400setupFull, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pid << " bits " << c.bits);
        plug(c.pid, c.setup);
        // Replaces the full setup that plug() left pending, so the handler sees just the bits of
        // this case.
        mouse->deviceStatus = c.bits;
        const double start = now();
        EXPECT_EQ(report(), 0);
        // A bit left standing would make the next report run the same setup again.
        EXPECT_EQ(mouse->deviceStatus, 0u);
        // Long enough for the longest sequence here, that of the G402: 0.06 + 3 x 0.1 + 2.0 = 2.36
        // s.
        advance(3);
        expectTimeline(c.reports, start);
        for (const Sent& s : sent()) EXPECT_TRUE(s.onMain);
        EXPECT_TRUE(errors().empty());
        // Both references have to go, or this device object would live on beside the one for the
        // next model.
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, UsbRequestsOfTheG3AndTheG400) {
    // The G400 handler serves two devices: 0xC245 gets a second feature report, as the test above
    // shows, and 0xC24C this USB request in its place.
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        uint16_t value, index;
        std::vector<std::string> features;
    } cases[] = {
        {0xC01E, &logitechG3, 0x000E, 0x0006, {}},
        {0xC051, &logitechG3, 0x000E, 0x0006, {}},
        {0xC24C, &logitechG400, 0x008E, 0x0084, {"feature 20 03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        plug(c.pid, c.setup);
        report();
        EXPECT_EQ(texts(), c.features);
        const auto usb = session.devices().usbRequests(plugged.top);
        ASSERT_EQ(usb.size(), 1u);
        // By the USB standard 0x40 is a vendor request from the host, addressed to the device as a
        // whole and not to an interface.
        EXPECT_EQ(usb[0].bmRequestType, 0x40);
        EXPECT_EQ(usb[0].bRequest, 0x02);
        EXPECT_EQ(usb[0].wValue, c.value);
        EXPECT_EQ(usb[0].wIndex, c.index);
        // A refused request is pushed; the mouse stays usable.
        session.devices().setUsbResponder(plugged.top, [](const sim::UsbRequest&, std::vector<uint8_t>&) {
            return platform::kIOReturnNotResponding;
        });
        // The first setup cleared its bit, so it is set again to have the request repeated against
        // the refusing responder.
        mouse->deviceStatus = kVT400setupFull;
        EXPECT_EQ(report(), 0);
        EXPECT_EQ(mouse->deviceStatus, 0u);
        EXPECT_FALSE(errors().empty());
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, G502SetupRunsOnTheQueueAndItsLevelShowsForTwoSeconds) {
    plug(0xC07D, &logitechG502);
    const double start = now();
    report();
    // The bit is cleared as soon as the sequence is queued, before its reports have gone out;
    // boolA tells when it is through.
    EXPECT_EQ(mouse->deviceStatus, 0u);
    // Not ready yet: operations are ignored until the sequence is through.
    EXPECT_EQ(logitechG502DeviceControl(*mouse, "DPI Up"), 0);
    advance(3);
    // Twelve setup reports, then the resolution (800 is 03 20), the level on the LEDs and the
    // report that ends the display. That makes 15 in 11 x 0.06 + 0.1 + 0.1 + 2.0 = 2.86 s, within
    // the 3 s advanced.
    expectTimeline({{0, "10 FF 0E 1E 02 00 00"},
                    {0.06, "10 FF 0F 1E 00 00 00"},
                    {0.06, "10 FF 0E 2E 00 00 00"},
                    {0.06, "10 FF 05 6E 00 00 00"},
                    {0.06, "10 FF 05 3E 01 00 00"},
                    {0.06, "10 FF 05 6E 02 00 00"},
                    {0.06, longReport("11 FF 05 5E 02 00 02 00 FF")},
                    {0.06, longReport("11 FF 05 5E 01 00 01")},
                    {0.06, "10 FF 0B 1E 00 00 00"},
                    {0.06, "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0A 0B 0B 0C 0D 0E 0F"},
                    {0.06, "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0B 0A 0B 0C 0D 0E 0F"},
                    {0.06, "10 FF 0D 2E 08 00 00"},
                    {0.1, "10 FF 0A 3E 00 03 20"},
                    {0.1, longReport("11 FF 05 5E 00 00 02 00 02")},
                    {2.0, longReport("11 FF 05 5E 00 00 01")}},
                   start);
    const std::vector<Sent> all = sent();
    // Written as i + 1 < size() so that an empty list ends the loop at once; size() - 1 would wrap
    // around to a huge number.
    for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_FALSE(all[i].onMain) << i;
    EXPECT_TRUE(all.back().onMain);  // the LED timer
    EXPECT_TRUE(mouse->setupData.boolA);
    EXPECT_EQ(model->dpi, 800);

    // A wake resets the LED profile at once, on the main thread.
    forget();
    mouse->deviceStatus = kVT400setupWake;
    report();
    EXPECT_EQ(texts(), (std::vector<std::string>{"10 FF 05 3E 01 00 00",
                                                 "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0A 0B 0B 0C 0D 0E 0F",
                                                 "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0B 0A 0B 0C 0D 0E 0F"}));
}

TEST_F(Gaming, G900SetupThenLevelsWithTheLEDModeRule) {
    plug(0xC081, &logitechG900);
    // Battery Level before the setup is through does nothing.
    report();
    EXPECT_EQ(logitechG900DeviceControl(*mouse, "Battery Level"), 0);
    const double start = now();
    // The sequence takes 7 x 0.06 + 3 x 0.1 = 0.72 s. One second covers it and stops well before
    // the LEDs are cleared, 3 s after they were set.
    advance(1);
    std::vector<std::pair<double, std::string>> expected = {
        {0, "10 01 0E 2A 00 00 00"},
        {0.06, "10 01 0E 1A 02 00 00"},
        {0.06, "10 01 0F 1A 00 00 00"},
        {0.06, "10 01 18 2A 00 00 00"},
        {0.06, "10 01 18 3A 01 00 00"},
        {0.06, "10 01 18 4A 02 00 00"},
        {0.06, "10 01 18 6A 01 00 00"},
        {0.06, "10 01 0D 2A 01 00 00"},
        {0.1, "10 01 0A 3E 00 03 20"},
        {0.1, "10 01 18 3A 01 00 00"},  // the LEDs were left alone for long
        {0.1, longReport("11 01 18 5A 01 00 02 00 02")},
    };
    expectTimeline(expected, start);
    ASSERT_TRUE(mouse->setupData.boolA);

    // Two changes within 3 s: the mode report only before the first LED
    // report; the clear 3 s after the last; after that it goes first again.
    forget();
    // The LED report of the setup is 0.28 s old here, so no mode report goes before this one. The
    // change 1 s later moves the clear to 3 s after itself. advance(7) runs past that, so the
    // third change sends the mode report again, between the resolution and the level.
    EXPECT_EQ(logitechG900DeviceControl(*mouse, "DPI Up"), 0);
    advance(1);
    EXPECT_EQ(logitechG900DeviceControl(*mouse, "DPI Down"), 0);
    advance(7);
    EXPECT_EQ(logitechG900DeviceControl(*mouse, "DPI Up"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"10 01 0A 3E 00 06 40", longReport("11 01 18 5A 01 00 02 00 03"),
                                                 "10 01 0A 3E 00 03 20", longReport("11 01 18 5A 01 00 02 00 02"),
                                                 "10 01 18 3A 01 00 00",  // cleared
                                                 "10 01 0A 3E 00 06 40", "10 01 18 3A 01 00 00",
                                                 longReport("11 01 18 5A 01 00 02 00 03")}));
    // From the default level 1 up to 2, down to 1 and up to 2 again.
    EXPECT_EQ(mouse->setupData.intA, 2);

    // Battery Level: the three reports; the mouse answers its charge; the
    // LED timer is disarmed.
    forget();
    EXPECT_EQ(logitechG900DeviceControl(*mouse, "Battery Level"), 0);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"10 01 18 2A 00 00 00", "10 01 18 3A 00 00 00", "10 01 04 1A 00 00 00"}));
    // id1 is the timer's id in the main loop. Without a fire date, the clear left over from the
    // last level change can't follow the battery reports.
    EXPECT_FALSE(platform::mainLoop().fireDate(mouse->setupData.id1).has_value());
    EXPECT_EQ(mouse->setupData.doubleA, 0);
}

TEST_F(Gaming, G700BurstShowsEveryLevelAndSendsOnlyTheLatestWaitingChange) {
    // Five levels, so that three presses from the default level 1 reach 2, 3 and 4 without
    // stopping at the top.
    plug(0xC07C, &logitechG700, {400, 800, 1200, 1600, 2000});
    report();
    advance(2.5);
    const std::vector<std::string> setup = texts();
    // The clear is part of this count because 2.5 s is long enough for it; the retry test below
    // waits 1 s and sees one report less.
    ASSERT_EQ(setup.size(), 12u);  // the LED, the 10 reports, the clear
    EXPECT_EQ(setup[0], "10 00 80 51 22 01 00");
    EXPECT_EQ(setup[1], "10 00 81 0F 00 00 00");
    EXPECT_EQ(setup[4], "11 00 92 00 01 00 00 00 00 00 4A 00 00 10 10 00 00 00 00 00");
    EXPECT_EQ(setup[10], "10 00 80 0F 01 00 00");
    EXPECT_EQ(setup[11], "10 00 80 51 11 01 00");

    // Presses 0.1 s apart: the first change is on its way while the next two
    // come; the LED follows each at once, of the two waiting only the last is
    // sent.
    forget();
    std::vector<double> pressed;
    for (int i = 0; i < 3; ++i) {
        pressed.push_back(now());
        EXPECT_EQ(logitechG700DeviceControl(*mouse, "DPI Up"), 0);
        advance(0.1);
    }
    advance(3);
    std::vector<Sent> leds, profiles;
    for (const Sent& s : sent()) {
        // Picks the LED and profile reports by their first bytes; the other reports of a sequence
        // aren't looked at.
        if (s.text.starts_with("10 00 80 51")) leds.push_back(s);
        if (s.text.starts_with("11 00 92")) profiles.push_back(s);
    }
    ASSERT_EQ(leds.size(), 4u);  // three levels, the clear
    const char* shown[] = {"10 00 80 51 22 02 00", "10 00 80 51 21 02 00", "10 00 80 51 11 02 00"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(leds[i].text, shown[i]);
        // The LED report leaves within the call for the press, so it carries the same virtual
        // time.
        EXPECT_DOUBLE_EQ(leds[i].time, pressed[i]);
        EXPECT_TRUE(leds[i].onMain);
    }
    EXPECT_EQ(leds[3].text, "10 00 80 51 11 01 00");
    // A profile holds the resolution in steps of 50, twice: 1200 / 50 = 24 is 18, and 2000 / 50 =
    // 40 is 28. The 1600 of the second press would be 20 and is skipped, as the third press
    // replaced it while it waited.
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].text, "11 00 92 00 01 00 00 00 00 00 4A 00 00 18 18 00 00 00 00 00");
    EXPECT_EQ(profiles[1].text, "11 00 92 00 01 00 00 00 00 00 4A 00 00 28 28 00 00 00 00 00");
    EXPECT_FALSE(profiles[1].onMain);
    EXPECT_EQ(model->dpi, 2000);
    EXPECT_EQ(mouse->setupData.intA, 4);
}

TEST_F(Gaming, G700BehindItsReceiverAndAFailedChangeRetriesTheCurrentLevel) {
    plug(0xC531, &logitechG700);
    model->failFrom = 2;  // the LED goes through, the queued sequence fails
    model->failWith = platform::kIOReturnNotResponding;
    report();
    expectNoEnd(1);
    // Behind the receiver the second byte is 01, where the directly connected 0xC07C above has 00.
    EXPECT_EQ(texts().front(), "10 01 80 51 22 01 00");
    // This model asks for a resend after a failed sequence, whereas the G502 and the G900 ask for
    // the full setup.
    EXPECT_EQ(mouse->deviceStatus, kVT400setupResend);
    EXPECT_FALSE(errors().empty());

    // Zero turns the failures off; forget() wouldn't do it.
    model->failFrom = 0;
    forget();
    report();
    advance(1);
    const std::vector<std::string> retry = texts();
    // The LED report and the ten queued ones. Their profile has 10, which is 800 / 50, so the
    // retry keeps the level of the failed attempt.
    ASSERT_EQ(retry.size(), 11u);
    EXPECT_EQ(retry[0], "10 01 80 51 22 01 00");
    EXPECT_EQ(retry[4], "11 01 92 00 01 00 00 00 00 00 4A 00 00 10 10 00 00 00 00 00");
    EXPECT_EQ(mouse->deviceStatus, 0u);
}

TEST_F(Gaming, G500SequenceLeavesTheMainLoopFree) {
    for (uint16_t pid : {uint16_t(0xC068), uint16_t(0xC24E)}) {
        SCOPED_TRACE(pid);
        plug(pid, &logitechG500);
        const double start = now();
        double firedAt = -1;
        size_t sentWhenFired = 0;
        // The sequence lasts 40 x 0.06 = 2.4 s, so this timer falls into its middle. If the
        // sequence held up the main loop, the timer would fire late and find 41 reports sent.
        platform::mainLoop().addTimerAfter(0.5, [&] {
            firedAt = now();
            sentWhenFired = sent().size();
        });
        report();
        EXPECT_LT(now() - start, 0.01);  // the report callback returned at once
        advance(3);
        EXPECT_NEAR(firedAt - start, 0.5, 1e-6);
        EXPECT_GT(sentWhenFired, 0u);
        EXPECT_LT(sentWhenFired, 41u);

        const std::vector<Sent> all = sent();
        ASSERT_EQ(all.size(), 41u);
        for (size_t i = 1; i < all.size(); ++i) EXPECT_NEAR(all[i].time - all[i - 1].time, 0.06, 1e-6) << i;
        for (const Sent& s : all) EXPECT_FALSE(s.onMain);
        // Both devices get 41 reports with the same spacing; the ones checked at indexes 2, 19 and
        // 38 differ in their bytes.
        const bool c24e = pid == 0xC24E;
        EXPECT_EQ(all[0].text, "10 00 80 0F FF 00 00");
        EXPECT_EQ(all[2].text, c24e ? "11 00 92 00 01 00 00 00 00 01 00 00 00 FF 00 FF 80 00 08 00"
                                    : "11 00 92 00 01 00 00 00 00 01 00 00 00 FF 00 00 80 00 11 00");
        // The first and last report of two runs are checked. From index 8 to 18 the fourth byte
        // goes from 06 to 10, ten steps for ten places, and from 23 to 37 it goes from 01 to 0F,
        // fourteen steps.
        EXPECT_EQ(all[8].text, longReport("11 00 93 06"));
        EXPECT_EQ(all[18].text, longReport("11 00 93 10"));
        EXPECT_EQ(all[19].text, c24e ? "11 00 82 A0 02 00 00 00 00 00 05 00 00 00 01 00 00 00 00 00"
                                     : "11 00 82 A0 02 00 00 00 00 00 02 00 00 00 01 00 00 00 00 00");
        EXPECT_EQ(all[23].text, longReport("11 00 93 01"));
        EXPECT_EQ(all[37].text, longReport("11 00 93 0F"));
        EXPECT_EQ(all[38].text, c24e ? "11 00 93 10 FF FF FF FF FF FF FF 02 DD FF FF FF FF FF FF FF"
                                     : "11 00 93 10 FF FF FF FF FF FF FF 85 9A 00 FF FF FF FF FF FF");
        EXPECT_EQ(all[40].text, "10 00 80 0F 00 00 00");
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, PointerReportAndDeviceOperationReachTheModelThroughTheDispatch) {
    plug(0xC07D, &logitechG502);
    // Nothing calls the handler directly here: the pointer report of the device and
    // deviceControl() have to find the G502's functions themselves.
    plugged.sendPointer({.dx = 1});
    runPending();
    advance(3);
    EXPECT_EQ(sent().size(), 15u);
    EXPECT_TRUE(mouse->setupData.boolA);
    EXPECT_EQ(mouse->deviceStatus, 0u);

    forget();
    EXPECT_EQ(mouse->deviceControl("DPI Up"), 0);
    // 1600 is 06 40, and the last byte counts levels from one, so level index 2 shows as 03.
    EXPECT_EQ(texts(), (std::vector<std::string>{"10 FF 0A 3E 00 06 40", longReport("11 FF 05 5E 00 00 02 00 03")}));
}

// ---------------------------------------------------------------- resolutions

TEST_F(Gaming, ResolutionReportsAndTheirLimits) {
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        int (*control)(MouseClass&, std::string_view);
        int dpi;
        const char* first;  // the first report, or "" when nothing may be sent
        int code;           // pushed when refused
    };
    // Kept in a named string because its case stores the c_str() pointer, which has to stay valid
    // through the loop.
    const std::string g602 = longReport("11 01 0D 3F 01 09 C4");
    // The first G300 case follows the same formula: (1000 - 50) div 250 = 3, and 3 x 16 + 0x1D =
    // 0x4D. For the G402, 4000 and 4001 lie on both sides of the upper limit. Where the value is
    // sent as it is, the last two bytes hold it, such as 2E E0 for 12000.
    const Case cases[] = {
        {0xC246, &logitechG300, &logitechG300DeviceControl, 1000, "feature F2 4D", 0},
        // By the formula: (2500 - 50) div 250 = 9, so 9 x 16 + 0x1D.
        {0xC246, &logitechG300, &logitechG300DeviceControl, 2500, "feature F2 AD", 0},
        {0xC246, &logitechG300, &logitechG300DeviceControl, 150, "", 6070391},
        {0xC24A, &logitechG600, &logitechG600DeviceControl, 1200, "feature F2 03 07 18 00", 0},
        {0xC24A, &logitechG600, &logitechG600DeviceControl, 8250, "", 6071163},
        {0xC07D, &logitechG502, &logitechG502DeviceControl, 3200, "10 FF 0A 3E 00 0C 80", 0},
        {0xC07D, &logitechG502, &logitechG502DeviceControl, 12050, "", 6070983},
        {0xC07E, &logitechG402, &logitechG402DeviceControl, 240, "10 FF 0C 3A 00 00 F0", 0},
        {0xC07E, &logitechG402, &logitechG402DeviceControl, 4000, "10 FF 0C 3A 00 0F A0", 0},
        {0xC07E, &logitechG402, &logitechG402DeviceControl, 4001, "", 6070576},
        {0xC537, &logitechG602, &logitechG602DeviceControl, 2500, g602.c_str(), 0},
        {0xC537, &logitechG602, &logitechG602DeviceControl, 200, "", 6071252},
        {0xC081, &logitechG900, &logitechG900DeviceControl, 12000, "10 01 0A 3E 00 2E E0", 0},
        {0xC081, &logitechG900, &logitechG900DeviceControl, 190, "", 6071747},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pid << std::dec << " at " << c.dpi);
        // One level, marked as the default, makes "Default DPI" ask for exactly this resolution.
        plug(c.pid, c.setup, {c.dpi}, 0);
        mouse->setupData.boolA = true;  // ready, as after the setup
        EXPECT_EQ(c.control(*mouse, "Default DPI"), 0);
        const std::vector<std::string> got = texts();
        // Reports that show the level on the LEDs may follow, so just the first is compared.
        if (*c.first) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], c.first);
        } else {
            EXPECT_TRUE(got.empty());
            // The refusal reaches the error stack alone: the operation still answers 0, and
            // nothing goes to the mouse.
            EXPECT_EQ(errors(), std::vector<std::string>{code(c.code)});
        }
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, LevelsTheLEDsCannotShowAreStillTracked) {
    plug(0xC07E, &logitechG402, {400, 800, 1200, 1600, 2000, 2400});
    // Starts at the fifth level, so one step up reaches the sixth, 2400, which is 09 60.
    mouse->setupData.intA = 4;
    EXPECT_EQ(logitechG402DeviceControl(*mouse, "DPI Up"), 0);
    EXPECT_EQ(mouse->setupData.intA, 5);
    // For the sixth level the G402 gets the report that also ends the level display after a setup.
    // One step down, the fifth level shows again as 05.
    EXPECT_EQ(texts(), (std::vector<std::string>{"10 FF 0C 3A 00 09 60", longReport("11 FF 05 5A 00 00 01")}));
    EXPECT_EQ(logitechG402DeviceControl(*mouse, "DPI Down"), 0);
    EXPECT_EQ(mouse->setupData.intA, 4);
    EXPECT_EQ(texts().back(), longReport("11 FF 05 5A 00 00 02 00 05"));

    // The G602 shows nothing for a sixth level, and the change succeeds.
    plug(0xC537, &logitechG602, {400, 800, 1200, 1600, 2000, 2400});
    mouse->setupData.intA = 4;
    EXPECT_EQ(logitechG602DeviceControl(*mouse, "DPI Up"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{longReport("11 01 0D 3F 01 09 60")}));
    EXPECT_EQ(mouse->setupData.intA, 5);
}

TEST_F(Gaming, ModelWithoutLevelsIsSetUpWithoutAResolution) {
    plug(0xC07E, &logitechG402, {});
    report();
    expectNoEnd(3);
    EXPECT_EQ(texts(), (std::vector<std::string>{"10 FF 05 3A 01 00 00", longReport("11 FF 05 5A 01 00 80 00 FF"),
                                                 "10 FF 0F 1A 02 00 00"}));
    EXPECT_EQ(mouse->deviceStatus, 0u);
    // The same code as for 4001 in the test above: without a level there is no resolution within
    // the limits. The reports before that step have gone out, and the setup still counts as done.
    EXPECT_EQ(errors(), std::vector<std::string>{code(6070576)});
}

// ---------------------------------------------------------------- input

TEST_F(Gaming, ExtraButtonsBecomeClicks) {
    using Click = std::pair<uint64_t, bool>;
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        std::vector<Bytes> reports;
        std::vector<Click> clicks;
    };
    // A length of 5 or less leaves out byte 5, which holds the buttons.
    auto g403 = [](uint8_t b5, size_t length = 20) {
        Bytes r(length, 0);
        r[0] = 0x11, r[1] = 0xFF, r[2] = 0x10;
        if (length > 5) r[5] = b5;
        return r;
    };
    // A click comes for a bit that changed since the last report, lowest button first. For the
    // G403, 0x28 presses 3 and 5, its repetition gives nothing, and 0x10 releases 3, presses 4 and
    // releases 5. Bits 0 to 2 of 0x07 click nothing, and the five-byte report is too short to
    // count. On the G600 bit 0 is button 16, so 0x05 is 16 and 18, and 0x14 is 18 and 20.
    const Case cases[] = {
        {0xC083,
         &logitechG403,
         {g403(0x28), g403(0x28), g403(0x10), g403(0x07), g403(0x38, 5), g403(0x00)},
         {{3, true}, {5, true}, {3, false}, {4, true}, {5, false}, {4, false}}},
        {0xC24A,
         &logitechG600,
         {{0x80, 0, 0, 0x05, 0, 0}, {0x80, 0, 0, 0x05, 0, 0}, {0x80, 0, 0, 0x14, 0, 0}, {0x80, 0, 0, 0x00, 0, 0}},
         {{16, true}, {18, true}, {16, false}, {20, true}, {18, false}, {20, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        plug(c.pid, c.setup);
        report();
        // Cleared after the setup, so the list holds just what the input reports below cause.
        controller.clicks.clear();
        for (const Bytes& r : c.reports) plugged.hid(1).sendInputReport(r);
        runPending();
        std::vector<Click> got;
        for (const auto& click : controller.clicks) got.emplace_back(click.button, click.pressed);
        EXPECT_EQ(got, c.clicks);
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, WirelessModelsWaitForALiveReportAndResendWhenTheLinkReturns) {
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        // Expected in byte 3 of a link report; another value there belongs to a different kind of
        // device.
        uint8_t deviceType;
    } cases[] = {{0xC537, &logitechG602, 7}, {0xC531, &logitechG700, 7}, {0xC539, &logitechG900, 0x0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        plug(c.pid, c.setup);
        // Without movement nothing is sent, and the setup bit stays for a later report.
        report(false);
        advance(1);
        EXPECT_TRUE(texts().empty());
        EXPECT_EQ(mouse->deviceStatus, kVT400setupFull);
        report();
        advance(3);
        EXPECT_FALSE(texts().empty());
        EXPECT_EQ(mouse->deviceStatus, 0u);

        // Three reports that must not ask for a resend: one with another device type, one for a
        // lost link, and one cut to four bytes, which lacks the byte that tells lost (0x40) from
        // returned (0x90).
        const Bytes other = {0x10, 0x01, 0x41, uint8_t(c.deviceType + 1), 0x90, 0, 0};
        const Bytes lost = {0x10, 0x01, 0x41, c.deviceType, 0x40, 0, 0};
        const Bytes back = {0x10, 0x01, 0x41, c.deviceType, 0x90, 0, 0};
        plugged.hid(1).sendInputReport(other);
        plugged.hid(1).sendInputReport(lost);
        plugged.hid(1).sendInputReport(Bytes(back.begin(), back.begin() + 4));
        runPending();
        EXPECT_EQ(mouse->deviceStatus, 0u);
        plugged.hid(1).sendInputReport(back);
        runPending();
        // The returning link just sets the bit; the levels are sent when the handler next runs.
        EXPECT_EQ(mouse->deviceStatus, kVT400setupResend);
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

// ---------------------------------------------------------------- failures

TEST_F(Gaming, QueuedSetupThatFailsIsRetriedAndLeavesTheMouseNotReady) {
    struct Case {
        uint16_t pid;
        ModelSetup setup;
        int (*control)(MouseClass&, std::string_view);
    } cases[] = {{0xC07D, &logitechG502, &logitechG502DeviceControl},
                 {0xC081, &logitechG900, &logitechG900DeviceControl}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        plug(c.pid, c.setup);
        model->failFrom = 3;
        model->failWith = platform::kIOReturnNotResponding;
        report();
        expectNoEnd(3);
        // The sequence stops at the refused third report and doesn't send the remaining ones.
        EXPECT_EQ(sent().size(), 3u);
        EXPECT_FALSE(mouse->setupData.boolA);
        EXPECT_EQ(mouse->deviceStatus, kVT400setupFull);
        EXPECT_EQ(errors().front(), std::to_string(platform::kIOReturnNotResponding));
        forget();
        // With boolA still false the operation answers 0 and sends nothing, so a mouse that is
        // half set up gets no level change.
        EXPECT_EQ(c.control(*mouse, "DPI Up"), 0);
        EXPECT_TRUE(texts().empty());

        // The next report tries again, against a mouse that now answers.
        model->failFrom = 0;
        report();
        advance(3);
        EXPECT_TRUE(mouse->setupData.boolA);
        EXPECT_EQ(model->dpi, 800);
        EXPECT_EQ(mouse->deviceStatus, 0u);
        mouse.reset();
        objects.clear();
        plugged.unplug();
    }
}

TEST_F(Gaming, QueuedSetupWithoutACommandInterfaceEndsTheAgentFromTheMainThread) {
    plug(0xC07D, &logitechG502);
    mouse->removeCMDInterface();
    // Both calls belong in the try block: report() also runs what is pending, so the end can
    // surface there or in advance().
    try {
        EXPECT_EQ(report(), 0);
        advance(1);
        ADD_FAILURE() << "the agent went on";
    } catch (const sim::ProcessEnded& end) {
        EXPECT_EQ(end.status, kVT810fatalExitStatus);
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
    }
}

TEST_F(Gaming, MouseThatNeverAnswersIsSetUpAllTheSame) {
    plug(0xC07D, &logitechG502);
    // The model takes reports but sends no answers. The count of 15 matches the normal setup, so
    // no step depends on a reply.
    model->silent = true;
    report();
    advance(3);
    EXPECT_EQ(sent().size(), 15u);
    EXPECT_TRUE(mouse->setupData.boolA);
}

TEST_F(Gaming, RefusedReportOnTheMainThreadIsPushedAndTheAgentGoesOn) {
    plug(0xC07E, &logitechG402);
    model->failFrom = 3;  // the report after the LED setup
    model->failWith = platform::kIOReturnNotResponding;
    // The status goes up for the device object to push; the step's code is
    // pushed here.
    EXPECT_EQ(report(), platform::kIOReturnNotResponding);
    expectNoEnd(3);
    EXPECT_EQ(sent().size(), 3u);
    const auto stack = errors();
    EXPECT_NE(std::find(stack.begin(), stack.end(), code(6070501)), stack.end());

    // A device operation whose report is refused: pushed, the level kept, and
    // nothing for the engine to end the agent over.
    mouse->setupData.intA = 1;
    // Refuses the next report, however many were written before.
    model->failFrom = model->writes + 1;
    EXPECT_EQ(logitechG402DeviceControl(*mouse, "DPI Up"), 0);
    // The level is stored after the report has gone through, so a refused one leaves it at 1 and
    // the next DPI Up tries the same step.
    EXPECT_EQ(mouse->setupData.intA, 1);
    EXPECT_EQ(errors(), (std::vector<std::string>{std::to_string(platform::kIOReturnNotResponding), code(6070550),
                                                  code(4000631)}));
}

TEST_F(Gaming, UnpluggedInTheMiddleOfTheQueuedSequence) {
    plug(0xC07D, &logitechG502);
    report();
    advance(0.2);
    const size_t before = sent().size();
    ASSERT_GT(before, 0u);
    // With 0.06 s between reports, 0.2 s leaves the queue inside its twelve setup reports, so the
    // unplug really interrupts it.
    ASSERT_LT(before, 12u);
    plugged.unplug();
    expectNoEnd(5);
    // Unlike a refused report, an unplugged mouse leaves no queued steps, no bit asking for a
    // retry and no error.
    EXPECT_EQ(MouseClass::setupQueueOperationCount(), 0u);
    EXPECT_EQ(mouse->deviceStatus, 0u);
    EXPECT_TRUE(errors().empty());
    // The device object goes with the mouse; nothing is left to run.
    mouse.reset();
    objects.clear();
    expectNoEnd(5);
}

}  // namespace
