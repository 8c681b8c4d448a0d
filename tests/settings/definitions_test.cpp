/*
 * Tests how device definitions are read from property lists, chosen for a device and applied to
 * its stored record. The first tests build definitions in memory and check limits, matching and
 * ranking. The folder tests then write files below a temporary home and look them up through the
 * same calls the program uses, with the system version and registry entries simulated by the
 * session. Later fixtures build on that folder setup to insert, save and reload device records,
 * also with a damaged store model. The last tests run the shipped definitions through the same
 * accessors and lookup.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "services/utilities.h"
#include "settings/definitions.h"
#include "settings/device_settings.h"
#include "settings/kinds/dispatch.h"
#include "settings_fixture.h"
#include "sim/devices.h"
#include "sim/system.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The vendor id is the same in the hand-made personalities and in nameFor, so the product id alone
// decides which test definition matches.
constexpr uint32_t kVid = 0x1234;

// For example, year(2015) adds the 14 years 2001 to 2014, three of them leap years: 14 * 365 + 3 =
// 5113 days, or 441763200 seconds. The year 2001 gives 0, which is also the date of a definition
// without one.
platform::Date year(int y) {
    // Seconds since 2001 of 1 January of the year (leap days counted).
    int days = 0;
    for (int i = 2001; i < y; ++i) days += (i % 4 == 0 && (i % 100 != 0 || i % 400 == 0)) ? 366 : 365;
    return platform::Date{days * 86400.0};
}

// A null transport leaves the key out altogether, which is different from storing an empty text.
// The matching test below needs both forms, and both match whatever transport is asked for.
Dictionary personality(uint32_t pid, uint32_t mid = 0, const char* transport = nullptr) {
    Dictionary p{{"vid", kVid}, {"pid", pid}, {"mid", mid}};
    if (transport) p["transport"] = transport;
    return p;
}

// The extra keys are written last, so they would replace the name or the personalities if they
// used those keys.
Dictionary definition(std::string name, uint32_t pid, Dictionary extra = {}) {
    Dictionary d{{"name", std::move(name)}, {"personalities", Array{personality(pid)}}};
    for (auto& [k, v] : extra) d[k] = v;
    return d;
}

VT834Definition make(Dictionary content, std::string fileName = "Test") {
    return std::make_shared<const VT834DeviceDefinition>(std::move(fileName), std::move(content));
}

// Definition folders in a fresh home: the user's folder of the shared
// settings folder, and the two panes in the user's PreferencePanes; the
// local domain points at an empty folder so no installed pane is seen.
class DefinitionsTest : public qvtest::SettingsTest {
protected:
    fs::path userFolder() const { return home.dataHome() / kVT814sharedFolderName / kVT834folderName; }

    // Builds the least a preference pane needs here: an Info.plist with a bundle identifier, and
    // the definitions folder under its resources. With an empty fixture name the returned folder
    // stays empty, for the caller to fill.
    fs::path installPane(const std::string& bundleName, const std::string& fixture) {
        fs::path pane = home.dataHome() / "PreferencePanes" / bundleName;
        qvtest::writeFile(pane / "Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>test.pane</string></dict></plist>\n");
        fs::path folder = pane / "Contents/Resources" / kVT834folderName;
        fs::create_directories(folder);
        if (!fixture.empty()) fs::copy(qvtest::fixture(fixture), folder, fs::copy_options::recursive);
        return folder;
    }

    void copyUserFixture(const std::string& fixture) {
        fs::create_directories(userFolder());
        fs::copy(qvtest::fixture(fixture), userFolder(), fs::copy_options::recursive);
    }

    // The file name is given without its extension, since the lookup reports it that way too. A
    // failed write ends only this helper, as the assertion returns from here and not from the
    // calling test.
    void writeDefinition(const fs::path& folder, const std::string& fileName, const Dictionary& content) {
        ASSERT_TRUE(platform::writePlistFile(folder / (fileName + ".xml"), Value(content)));
    }

    sim::Facts& facts() { return session.system().facts(); }

    qvtest::TempDir localDomain;
    // Declared after the folder it points at, because members are initialised in order and this
    // one reads the folder's path. They are destroyed in reverse, so the variable is restored
    // before the folder goes.
    qvtest::ScopedEnv local{"QV_LOCAL_DOMAIN", localDomain.path().c_str()};
};

// Goes through the full folder lookup. None can mean either that no definition matched or that the
// matching one has no usable name.
std::optional<std::string> nameFor(uint32_t pid, std::string_view transport = "USB") {
    VT834Definition d = VT834deviceDef(kVid, pid, 0, transport);
    if (!d) return std::nullopt;
    return d->nameForVID(kVid, pid, 0, transport);
}

}  // namespace

// ---- reading and limits

TEST(DeviceDefinition, NamesAndEquality) {
    // A path ending in a slash names no file, so there is no definition at all. A path to a
    // missing file still gives one, since its name is known.
    EXPECT_EQ(VT834DeviceDefinition::deviceDefinitionWithURL("/nowhere/"), nullptr);
    auto missing = VT834DeviceDefinition::deviceDefinitionWithURL("/nowhere/My.Mouse.xml");
    ASSERT_TRUE(missing);
    // Only the last extension is removed, so a dot within the name stays.
    EXPECT_EQ(missing->fileName(), "My.Mouse");
    EXPECT_EQ(missing->content(), nullptr);  // unreadable: a definition without content
    // Equality and hash go by the file name: one side here has no content and the other an empty
    // dictionary, yet they are equal. This is what lets a file in an earlier folder stand in for a
    // later one of the same name.
    EXPECT_TRUE(missing->isEqual(*make({}, "My.Mouse")));
    EXPECT_EQ(missing->hash(), make({}, "My.Mouse")->hash());

    auto array = VT834DeviceDefinition::deviceDefinitionWithBytes(
        "A", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_EQ(array->content(), nullptr);  // the root must be a dictionary
    EXPECT_EQ(array->personalityForVID(kVid, 1, 0, "USB"), nullptr);
}

// An accessor checks both the type and the range of a stored value and answers none when either
// fails, so callers need no checks of their own.
TEST(DeviceDefinition, CheckedAccessorsAnswerNoneOutsideTheirLimits) {
    struct Case {
        const char* key;
        Value value;
        bool accepted;
    };
    const std::string name100(100, 'n'), name101(101, 'n');
    // The type matters as much as the number: a button count must be an integer, so "8" is
    // refused, while a resolution must be text, so 400 is refused. The resolution's bounds 10 and
    // 2000 are themselves accepted. A list of operations may have 19 entries but not 20, and one
    // entry that is not text refuses the whole list.
    const Case cases[] = {
        {"buttonCount", 1, true},
        {"buttonCount", 32, true},
        {"buttonCount", 0, false},
        {"buttonCount", 40, false},
        {"buttonCount", "8", false},
        {"pointerResolution", "10", true},
        {"pointerResolution", "2000", true},
        {"pointerResolution", "5", false},
        {"pointerResolution", "2001", false},
        {"pointerResolution", 400, false},
        {"hScrollOp", "Roll", true},
        {"hScrollOp", "tilt", false},
        {"hScrollOp", "", false},
        {"name", name100, true},
        {"name", name101, false},
        {"name", "", false},
        {"deviceOps", Array(19, "DPI Up"), true},
        {"deviceOps", Array(20, "DPI Up"), false},
        {"deviceOps", Array{"DPI Up", 3}, false},
        {"partName", Dictionary{{"1", "Left"}}, true},
        {"partName", "Left", false},
    };
    for (const Case& c : cases) {
        // Each definition holds just the key under test, so no other key can affect the answer.
        auto d = make(Dictionary{{c.key, c.value}});
        std::string key = c.key;
        // Picks the accessor that belongs to the key. The last branch takes whatever is left, so a
        // case with a new key needs its own branch here or it would be tested as a part name.
        bool got = key == "buttonCount"         ? d->buttonCount().has_value()
                   : key == "pointerResolution" ? d->pointerResolution().has_value()
                   : key == "hScrollOp"         ? d->hScrollOp().has_value()
                   : key == "name"              ? d->name().has_value()
                   : key == "deviceOps"         ? d->deviceOps().has_value()
                                                : d->partName() != nullptr;
        EXPECT_EQ(got, c.accepted) << c.key << " = " << platform::describe(c.value);
    }

    // A name of 100 UTF-16 units is the limit: 50 characters outside the
    // basic plane count 100, 51 count 102.
    std::string emoji;
    // Each character takes four bytes in UTF-8 and two units in UTF-16. The accepted name is thus
    // 200 bytes long, which shows that the limit does not count bytes.
    for (int i = 0; i < 50; ++i) emoji += "\xF0\x9F\x96\xB1";
    EXPECT_TRUE(make(Dictionary{{"name", emoji}})->name());
    EXPECT_FALSE(make(Dictionary{{"name", emoji + "\xF0\x9F\x96\xB1"}})->name());

    // Defaults of the two keys that have one.
    auto empty = make({});
    EXPECT_EQ(empty->createDate(), platform::Date{0});
    EXPECT_EQ(empty->osVersion(), "10.0");
    EXPECT_EQ(make(Dictionary{{"osVersion", ""}})->osVersion(), "10.0");
    // A date stored as text has the wrong type and gives the default, just like a missing one.
    EXPECT_EQ(make(Dictionary{{"createDate", "2017"}})->createDate(), platform::Date{0});
}

TEST(DeviceDefinition, ListsOverTheirCountAreIgnoredAsAWhole) {
    Array persons, acts;
    for (uint32_t i = 0; i < 100; ++i) persons.push_back(personality(i + 1));
    // The button numbers differ because the list is read as a set; equal entries would merge and
    // the count would never reach the limit.
    for (uint32_t i = 0; i < 50; ++i) acts.push_back(Dictionary{{"button", i + 1}});

    // Both lists are one short of the refused size, 99 and 49. Product ids start at 1, so finding
    // id 99 shows that the last entry is still read.
    auto full = make(Dictionary{{"personalities", Array(persons.begin(), persons.begin() + 99)},
                                {"actDicList", Array(acts.begin(), acts.begin() + 49)}});
    EXPECT_TRUE(full->personalityForVID(kVid, 99, 0, "USB"));
    ASSERT_TRUE(full->actDicList());
    EXPECT_EQ(full->actDicList()->size(), 49u);

    // The lookup asks for the very first entry. It fails too, so an overlong list is not merely
    // cut at its limit.
    auto over = make(Dictionary{{"personalities", persons}, {"actDicList", acts}});
    EXPECT_FALSE(over->personalityForVID(kVid, 1, 0, "USB"));
    EXPECT_FALSE(over->actDicList());

    // Read as a set: a repeated dictionary counts once.
    Dictionary act{{"button", 3}};
    auto twice = make(Dictionary{{"actDicList", Array{act, act, Dictionary{{"button", 4}}}}});
    EXPECT_EQ(twice->actDicList()->size(), 2u);
}

TEST(DeviceDefinition, PersonalitiesMatchByIdsAndTransport) {
    // Product 1 appears twice: once bound to USB with mid 0, once with mid 0x4041 and no
    // transport. Product 2 leaves the transport out, and product 3 has an empty one.
    auto d = make(Dictionary{{"name", "Definition Name"},
                             {"personalities", Array{personality(1, 0, "USB"), personality(1, 0x4041), personality(2),
                                                     personality(3, 0, "")}}});
    struct Case {
        uint32_t pid, mid;
        const char* transport;
        bool matches;
    };
    // The mid must be equal even when it is not 0: 0x4042 finds nothing, although product 1 has a
    // USB entry with mid 0. Over Bluetooth, product 1 matches only through its 0x4041 entry, which
    // names no transport.
    const Case cases[] = {
        {1, 0, "USB", true}, {1, 0, "Bluetooth", false}, {1, 0x4041, "Bluetooth", true}, {1, 0x4042, "USB", false},
        {2, 0, "USB", true}, {2, 0, "Bluetooth", true},  {3, 0, "Bluetooth", true},      {4, 0, "USB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d->personalityForVID(kVid, c.pid, c.mid, c.transport) != nullptr, c.matches)
            << std::hex << c.pid << " " << c.mid << " " << c.transport;
    // Product 2 accepts any transport, so only the vendor id can make this fail.
    EXPECT_FALSE(d->personalityForVID(kVid + 1, 2, 0, "USB"));
}

// A personality's name that is too long is treated as missing, so the definition's own name is
// used. When that one is too long as well there is no name, rather than a shortened one.
TEST(DeviceDefinition, ProductNameFallsBackFromPersonalityToDefinition) {
    const std::string long101(101, 'x');
    Dictionary named = personality(1);
    named["name"] = "Personality Name";
    Dictionary tooLong = personality(2);
    tooLong["name"] = long101;

    auto d = make(Dictionary{{"name", "Definition Name"}, {"personalities", Array{named, tooLong}}});
    EXPECT_EQ(d->nameForVID(kVid, 1, 0, "USB"), "Personality Name");
    EXPECT_EQ(d->nameForVID(kVid, 2, 0, "USB"), "Definition Name");

    auto nameless = make(Dictionary{{"name", long101}, {"personalities", Array{tooLong}}});
    EXPECT_EQ(nameless->nameForVID(kVid, 2, 0, "USB"), std::nullopt);
}

TEST(DeviceDefinition, LocalisedKeysComeFirst) {
    // Stays set for the whole test. The keys are looked up with the suffix "_ja", so the region
    // part of "ja_JP" is not needed for a match.
    qvtest::ScopedEnv lang("LANGUAGE", "ja_JP");
    Dictionary named = personality(1);
    named["name_ja"] = "Personality ja";
    auto d = make(
        Dictionary{{"name", "Mouse"},
                   {"name_ja", "Mouse ja"},
                   {"personalities", Array{named, personality(2)}},
                   {"partName", Dictionary{{"4", "Back"}, {"4_ja", "Back ja"}, {"5", "Forward"}, {"5_ja", 5}}},
                   {"deviceOps", Array{"DPI Up", "DPI Down"}},
                   {"deviceOps_ja", Array{"DPI Up ja", "DPI Down ja"}}});
    EXPECT_EQ(d->name(), "Mouse ja");
    EXPECT_EQ(d->nameForVID(kVid, 1, 0, "USB"), "Personality ja");
    // This personality has no name at all, so the fallback reaches the definition and takes the
    // localised name there.
    EXPECT_EQ(d->nameForVID(kVid, 2, 0, "USB"), "Mouse ja");
    EXPECT_EQ(d->partNameForKey("4"), "Back ja");
    EXPECT_EQ(d->partNameForKey("5"), "Forward");  // a mistyped localised value does not hide the plain one
    EXPECT_EQ(d->localizedDeviceOps(), (std::vector<std::string>{"DPI Up ja", "DPI Down ja"}));
    // The plain list stays unlocalised, so code that acts on an operation can compare it with
    // fixed texts while the localised list serves as titles.
    EXPECT_EQ(d->deviceOps(), (std::vector<std::string>{"DPI Up", "DPI Down"}));

    // An empty localised list does not hide the plain one either.
    auto emptyTitles = make(Dictionary{{"deviceOps", Array{"DPI Up"}}, {"deviceOps_ja", Array{}}});
    EXPECT_EQ(emptyTitles->localizedDeviceOps(), (std::vector<std::string>{"DPI Up"}));
}

TEST(DeviceDefinition, VersionTextsCompareNumerically) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Parts are compared as numbers: "10.10" is above "10.9" because 10 > 9, though as text it
    // would sort below, and "10.012" equals "10.12". When one text has further parts it is the
    // later version, even if the extra part is 0. The last case has a number too large for 64
    // bits, which must still compare as greater.
    const Case cases[] = {
        {"10.10", "10.9", 1},   {"10.9", "10.10", -1},    {"10.12.0", "10.12", 1}, {"10.12", "10.12", 0},
        {"10.012", "10.12", 0}, {"11.0.0", "10.15.7", 1}, {"10.0", "10.0.1", -1},  {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(VT834compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST_F(DefinitionsTest, SystemVersionFiltersAndRanksDefinitions) {
    facts().setSystemVersion({10, 12, 0});
    struct Case {
        const char* osVersion;
        bool available;
    };
    // The running system is 10.12.0. A definition asking for exactly that version is available,
    // one asking for 10.12.1 is not. An empty text falls back to the default "10.0" and is
    // therefore available.
    const Case cases[] = {{"10.12", true}, {"10.12.0", true}, {"10.12.1", false},
                          {"10.9", true},  {"10.13", false},  {"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(make(Dictionary{{"osVersion", c.osVersion}})->isAvailableForCurrentOS(), c.available) << c.osVersion;

    // The later date wins whatever the order; on equal dates the higher
    // system version; a full tie keeps the one walked first.
    auto d2015 = make(definition("2015", 1, {{"createDate", year(2015)}}), "A");
    auto d2017 = make(definition("2017", 1, {{"createDate", year(2017)}}), "B");
    // This one and the next two share their date with the 2017 definition, so the date cannot
    // decide between them.
    auto v109 = make(definition("10.9", 1, {{"createDate", year(2017)}, {"osVersion", "10.9"}}), "C");
    auto v1012 = make(definition("10.12", 1, {{"createDate", year(2017)}, {"osVersion", "10.12"}}), "D");
    auto tie = make(definition("tie", 1, {{"createDate", year(2017)}, {"osVersion", "10.12"}}), "E");
    // Adds the definitions in the given order, because that order settles a full tie. Each pair is
    // tried both ways round to show where order matters and where it does not.
    auto pick = [](std::vector<VT834Definition> order) {
        VT834DeviceDefinitionSet set;
        for (auto& d : order) set.add(d);
        auto best = VT834deviceDefFromList(&set, kVid, 1, 0, "USB");
        return best ? *best->name() : std::string("none");
    };
    EXPECT_EQ(pick({d2015, d2017}), "2017");
    EXPECT_EQ(pick({d2017, d2015}), "2017");
    EXPECT_EQ(pick({v1012, v109}), "10.12");
    EXPECT_EQ(pick({v109, v1012}), "10.12");
    EXPECT_EQ(pick({v1012, tie}), "10.12");
    EXPECT_EQ(pick({tie, v1012}), "tie");
    EXPECT_EQ(pick({make(definition("other", 2))}), "none");
    // A missing set is accepted and simply has no match.
    EXPECT_EQ(VT834deviceDefFromList(nullptr, kVid, 1, 0, "USB"), nullptr);
}

// ---- folders and precedence

TEST_F(DefinitionsTest, NoFoldersAndNoPanesGiveNoDefinitions) {
    // With nothing to read the answer is no list at all, rather than an empty one, so callers must
    // test it before walking it.
    EXPECT_FALSE(VT834deviceDefList());
    EXPECT_EQ(VT834deviceDef(kVid, 1, 0, "USB"), nullptr);
    EXPECT_TRUE(fs::is_directory(userFolder()));  // made for the user to drop files into
}

TEST_F(DefinitionsTest, EarlierFoldersHideSameNamedFilesOfLaterOnes) {
    copyUserFixture("definitions-user");
    installPane("Quorvel.prefPane", "definitions-pane");
    installPane("Driftel.prefPane", "definitions-sibling");

    auto list = VT834deviceDefList();
    ASSERT_TRUE(list);
    std::set<std::string> names;
    for (const auto& d : *list) names.insert(d->fileName());
    // Each file name appears once, however many folders have it. "Broken" is listed although it
    // cannot be read: it has to keep its place in the list to hide the pane's file of that name.
    EXPECT_EQ(names, (std::set<std::string>{"MyMouse", "Broken", "Shared", "SiblingOnly", "Shouty"}));

    // Files are merged by name before dates are compared, so a newer date cannot bring back a
    // hidden file.
    EXPECT_EQ(nameFor(1), "User Mouse");   // the user's file, though the pane's is newer
    EXPECT_EQ(nameFor(2), std::nullopt);   // an unreadable user file still hides the pane's
    EXPECT_EQ(nameFor(3), "Pane Shared");  // the product's pane before the sibling's
    EXPECT_EQ(nameFor(4), "Sibling Only");
    EXPECT_EQ(nameFor(9), "Sibling Shouty");  // "Shouty.XML" is not a definition file
}

TEST_F(DefinitionsTest, AUserFileForANewerSystemHidesAndIsThenDropped) {
    // This version is below the 10.13 that the user's file asks for. The file still replaces the
    // pane's file of the same name before versions are looked at, so product 1 ends up with no
    // definition instead of the pane's.
    facts().setSystemVersion({10, 12, 6});
    installPane("Quorvel.prefPane", "definitions-pane");
    fs::create_directories(userFolder());
    writeDefinition(userFolder(), "MyMouse", definition("Future Mouse", 1, {{"osVersion", "10.13"}}));
    // A name starting with a dot is skipped, so product 5 stays unknown. The directory made next
    // has the right extension but is no file, and must not disturb the lookups.
    writeDefinition(userFolder(), ".Hidden", definition("Hidden", 5));
    fs::create_directories(userFolder() / "Sub.xml");

    EXPECT_EQ(nameFor(1), std::nullopt);
    EXPECT_EQ(nameFor(5), std::nullopt);
    // The user has no file of this name here, so the pane's is found. It also shows that the pane
    // was read, and that product 1 failed for the reason under test.
    EXPECT_EQ(nameFor(2), "Pane Broken");

    facts().setSystemVersion({10, 13, 0});
    EXPECT_EQ(nameFor(1), "Future Mouse");  // read anew on every lookup
}

// ---- the action list of a definition

TEST_F(DefinitionsTest, OneInvalidEntryDropsTheWholeActionList) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* device = VT814insertDevice(moc.get());
    // Valid on its own, as the first application shows. It is then put beside an invalid entry to
    // prove that it is dropped along with it.
    const Dictionary noAction{{"button", 4}, {"func", Dictionary{{"Selector", "No Action"}}}};
    // The factor of "500" is what makes this entry invalid.
    const Dictionary badScroll{{"button", 5},
                               {"func", Dictionary{{"Selector", "Scroll"}, {"Scroll SensFactor", "500"}}}};

    QV714applyDeviceDefinition(device, make(definition("Good", 1, {{"actDicList", Array{noAction}}})));
    ASSERT_TRUE(QV702ddefActDicList(*device));
    EXPECT_EQ(QV702ddefActDicList(*device)->size(), 1u);

    // Goes to the same device, so the list left by the good definition must also disappear and not
    // linger.
    QV714applyDeviceDefinition(device, make(definition("Bad", 1, {{"actDicList", Array{noAction, badScroll}}})));
    EXPECT_FALSE(QV702ddefActDicList(*device));
}

// ---- applying to records

class ApplyTest : public DefinitionsTest {
protected:
    void SetUp() override {
        // The base must run first, since the folder created next lies in the home it prepares.
        DefinitionsTest::SetUp();
        fs::create_directories(userFolder());
        writeDefinition(
            userFolder(), "Defined",
            definition("Defined Mouse", 1, {{"pointerResolution", "800"}, {"buttonCount", 8}, {"hScrollOp", "Roll"}}));
    }

    // A registry entry reporting 400 dots per inch.
    platform::IOObject entry() {
        // The registry holds the resolution as a fixed-point number with 16 fraction bits: 400 <<
        // 16 is 26214400, and dividing by 65536 gives 400 again. The record stores it as the text
        // "400".
        auto id = session.devices().addEntry(
            0, "IOHIDDevice", Dictionary{{"Product", "Registry Mouse"}, {"HIDPointerResolution", 400 << 16}});
        return session.devices().handle(id);
    }
};

TEST_F(ApplyTest, ANewDeviceGetsItsDefinition) {
    auto moc = open(storeFile(), false);
    // The entry reports "Registry Mouse" and 400, and both must give way to the definition's
    // values.
    VT802DeviceClass* d = QV714insertDefinedDevice(kVid, 1, 0, "USB", entry(), moc.get(), -1, -1);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d->value("registryName").string(), "Defined Mouse");
    EXPECT_EQ(*d->value("pointerResolution").string(), "800");
    EXPECT_EQ(d->value("buttonCount").integer(), 8);
    EXPECT_EQ(QV702hScrollOp(*d), "Roll");
    ASSERT_TRUE(d->deviceDefinition());
    EXPECT_EQ(d->deviceDefinition()->fileName(), "Defined");
    EXPECT_EQ(d->ddefName(), "Defined Mouse");
    EXPECT_EQ(d->cursorSpeeds().size(), 5u);
    EXPECT_TRUE(d->defApplication());

    // Without a definition the registry's facts stay.
    VT802DeviceClass* plain = QV714insertDefinedDevice(kVid, 2, 0, "USB", entry(), moc.get(), -1, -1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain->value("registryName").string(), "Registry Mouse");
    EXPECT_EQ(*plain->value("pointerResolution").string(), "400");
    EXPECT_FALSE(plain->deviceDefinition());
}

TEST_F(ApplyTest, AStoredDeviceTakesTheDefinitionsValuesAndOnlyThoseThatDiffer) {
    {
        // The context ends with this block, so the next one has to load the record from the file
        // instead of sharing objects with it.
        auto moc = open(storeFile(), false);
        ASSERT_TRUE(QV714insertDefinedDevice(kVid, 1, 0, "USB", entry(), moc.get(), -1, -1));
        ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    }
    {
        // Loading a record that already matches its definition changes nothing.
        auto moc = open(storeFile(), false);
        VT802DeviceClass* d = VT814fetchDevice(kVid, 1, 0, "USB", moc.get());
        ASSERT_TRUE(d);
        // Linking the definition must not mark the record as changed. Otherwise merely loading a
        // device would make the store want saving.
        QV714searchAndApplyDeviceDefinition(d);
        EXPECT_FALSE(d->hasChanges()) << platform::describe(Value(d->changedValues()));
        EXPECT_TRUE(d->deviceDefinition());

        // What the user or an imported file set is overridden on the next load.
        d->setValue("pointerResolution", "400");
        // These values are saved before the context closes, so the next load meets them as stored
        // data and not as pending edits.
        d->setValue("buttonCount", 5);
        setQV702hScrollOp(*d, "Tilt");
        ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    }
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814fetchDevice(kVid, 1, 0, "USB", moc.get());
    QV714searchAndApplyDeviceDefinition(d);
    EXPECT_EQ(*d->value("pointerResolution").string(), "800");
    EXPECT_EQ(d->value("buttonCount").integer(), 8);
    EXPECT_EQ(QV702hScrollOp(*d), "Roll");

    // The definition's resolution wins over the registry's once linked.
    ASSERT_EQ(d->addRegistry(entry()), 0);
    EXPECT_EQ(*d->value("pointerResolution").string(), "800");
}

TEST_F(ApplyTest, EqualValuesAreNotWrittenAndInvalidOnesLeaveTheRecordAlone) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    d->setValue("pointerResolution", "800.0");
    d->setValue("buttonCount", 6);
    // Saving clears the pending changes, so whatever hasChanges reports from here on comes from
    // applying a definition.
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);

    // "800" equals "800.0" by value; "Tilt" equals the unset option.
    QV714applyDeviceDefinition(d, make(definition("Same", 1, {{"pointerResolution", "800"}, {"hScrollOp", "Tilt"}})));
    EXPECT_FALSE(d->hasChanges());
    // The stored text is kept as it was, which shows that equal values are left alone and not
    // rewritten in another form.
    EXPECT_EQ(*d->value("pointerResolution").string(), "800.0");

    // All three values fail their accessor's check, which then answers none. A refused value
    // leaves the record's own in place; it does not clear it.
    QV714applyDeviceDefinition(
        d,
        make(definition("Invalid", 1, {{"pointerResolution", "5"}, {"buttonCount", 40}, {"hScrollOp", "Sideways"}})));
    EXPECT_FALSE(d->hasChanges());
    EXPECT_EQ(d->deviceDefinition()->fileName(), "Test");

    // A null device or a null definition is ignored, and the second call keeps the definition
    // linked earlier.
    QV714applyDeviceDefinition(nullptr, make({}));
    QV714applyDeviceDefinition(d, nullptr);
    EXPECT_EQ(d->deviceDefinition()->fileName(), "Test");
}

TEST_F(ApplyTest, ADefinitionWithoutAResolutionLeavesTheRegistrysInCharge) {
    auto moc = open(storeFile(), false);
    VT802DeviceClass* d = VT814insertDevice(moc.get());
    d->setValue("pointerResolution", "1200");
    // The definition is linked but has no resolution. Being linked is not enough to hold back the
    // registry, whose 400 then replaces the stored 1200.
    QV714applyDeviceDefinition(d, make(definition("NoResolution", 1, {{"buttonCount", 6}})));
    ASSERT_TRUE(d->deviceDefinition());
    ASSERT_EQ(d->addRegistry(entry()), 0);
    EXPECT_EQ(*d->value("pointerResolution").string(), "400");
}

// A model of the store without one entity (and every relationship to it),
// so that making records of that entity fails.
class BrokenModelTest : public ApplyTest {
protected:
    std::unique_ptr<VT814Context> openWithout(const std::string& entity) {
        auto model = platform::readPlistFile(fs::path(QV_SOURCE_DIR) / "resources/Device.model.plist");
        EXPECT_TRUE(model);
        // The entity is removed from every version of the model, so it is missing whichever
        // version the store uses.
        for (Value& version : *model->dictionary()->at("Versions").array()) {
            Dictionary& entities = *version.dictionary()->at("Entities").dictionary();
            entities.erase(entity);
            for (auto& [name, e] : entities) {
                Dictionary* rels = e.dictionary()->count("Relationships")
                                       ? e.dictionary()->at("Relationships").dictionary()
                                       : nullptr;
                if (!rels) continue;
                // A relationship to the removed entity would point at nothing and could spoil the
                // whole model. Dropping these keeps the rest usable, so the failure comes later,
                // when a record of that entity is made.
                std::erase_if(*rels, [&](const auto& r) {
                    const std::string* dest = platform::stringAt(*r.second.dictionary(), "Destination");
                    return dest && *dest == entity;
                });
            }
        }
        fs::path root = brokenDir.path() / ("No" + entity + ".bundle");
        qvtest::writeFile(root / "Contents/Info.plist",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>test.broken</string></dict></plist>\n");
        EXPECT_TRUE(platform::writePlistFile(root / "Contents/Resources/Device.model.plist", *model));
        // The bundle can be opened only after its Info.plist and model are written. The checks
        // here do not stop the function, because it returns a value; the caller tests the returned
        // context instead.
        brokenBundle = platform::Bundle::open(root);
        std::unique_ptr<VT814Context> moc;
        EXPECT_EQ(VT814createMOC(brokenDir.path() / ("No" + entity + ".qvsetting"), &*brokenBundle, false, &moc), 0);
        return moc;
    }

    qvtest::TempDir brokenDir;
    // Kept as a member because the context is created with a pointer to it, and so it outlives the
    // contexts local to a test. Each call to openWithout replaces it, so only one such context
    // should be open at a time.
    std::optional<platform::Bundle> brokenBundle;
};

TEST_F(BrokenModelTest, AFailedInsertLeavesNoRecordBehind) {
    struct Case {
        const char* missingEntity;
        const char* code;
    };
    // The two entities fail at different steps of the insert, and the code tells which one. By the
    // time applications are made the device may already have other records, and these must be
    // undone as well.
    for (const Case& c : {Case{"CursorSpeed", "714.0121"}, Case{"Application", "714.0124"}}) {
        auto moc = openWithout(c.missingEntity);
        ASSERT_TRUE(moc) << c.missingEntity;
        // Taking the buffer also empties it, so the first entry read below belongs to the insert
        // and not to opening the store.
        VT810takeErrorBuf();
        EXPECT_EQ(QV714insertDefinedDevice(kVid, 1, 0, "USB", entry(), moc.get(), -1, -1), nullptr);
        EXPECT_EQ(VT810takeErrorBuf()[0], c.code) << c.missingEntity;
        EXPECT_TRUE(VT814allDevices(moc.get()).empty()) << c.missingEntity;
        // Checked besides the device list, since records left pending without a device would still
        // be written by the next save.
        EXPECT_TRUE(moc->insertedObjects().empty()) << c.missingEntity;
    }

    auto moc = open(storeFile(), false);
    VT810takeErrorBuf();
    // With a complete model, a vendor id of 0 is refused under its own code.
    EXPECT_EQ(QV714insertDefinedDevice(0, 1, 0, "USB", entry(), moc.get(), -1, -1), nullptr);
    EXPECT_EQ(VT810takeErrorBuf()[0], "714.0118");
}

// ---- the definitions we ship

namespace {

// Read from the source tree, so the check covers the files as they are kept there and needs no
// installed pane.
fs::path shippedFolder() { return fs::path(QV_SOURCE_DIR) / "resources" / kVT834folderName; }

// Every key the definition reader or the device options read.
const std::set<std::string>& knownKeys() {
    static const std::set<std::string> keys = {"createDate",
                                               "osVersion",
                                               "name",
                                               "personalities",
                                               "pointerResolution",
                                               "buttonCount",
                                               "hScrollOp",
                                               "partName",
                                               "deviceOps",
                                               "actDicList",
                                               "dpiValues",
                                               "dpiCount",
                                               "dpiMinValue",
                                               "dpiMaxValue",
                                               "smoothScrollSens",
                                               "Logitech autoWheelMode"};
    return keys;
}

}  // namespace

TEST_F(DefinitionsTest, EveryShippedDefinitionLoadsAndValidates) {
    auto set = VT834deviceDefsInDirectory(shippedFolder());
    // Guards against a wrong path: with an empty folder the loop below would pass without checking
    // anything.
    ASSERT_GT(set.size(), 30u);
    auto files = VT812contentsOfDirectory(shippedFolder());
    ASSERT_TRUE(files);
    // The set takes only definition files while the listing has everything, so a stray file or a
    // wrong extension makes the counts differ.
    EXPECT_EQ(files->size(), set.size()) << "a file in the folder is not a definition file";

    auto moc = open(storeFile(), false);
    std::map<std::string, std::string> owners;  // identity -> file
    for (const auto& d : set) {
        SCOPED_TRACE(d->fileName());
        ASSERT_TRUE(d->content());
        for (const auto& [key, value] : *d->content()) {
            // Cuts a language suffix, so "name_ja" is checked as "name". Without an underscore
            // find gives npos and substr keeps the whole key.
            std::string plain = key.substr(0, key.find('_'));
            EXPECT_TRUE(knownKeys().count(key) || knownKeys().count(plain)) << "unknown key " << key;
        }
        // Tells whether the key is stored at all, before any check of its value. A stored value
        // that its accessor refuses makes the two sides below differ, and so points out a value
        // that would be ignored at run time.
        auto has = [&](const char* key) { return d->objectForKey(key) != nullptr; };
        // A key that is present passes its check.
        EXPECT_TRUE(d->name());
        EXPECT_EQ(d->name(), d->fileName());
        EXPECT_TRUE(d->isAvailableForCurrentOS());
        EXPECT_EQ(has("pointerResolution"), d->pointerResolution().has_value());
        EXPECT_EQ(has("buttonCount"), d->buttonCount().has_value());
        EXPECT_EQ(has("hScrollOp"), d->hScrollOp().has_value());
        EXPECT_EQ(has("partName"), d->partName() != nullptr);
        EXPECT_EQ(has("deviceOps"), d->deviceOps().has_value());
        EXPECT_EQ(has("dpiValues"), d->dpiValues().has_value());
        EXPECT_EQ(has("dpiCount"), d->dpiCount().has_value());
        EXPECT_EQ(has("dpiMinValue"), d->dpiMinValue().has_value());
        EXPECT_EQ(has("dpiMaxValue"), d->dpiMaxValue().has_value());
        if (has("actDicList")) {
            ASSERT_TRUE(d->actDicList());
            // None means that no entry was found invalid. One bad entry would cost the device its
            // whole list when the definition is applied.
            EXPECT_EQ(QV704validateActDicList(*d->actDicList(), moc.get()), std::nullopt);
        }

        // Identities: at least one, each claimed by one file only.
        ASSERT_TRUE(d->personalities());
        EXPECT_FALSE(d->personalities()->empty());
        for (const Value& p : *d->personalities()) {
            const Dictionary& pd = *p.dictionary();
            auto vid = VT834DeviceDefinition::vidOfPersonality(pd);
            ASSERT_TRUE(vid && *vid != 0);
            // The identity joins the vendor, product, mid and transport. A missing transport
            // counts as an empty text, so two files that both leave it out for the same ids
            // collide here.
            std::string id = VT802DeviceClass::indexWithVID(
                *vid, *VT834DeviceDefinition::pidOfPersonality(pd), *VT834DeviceDefinition::midOfPersonality(pd),
                VT834DeviceDefinition::transportOfPersonality(pd).value_or(""));
            // An emplace on an existing key changes nothing and returns the entry already there,
            // so the message can name the file that claimed the identity first.
            auto [it, fresh] = owners.emplace(id, d->fileName());
            EXPECT_TRUE(fresh) << id << " is also in " << it->second;
        }

        // DPI operations need levels to act on and a range that accepts them.
        auto ops = d->deviceOps().value_or(std::vector<std::string>{});
        bool dpiOps = std::any_of(ops.begin(), ops.end(), [](const std::string& o) { return o.find("DPI") != o.npos; });
        // The range must have both ends or neither, as a single end cannot bound a level.
        if (has("dpiMinValue") || has("dpiMaxValue")) {
            ASSERT_TRUE(d->dpiMinValue() && d->dpiMaxValue());
            EXPECT_LE(*d->dpiMinValue(), *d->dpiMaxValue());
            EXPECT_LE(*d->dpiMaxValue(), 30000);
        }
        if (dpiOps) {
            EXPECT_TRUE(d->dpiMaxValue()) << "DPI operations without an accepted range";
        }
        if (auto levels = d->dpiValues()) {
            // A missing count is taken as 0, so a definition with levels must also state a count
            // at least as large as their number.
            EXPECT_LE(levels->size(), size_t(d->dpiCount().value_or(0)));
            for (const Value& l : *levels) {
                int64_t v = *platform::integerAt(*l.dictionary(), "value");
                // Both ends of the range are allowed as levels.
                EXPECT_TRUE(v >= *d->dpiMinValue() && v <= *d->dpiMaxValue()) << v;
            }
        }
    }
}

TEST_F(DefinitionsTest, ShippedDefinitionsAreFoundForTheDevicesTheyDescribe) {
    // The pane is installed empty and filled with the shipped files, so the lookup runs through
    // the folders as it would for an installed product.
    fs::path own = installPane("Quorvel.prefPane", "");
    fs::copy(shippedFolder(), own, fs::copy_options::recursive);
    struct Case {
        uint32_t vid, pid, mid;
        const char* name;
        std::vector<std::string> ops;
    };
    const std::vector<std::string> dpi = {"Default DPI", "DPI Up", "DPI Down", "DPI Cycle"};
    std::vector<std::string> g900 = dpi;
    g900.push_back("Battery Level");
    // Several cases share one vendor and product id, 0x046D and 0xC52B, and differ only in the
    // mid: 0x4069 and 0x406A must lead to different definitions. The MX Master is also found under
    // a product id of its own with mid 0, with the same name and operations.
    const Case cases[] = {
        {0x046D, 0xB012, 0, "Logitech MX Master", {"Switch Wheel Mode"}},
        {0x046D, 0xC52B, 0x4069, "Logitech MX Master", {"Switch Wheel Mode"}},
        {0x046D, 0xC52B, 0x406A, "Logitech MX Anywhere 2S", {}},
        {0x046D, 0xC52B, 0x406F, "Logitech MX Ergo", {"Switch Precision Mode"}},
        {0x046D, 0xC52B, 0x4051, "Logitech M510 ADV", {}},
        {0x046D, 0xC531, 0x102A, "Logitech G700", dpi},
        {0x046D, 0xC332, 0, "Logitech G502", dpi},
        {0x046D, 0xC539, 0x4053, "Logitech G900", g900},
        {0x1532, 0x0050, 0, "Razer Naga Hex", {}},
        {0x1038, 0x170E, 0, "SteelSeries Rival 500", {}},
    };
    for (const Case& c : cases) {
        VT834Definition d = VT834deviceDef(c.vid, c.pid, c.mid, "Bluetooth");
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->nameForVID(c.vid, c.pid, c.mid, "Bluetooth"), c.name);
        // A definition without operations answers none, which is turned into an empty list to
        // compare with the cases that expect nothing.
        EXPECT_EQ(d->deviceOps().value_or(std::vector<std::string>{}), c.ops) << c.name;
    }
    // The receiver itself, without a paired device, is not one of them.
    EXPECT_EQ(VT834deviceDef(0x046D, 0xC52B, 0, "USB"), nullptr);
}
