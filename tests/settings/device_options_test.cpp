/*
 * Checks the accessors that read and write an application's wheel and scroll options in its
 * setupCommand dictionary, and the texts built from them. The fixture gives each test a fresh
 * Safari application; the tests write through the setters, or put raw values in with
 * setSetupCommand, and then look at both the reading and the stored key. A default value is stored
 * as no key at all, so each test has to tell "absent" from "present and equal to the default".
 */
#include "settings/device_options.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"

using platform::Dictionary;
using platform::Value;

namespace {

class DeviceOptionsTest : public qvtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the next line could use a device that was never made.
        if (HasFatalFailure()) return;
        app = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"}, {"name", "Safari"}});
        ASSERT_TRUE(app);
    }

    // A null result means that the key is not stored, which is how a default value looks.
    const Value* stored(const char* key) const { return app->setupCommandForKey(key); }

    VT803AppClass* app = nullptr;
};

}  // namespace

TEST_F(DeviceOptionsTest, ShiftSensitivityReadsThroughTheLowEightBits) {
    struct Case {
        Value stored;
        int64_t reads;
    };
    // The low byte decides: 256 has low byte 0 and reads as 16, while 260 and -252 both have low
    // byte 4. A low byte of 1 to 4 reads as 4, and 51 already reads as 255. Fractions are cut off,
    // and text counts as no value.
    const Case cases[] = {
        {Value(), 16}, {0, 16},    {1, 4},    {2, 4},   {3, 4},    {4, 4},     {50, 50},
        {51, 255},     {255, 255}, {256, 16}, {260, 4}, {-252, 4}, {17.9, 17}, {"20", 16},
    };
    for (const Case& c : cases) {
        app->setSetupCommand(c.stored, kQV603shiftSensKey);
        EXPECT_EQ(QV603shiftSens(*app), c.reads) << platform::describe(c.stored);
    }
}

TEST_F(DeviceOptionsTest, DefaultValuesAreStoredAsAbsentKeys) {
    setQV603shiftSens(*app, 17);
    EXPECT_EQ(stored(kQV603shiftSensKey) ? *stored(kQV603shiftSensKey) : Value(), Value(17));
    setQV603shiftSens(*app, 272);  // low bits 16
    EXPECT_EQ(stored(kQV603shiftSensKey), nullptr);
    setQV603shiftSens(*app, 0);  // reads as 16, but is not 16: kept
    ASSERT_NE(stored(kQV603shiftSensKey), nullptr);
    // Clears the 0 just kept; a key left here would make the last check of this test fail.
    setQV603shiftSens(*app, 16);

    setQV603wheelMode(*app, kQV603freeSpin);
    EXPECT_EQ(QV603wheelModeIX(*app), 1u);
    setQV603wheelMode(*app, kQV603ratchet);
    EXPECT_EQ(stored(kQV603wheelModeKey), nullptr);
    EXPECT_EQ(QV603wheelModeIX(*app), 0u);
    setQV603wheelModeIX(*app, 1);
    EXPECT_EQ(QV603wheelMode(*app), kQV603freeSpin);
    setQV603wheelModeIX(*app, 2);  // no such mode: nothing changes
    EXPECT_EQ(QV603wheelMode(*app), kQV603freeSpin);
    setQV603wheelMode(*app, "");
    EXPECT_EQ(QV603wheelMode(*app), kQV603ratchet);
    app->setSetupCommand(Value("Sticky"), kQV603wheelModeKey);
    // A stored mode outside the menu has no index, which differs from an absent key, whose index
    // is 0.
    EXPECT_EQ(QV603wheelModeIX(*app), std::nullopt);
    setQV603wheelModeIX(*app, 0);

    EXPECT_TRUE(QV703smoothScrollOn(*app));
    setQV703smoothScrollOn(*app, false);
    EXPECT_FALSE(QV703smoothScrollOn(*app));
    // The stored flag is the inverse of the option, so "on" is the absent key and "off" is stored
    // as true.
    EXPECT_EQ(*stored(kQV703smoothScrollOffKey), Value(true));
    setQV703smoothScrollOn(*app, true);
    // With its last key gone the dictionary itself is stored as none.
    EXPECT_TRUE(app->value("setupCommand").isNull());
}

TEST_F(DeviceOptionsTest, ButtonTitleFollowsTheDevicesFeatures) {
    setQV603wheelMode(*app, kQV603freeSpin);
    struct Case {
        QV603WheelFeatures device;
        bool smoothOn;
        const char* title;
    };
    // The first feature admits the wheel mode part and a nonzero second one admits the scroll
    // part; the separator appears only when both are there.
    const Case cases[] = {
        {{true, 1.5}, true, "Free Spin / Smooth Scroll"},
        {{true, 1.5}, false, "Free Spin / Normal Scroll"},
        {{true, 0}, true, "Free Spin"},
        {{false, 1.5}, false, "Normal Scroll"},
        {{false, 0}, true, ""},
    };
    for (const Case& c : cases) {
        setQV703smoothScrollOn(*app, c.smoothOn);
        EXPECT_EQ(QV603buttonTitle(*app, c.device), c.title);
    }

    // Every part comes from the "Logitech" table.
    qvtest::writeFile(bundle->resourcesFolder() / "en.lproj/Logitech.strings",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>Free Spin</key><string>Freilauf</string><key> / </key><string> | </string>"
                      "<key>Smooth Scroll</key><string>Weich</string><key>Ratchet</key><string>Raster</string>"
                      "</dict></plist>\n");
    auto localized = platform::Bundle::open(bundle->path());
    ASSERT_TRUE(localized);
    VT803AppClass::initClassVariablesWithController(&*localized);
    setQV703smoothScrollOn(*app, true);
    EXPECT_EQ(QV603buttonTitle(*app, {true, 1.5}), "Freilauf | Weich");
    EXPECT_EQ(QV603wheelModeMenu(), (std::vector<std::string>{"Raster", "Freilauf"}));
    // The bundle is a local of this test, so the class is turned away from it before it is
    // destroyed.
    VT803AppClass::initClassVariablesWithController(nullptr);
}

TEST_F(DeviceOptionsTest, RenamingInThePanesList) {
    VT803AppClass* def = device->insertDefApplication();
    const std::string defaultName = def->displayName();
    setQV703alignedDisplayName(*def, "Everything");
    // The default application ignores a rename, so nothing is stored and its display name stays as
    // it was.
    EXPECT_TRUE(def->value("name").isNull());
    EXPECT_EQ(QV703alignedDisplayName(*def).text, defaultName);

    setQV703alignedDisplayName(*app, "Browser");
    EXPECT_EQ(QV703alignedDisplayName(*app), (QV703AlignedText{"Browser", 24, 24}));
    setQV703alignedDisplayName(*app, "");
    EXPECT_EQ(app->value("name"), app->originalName().empty() ? Value() : Value(app->originalName()));
}
