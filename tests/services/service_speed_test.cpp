/*
 * Sends pointer and scroll settings through service clients and checks what arrives on the
 * simulated device entries. Results are read back through the matching getter or straight from the
 * entry, where numbers are stored as fixed point. A refused call answers a numeric code and leaves
 * text in a shared error buffer, which has to be taken before the next failure is examined. The
 * last test passes a whole list of clients, one of which cannot be written.
 */
#include "services/service_speed.h"

#include <gtest/gtest.h>

#include "platform/foundation/fixed.h"
#include "platform/hid/io_return.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "sim/devices.h"
#include "sim/session.h"

using platform::Fix2X;
using platform::Value;

namespace {

class ServiceSpeed : public ::testing::Test {
protected:
    sim::Session session;
    sim::Devices& devices = session.devices();
    // Comes after the session in declaration order, so the simulated platform is in place when the
    // client is created.
    std::shared_ptr<platform::EventSystemClient> events = platform::eventSystem().createClient();
    std::vector<sim::EntryId> entries;
    const std::string cursorType = "HIDMouseAcceleration", scrollType = "HIDMouseScrollAcceleration";

    // Takes away errors left by an earlier test, because the checks below read the first entry of
    // the shared buffer.
    void SetUp() override { VT810takeErrorBuf(); }
    // A device's service clients.
    std::vector<platform::ServiceClientRef> plug(int interfaces) {
        // The entries start without properties, so a value found on one later was put there by the
        // call under test. Each test plugs once, which keeps entries[i] the i-th service added.
        for (int i = 0; i < interfaces; ++i) entries.push_back(devices.addEntry(0, "IOHIDEventService", {}));
        return events->copyServices();
    }
    // Tells a missing property from a stored number: no property answers nothing, while a raw
    // 98304 answers 1.5, being 98304 / 65536.
    std::optional<double> written(sim::EntryId e, const std::string& key) {
        auto v = devices.property(e, key);
        if (!v) return std::nullopt;
        return Fix2X(static_cast<platform::Fixed>(*v->integer()));
    }
};

TEST_F(ServiceSpeed, CursorSpeedWithinItsLimitsReadsBackAsWritten) {
    auto client = plug(1)[0];
    struct Case {
        double sensitivity;
        int answer;
    };
    // Both limits are inclusive: 10 and 2000 are taken, while 9.99 and 2000.01 are refused.
    for (const Case& c : {Case{10, 0}, Case{2000, 0}, Case{9.99, 8520239}, Case{2000.01, 8520239}}) {
        // Without this, a refused case would find the resolution written by the case before it.
        devices.removeProperty(entries[0], "HIDPointerResolution");
        const Value sens(c.sensitivity), speed(1.5);
        EXPECT_EQ(VT852setCursorSpeed(client.get(), &cursorType, &sens, &speed, false), c.answer) << c.sensitivity;
        if (c.answer) {
            EXPECT_EQ(VT810takeErrorBuf()[0], "852.0260");
            EXPECT_FALSE(written(entries[0], "HIDPointerResolution"));
        } else {
            // Compared exactly, because 10 and 2000 are whole numbers and lose nothing in fixed
            // point.
            EXPECT_EQ(VT852getCursorSens(client.get()), c.sensitivity);
            EXPECT_EQ(written(entries[0], cursorType), 1.5);
        }
    }
    // Disabled: the resolution stays, acceleration is switched off.
    const Value sens(800);
    // The 800 passed here is not written, and the acceleration becomes -1 whatever speed was
    // stored before.
    ASSERT_EQ(VT852setCursorSpeed(client.get(), &cursorType, &sens, nullptr, true), 0);
    EXPECT_FALSE(written(entries[0], "HIDPointerResolution"));  // the refused case removed it
    EXPECT_EQ(written(entries[0], cursorType), -1.0);
    // Defaults and refusals of the acceleration.
    ASSERT_EQ(VT852setCursorSpeed(client.get(), &cursorType, nullptr, nullptr, false), 0);
    EXPECT_EQ(written(entries[0], cursorType), kVT852defaultTrackingSpeed);
    // Null values stand for defaults, but a null property name is refused with a code of its own.
    EXPECT_EQ(VT852setCursorSpeed(client.get(), nullptr, nullptr, nullptr, false), 8520247);
    EXPECT_EQ(VT810takeErrorBuf()[0], "852.0274");
    EXPECT_EQ(VT852setCursorAccl(client.get(), &cursorType, 20.5), 8520275);
}

TEST_F(ServiceSpeed, ScrollResolutionFromTheBase) {
    auto client = plug(1)[0];
    struct Case {
        const char* factor;
        double base, resolution;
    };
    // The results fit base * (1 - factor): 9 * 2 = 18 and 9 * 0.5 = 4.5. Factor 1.0 would give 0
    // and ends at a thousandth of the base, 0.009. Factor -300 would give 30 * 301 = 9030 and is
    // held at 2000.
    for (const Case& c : {Case{"-1", 9, 18}, Case{"0.5", 9, 4.5}, Case{"1.0", 9, 0.009}, Case{"-300", 30, 2000}}) {
        const Value factor(c.factor);
        ASSERT_EQ(VT852setScrollSpeed(client.get(), &factor, nullptr, &scrollType, false, c.base), 0) << c.factor;
        // One fixed-point step of tolerance, since 0.009 has no exact fixed-point form.
        EXPECT_NEAR(VT852getScrollSens(client.get()), c.resolution, 1.0 / 65536) << c.factor;
        EXPECT_EQ(written(entries[0], scrollType), kVT852defaultScrollAcceleration);
    }
    // A base of 0 refuses the whole setting.
    devices.removeProperty(entries[0], scrollType);
    const Value accel(2);
    // The acceleration of 2 is valid in itself, yet it is not written once the base has been
    // refused.
    EXPECT_EQ(VT852setScrollSpeed(client.get(), nullptr, &accel, &scrollType, false, 0), 8520312);
    EXPECT_EQ(VT810takeErrorBuf()[0], "852.0335");
    EXPECT_FALSE(written(entries[0], scrollType));
    // Disabled: factor 0 and acceleration off.
    ASSERT_EQ(VT852setScrollSpeed(client.get(), nullptr, &accel, &scrollType, true, 9), 0);
    // Factor 0 leaves the base as it is, 9 * 1 = 9, and the acceleration of 2 is passed over for
    // -1.
    EXPECT_EQ(VT852getScrollSens(client.get()), 9);
    EXPECT_EQ(written(entries[0], scrollType), -1.0);
    EXPECT_EQ(VT852setScrollSpeed(client.get(), nullptr, nullptr, nullptr, false, 9), 8520318);
    EXPECT_EQ(VT810takeErrorBuf()[0], "852.0371");
    EXPECT_EQ(VT852setScrollSpeed(nullptr, nullptr, nullptr, &scrollType, false, 9), 8520300);
}

TEST_F(ServiceSpeed, EveryClientOfADeviceIsWrittenAndTheFirstFailureAnswered) {
    auto clients = plug(3);
    // Just the middle entry refuses writes, so the third one shows whether the loop goes on after
    // a failure.
    devices.failPropertyWrites(entries[1], platform::kIOReturnNotPermitted);
    const Value sens(1200);
    EXPECT_EQ(VT852setCursorSpeed(clients, &cursorType, &sens, nullptr, false), 8520239);
    // The returned code names the failed step, while the first buffer entry holds the platform's
    // own status as decimal text.
    EXPECT_EQ(VT810takeErrorBuf()[0], std::to_string(platform::kIOReturnNotPermitted));
    EXPECT_EQ(written(entries[0], "HIDPointerResolution"), 1200);
    EXPECT_FALSE(written(entries[1], "HIDPointerResolution"));
    EXPECT_EQ(written(entries[2], "HIDPointerResolution"), 1200);

    // The middle entry still refuses writes. The third one nevertheless gets the base of 9, as no
    // factor was given.
    EXPECT_EQ(VT852setScrollSpeed(clients, nullptr, nullptr, &scrollType, false, 9), 8520312);
    EXPECT_EQ(written(entries[2], "HIDScrollResolution"), 9);
}

}  // namespace
