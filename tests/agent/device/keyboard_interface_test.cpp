/*
 * Checks that the keyboard interface of a mouse is silenced while device actions are on and gets
 * its old key map back once they go off or the object is cleared. An object made from a registry
 * entry writes HIDKeyMapping and opens the HID device to pass reports to a callback, whereas one
 * made from an event service writes UserKeyMapping on the service. The tests read these properties
 * back from the simulated devices. They also cover an interface that is plugged late and a key map
 * that is refused.
 */
#include <gtest/gtest.h>

#include "device_fixture.h"

using platform::Value;

namespace {

// The callback is static and carries no context of the test, so the reports go to a static list,
// which the fixture's SetUp clears between tests.
struct KeyProbe {
    static inline std::vector<std::vector<uint8_t>> reports;
    static void callback(MouseClass&, platform::IOReturn, platform::HidDevice&, uint32_t, uint32_t,
                         const uint8_t* report, size_t length) {
        // Copies the bytes, so the list doesn't depend on the report buffer after the call.
        reports.emplace_back(report, report + length);
    }
};

class KeyboardInterface : public qvtest::MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        KeyProbe::reports.clear();
        plugged = sim::plugUsbMouse(session.devices(), 5);
    }
    std::optional<Value> keyMap(sim::EntryId entry) { return session.devices().property(entry, "HIDKeyMapping"); }
    // An entry without a key map counts as not silenced.
    bool silenced(sim::EntryId entry) {
        auto v = keyMap(entry);
        return v && *v == Value(MouseClass::keyboardMap());
    }
    // The event service of the interface plugged last has a further child beside the pointing
    // entry; 0 means that there is none.
    sim::EntryId consumerEntry() {
        for (sim::EntryId e : session.devices().children(plugged.interfaces.back().eventService))
            if (e != plugged.interfaces.back().pointing) return e;
        return 0;
    }
    sim::PluggedDevice plugged;
};

TEST_F(KeyboardInterface, KeyMapsHaveTheirExactLayout) {
    const platform::Data& map = MouseClass::keyboardMap();
    ASSERT_EQ(map.size(), 395u);
    EXPECT_EQ((std::vector<uint8_t>(map.begin(), map.begin() + 6)), (std::vector<uint8_t>{0, 0, 0x81, 1, 1, 0}));
    // The last eight bytes start at 387, since 387 + 8 = 395, the size checked above.
    EXPECT_EQ((std::vector<uint8_t>(map.begin() + 387, map.end())),
              (std::vector<uint8_t>{1, 1, 0x80, 0, 0, 1, 7, 0xFE}));

    const platform::Array& usages = MouseClass::usageMap();
    ASSERT_EQ(usages.size(), 171u);
    auto entry = [&](size_t i) {
        const platform::Dictionary& d = *usages[i].dictionary();
        return std::make_pair(*d.at("HIDKeyboardModifierMappingSrc").integer(),
                              *d.at("HIDKeyboardModifierMappingDst").integer());
    };
    // The high 32 bits are the HID usage page, 7 for the keyboard and 0xC for consumer controls,
    // and the low bits the usage. Indexes 0 to 160 span usages 0x04 to 0xA4, as 0xA4 - 0x04 = 160,
    // and index 161 goes on at 0xE0. The targets have usage 0 on the same page.
    EXPECT_EQ(entry(0), std::make_pair(int64_t(0x700000004), int64_t(0x700000000)));
    EXPECT_EQ(entry(160), std::make_pair(int64_t(0x7000000A4), int64_t(0x700000000)));
    EXPECT_EQ(entry(161), std::make_pair(int64_t(0x7000000E0), int64_t(0x700000000)));
    EXPECT_EQ(entry(170), std::make_pair(int64_t(0xC000000EA), int64_t(0xC00000000)));
}

TEST_F(KeyboardInterface, SilencedWhileActionsAreOnAndGivenBackAfter) {
    sim::plugKeyboardInterface(plugged, true);
    const sim::EntryId keyboard = plugged.interfaces.back().pointing, consumer = consumerEntry();
    ASSERT_NE(consumer, 0u);
    const auto original = keyMap(keyboard);
    ASSERT_TRUE(original);
    auto mouse = make(plugged);
    // With actions off the interface is found and the callback noted, but its key map stays and
    // the device isn't opened.
    ASSERT_EQ(mouse->setKBInterfaceWithCallback(&KeyProbe::callback), 0);
    sim::HidInterface keys = plugged.hid(plugged.interfaces.size() - 1);
    EXPECT_FALSE(silenced(keyboard));  // actions are off
    EXPECT_EQ(keys.openDevices(), 0);

    // The second round shows that the first one restored enough for silencing to work again.
    for (int round = 0; round < 2; ++round) {
        mouse->activateDeviceAction(true);
        EXPECT_TRUE(silenced(keyboard)) << round;
        EXPECT_TRUE(silenced(consumer)) << round;
        EXPECT_EQ(keys.openDevices(), 1) << round;
        const uint8_t key[] = {0, 0, 0x04, 0, 0, 0, 0, 0};
        keys.sendInputReport(key);
        runPending();
        ASSERT_EQ(KeyProbe::reports.size(), size_t(round + 1));
        EXPECT_EQ(KeyProbe::reports.back(), std::vector<uint8_t>(std::begin(key), std::end(key)));

        mouse->activateDeviceAction(false);
        EXPECT_EQ(keyMap(keyboard), original) << round;
        EXPECT_EQ(keyMap(consumer), original) << round;
        EXPECT_EQ(keys.openDevices(), 0) << round;
    }

    // The agent quitting with actions on gives the keys back too.
    mouse->activateDeviceAction(true);
    mouse->clearInfo();
    EXPECT_EQ(keyMap(keyboard), original);
    // Clearing the object also has to drop its hold on the keyboard entry, not just restore the
    // map.
    EXPECT_EQ(session.devices().references(keyboard), 0);
}

TEST_F(KeyboardInterface, InterfaceJoiningLateIsSilencedWhenFound) {
    auto mouse = make(plugged);
    mouse->activateDeviceAction(true);
    // No keyboard interface is plugged yet, hence -1; the same call can be repeated later and then
    // succeeds.
    EXPECT_EQ(mouse->setKBInterfaceWithCallback(&KeyProbe::callback), -1);
    advance(0.2);
    sim::plugKeyboardInterface(plugged);
    // Actions are on already, so this call itself silences and opens the interface, without
    // another activation.
    ASSERT_EQ(mouse->setKBInterfaceWithCallback(&KeyProbe::callback), 0);
    EXPECT_TRUE(silenced(plugged.interfaces.back().pointing));
    EXPECT_EQ(plugged.hid(1).openDevices(), 1);
    mouse->activateDeviceAction(false);
    EXPECT_FALSE(silenced(plugged.interfaces.back().pointing));
}

TEST_F(KeyboardInterface, RefusedKeyMapFailsTheStepAndEndsNothing) {
    sim::plugKeyboardInterface(plugged);
    auto mouse = make(plugged);
    // A null callback is accepted, and the key map is still written when actions go on.
    ASSERT_EQ(mouse->setKBInterfaceWithCallback(nullptr), 0);
    session.devices().failPropertyWrites(plugged.interfaces.back().pointing, platform::kIOReturnNotPermitted);
    mouse->activateDeviceAction(true);
    // The refused write leaves its codes on the stack, but the activation as a whole stands.
    EXPECT_TRUE(mouse->actionEnabled);
    const auto stack = VT810takeErrorBuf();
    EXPECT_NE(std::find(stack.begin(), stack.end(), "402.0284"), stack.end());
    EXPECT_NE(std::find(stack.begin(), stack.end(), "400.1709"), stack.end());
}

TEST_F(KeyboardInterface, ServicePathRemapsOnlyTheSameInterfacesServices) {
    sim::plugKeyboardInterface(plugged);
    // Another keyboard with the same usages elsewhere.
    auto other = sim::plugUsbMouse(session.devices(), 3);
    sim::plugKeyboardInterface(other);
    auto events = platform::eventSystem().createClient();
    std::shared_ptr<MouseClass> mouse;
    // Both mice offer a service with usage page 1, usage 2, the HID mouse usage, so the location
    // has to decide which one is taken.
    for (const auto& service : events->copyServices())
        if (service->copyProperty("LocationID") == Value(plugged.locationID) && service->conformsTo(1, 2)) {
            mouse = MouseClass::mouseWithClient(service, &controller);
            break;
        }
    ASSERT_TRUE(mouse);
    objects.push_back(mouse);
    // An empty registryList shows that the object works through the event service and not through
    // registry entries.
    ASSERT_TRUE(mouse->registryList.empty());
    mouse->activateDeviceAction(true);
    ASSERT_EQ(mouse->setKBInterfaceWithCallback(nullptr), 0);

    auto mapOf = [&](const sim::PluggedDevice& d) {
        // Reads the interface plugged last, which is the keyboard on both devices.
        return session.devices().property(d.interfaces.back().eventService, "UserKeyMapping");
    };
    EXPECT_EQ(mapOf(plugged), Value(MouseClass::usageMap()));
    EXPECT_FALSE(mapOf(other));
    // The mouse's own pointing service has the right location too, but must not be remapped.
    EXPECT_FALSE(session.devices().property(plugged.interfaces[0].eventService, "UserKeyMapping"));
    mouse->activateDeviceAction(false);
    // An empty array takes the remapping away; the property itself stays on the service.
    EXPECT_EQ(mapOf(plugged), Value(platform::Array{}));
}

}  // namespace
