// The wireless receiver query on a simulated receiver, with its pauses on
// virtual time.

#include <gtest/gtest.h>

#include "platform/hid/hid_device.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/receiver_query.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"

using namespace platform;

namespace {

// The two reports the query writes, in this order. Byte 0 is the report ID, 0x10, and byte 3, 0x00
// or 0x02, is what the responders below use to tell the writes apart.
const std::vector<uint8_t> kReport1{0x10, 0xFF, 0x80, 0x00, 0x00, 0x09, 0x00};
const std::vector<uint8_t> kReport2{0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00};

class ReceiverQuery : public ::testing::Test {
protected:
    void SetUp() override { VT810errorBuf(true); }
    // The starting values are ones the tests never expect back, so a 0 in index or wpid shows that
    // the query wrote it, even on a failure.
    struct Answer {
        int32_t status = -1;
        uint32_t index = 99, wpid = 99;
        std::shared_ptr<HidDevice> device;
        double seconds = 0;
    };
    // Runs one query and measures it on the session's clock, so the pauses can be compared exactly
    // and cost no real time.
    Answer ask(std::optional<uint32_t> location) {
        Answer a;
        const double start = session.runtime().now();
        a.status = VT822registryLogitechID(location, &a.index, &a.wpid, &a.device);
        a.seconds = session.runtime().now() - start;
        return a;
    }
    sim::Session session;
    // Refers into session and must be declared after it, because members are initialised in
    // declaration order.
    sim::Devices& devices = session.devices();
};

// Devices 1 and 3 are both paired and both answer; the query keeps the later one, index 3 with
// 0x406A.
TEST_F(ReceiverQuery, LastPairedDeviceInTheQueueWins) {
    auto r = sim::plugLogitechReceiver(devices, {{1, 0x4082}, {3, 0x406A}});
    Answer a = ask(r.locationID);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.index, 3u);
    EXPECT_EQ(a.wpid, 0x406Au);
    ASSERT_TRUE(a.device);
    EXPECT_EQ(r.hid(2).openDevices(), 0);  // handed over closed
    // The two writes, in order, the queue started 0.2 s after the first.
    auto sent = r.hid(2).requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, kReport1);
    EXPECT_EQ(sent[1].bytes, kReport2);
    EXPECT_EQ(sent[0].type, kIOHIDReportTypeOutput);
    EXPECT_EQ(sent[0].reportID, 0x10);
    EXPECT_NEAR(sent[1].time - sent[0].time, 0.2, 1e-9);
    // 0.2 s between the writes and 0.1 s after the second one.
    EXPECT_NEAR(a.seconds, 0.3, 1e-9);
}

TEST_F(ReceiverQuery, TheAcknowledgementOfTheFirstWriteIsNotCounted) {
    // A receiver that names a device already in its answer to the first
    // write: that answer arrives before the queue starts.
    auto r = sim::plugLogitechReceiver(devices, {});
    // The first write is answered for device 5, before the queue runs, and the second with 0xFF in
    // that place, which is not taken as a paired device. Both results therefore stay 0; an index
    // of 5 would mean that the early answer was counted.
    r.hid(2).setResponder([](sim::HidInterface& hid, const sim::HidRequest& req, std::vector<uint8_t>&) {
        const uint8_t early[] = {0x10, 0x05, 0x41, 0x04, 0x02, 0x11, 0x22};
        const uint8_t own[] = {0x10, 0xFF, 0x41, 0x04, 0x02, 0x33, 0x44};
        hid.sendInputReport(req.bytes[3] == 0x00 ? std::span<const uint8_t>(early) : std::span<const uint8_t>(own));
        return kIOReturnSuccess;
    });
    Answer a = ask(r.locationID);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.wpid, 0u);
}

// Finding no receiver is not an error: the status is 0 and the device is empty. The time shows the
// retries, three searches with 0.1 s each.
TEST_F(ReceiverQuery, ADeviceNotBehindAReceiverIsSearchedForThreeTimes) {
    sim::PlugOptions o;
    o.vendorID = 0x046D;
    auto cable = sim::plugUsbMouse(devices, 5, o);
    Answer a = ask(cable.locationID);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.wpid, 0u);
    EXPECT_FALSE(a.device);
    EXPECT_NEAR(a.seconds, 0.3, 1e-9);
    EXPECT_FALSE(VT822createHIDDevice(std::nullopt, 0xFF00, 1));
}

// The status of the failed open reaches the caller, both numbers are zeroed and no device is
// handed over. The last two checks make sure that nothing created on the way is still held.
TEST_F(ReceiverQuery, AnExclusivelyHeldReceiverAnswersItsStatus) {
    auto r = sim::plugLogitechReceiver(devices);
    r.hid(2).setHeldExclusively(true);
    Answer a = ask(r.locationID);
    EXPECT_EQ(a.status, kIOReturnExclusiveAccess);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.wpid, 0u);
    EXPECT_FALSE(a.device);
    EXPECT_EQ(r.hid(2).liveDevices(), 0);
    EXPECT_EQ(devices.references(), 0);
}

// A failure at either write starts the whole attempt again, up to three in all. The times follow
// from that: three failures at the second write cost 3 × (0.2 + 0.1) = 0.9 s.
TEST_F(ReceiverQuery, FailedWritesAreRetriedThreeTimes) {
    struct Row {
        const char* name;
        int failures;     // set-report calls that fail before the receiver answers
        bool failSecond;  // the failing call is the second write of an attempt
        int32_t status;
        bool device;
        double seconds;
    } rows[] = {
        // Attempts 1 and 2 fail at their first write (0.1 s pause each), the third succeeds.
        {"third attempt succeeds", 2, false, 0, true, 0.1 + 0.1 + 0.3},
        // Every attempt fails at its first write: 0.1 s after each.
        {"all fail at the first write", 3, false, kIOReturnNotResponding, false, 0.3},
        // Every attempt fails at its second write: 0.2 s, then the 0.1 s pause.
        {"all fail at the second write", 3, true, kIOReturnNotResponding, false, 0.9},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = sim::plugLogitechReceiver(devices, {{1, 0x4082}});
        auto ok = sim::receiverResponder({{1, 0x4082}});
        // The count is shared through a pointer because the responder captures by value; a plain
        // int would be a constant copy inside the lambda.
        auto failed = std::make_shared<int>(0);
        const int failures = row.failures;
        const uint8_t failingRegister = row.failSecond ? 0x02 : 0x00;
        r.hid(2).setResponder([=](sim::HidInterface& hid, const sim::HidRequest& req, std::vector<uint8_t>& out) {
            // Only the chosen write fails, and only until the count is used up. In the
            // second-write row the first write still reaches the normal responder.
            if (*failed < failures && req.bytes[3] == failingRegister) {
                ++*failed;
                return kIOReturnNotResponding;
            }
            return ok(hid, req, out);
        });
        Answer a = ask(r.locationID);
        EXPECT_EQ(a.status, row.status);
        EXPECT_EQ(bool(a.device), row.device);
        EXPECT_EQ(a.wpid, row.device ? 0x4082u : 0u);
        EXPECT_NEAR(a.seconds, row.seconds, 1e-9);
        // Checked only after a failure, because on success a.device still keeps the device alive.
        if (!row.device) {
            EXPECT_EQ(r.hid(2).liveDevices(), 0);
        }
        EXPECT_EQ(r.hid(2).openDevices(), 0);
        r.unplug();
    }
}

// Calls the exchange directly, so the test opens the device itself, a step the other tests leave
// to the query. Without the element to queue, the exchange ends with status 0 and zeroed results
// before it writes anything; a null device gets an error code.
TEST_F(ReceiverQuery, ExchangeWithoutTheQueuedElementAnswersNothing) {
    auto r = sim::plugLogitechReceiver(devices);
    r.hid(2).setDescriptor(std::span<const uint8_t>{});  // no element matches
    auto device = VT822createHIDDevice(r.locationID, 0xFF00, 1);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->open(0), kIOReturnSuccess);
    uint32_t index = 9, wpid = 9;
    EXPECT_EQ(VT822logitechUnifyingInfo(device.get(), &index, &wpid), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(wpid, 0u);
    EXPECT_TRUE(r.hid(2).requests().empty());
    EXPECT_EQ(VT822logitechUnifyingInfo(nullptr, &index, &wpid), 8221132);
}

// Two receivers offer the same usages, so only the location separates them, and the entry ID
// proves that the right one was picked. A property given as well must match too, and a location
// one higher finds nothing.
TEST_F(ReceiverQuery, CreateHIDDeviceMatchesLocationUsageAndProperty) {
    auto r = sim::plugLogitechReceiver(devices);
    sim::plugLogitechReceiver(devices);  // another receiver elsewhere
    auto keyboard = VT822createHIDDevice(r.locationID, 1, 6);
    ASSERT_TRUE(keyboard);
    uint64_t id = 0;
    registry().entryID(keyboard->service(), &id);
    EXPECT_EQ(id, r.interfaces[1].hidDevice);
    const Value usb("USB"), bt("Bluetooth");
    EXPECT_TRUE(VT822createHIDDevice(r.locationID, 1, 6, "Transport", &usb));
    EXPECT_FALSE(VT822createHIDDevice(r.locationID, 1, 6, "Transport", &bt));
    EXPECT_FALSE(VT822createHIDDevice(r.locationID + 1, 1, 6));
}

}  // namespace
