/*
 * Checks the snapping records kept in a settings store: which targets exist and at which index,
 * how a record's stored target turns into the one in effect, and what the menu offers. The store
 * tests open a writable context on the fixture's store file, insert records through
 * insertSnappingAppWithObject and read them back through the same namespace. A record made from
 * std::monostate is the default one, and a record holding "Same as Default" takes its target from
 * it. The menu test sets the simulated AppKit version before asking for items or indexes, because
 * both depend on it.
 */
#include "settings/snapping.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"
#include "sim/system.h"

using platform::Dictionary;
using platform::Value;
namespace snap = VT803snapping;

namespace {

// A fatal failure in SetUp keeps the test body from running, so the tests can use moc without
// checking it.
class SnappingTest : public qvtest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        moc = open(storeFile(), false);
        ASSERT_TRUE(moc);
    }

    VT803AppClass* insert(const VT803AppObject& object) {
        // A non-fatal check, because the ASSERT macros return void and cannot be used in a
        // function that returns a pointer.
        VT803AppClass* app = snap::insertSnappingAppWithObject(object, moc.get());
        EXPECT_TRUE(app);
        return app;
    }
    VT803AppClass* insertFor(const char* key) {
        return insert(Dictionary{{"matchingKey", key}, {"name", key}, {"snapping", "Same as Default"}});
    }
    void setAppKit(double version) { session.system().facts().setAppKitVersionNumber(version); }

    std::unique_ptr<VT814Context> moc;
};

}  // namespace

TEST(SnappingTargets, FixedIndexes) {
    EXPECT_EQ(snap::snappingList().size(), 10u);
    EXPECT_EQ(snap::snappingIX("Same as Default"), 0u);
    EXPECT_EQ(snap::snappingIX("Fullscreen Button"), 7u);
    // Lookup compares the exact string, and this entry is spelled "Contorl"; the usual spelling
    // below finds nothing. Stored records hold these strings, so the spelling is part of the data.
    EXPECT_EQ(snap::snappingIX("Grow Contorl"), 8u);
    EXPECT_EQ(snap::snappingIX("Dock"), 9u);
    EXPECT_EQ(snap::snappingIX("Grow Control"), std::nullopt);
}

TEST_F(SnappingTest, NewRecordsGetTheirInitialTargets) {
    VT803AppClass* def = insert(std::monostate{});
    EXPECT_TRUE(def->isDefault());
    // The default record has nothing to fall back on, so it starts at "None"; an ordinary record
    // starts by following it, unless its dictionary names a target.
    EXPECT_EQ(snap::tmpSnapping(*def), "None");
    VT803AppClass* mail = insert(Dictionary{{"matchingKey", "Mail.app"}, {"name", "Mail"}});
    EXPECT_EQ(snap::tmpSnapping(*mail), "Same as Default");
    VT803AppClass* own = insert(Dictionary{{"matchingKey", "Xcode.app"}, {"snapping", "Dock"}});
    EXPECT_EQ(snap::snappingIX(*own), 9u);

    EXPECT_EQ(snap::insertSnappingAppWithObject(std::monostate{}, nullptr), nullptr);
    // A record that cannot be made is not left behind.
    const size_t before = moc->fetch(platform::store::FetchRequest("Application")).size();
    EXPECT_EQ(snap::insertSnappingAppWithObject(std::filesystem::path("/no/such/App.app"), moc.get()), nullptr);
    EXPECT_EQ(moc->fetch(platform::store::FetchRequest("Application")).size(), before);
}

TEST_F(SnappingTest, ActualTargetFollowsTheDefaultRecord) {
    VT803AppClass* mail = insertFor("Mail.app");
    EXPECT_EQ(snap::actualSnapping(*mail), "None");  // no default record yet
    EXPECT_TRUE(snap::snappingWarningButtonHidden(*mail));

    VT803AppClass* def = insert(std::monostate{});
    // Only the default record changes here. The other record still stores "Same as Default", so
    // its answer must be worked out again on each call.
    def->setValue("snapping", "Close Button");
    EXPECT_EQ(snap::snappingForDefault(*mail), "Close Button");
    EXPECT_EQ(snap::actualSnapping(*mail), "Close Button");
    EXPECT_FALSE(snap::snappingWarningButtonHidden(*mail));
    def->setValue("snapping", "Dock");
    EXPECT_EQ(snap::actualSnapping(*mail), "Dock");

    mail->setValue("snapping", "Cancel Button");
    EXPECT_EQ(snap::actualSnapping(*mail), "Cancel Button");
    EXPECT_EQ(snap::actualSnapping(*def), "Dock");
    // A default application of a device is not a snapping record.
    VT802DeviceClass* device = VT814insertDevice(moc.get());
    device->insertDefApplication();
    def->setValue("snapping", "Zoom Button");
    // Following the default again makes the result depend on which record is taken as the default:
    // "Zoom Button" shows that the device's default application was passed over.
    mail->setValue("snapping", "Same as Default");
    EXPECT_EQ(snap::actualSnapping(*mail), "Zoom Button");
}

TEST_F(SnappingTest, FetchesOnlySnappingRecords) {
    VT802DeviceClass* device = VT814insertDevice(moc.get());
    device->insertDefApplication();
    // Uses the same matching key as the snapping record below, so a fetch that looked at the key
    // alone would return both.
    device->insertApplicationWithObject(Dictionary{{"matchingKey", "Mail.app"}});
    VT803AppClass* mail = insertFor("Mail.app");
    VT803AppClass* def = insert(std::monostate{});
    auto all = snap::fetchAllSnappingApps(moc.get());
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::vector<VT803AppClass*>{mail, def}));
    EXPECT_EQ(snap::fetchDefSnappingApp(moc.get()), def);

    // An empty optional tells a failed fetch apart from a store without snapping records.
    EXPECT_EQ(snap::fetchAllSnappingApps(nullptr), std::nullopt);
    EXPECT_EQ(VT810takeErrorBuf()[0], "803.0425");
    EXPECT_EQ(snap::fetchDefSnappingApp(nullptr), nullptr);
}

TEST_F(SnappingTest, MenuByToolkitVersion) {
    VT803AppClass* def = insert(std::monostate{});
    VT803AppClass* mail = insertFor("Mail.app");
    using Items = std::vector<std::string>;
    setAppKit(1100);
    EXPECT_EQ(snap::snappingItems(*mail),
              (Items{"Same as Default", "-", "Default Button", "Cancel Button", "-", "Close Button", "Minimize Button",
                     "Zoom Button", "Grow Contorl", "-", "None"}));
    setAppKit(1200);
    // The default record cannot follow itself, so its menu lacks "Same as Default" and the
    // separator after it. Between 1100 and 1200 the grow control goes; by 1343 the fullscreen
    // button has taken the zoom button's place.
    EXPECT_EQ(snap::snappingItems(*def), (Items{"Default Button", "Cancel Button", "-", "Close Button",
                                                "Minimize Button", "Zoom Button", "-", "None"}));
    setAppKit(1343);
    EXPECT_EQ(snap::snappingItems(*mail), (Items{"Same as Default", "-", "Default Button", "Cancel Button", "-",
                                                 "Close Button", "Minimize Button", "Fullscreen Button", "-", "None"}));

    struct Case {
        double appKit;
        const char* stored;
        VT803AppClass* app;
        const char* shown;
    };
    // Stored and shown targets may differ. Zoom and fullscreen stand in for each other: "Zoom
    // Button" stored, shown on 1400, selects index 7 of the ordinary record's menu, which is
    // "Fullscreen Button" there. Other targets that are not offered show the record's initial one.
    const Case cases[] = {
        {1400, "Zoom Button", mail, "Fullscreen Button"},
        {1200, "Fullscreen Button", mail, "Zoom Button"},
        {1200, "Zoom Button", mail, "Zoom Button"},
        {1400, "Grow Contorl", mail, "Same as Default"},  // not offered: the initial target
        {1400, "Dock", def, "None"},
        {1400, "Same as Default", def, "None"},
        {1100, "Default Button", def, "Default Button"},
    };
    for (const Case& c : cases) {
        setAppKit(c.appKit);
        c.app->setValue("snapping", c.stored);
        const Items items = snap::snappingItems(*c.app);
        const size_t ix = snap::snappingMenuIX(*c.app);
        // Fatal, so that the next line does not index past the end of the items.
        ASSERT_LT(ix, items.size()) << c.stored;
        EXPECT_EQ(items[ix], c.shown) << c.stored << " on " << c.appKit;
        EXPECT_EQ(c.app->value("snapping"), Value(c.stored));  // showing stores nothing
    }

    setAppKit(1400);
    mail->setValue("snapping", "Dock");
    // Index 5 counts separators too: "Same as Default", "-", "Default Button", "Cancel Button",
    // "-", then "Close Button".
    EXPECT_TRUE(snap::setSnappingMenuIX(*mail, 5));
    EXPECT_EQ(snap::tmpSnapping(*mail), "Close Button");
    EXPECT_TRUE(snap::snappingOptionEnabled(*mail));
    EXPECT_FALSE(snap::setSnappingMenuIX(*mail, 1));   // a separator
    EXPECT_FALSE(snap::setSnappingMenuIX(*mail, 10));  // past the end
    EXPECT_EQ(snap::tmpSnapping(*mail), "Close Button");
    EXPECT_TRUE(snap::setSnappingMenuIX(*mail, 0));
    EXPECT_FALSE(snap::snappingOptionEnabled(*mail));
    EXPECT_EQ(snap::snappingMenu(*mail).size(), snap::snappingItems(*mail).size());
}
