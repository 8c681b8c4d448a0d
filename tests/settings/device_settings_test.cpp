/*
 * Checks the device-level settings of the pane: status, part names, horizontal scroll, DPI levels,
 * lost primary clicks and the product reset. Many of the values come in layers, where a user's
 * value stored on the device covers one from the applied definition, which in turn covers a
 * built-in one. The tests therefore swap definitions with define() or setDeviceDefinition() and
 * watch which layer shows through. Within a test the steps build on each other, because the device
 * and its stored values are shared from one step to the next.
 */
#include <string>

#include "lists_fixture.h"
#include "settings/chords.h"
#include "settings/kinds/snapping_device_compound.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::ListsTest;

namespace {

Value level(int64_t dpi, bool isDefault = false) {
    Dictionary d{{"value", dpi}};
    // The key is left out when false, because the comparisons below are of whole dictionaries and
    // a stored false would differ from an absent key.
    if (isDefault) d["default"] = true;
    return Value(std::move(d));
}

// Resets the process-wide name flags whatever a test does.
struct NameFlags {
    // Runs on an early return from a failed assertion too, so swapped names cannot leak into the
    // next test.
    ~NameFlags() {
        setQV702isSwapButton(false);
        setQV702isNaturalDirection(false);
    }
};

}  // namespace

// The rows differ by one input where they can: rows 2 and 3 show that a driver turns status 2 into
// 3 while the device is off, and rows 3 and 4 that the off flag turns 5 into 3. Row 1 has the same
// driver as row 4 and still gives 1, so the vendor is weighed as well.
TEST_F(ListsTest, StatusAndItsIcon) {
    struct Case {
        uint32_t vid, pid;
        const char* driver;
        bool off;
        int status;
        const char* icon;
    } cases[] = {
        {0x05AC, 0x030D, "com.apple.driver.AppleHIDMouse", false, 1, "StatusPartiallyAvailable"},
        {0x046D, 0xC077, "", true, 2, "StatusNone"},
        {0x046D, 0xC077, "com.apple.driver.AppleHIDMouse", true, 3, "StatusUnavailable"},
        {0x046D, 0xC077, "com.apple.driver.AppleHIDMouse", false, 5, "StatusAvailable"},
        {0x046D, 0xC077, "vantorel.driver.QuorvelPT", false, 5, "StatusAvailable"},
        {0x046D, 0xC077, "com.example.driver.Mouse", false, 4, "StatusPartiallyAvailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        device->setValue("vid", c.vid);
        device->setValue("pid", c.pid);
        device->setDriverManufacture(c.driver);
        // The rows share one device, so a row that is not off has to clear the flag left by the
        // row before it.
        device->setValue("actionDisabled", c.off ? Value(true) : Value());
        EXPECT_EQ(QV702status(*device), c.status);
        EXPECT_EQ(QV702statusIcon(*device), c.icon);
        EXPECT_EQ(QV702hasError(*device), c.status != 5);
    }
}

TEST_F(ListsTest, PartNamesInThreeLayers) {
    NameFlags restore;
    // The definition's keys count buttons from 1 while the functions take an index from 0, so key
    // "1" names index 0 and key "4" names index 3.
    define(Dictionary{{"partName", Dictionary{{"1", "Thumb"}, {"4", std::string(100, 'x')}, {"Tilt Left", "Push"}}}});

    EXPECT_EQ(QV702partNameForButtonIX(*device, 0), "Thumb");
    EXPECT_EQ(QV702partNameForButtonIX(*device, 3), "Button 4");  // 100 units or more is ignored
    EXPECT_EQ(QV702partNameForButtonIX(*device, 31), "Button 32");
    EXPECT_EQ(QV702partNameForScroll(*device, "Tilt Left"), "Push");

    QV702setUserPartNameForButtonIX(*device, "Back", 0);
    EXPECT_EQ(QV702partNameForButtonIX(*device, 0), "Back");
    QV702setUserPartNameForScroll(*device, "Down", "Roll Down");
    // Setting the name that would show anyway removes the user's entry instead of storing a copy,
    // so a later change in the layers beneath can still show through.
    QV702setUserPartNameForButtonIX(*device, "Thumb", 0);  // the definition's name
    EXPECT_FALSE(QV702userPartNameForButtonIX(*device, 0));
    QV702setUserPartNameForButtonIX(*device, "Right Button", 1);  // the built-in name
    EXPECT_FALSE(QV702userPartNameForButtonIX(*device, 1));
    QV702setUserPartNameForScroll(*device, "", "Roll Down");
    EXPECT_TRUE(device->value("partName").isNull());  // emptied: stored as none

    QV702setUserPartNameForButtonIX(*device, "Mine", 2);
    // The two flags exchange built-in names only: index 1 turns into "Left Button", while the
    // user's "Mine" at index 2 stays. The original name of index 0 is "Right Button" and not
    // "Thumb", since that function looks at neither the user's names nor the definition.
    setQV702isSwapButton(true);
    setQV702isNaturalDirection(true);
    EXPECT_EQ(QV702partNameForButtonIX(*device, 1), "Left Button");
    EXPECT_EQ(QV702originalPartNameForButtonIX(0), "Right Button");
    EXPECT_EQ(QV702partNameForButtonIX(*device, 2), "Mine");
    EXPECT_EQ(QV702partNameForScroll(*device, "Roll Up"), "Roll Down");
    EXPECT_EQ(QV702partNameForScroll(*device, "Roll Vertically"), "Roll Vertically");
}

TEST_F(ListsTest, HorizontalScrollOptionStoresTiltAsNone) {
    setQV702hScrollOpIX(*device, 1);
    EXPECT_EQ(*device->value("hScrollOp").string(), "Roll");
    setQV702hScrollOpIX(*device, 2);
    EXPECT_TRUE(QV702isHScrollOpNone(*device));
    // The menu has the indexes 0 to 2; one beyond it falls back to Tilt, which is stored as no
    // value.
    setQV702hScrollOpIX(*device, 5);
    EXPECT_TRUE(device->value("hScrollOp").isNull());
    EXPECT_EQ(QV702hScrollOp(*device), "Tilt");
    EXPECT_EQ(QV702hScrollOpIX(*device), 0u);
    device->setValue("hScrollOp", "Sideways");  // from an imported file
    EXPECT_EQ(QV702hScrollOpIX(*device), 0u);
    EXPECT_EQ(QV702hScrollOpMenu().size(), 3u);

    EXPECT_FALSE(QV702fixedHScrollOp(*device));
    // A definition that names a scroll operation fixes it, but its button count of 40 is not
    // accepted as a fixed count.
    define(Dictionary{{"hScrollOp", "Roll"}, {"buttonCount", 40}});
    EXPECT_TRUE(QV702fixedHScrollOp(*device));
    EXPECT_FALSE(QV702fixedButtonCount(*device));
}

TEST_F(ListsTest, DeviceOperationsComeFromTheAppliedDefinition) {
    EXPECT_TRUE(QV702deviceOps(device).empty());
    define(Dictionary{{"deviceOps", Array{Value("DPI Up"), Value("DPI Down")}}});
    EXPECT_EQ(QV702deviceOps(device), (std::vector<std::string>{"DPI Up", "DPI Down"}));
    EXPECT_EQ(QV702localizedDeviceOps(device), (std::vector<std::string>{"DPI Up", "DPI Down"}));
    device->setDeviceDefinition(nullptr);
    EXPECT_TRUE(QV702deviceOps(device).empty());
}

TEST_F(ListsTest, DPILevelsSeededCutAndChecked) {
    define(Dictionary{{"dpiCount", 2},
                      {"dpiMinValue", 100},
                      {"dpiMaxValue", 50000},
                      {"dpiValues", Array{level(400), level(800, true), level(1600)}}});
    EXPECT_TRUE(QV702userDPIValues(*device).empty());
    // The definition lists three levels but allows two, so the read is cut to 400 and 800. The
    // stored list keeps all three.
    EXPECT_EQ(QV702dpiValues(*device), (Array{level(400), level(800, true)}));
    EXPECT_EQ(QV702userDPIValues(*device).size(), 3u);  // the first read stores the definition's list
    EXPECT_EQ(QV702dpiDefLevel(*device), 1u);
    EXPECT_TRUE(QV702dpiValuesCanRemove(*device));
    EXPECT_FALSE(QV702dpiValuesCanInsert(*device));

    define(Dictionary{{"dpiCount", 25}, {"dpiMinValue", 100}, {"dpiMaxValue", 50000}});
    EXPECT_EQ(QV702dpiCount(*device), 20u);
    // Invalid levels stay in their places and read as 0, so the indexes of the others do not
    // shift. 50 is below the minimum of 100, and 35000 reads as 0 even though the definition's
    // maximum is 50000, so that maximum is not the only limit.
    setQV702userDPIValues(*device, Array{level(35000), level(50), level(400), Value("junk")});
    struct Case {
        std::size_t index;
        uint64_t value;
    } cases[] = {{0, 0}, {1, 0}, {2, 400}, {3, 0}, {9, 0}};
    for (const Case& c : cases) EXPECT_EQ(QV702dpiValueAtIndex(*device, c.index), c.value) << c.index;
    define(Dictionary{{"dpiCount", 3}});  // no maximum: nothing is valid
    EXPECT_EQ(QV702dpiValueAtIndex(*device, 2), 0u);

    // Neither level is marked as default, so the setter marks the first one. Two levels out of
    // three allowed leave room for an insertion.
    setQV702dpiValues(*device, Array{level(400), level(800)});
    EXPECT_EQ(QV702userDPIValues(*device), (Array{level(400, true), level(800)}));
    EXPECT_TRUE(QV702dpiValuesCanInsert(*device));
    setQV702userDPIValues(*device, Array{});
    EXPECT_EQ(device->expansionDataForKey("dpiValues"), nullptr);

    device->setDeviceDefinition(nullptr);
    // Without a definition the stored levels count for nothing: there is no DPI level and the list
    // reads as empty.
    setQV702userDPIValues(*device, Array{level(400)});
    EXPECT_FALSE(QV702hasDPILevel(*device));
    EXPECT_TRUE(QV702dpiValues(*device).empty());
}

TEST_F(ListsTest, ApplicationsThatLostTheirPrimaryClick) {
    EXPECT_TRUE(QV702primaryClickErrorApps(*device).empty());
    VT803AppClass* zed = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Zed.app"}});
    VT803AppClass* alpha = device->insertApplicationWithObject(Dictionary{{"matchingKey", "Alpha.app"}});
    add(zed, 1, "", 0, func("No Action"));
    add(alpha, 1, "", 0, func("No Action"));
    add(app, 1, "", kVT804leftCommand, func("No Action"));  // the plain click stays
    // The result is ordered by name and not by insertion, since zed was added first. The Command
    // click of app does not count, because only button 1 without modifier keys is looked at.
    EXPECT_EQ(QV702primaryClickErrorApps(*device), (std::vector<VT803AppClass*>{alpha, zed}));
    EXPECT_TRUE(QV702hasPurePrimaryClickInApp(*device, app));

    // Once the default application loses its click, app is listed too, as it has no plain click
    // action of its own to fall back on. The default comes first, ahead of the names.
    add(def, 1, "", 0, func("No Action"));
    EXPECT_EQ(QV702primaryClickErrorApps(*device), (std::vector<VT803AppClass*>{def, alpha, app, zed}));
}

TEST_F(ListsTest, ProductResetTouchesOnlyTheProductsFields) {
    device->setValue("applicationSelectedIndex", 2);
    device->setValue("actionDisabled", true);
    device->setValue("buttonCount", 5);
    setQV702hScrollOpIX(*device, 2);
    QV702setUserPartNameForButtonIX(*device, "Back", 3);
    setQV702userDPIValues(*device, Array{level(400)});
    // This entry and pointerResolution are there to show what the reset leaves alone; expansion
    // data loses just its dpiValues.
    device->setExpansionData(Value("kept"), "other");
    device->setValue("pointerResolution", "800");

    QV702initQuorvelInfo(*device);
    for (const char* key : {"applicationSelectedIndex", "actionDisabled", "hScrollOp", "partName"})
        EXPECT_TRUE(device->value(key).isNull()) << key;
    EXPECT_EQ(device->value("buttonCount").integer(), 16);
    EXPECT_EQ(device->expansionDataForKey("dpiValues"), nullptr);
    EXPECT_EQ(*device->expansionDataForKey("other")->string(), "kept");
    EXPECT_EQ(*device->value("pointerResolution").string(), "800");
}
