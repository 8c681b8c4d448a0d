/*
 * Runs device objects on virtual time against simulated hardware, with a controller that records
 * what they post. A test plugs a device, gets its object from make(), moves time on with advance()
 * or runPending(), and reads the outcome from the session or the controller. The objects are
 * created with a pointer to the fixture's controller, so TearDown drops them while the controller
 * and the session still exist.
 */
#pragma once
// A simulated session with a fake controller and a plugged mouse, for the
// tests of the device object.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/device/controller.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/errors.h"
#include "settings/store.h"
#include "sim/catalogue.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {

class FakeController final : public MouseController {
public:
    struct Click {
        uint64_t button;
        bool pressed;
        double time;
    };

    MouseClass* last = nullptr;
    // Returned as the resource list status; a value of 1 holds back a delayed cursor speed.
    uint32_t hold = 0;
    std::vector<double> tiltReleases;  // virtual uptime of each marker posted
    std::vector<Click> clicks;
    std::optional<std::filesystem::path> prefsFile;

    MouseClass* lastMouse() override { return last; }
    void setLastMouse(MouseClass* mouse) override { last = mouse; }
    uint32_t ioResourceListStatus() override { return hold; }
    double machToSec(uint64_t ticks) override { return platform::machineToSeconds(ticks, 1, 1); }
    void postTiltReleaseEvent(const void*) override { tiltReleases.push_back(platform::clock().uptime()); }
    void postClickEvent(uint64_t button, bool pressed, const void*) override {
        clicks.push_back({button, pressed, platform::clock().uptime()});
    }
    std::optional<std::filesystem::path> qv4PrefsFile() override { return prefsFile; }
};

class MouseFixture : public ::testing::Test {
protected:
    // Taking the error stack empties it, so errors of an earlier test can't show up in this one.
    void SetUp() override { VT810takeErrorBuf(); }
    void TearDown() override {
        // The queue is shut down first, so no queued setup step runs while the objects are let go.
        MouseClass::shutdownSetupQueue();
        objects.clear();
    }

    // A device object for the pointing entry of a plugged device.
    std::shared_ptr<MouseClass> make(const sim::PluggedDevice& device, size_t interface = 0) {
        const platform::IOObject entry = session.devices().handle(device.interfaces[interface].pointing);
        auto mouse = MouseClass::mouseWithRegistry(entry, &controller);
        // Released whether or not an object came back, so this handle doesn't count when a test
        // checks the entry's references.
        platform::registry().release(entry);
        // The fixture's copy keeps the object alive after a test resets its own pointer; to end it
        // earlier, clear objects too.
        if (mouse) objects.push_back(mouse);
        return mouse;
    }

    void advance(double seconds) { session.runtime().advance(seconds); }
    void runPending() { session.runtime().runPending(); }
    double now() { return session.runtime().now(); }

    sim::Session session;
    FakeController controller;
    std::vector<std::shared_ptr<MouseClass>> objects;
};

// A store open for writing (the agent's is read-only, but never saved either)
// and an object for a plugged wheel mouse.
class MouseStoreFixture : public MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        bundle = makeModelBundle(dir.path());
        // A failed ASSERT returns from this function alone, so a derived SetUp has to check
        // HasFatalFailure() before it uses these members.
        ASSERT_TRUE(bundle);
        ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc), 0);
        plugged = sim::plugUsbMouse(session.devices(), 5);
        mouse = make(plugged);
        ASSERT_TRUE(mouse);
    }
    void TearDown() override {
        // Dropped before the base clears objects, so the device object can end while its store
        // still exists.
        mouse.reset();
        MouseFixture::TearDown();
    }

    TempHome home;
    TempDir dir;
    std::optional<platform::Bundle> bundle;
    std::unique_ptr<VT814Context> moc;
    sim::PluggedDevice plugged;
    std::shared_ptr<MouseClass> mouse;
};

}  // namespace qvtest
