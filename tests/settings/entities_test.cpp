/*
 * Checks the stored records (devices, applications, actions, favourite speeds and user info) and
 * their dictionary forms. A typical test builds a device in a writable context, saves it, and
 * opens the same file again read-only, as the agent does, to see what was really written.
 * Dictionaries made by devDic serve both for comparing records and for rebuilding or importing
 * them elsewhere, and the validators judge such dictionaries without a store. The runtime's clock
 * is set by hand where a date is stamped, so a new stamp can be told from a copied one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "settings/definitions.h"
#include "settings_fixture.h"
#include "sim/runtime.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::SettingsTest;

namespace {

// Archived components are floats.
bool near(const VT805Color& a, const VT805Color& b) {
    // The colours come back from floats while the defaults are doubles, so an exact comparison
    // could fail on rounding alone.
    auto close = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
}

// A device record as the pane would build it: identity, a default
// application and one of its own with actions, five favourites.
VT802DeviceClass* makeDevice(VT814Context* moc) {
    VT802DeviceClass* d = VT814insertDevice(moc);
    d->setValue("vid", 0x46d);
    d->setValue("pid", 0xc52b);
    d->setValue("mid", 0x4082);
    d->setValue("transport", "USB");
    d->setValue("registryName", "USB Receiver (PID:C52B MID:4082)");
    d->setValue("pointerResolution", "800");
    d->setValue("viewScaleX", "3.0");
    d->setValue("hScrollOp", "Roll");
    d->setValue("actionDisabled", true);
    d->setValue("partName", Dictionary{{"Button 3", "Middle"}});
    d->setExpansionData(Array{Dictionary{{"value", 800}, {"default", true}}}, "dpiValues");
    // -1 stands for "no speed given" and selects the built-in values, 400 and 0.6875 for the first
    // favourite.
    d->insert5CursorSpeedsWithSens(-1, -1);
    // Set after the favourites are made and to a fixed date, so that a test can tell a kept date
    // from a fresh stamp.
    d->setValue("cursorSpeedDate", platform::Date{7e8});
    VT803AppClass* def = d->insertDefApplication();
    def->insertActionWithButton(1, "", 0)->setSelector("Click");
    VT803AppClass* app = d->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"},
                                                                   {"name", "Safari"},
                                                                   {"bookmark", platform::Data{1, 2, 3}},
                                                                   {"scrollSpeedSensFactor", "1.5"},
                                                                   {"snappingSpeed", 2.5}});
    app->setSetupCommand(3, "Wheel Mode");
    VT804ActionClass* chord = app->insertActionWithButton(3, "Roll Up", kVT804leftCommand);
    const Dictionary func{{"Selector", "Scroll"}, {"Scroll Op", 2}};
    chord->setFuncWithDictionary(&func);
    chord->setValue("funcName", "Scroll");
    return d;
}

}  // namespace

TEST(DeviceIdentity, IndexIsLowerHexWithoutLeadingZeros) {
    // Each number is printed without padding, so 0x30d gives "30d" and a zero still gives one
    // digit. A vendor using all 32 bits must print as unsigned, "ffffffff". The string identifies
    // a device in the selection keys of the user info, so a change of format would orphan saved
    // selections.
    EXPECT_EQ(VT802DeviceClass::indexWithVID(0x46d, 0xc52b, 0x4082, "USB"), "46d-c52b-4082-USB");
    EXPECT_EQ(VT802DeviceClass::indexWithVID(0x5ac, 0x30d, 0, "Bluetooth"), "5ac-30d-0-Bluetooth");
    EXPECT_EQ(VT802DeviceClass::indexWithVID(0xFFFFFFFFu, 1, 0, "USB"), "ffffffff-1-0-USB");
}

TEST_F(SettingsTest, EveryAttributeSurvivesAReadWriteSaveAndAReadOnlyOpen) {
    Dictionary written;
    {
        // The block ends the writing context before the file is opened read-only, so what is read
        // afterwards comes from the file.
        auto pane = open(storeFile(), false);
        VT802DeviceClass* d = makeDevice(pane.get());
        VT809UserInfoClass* info = VT814insertUserInfo(pane.get());
        info->setValue("qvDeviceSelectedIndex", d->index());
        info->setValue("drDeviceSelectedIndex", "5ac-30d-0-Bluetooth");
        // Taken before the save and compared with the dictionary of the reopened record below, so
        // an attribute lost in either direction shows up.
        written = d->devDic();
        ASSERT_EQ(VT814saveMOC(pane.get()), 0);
    }
    auto agent = open(storeFile(), true);
    ASSERT_TRUE(agent);
    VT802DeviceClass* d = VT814fetchDevice(0x46d, 0xc52b, 0x4082, "USB", agent.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(Value(d->devDic()), Value(written));
    EXPECT_TRUE(VT802::deviceValidate(written));
    // makeDevice sets neither buttonCount nor viewScaleY; the model supplies them.
    EXPECT_EQ(d->value("buttonCount"), Value(16));  // model defaults
    EXPECT_EQ(d->value("viewScaleY"), Value("3.0"));
    EXPECT_EQ(d->value("cursorSpeedDate"), Value(platform::Date{7e8}));
    EXPECT_EQ(*d->expansionDataForKey("dpiValues"), (Array{Dictionary{{"value", 800}, {"default", true}}}));
    EXPECT_EQ(VT814allActions(agent.get()).size(), 2u);
    EXPECT_EQ(*VT814fetchUserInfo(agent.get())->value("drDeviceSelectedIndex").string(), "5ac-30d-0-Bluetooth");

    // Applications in their order: the default first.
    const Array& apps = *VT802::applications(written);
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_TRUE(VT803::isDefault(*apps[0].dictionary()));
    const Array& acts = *VT803::actions(*apps[1].dictionary());
    ASSERT_EQ(acts.size(), 1u);
    // Comparing the whole dictionary also proves that no further keys are written. The 8 in
    // modkeys is the left Command flag given to makeDevice.
    EXPECT_EQ(*acts[0].dictionary(), (Dictionary{{"button", 3},
                                                 {"scroll", "Roll Up"},
                                                 {"modkeys", 8},
                                                 {"func", Dictionary{{"Selector", "Scroll"}, {"Scroll Op", 2}}},
                                                 {"funcName", "Scroll"}}));

    // A read-only context is the file as it was at open.
    {
        // A second writable context changes the file while the agent's context is still open. d
        // belongs to the agent's context and must go on showing no name, and only a context opened
        // after the save sees "Renamed".
        auto pane = open(storeFile(), false);
        VT814fetchDevice(0x46d, 0xc52b, 0x4082, "USB", pane.get())->setValue("name", "Renamed");
        ASSERT_EQ(VT814saveMOC(pane.get()), 0);
    }
    EXPECT_TRUE(d->value("name").isNull());
    auto reopened = open(storeFile(), true);
    EXPECT_EQ(*VT814fetchDevice(0x46d, 0xc52b, 0x4082, "USB", reopened.get())->value("name").string(), "Renamed");
}

TEST_F(SettingsTest, DeviceDictionaryRebuildsTheRecordInAnotherStore) {
    auto pane = open(storeFile(), false);
    Dictionary dic = makeDevice(pane.get())->devDic();
    // Moves the clock past the 7e8 that makeDevice stored, so the stamp made during the rebuild is
    // recognisable as 8e8.
    session.runtime().setAbsoluteTime(8e8);
    // The copy goes into a separate file, so nothing can be found by way of the first store.
    auto other = open(dir.path() / "other.qvsetting", false);
    VT802DeviceClass* copy = VT814insertDevice(other.get());
    copy->initWithDevDic(dic);
    Dictionary again = copy->devDic();
    // Only the date is new: initRelationshipsWithDevDic stamps it.
    EXPECT_EQ(again["cursorSpeedDate"], Value(platform::Date{8e8}));
    // The date is the one expected difference; it is taken out of both sides so that the rest can
    // be compared as a whole.
    again.erase("cursorSpeedDate");
    dic.erase("cursorSpeedDate");
    EXPECT_EQ(Value(again), Value(dic));

    // An import keeps the identity and names of the record.
    copy->setValue("name", "Mine");
    Dictionary imported = dic;
    // Identity and name are given values that differ from the record's, to show that the import
    // passes over them. hScrollOp is removed to show that an absent key clears an ordinary
    // attribute, here the "Roll" taken over by the rebuild.
    imported["vid"] = 1;
    imported["name"] = "Theirs";
    imported.erase("hScrollOp");
    copy->importFromDevDic(imported);
    EXPECT_EQ(copy->vid(), 0x46du);
    EXPECT_EQ(*copy->value("name").string(), "Mine");
    EXPECT_TRUE(copy->value("hScrollOp").isNull());
}

TEST_F(SettingsTest, DifferingValuesAreSetAbsentKeysClearWrongTypesCountAsAbsent) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    d->setValue("vid", 0x46d);
    d->setValue("transport", "USB");
    d->setValue("actionDisabled", true);
    // Saving empties the list of changed keys, so the checks below see just what the dictionary
    // call changed.
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);

    // Equal values (1 for YES) change nothing; absent keys clear.
    VT812setDictionaryToManagedObject(Dictionary{{"vid", 0x46d},
                                                 {"transport", "USB"},
                                                 {"actionDisabled", 1},
                                                 {"buttonCount", 16},
                                                 {"viewScaleY", "3.0"},
                                                 {"notAnAttribute", 1}},
                                      *d);
    // buttonCount and viewScaleY match their model defaults and a stored true equals 1, so there
    // is nothing to set. The unknown key is passed over.
    EXPECT_TRUE(d->changedKeys().empty());
    VT812setDictionaryToManagedObject(Dictionary{{"vid", 0x46d}}, *d);
    // Clearing an attribute means null and not its model default, which is why buttonCount and
    // viewScaleY count as changed although nobody had set them.
    EXPECT_EQ(d->changedKeys(), (std::set<std::string>{"actionDisabled", "buttonCount", "transport", "viewScaleY"}));
    EXPECT_TRUE(d->value("transport").isNull());

    struct Case {
        const char* key;
        Value value;
    };
    const Case bad[] = {
        {"vid", "46d"},                  // text for a number
        {"transport", 5},                // number for text
        {"expansionData", Array{1, 2}},  // array for a dictionary
        {"partName", "Middle"},          // text for a dictionary
        {"cursorSpeedDate", "today"},    // text for a date
        {"actionDisabled", "YES"},       // text for a boolean
        {"buttonCount", 1e12},           // out of the attribute's range
    };
    for (const Case& c : bad) {
        // Each row starts from a known vid and from null in its own key, so no row depends on the
        // one before. The vid row is the one that starts with a value and has to end null.
        d->setValue("vid", 0x46d);
        d->setValue(c.key, c.key == std::string("vid") ? Value(0x46d) : Value());
        Dictionary source{{c.key, c.value}};
        // emplace does not replace an existing key, so the vid row keeps its text "46d" while the
        // others get a matching number. One wrongly typed value then gives a result of 1.
        source.emplace("vid", 0x46d);  // kept when the case is about vid itself
        EXPECT_EQ(VT812setDictionaryToManagedObject(source, *d), 1) << c.key;
        EXPECT_TRUE(d->value(c.key).isNull()) << c.key;  // the wrong type cleared it
    }

    // Empty dictionaries are stored as none.
    VT812setDictionaryToManagedObject(Dictionary{{"partName", Dictionary{}}}, *d);
    EXPECT_TRUE(d->value("partName").isNull());
}

TEST(DeviceDictionary, ValidityTable) {
    Array speeds;
    for (int i = 0; i < 5; ++i)
        speeds.emplace_back(Dictionary{{"index", i}, {"sensitivity", "400"}, {"trackingSpeed", "0.6875"}});
    // The base that each case below spoils in one place. An application without a matchingKey is
    // the default one, so this list has exactly one default.
    const Dictionary valid{{"vid", 0x46d},
                           {"transport", "USB"},
                           {"pointerResolution", "400"},
                           {"buttonCount", 16},
                           {"viewScaleX", "3.0"},
                           {"viewScaleY", "3.0"},
                           {"applications", Array{Dictionary{}, Dictionary{{"matchingKey", "Safari.app"}}}},
                           {"cursorSpeeds", speeds}};
    EXPECT_TRUE(VT802::deviceValidate(valid));
    // pid and mid are missing from the dictionary and count as 0 in the index.
    EXPECT_EQ(VT802::deviceIndex(valid), "46d-0-0-USB");

    struct Case {
        const char* why;
        const char* key;
        Value value;  // null removes the key
    };
    Array four(speeds.begin(), speeds.begin() + 4);
    // The name makes no difference: both entries lack a matchingKey, so both count as the default.
    Array twoDefaults{Dictionary{}, Dictionary{{"name", "x"}}};
    Array sameIndex = speeds;
    // Still five favourites, but index 0 now appears twice and 4 is missing, so a check of the
    // length alone would not catch it.
    sameIndex[4] = Dictionary{{"index", 0}, {"sensitivity", "400"}};
    const Case cases[] = {
        {"vendor 0", "vid", 0},
        {"vendor as text", "vid", "46d"},
        {"no transport", "transport", Value()},
        {"empty transport", "transport", ""},
        {"resolution 0", "pointerResolution", "0"},
        {"resolution as a number", "pointerResolution", 400},
        {"no buttons", "buttonCount", 0},
        {"33 buttons", "buttonCount", 33},
        {"button count as text", "buttonCount", "16"},
        {"scale 0", "viewScaleY", "0"},
        {"four favourites", "cursorSpeeds", four},
        {"favourites sharing an index", "cursorSpeeds", sameIndex},
        {"no default application", "applications", Array{Dictionary{{"matchingKey", "Safari.app"}}}},
        {"two default applications", "applications", twoDefaults},
        {"applications not a list", "applications", Dictionary{}},
        {"an application not a dictionary", "applications", Array{Dictionary{}, "Safari.app"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case leaves the changed key as the sole reason for the refusal.
        Dictionary d = valid;
        if (c.value.isNull())
            d.erase(c.key);
        else
            d[c.key] = c.value;
        EXPECT_FALSE(VT802::deviceValidate(d)) << c.why;
    }
}

TEST_F(SettingsTest, FiveFavouritesSpreadFromTheGivenSpeed) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    ASSERT_EQ(d->insert5CursorSpeedsWithSens(-1, -1), d);
    auto speeds = d->cursorSpeeds();
    ASSERT_EQ(speeds.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Each slot adds 100 to the starting speed, giving 400, 500, 600, 700 and 800, while the
        // acceleration is the same for the five. The numbers are stored as text, and the titles
        // count from 1.
        EXPECT_EQ(*speeds[i]->value("sensitivity").string(), std::to_string(400 + 100 * i));
        EXPECT_EQ(*speeds[i]->value("trackingSpeed").string(), "0.6875");
        EXPECT_EQ(*speeds[i]->value("title").string(), "Favorite Settings " + std::to_string(i + 1));
        EXPECT_EQ(speeds[i]->value("visible"), Value(true));
        EXPECT_TRUE(near(speeds[i]->color(), VT805defaultColor(i))) << i;
        EXPECT_TRUE(VT805::csValidate(speeds[i]->csDic()));
    }
    // A record that has favourites is left alone.
    d->insert5CursorSpeedsWithSens(1000, 5);
    EXPECT_EQ(*d->cursorSpeeds()[0]->value("sensitivity").string(), "400");

    d->setValue("cursorSpeedSelectedIndex", 3);
    EXPECT_EQ(d->selectedCursorSpeed(), speeds[3]);
    // The stored index can point past the favourites; the lookup then gives null, which callers
    // have to expect.
    d->setValue("cursorSpeedSelectedIndex", 7);
    EXPECT_EQ(d->selectedCursorSpeed(), nullptr);

    struct Case {
        int slot;
        double sensitivity, acceleration;
        const char* wantSensitivity;
        const char* wantTracking;
    };
    // The step is added first and the sum is then limited to 10 to 2000: slot 4 gives 1950 + 400 =
    // 2350, cut to 2000, and slot 0 gives 0, raised to 10. An acceleration of 25 is cut to 20.
    // Slot 7 gets 400 + 200 = 600, the step of slot 2, while its stored index stays 7.
    const Case clamps[] = {{4, 1950, 1, "2000", "1"}, {0, 0, 25, "10", "20"}, {7, 400, 0.5, "600", "0.5"}};
    for (const Case& c : clamps) {
        VT805CursorSpeedClass* cs = VT814insertCursorSpeed(moc.get());
        cs->initWithIndex(c.slot, c.sensitivity, c.acceleration);
        EXPECT_EQ(*cs->value("sensitivity").string(), c.wantSensitivity) << c.slot;
        EXPECT_EQ(*cs->value("trackingSpeed").string(), c.wantTracking) << c.slot;
        EXPECT_EQ(cs->value("index"), Value(c.slot));
    }
}

TEST_F(SettingsTest, FavouriteDisplayValueAndValidators) {
    auto moc = open(storeFile(), false);
    VT805CursorSpeedClass* cs = VT814insertCursorSpeed(moc.get());
    int announced = 0;
    auto watch = cs->observe("sensitivityDisplay", [&](auto&, const std::string&) { ++announced; });
    // The displayed value runs against the stored one: 2000 - 1990 = 10. A higher number shown
    // thus means a lower stored sensitivity.
    cs->setSensitivityDisplay(1990);
    EXPECT_EQ(*cs->value("sensitivity").string(), "10");
    EXPECT_EQ(cs->sensitivityDisplay(), "1990");
    EXPECT_EQ(announced, 1);
    // No value clears the setting, and the display then reads as no value instead of a number.
    cs->setSensitivityDisplay(std::nullopt);
    EXPECT_FALSE(cs->sensitivityDisplay());

    platform::Error error;
    // Both ends, 5 and 1990, are allowed; 4 and 1991 are the first values outside.
    EXPECT_TRUE(cs->validateSensitivityDisplay(5, &error));
    EXPECT_TRUE(cs->validateSensitivityDisplay(1990, &error));
    EXPECT_FALSE(cs->validateSensitivityDisplay(1991, &error));
    EXPECT_EQ(error.description, "A value of 1991 is out of range.\nAcceptable values are 5 to 1990.");
    EXPECT_FALSE(cs->validateSensitivityDisplay(4, &error));
    EXPECT_TRUE(cs->validateTrackingSpeed(20, &error));
    EXPECT_FALSE(cs->validateTrackingSpeed(-0.1, &error));

    // With acceleration disabled the sensitivity text is not examined, so even unreadable text
    // passes. Otherwise it has to be text from 10 to 2000: 9, 2001 and the number 400 are refused.
    const Dictionary off{{"disableAccl", true}, {"sensitivity", "garbage"}};
    EXPECT_TRUE(VT805::csValidate(off));
    EXPECT_TRUE(VT805::csValidate(Dictionary{{"trackingSpeed", "-1"}, {"sensitivity", "400"}}));
    EXPECT_FALSE(VT805::csValidate(Dictionary{{"sensitivity", "2001"}}));
    EXPECT_FALSE(VT805::csValidate(Dictionary{{"sensitivity", "9"}}));
    EXPECT_FALSE(VT805::csValidate(Dictionary{{"sensitivity", 400}}));  // a number is not the text
}

TEST(FavouriteColour, ArchiveReadsBackAndForeignBytesFallBack) {
    for (int slot = 0; slot < 5; ++slot) {
        VT805Color c = VT805defaultColor(slot);
        auto back = VT805unarchiveColor(VT805archiveColor(c));
        ASSERT_TRUE(back) << slot;
        // The archive holds floats, so a default component may come back slightly rounded.
        EXPECT_NEAR(back->red, c.red, 1e-6);
        EXPECT_NEAR(back->green, c.green, 1e-6);
        EXPECT_NEAR(back->blue, c.blue, 1e-6);
        EXPECT_EQ(back->alpha, 1.0);
    }
    platform::Data bytes = VT805archiveColor({0.5, 0.25, 1, 1});
    // Every shorter prefix and every bytes with a changed class name is refused.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(VT805unarchiveColor(platform::Data(bytes.begin(), bytes.begin() + n))) << n;
    platform::Data renamed = bytes;
    // Flipping one bit keeps the length the same, so this refusal comes from the content and not
    // from the size.
    renamed[24] ^= 0x20;
    EXPECT_FALSE(VT805unarchiveColor(renamed));
    platform::Data longer = bytes;
    // Bytes after a complete archive are refused too; the length has to match exactly.
    longer.push_back(0);
    EXPECT_FALSE(VT805unarchiveColor(longer));
}

TEST_F(SettingsTest, ColourOfAFavouriteIsStoredAsDataAndReadBack) {
    {
        auto pane = open(storeFile(), false);
        VT805CursorSpeedClass* cs = VT814insertCursorSpeed(pane.get());
        cs->initWithIndex(2, -1, -1);
        // These components are exact in binary floating point, so the test can compare them with
        // EXPECT_EQ after the round trip through the file.
        cs->setColor({0.5, 0.25, 0.75, 1});
        VT805CursorSpeedClass* foreign = VT814insertCursorSpeed(pane.get());
        foreign->setValue("index", 3);
        // Three bytes are no colour archive. They are saved as they are, and the reader falls back
        // to the default colour of the favourite's own index, 3.
        foreign->setValue("color", platform::Data{1, 2, 3});
        ASSERT_EQ(VT814saveMOC(pane.get()), 0);
    }
    auto agent = open(storeFile(), true);
    auto all = agent->fetchAs<VT805CursorSpeedClass>({"CursorSpeed"});
    ASSERT_EQ(all.size(), 2u);
    // Relies on the fetch giving the favourites in the order they were made, with indexes 2 and 3.
    EXPECT_EQ(all[0]->color(), (VT805Color{0.5, 0.25, 0.75, 1}));
    EXPECT_EQ(all[1]->color(), VT805defaultColor(3));
}

TEST_F(SettingsTest, CursorSpeedDateIsStampedSilentlyAndSaved) {
    {
        auto pane = open(storeFile(), false);
        VT802DeviceClass* d = VT814insertDevice(pane.get());
        d->setValue("vid", 1);
        d->setValue("pid", 0);
        d->setValue("mid", 0);
        d->setValue("transport", "USB");
        d->insert5CursorSpeedsWithSens(-1, -1);
        // An old date, far from the 5000 the clock is set to later, so a stamp cannot be mistaken
        // for it.
        d->setValue("cursorSpeedDate", platform::Date{100});
        ASSERT_EQ(VT814saveMOC(pane.get()), 0);
    }
    session.runtime().setAbsoluteTime(5000);
    // A new context starts without pending changes, which the first call to updateCursorSpeedDate
    // needs.
    auto pane = open(storeFile(), false);
    VT802DeviceClass* d = VT814fetchDevice(1, 0, 0, "USB", pane.get());
    ASSERT_TRUE(d);
    d->updateCursorSpeedDate();  // nothing pending
    EXPECT_EQ(d->value("cursorSpeedDate"), Value(platform::Date{100}));

    std::vector<std::string> seen;
    auto watch = d->observe("cursorSpeedDate", [&](auto&, const std::string& key) { seen.push_back(key); });
    // The change is made to a favourite and not to the device, yet it counts as pending for the
    // device's date.
    d->cursorSpeeds()[2]->setValue("trackingSpeed", "1.5");
    // Has to run before the save: once the changes are saved nothing is pending, and the date
    // would stay at 100.
    d->updateCursorSpeedDate();
    // Observers of the date hear nothing of the stamp, though the new value is saved with the
    // rest, as the reopened file shows.
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(VT814saveMOC(pane.get()), 0);

    auto agent = open(storeFile(), true);
    EXPECT_EQ(VT814fetchDevice(1, 0, 0, "USB", agent.get())->value("cursorSpeedDate"), Value(platform::Date{5000}));
}

TEST_F(SettingsTest, DisplayNameRules) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    int announced = 0;
    auto watch = d->observe("displayName", [&](auto&, const std::string&) { ++announced; });
    // With no name of any kind a fixed text is shown.
    EXPECT_EQ(d->displayName(), "Device");
    d->setValue("registryName", "USB Optical Mouse");
    EXPECT_EQ(d->displayName(), "USB Optical Mouse");
    // A name equal to the registry name does not count as one the user chose, so the definition's
    // name wins over it on the next lines.
    d->setValue("name", "USB Optical Mouse");
    d->setDdefName("Pro Mouse");
    EXPECT_EQ(d->displayName(), "Pro Mouse");
    d->setDisplayName("My mouse");
    EXPECT_EQ(d->displayName(), "My mouse");
    // An empty name goes back to the default, and that default is stored as the name instead of
    // the key being cleared.
    d->setDisplayName("");
    EXPECT_EQ(*d->value("name").string(), "Pro Mouse");
    // The three are the setValue of the name and the two setDisplayName calls; setting the
    // registry name or the definition's name announces nothing.
    EXPECT_EQ(announced, 3) << "every change of the name is a change of the displayed name";
}

TEST_F(SettingsTest, DefinitionValuesOfTheAppliedDefinitionOnly) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    // Without an applied definition the lookup gives null, the same answer as for a key the
    // definition lacks, so a caller cannot tell the two apart.
    EXPECT_EQ(d->deviceDefinitionValueForKey("dpiCount"), nullptr);
    d->setDeviceDefinition(std::make_shared<VT834DeviceDefinition>(
        "Pro Mouse.plist", Dictionary{{"dpiCount", 5}, {"Logitech autoWheelMode", true}}));
    // Fatal, since the next line dereferences the pointer.
    ASSERT_TRUE(d->deviceDefinitionValueForKey("dpiCount"));
    EXPECT_EQ(*d->deviceDefinitionValueForKey("dpiCount"), Value(5));
    EXPECT_EQ(*d->deviceDefinitionValueForKey("Logitech autoWheelMode"), Value(true));
    EXPECT_EQ(d->deviceDefinitionValueForKey("dpiMaxValue"), nullptr);
}
