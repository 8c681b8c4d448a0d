/*
 * Checks the exported setting data from the cipher up to the store. A list of device or
 * application dictionaries is wrapped in a container with version, type and date, turned into a
 * keyed archive and enciphered; the reader undoes these steps and applies the content checks. The
 * helpers build small valid dictionaries and containers, which the cases then break in one place
 * and pass through seal, past the writer's checks. The golden tests fix the byte layout, and the
 * store tests at the end start from entities and import back into them. A virtual clock set in the
 * fixtures lets dates be compared exactly.
 */
#include "settings/setting_files.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/plist.h"
#include "settings/content_checks.h"
#include "settings_fixture.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "support/test_home.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr double kNow = 700000000.0;  // virtual "now" of every test here

// Five favourites that pass the cursor-speed checks.
Array csDics(int count = 5) {
    // Indexes run from 0 to count - 1. The default of five is the number a device must have;
    // csDics(4) and csDics(6) serve the refusal cases.
    Array list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(Dictionary{{"index", i}, {"sensitivity", "400"}, {"trackingSpeed", "0.6875"}});
    return list;
}

// A null key leaves "matchingKey" out altogether, and that absence is what marks the default
// application. An application list may hold at most one such entry, and a device's list needs one.
Dictionary appDic(const char* key, const char* name) {
    Dictionary d{{"name", name}};
    if (key) d["matchingKey"] = key;
    return d;
}

// The smallest device dictionary that the device check accepts.
Dictionary devDic(int vid, int pid = 0xc52b) {
    // Cases copy this and spoil one value, so what is here must stay acceptable: a default
    // application, five favourites with different indexes, and numbers within range.
    return Dictionary{{"vid", vid},
                      {"pid", pid},
                      {"mid", 0x4082},
                      {"transport", "USB"},
                      {"pointerResolution", "400"},
                      {"buttonCount", 5},
                      {"viewScaleX", "3.0"},
                      {"viewScaleY", "3.0"},
                      {"applications", Array{appDic(nullptr, "Default"), appDic("Safari.app", "Safari")}},
                      {"cursorSpeeds", csDics()}};
}

Array devDics(int count) {
    // Vendor ids run from 1 to count, which keeps the identities distinct. With a repeated one, a
    // list of 100 would be refused for the duplicate and say nothing about the limit.
    Array list;
    for (int i = 1; i <= count; ++i) list.emplace_back(devDic(i));
    return list;
}

// Dated one minute before the virtual now, because the reader refuses a date in the future. The
// creator and its version are left out, and the reader accepts the container without them.
Dictionary container(const char* type, Array content) {
    return Dictionary{
        {"Version", 1.1}, {"Type", type}, {"Content", std::move(content)}, {"Creation Date", Date{kNow - 60}}};
}

// Setting data built by hand, so the reader can be shown containers that
// the writer would never make.
Data seal(const Dictionary& c, std::string_view key = VT813settingKeyText()) {
    // Only archives and enciphers, with no look at the content, so a container with a wrong
    // version, type or list gets through to the reader.
    auto archive = platform::archiveRoot(Value(c));
    EXPECT_TRUE(archive);
    auto sealed = VantorelVT813::buttonWithKey(Data(archive->begin(), archive->end()), key);
    EXPECT_TRUE(sealed);
    return *sealed;
}

// Deciphers with OpenSSL directly, without the code under test.
Data decipherIndependently(const Data& in, std::string_view keyText) {
    // AES-256 takes 32 key bytes and the key text has 24 characters, so the last eight bytes stay
    // zero. The code under test must fill up the key in the same way for the results to agree.
    std::array<unsigned char, 32> key{};
    std::copy(keyText.begin(), keyText.end(), key.begin());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Room for one block more than the input, as OpenSSL asks of the output buffer when padding is
    // on.
    Data out(in.size() + 16);
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr), 1);
    EXPECT_EQ(EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    // The last block is held back until here, where its padding is checked and removed. For 17
    // plain bytes the input is 32 long: the update yields 16, this call 1, and the result is cut
    // to 17.
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, out.data() + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

class SettingFilesTest : public ::testing::Test {
protected:
    // The clock is set before the test body runs, since the writer stamps data with it and the
    // reader compares dates with it. Tests that need another date set it again.
    void SetUp() override { session.runtime().setAbsoluteTime(kNow); }
    sim::Session session;
};

// The content of the golden vector: every value class the archive carries.
Array goldenContent() {
    // Text, raw bytes, a real, integers, a boolean and nested lists and dictionaries. The
    // checked-in fixture was made from exactly these values, so a change here makes
    // GoldenFixtureStillReads fail until the fixture is written again.
    return Array{
        appDic(nullptr, "Default"),
        Dictionary{
            {"matchingKey", "Safari.app"},
            {"name", "Safari"},
            {"bookmark", Data{0, 1, 2, 0xff}},
            {"snappingSpeed", 2.5},
            {"setupCommand", Dictionary{{"Wheel Mode", "Free Spin"}, {"Shift Sens", 17}}},
            {"actions",
             Array{Dictionary{
                 {"button", 4}, {"modkeys", 8}, {"funcName", "Click"}, {"func", Dictionary{{"Click Op", true}}}}}}},
    };
}
// The half second is exact in binary, so the date can be compared for equality and a loss of the
// fraction would show.
constexpr double kGoldenDate = 600000000.5;
constexpr char kGoldenFixture[] = "setting-data-golden.qvsetting_app";
// The key text every build has unless a maintainer sets another on purpose;
// the checked-in fixture is enciphered with it.
constexpr char kDefaultKeyText[] = "Qv7rT2mLp9XwZ4kBn6HsJd3F";

}  // namespace

// ---- the cipher

TEST(SettingCipher, PadsToTheNextBlockAndDeciphersBack) {
    // The lengths lie on both sides of the 16-byte block limit. Padding is always added, a whole
    // block of it when the text already fills its blocks: 15 gives 16, 16 gives 32, 17 gives 32,
    // and 0 gives 16.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
        Data plain(length);
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7);
        auto sealed = VantorelVT813::buttonWithKey(plain, VT813settingKeyText());
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), length + 16 - length % 16) << length;
        // Deciphering with OpenSSL alone comes first: a cipher that was wrong in the same way in
        // both directions would still pass the round trip on the next line.
        EXPECT_EQ(decipherIndependently(*sealed, VT813settingKeyText()), plain) << length;
        EXPECT_EQ(VantorelVT813::cellWithKey(*sealed, VT813settingKeyText()), plain) << length;
    }
    EXPECT_EQ(VT813settingKeyText().size(), 24u);
}

// ---- writing and reading the container

TEST_F(SettingFilesTest, WrittenDataReadsBackEqualWithItsDate) {
    const Array content = devDics(2);
    auto data = VT813devSettingDataWithDevDics("Quorvel", "5.1", content);
    ASSERT_TRUE(data);
    // Starts at -1, a value the reader would not deliver here, so a date that was never set cannot
    // pass for the right one.
    Date date{-1};
    EXPECT_EQ(VT813devDicsFromSettingData(*data, &date), content);
    EXPECT_EQ(date.seconds, kNow);
    // The same bytes are not application data.
    EXPECT_FALSE(VT813appDicsFromSettingData(*data));
}

TEST_F(SettingFilesTest, EntryCountIsOneToOneHundredOnBothSides) {
    struct Case {
        int count;
        bool ok;
    };
    // Both ends of the range and the first count beyond each. The writer also has to work without
    // a creator and version, as both are passed as nullopt.
    for (Case c : {Case{1, true}, Case{100, true}, Case{0, false}, Case{101, false}}) {
        const Array content = devDics(c.count);
        EXPECT_EQ(VT813devSettingDataWithDevDics(std::nullopt, std::nullopt, content).has_value(), c.ok) << c.count;
        // An empty list given to the reader is covered by the "empty content" case of
        // ContainerChecks.
        if (c.count == 0) continue;
        // The reader refuses what the writer refuses, even when built by hand.
        EXPECT_EQ(VT813devDicsFromSettingData(seal(container("Device", content))).has_value(), c.ok) << c.count;
    }
}

TEST_F(SettingFilesTest, ContainerChecks) {
    struct Case {
        const char* name;
        std::function<void(Dictionary&)> edit;
        bool ok;
        // The date the reader should report, by default the one container() writes. A missing
        // date, or one that is not a date, does not refuse the data: the reader reports 0,
        // overwriting the -1 set before the call.
        double date = kNow - 60;
    };
    // Versions 1, 1.0 and 1.1 are read, the integer as well as the real, while 0 and 1.2 are
    // refused. A date equal to now still passes; only a later one is refused.
    const Case cases[] = {
        {"as written", [](Dictionary&) {}, true},
        {"version 1.0", [](Dictionary& c) { c["Version"] = 1.0; }, true},
        {"integer version 1", [](Dictionary& c) { c["Version"] = 1; }, true},
        {"version 1.2", [](Dictionary& c) { c["Version"] = 1.2; }, false},
        {"version 0", [](Dictionary& c) { c["Version"] = 0.0; }, false},
        {"no version", [](Dictionary& c) { c.erase("Version"); }, false},
        {"version as text", [](Dictionary& c) { c["Version"] = "1.1"; }, false},
        {"application type", [](Dictionary& c) { c["Type"] = "Application"; }, false},
        {"no type", [](Dictionary& c) { c.erase("Type"); }, false},
        {"date one hour ahead", [](Dictionary& c) { c["Creation Date"] = Date{kNow + 3600}; }, false},
        {"date now", [](Dictionary& c) { c["Creation Date"] = Date{kNow}; }, true, kNow},
        {"no date", [](Dictionary& c) { c.erase("Creation Date"); }, true, 0},
        {"date as text", [](Dictionary& c) { c["Creation Date"] = "2020-01-01"; }, true, 0},
        {"content not a list", [](Dictionary& c) { c["Content"] = devDic(1); }, false},
        {"empty content", [](Dictionary& c) { c["Content"] = Array{}; }, false},
        {"no content", [](Dictionary& c) { c.erase("Content"); }, false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the edit is the only difference from a container that is
        // accepted.
        Dictionary d = container("Device", devDics(1));
        c.edit(d);
        Date date{-1};
        auto content = VT813contentFromSettingData(seal(d), "Device", &date);
        EXPECT_EQ(content.has_value(), c.ok) << c.name;
        if (content) {
            EXPECT_EQ(date.seconds, c.date) << c.name;
        }
    }
    // And the reverse type.
    EXPECT_FALSE(VT813contentFromSettingData(seal(container("Device", devDics(1))), "Application"));
    EXPECT_TRUE(VT813contentFromSettingData(seal(container("Application", {appDic(nullptr, "D")})), "Application"));
}

TEST_F(SettingFilesTest, DamagedOrForeignDataIsRefused) {
    const Data good = seal(container("Device", devDics(3)));
    // The undamaged data must be readable first, or the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(VT813devDicsFromSettingData(good));
    Data plist;
    {
        // The right container as an ordinary property list, without the keyed archive around it.
        // It is used twice: bare, and enciphered with the right key, where only the missing
        // archive structure is left to refuse it.
        auto bytes = platform::serializePlist(Value(container("Device", devDics(1))), platform::PlistFormat::Binary);
        plist = Data(bytes->begin(), bytes->end());
    }
    struct Case {
        const char* name;
        Data data;
    };
    // Two cuts fall on block limits, so the length alone cannot give them away: for 1040 bytes,
    // 1040 / 32 * 16 keeps 512, which is 32 whole blocks. One byte more or less breaks the block
    // length instead. The other key has 24 characters too, so it differs only in its text.
    const Case cases[] = {
        {"another key", seal(container("Device", devDics(3)), "AnotherKeyOf24Characters")},
        {"last block cut", Data(good.begin(), good.end() - 16)},
        {"half the data", Data(good.begin(), good.begin() + static_cast<long>(good.size() / 32 * 16))},
        {"one byte short", Data(good.begin(), good.end() - 1)},
        {"one byte more",
         [&] {
             Data d = good;
             d.push_back(0);
             return d;
         }()},
        {"empty", Data{}},
        {"not enciphered", plist},
        {"a plain plist enciphered", *VantorelVT813::buttonWithKey(plist, VT813settingKeyText())},
        {"text enciphered", *VantorelVT813::buttonWithKey(Data(40, 'x'), VT813settingKeyText())},
    };
    for (const Case& c : cases) EXPECT_FALSE(VT813devDicsFromSettingData(c.data)) << c.name;
}

// ---- content checks, on the reader and (so no unreadable file is made) the writer

TEST_F(SettingFilesTest, DeviceContentChecks) {
    // Puts the given favourites into an otherwise valid device, so that a refusal can only come
    // from them.
    auto withCursorSpeeds = [](Array speeds) {
        Dictionary d = devDic(1);
        d["cursorSpeeds"] = std::move(speeds);
        return Array{d};
    };
    Array indexTwice = csDics();
    // Replaces the entry with index 3 and keeps the count at five, so the number of favourites
    // cannot be the reason for the refusal.
    indexTwice[3] = Dictionary{{"index", 2}, {"sensitivity", "400"}, {"trackingSpeed", "0.5"}};
    Dictionary noDefault = devDic(1);
    noDefault["applications"] = Array{appDic("Safari.app", "Safari")};
    Dictionary badNumbers = devDic(1);
    badNumbers["buttonCount"] = 0;

    struct Case {
        const char* name;
        Array list;
        bool ok;
    };
    // A device's identity is more than its vendor: vendor 1 with products 1 and 2 makes two
    // devices, while the same dictionary twice is a duplicate.
    const Case cases[] = {
        {"two devices", Array{devDic(1), devDic(2)}, true},
        {"same identity twice", Array{devDic(1), devDic(1)}, false},
        {"same vendor, other product", Array{devDic(1, 1), devDic(1, 2)}, true},
        {"applications without a default", Array{noDefault}, false},
        {"four cursor speeds", withCursorSpeeds(csDics(4)), false},
        {"six cursor speeds", withCursorSpeeds(csDics(6)), false},
        {"index 2 twice", withCursorSpeeds(indexTwice), false},
        {"a number out of range", Array{badNumbers}, false},
        {"an entry that is no dictionary", Array{devDic(1), "device"}, false},
    };
    for (const Case& c : cases) {
        // The validator, the reader and the writer must give the same answer for each list. If the
        // writer were more lenient, it would make files that the reader then refuses.
        EXPECT_EQ(VT813validateDevDics(c.list), c.ok) << c.name;
        EXPECT_EQ(VT813devDicsFromSettingData(seal(container("Device", c.list))).has_value(), c.ok) << c.name;
        EXPECT_EQ(VT813devSettingDataWithDevDics("Quorvel", "5.1", c.list).has_value(), c.ok) << c.name;
    }
}

TEST_F(SettingFilesTest, ApplicationContentChecksAndOrder) {
    struct Case {
        const char* name;
        Array list;
        bool ok;
    };
    // Unlike the list inside a device, an application list may lack a default. Two defaults clash
    // just as two equal keys do.
    const Case cases[] = {
        {"no default", Array{appDic("Safari.app", "Safari"), appDic("Mail.app", "Mail")}, true},
        {"two defaults", Array{appDic(nullptr, "A"), appDic(nullptr, "B")}, false},
        {"one key twice", Array{appDic("Mail.app", "Mail"), appDic("Mail.app", "Mail 2")}, false},
        {"an entry that is no dictionary", Array{appDic(nullptr, "A"), 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VT813appDicsFromSettingData(seal(container("Application", c.list))).has_value(), c.ok) << c.name;
        EXPECT_EQ(VT813appSettingDataWithAppDics(std::nullopt, std::nullopt, c.list).has_value(), c.ok) << c.name;
    }

    // Default first, then by name whatever the case, then by key.
    const Array unordered{appDic("z.app", "Zebra"), appDic("b.app", "adobe"), appDic(nullptr, "Default"),
                          appDic("a.app", "Adobe")};
    // "Adobe" and "adobe" are equal when case is ignored, so the key decides and a.app comes
    // before b.app, although the input has them the other way round.
    const Array ordered{appDic(nullptr, "Default"), appDic("a.app", "Adobe"), appDic("b.app", "adobe"),
                        appDic("z.app", "Zebra")};
    EXPECT_EQ(VT813appDicsFromSettingData(seal(container("Application", unordered))), ordered);
    auto written = VT813appSettingDataWithAppDics("Quorvel", "5.1", unordered);
    ASSERT_TRUE(written);
    // Read through VT813contentFromSettingData and not the application reader, whose sorting was
    // checked above, to look at the order the writer left in the data.
    EXPECT_EQ(VT813contentFromSettingData(*written, "Application"), ordered);
}

// ---- files

TEST_F(SettingFilesTest, FilesByExtensionAndContent) {
    // The test creates none of these paths, so the answer comes from the name alone. The extension
    // needs its dot, and only the last one counts, which rules out "apps.qvsetting_app.txt".
    EXPECT_TRUE(VT813isDevSettingDataFile("/x/My Mouse.qvsetting_dev"));
    EXPECT_FALSE(VT813isDevSettingDataFile("/x/My Mouse.qvsetting_app"));
    EXPECT_FALSE(VT813isDevSettingDataFile("/x/qvsetting_dev"));
    EXPECT_TRUE(VT813isAppSettingDataFile("apps.qvsetting_app"));
    EXPECT_FALSE(VT813isAppSettingDataFile("apps.qvsetting_app.txt"));

    qvtest::TempDir dir;
    const Array apps{appDic(nullptr, "Default"), appDic("Mail.app", "Mail")};
    auto data = VT813appSettingDataWithAppDics("Quorvel", "5.1", apps);
    ASSERT_TRUE(data);
    const fs::path file = dir.path() / "apps.qvsetting_app";
    qvtest::writeFile(file, std::string(data->begin(), data->end()));
    Date date{-1};
    EXPECT_EQ(VT813appDicsFromFile(file, &date), apps);
    EXPECT_EQ(date.seconds, kNow);
    // The file is sound but holds applications, so the device reader returns nothing. A missing
    // file gives the same empty result.
    EXPECT_FALSE(VT813devDicsFromFile(file));
    EXPECT_FALSE(VT813appDicsFromFile(dir.path() / "missing.qvsetting_app"));
}

// ---- the format itself

// Fresh output, taken apart without the code under test: the cipher with
// OpenSSL, the archive as a plain property list.
TEST_F(SettingFilesTest, GoldenVectorHasTheExchangedLayout) {
    session.runtime().setAbsoluteTime(kGoldenDate);
    auto data = VT813settingData("Quorvel", "5.1", "Application", goldenContent());
    ASSERT_TRUE(data);
    const Data archive = decipherIndependently(*data, VT813settingKeyText());
    auto plist = platform::parsePlist(std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
    ASSERT_TRUE(plist && plist->dictionary());
    const Dictionary& top = *plist->dictionary();
    EXPECT_EQ(top.at("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(top.at("$version"), Value(100000));
    const Array& objects = *top.at("$objects").array();
    EXPECT_EQ(objects.at(0), Value("$null"));
    // In a keyed archive "$top" holds no values but a UID, an index into "$objects". The root
    // dictionary is found through it, and its class through a second UID in "$class".
    const uint64_t root = top.at("$top").find("root")->uid()->index;
    const Dictionary& rootObject = *objects.at(root).dictionary();
    ASSERT_TRUE(rootObject.count("NS.keys") && rootObject.count("NS.objects"));
    const Dictionary& rootClass = *objects.at(rootObject.at("$class").uid()->index).dictionary();
    const std::string className = *rootClass.at("$classname").string();
    // Either class name is accepted, as both stand for a dictionary in the archive.
    EXPECT_TRUE(className == "NSDictionary" || className == "NSMutableDictionary") << className;

    // All six keys of a written container. The creator and its version are here because the call
    // above passed them, and the date is the virtual clock's.
    const Dictionary expected{{"Version", 1.1},       {"Type", "Application"}, {"Content", goldenContent()},
                              {"Creator", "Quorvel"}, {"CreatorVer", "5.1"},   {"Creation Date", Date{kGoldenDate}}};
    auto container = platform::unarchiveRoot(
        std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
    ASSERT_TRUE(container);
    EXPECT_EQ(*container, Value(expected));
    // The version is a real, not an integer or text.
    EXPECT_EQ(container->find("Version")->type(), Value::Type::Real);
}

// Data written once, checked in: today's reader must still read it, with the
// default key text.
TEST_F(SettingFilesTest, GoldenFixtureStillReads) {
    if (VT813settingKeyText() != kDefaultKeyText) GTEST_SKIP() << "built with another key text";
    Date date{-1};
    auto content = VT813appDicsFromFile(qvtest::fixture(kGoldenFixture), &date);
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, goldenContent());
    EXPECT_EQ(date.seconds, kGoldenDate);
}

// Writes the golden fixture and the fuzz seeds again; run it by hand with
// --gtest_also_run_disabled_tests (and the default key text) when the
// format changes on purpose.
TEST_F(SettingFilesTest, DISABLED_WriteGoldenFixtureAndFuzzSeeds) {
    // The output goes into the source tree and not a temporary directory, because it replaces
    // files that are checked in.
    const fs::path source(QV_SOURCE_DIR);
    // The reading test expects this exact date, so the clock is set before the data is made.
    session.runtime().setAbsoluteTime(kGoldenDate);
    auto golden = VT813settingData("Quorvel", "5.1", "Application", goldenContent());
    ASSERT_TRUE(golden);
    auto write = [](const fs::path& file, const Data& d) { qvtest::writeFile(file, std::string(d.begin(), d.end())); };
    write(source / "tests/fixtures" / kGoldenFixture, *golden);
    // The fuzz target enciphers its input itself, so its seeds are the
    // deciphered archives.
    auto devices = VT813devSettingDataWithDevDics("Quorvel", "5.1", devDics(2));
    ASSERT_TRUE(devices);
    const fs::path seeds = source / "fuzz/corpus/fuzz_setting_data";
    // The archive is taken from the enciphered result, so the seed has the same bytes the fixture
    // holds under its cipher.
    write(seeds / "applications", *VantorelVT813::cellWithKey(*golden, VT813settingKeyText()));
    write(seeds / "devices", *VantorelVT813::cellWithKey(*devices, VT813settingKeyText()));
}

// ---- content lists from entities

namespace {

// Makes a device complete enough to be exported: identity, resolution, five favourites, a default
// application and Safari with one action. Callers that export several pass different vendor ids,
// as equal identities are refused.
VT802DeviceClass* makeDevice(VT814Context* moc, int vid) {
    VT802DeviceClass* d = VT814insertDevice(moc);
    d->setValue("vid", vid);
    d->setValue("pid", 0xc52b);
    d->setValue("mid", 0x4082);
    d->setValue("transport", "USB");
    d->setValue("pointerResolution", "800");
    d->setValue("viewScaleX", "3.0");
    d->insert5CursorSpeedsWithSens(-1, -1);
    d->insertDefApplication();
    VT803AppClass* app = d->insertApplicationWithObject(Dictionary{{"matchingKey", "Safari.app"}, {"name", "Safari"}});
    VT804ActionClass* action = app->insertActionWithButton(3, "", kVT804leftCommand);
    // An untouched action with its initial function counts as purgeable and is left out of
    // exported lists; the protection keeps this one in.
    action->setDeleteProtected(true);
    return d;
}

}  // namespace

class SettingFilesStoreTest : public qvtest::SettingsTest {
protected:
    void SetUp() override {
        // The base goes first because it makes the model bundle that open() needs.
        SettingsTest::SetUp();
        session.runtime().setAbsoluteTime(kNow);
        moc = open(storeFile(), false);
        ASSERT_TRUE(moc);
    }
    // Declared in the derived class and so destroyed before the base's session, bundle and
    // temporary directory, which the store is built on.
    std::unique_ptr<VT814Context> moc;
};

TEST_F(SettingFilesStoreTest, DevicesRoundTripAndAnIncompleteDeviceIsNotExported) {
    std::vector<VT802DeviceClass*> devices{makeDevice(moc.get(), 1), makeDevice(moc.get(), 2)};
    const Array dics = VT813devDicsFromDevices(devices);
    ASSERT_EQ(dics.size(), 2u);
    auto data = VT813devSettingDataWithDevices("Quorvel", "5.1", devices);
    ASSERT_TRUE(data);
    EXPECT_EQ(VT813devDicsFromSettingData(*data), dics);

    // A device left with four favourites could never be imported again.
    VT805CursorSpeedClass* last = devices[1]->cursorSpeeds().back();
    moc->deleteObject(last);
    // Carried out before the favourites are read again; the assertion below makes sure that
    // exactly four are left, so that the refusal has the intended cause.
    moc->processPendingChanges();
    ASSERT_EQ(devices[1]->cursorSpeeds().size(), 4u);
    // One incomplete device refuses the whole export, with nothing written for the others. The
    // first device alone still exports, which shows that it was not at fault.
    EXPECT_FALSE(VT813devSettingDataWithDevices("Quorvel", "5.1", devices));
    EXPECT_TRUE(VT813devSettingDataWithDevices("Quorvel", "5.1", {devices[0]}));
}

TEST_F(SettingFilesStoreTest, ListsComeInTheirOrders) {
    VT802DeviceClass* device = makeDevice(moc.get(), 1);
    VT803AppClass* zebra = device->insertApplicationWithObject(Dictionary{{"matchingKey", "z.app"}, {"name", "Zebra"}});
    device->insertApplicationWithObject(Dictionary{{"matchingKey", "a.app"}, {"name", "adobe"}});
    std::vector<std::string> names;
    for (const Value& v : VT813appDicsFromApplications(device->applications()))
        names.push_back(VT803::matchingKey(*v.dictionary()));
    // The default has no key and comes first as "". The rest go by name whatever the case: adobe,
    // Safari, Zebra. By plain character codes "adobe" would come last.
    EXPECT_EQ(names, (std::vector<std::string>{"", "a.app", "Safari.app", "z.app"}));

    // Actions by button, then scroll index, then modifier bits; the
    // purgeable one (untouched, initial function) is left out.
    std::vector<VT804ActionClass*> actions;
    const std::vector<std::string>& scrolls = VT804ActionClass::VT804actScrollList();
    ASSERT_GE(scrolls.size(), 2u);
    // Inserted out of order on purpose. Three share button 2: the two with scrolls[0] come first,
    // modifiers 1 before 8, and scrolls[1] follows although its modifiers are 0, so the scroll
    // index outranks the modifier bits.
    for (auto [button, scroll, mods] : std::vector<std::tuple<uint64_t, std::string, uint64_t>>{
             {4, "", 0}, {2, scrolls[1], 0}, {2, scrolls[0], 8}, {2, scrolls[0], 1}, {1, "", 0}}) {
        VT804ActionClass* a = zebra->insertActionWithButton(button, scroll, mods);
        a->setDeleteProtected(true);
        actions.push_back(a);
    }
    // Left without delete protection, so button 5 must be absent from the result.
    actions.push_back(zebra->insertActionWithButton(5, "", 0));
    std::vector<std::string> operations;
    for (const Value& v : VT813actDicsFromActions(actions)) {
        const Dictionary& d = *v.dictionary();
        // Button, scroll and modifiers are joined into one operation text, so a single comparison
        // covers both the order and the choice of actions.
        operations.push_back(
            VT804ActionClass::operationWithButton(VT804::button(d), VT804::scroll(d), VT804::modkeys(d)));
    }
    EXPECT_EQ(operations, (std::vector<std::string>{
                              VT804ActionClass::operationWithButton(1, "", 0),
                              VT804ActionClass::operationWithButton(2, scrolls[0], 1),
                              VT804ActionClass::operationWithButton(2, scrolls[0], 8),
                              VT804ActionClass::operationWithButton(2, scrolls[1], 0),
                              VT804ActionClass::operationWithButton(4, "", 0),
                          }));

    // Favourites by index, whatever order they are handed in.
    std::vector<VT805CursorSpeedClass*> speeds = device->cursorSpeeds();
    std::reverse(speeds.begin(), speeds.end());
    std::vector<int64_t> indexes;
    // An entry without an index would show up as -1 and fail the comparison.
    for (const Value& v : VT813csDicsFromCursorSpeeds(speeds))
        indexes.push_back(platform::integerAt(*v.dictionary(), "index").value_or(-1));
    EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

// Single-byte changes of an exported file (deciphered, changed, enciphered
// again, as anyone holding the key can make them): each one is refused by
// the reader, or imports and saves. Never may an import leave values in the
// store that break the save, and with it every later save.
TEST_F(SettingFilesStoreTest, EveryByteChangeOfAnExportedFileIsRefusedOrImportsAndSaves) {
    if (VT813settingKeyText() != kDefaultKeyText) GTEST_SKIP() << "built with another key text";
    const fs::path file = qvtest::fixture(kGoldenFixture);
    const std::string bytes = qvtest::readFile(file);
    const Data plain = *VantorelVT813::cellWithKey(Data(bytes.begin(), bytes.end()), VT813settingKeyText());
    VT802DeviceClass* device = makeDevice(moc.get(), 1);
    // A first save shows that the store is sound before any import, so a later failure belongs to
    // the changed byte.
    ASSERT_EQ(moc->save(), platform::store::Status::Ok);
    int imported = 0;
    for (std::size_t at = 0; at < plain.size(); ++at) {
        // The high bit: a stray byte inside a text, a different marker,
        // length or reference elsewhere.
        Data changed = plain;
        // Flipping the top bit turns an ASCII character into a byte above 0x7F, for example 'A'
        // from 0x41 to 0xC1, which cannot stand alone in UTF-8.
        changed[at] ^= 0x80;
        // Enciphering after the change gives valid blocks and padding each time, so the damage
        // gets past the cipher and meets the archive and content checks.
        auto dics = VT813appDicsFromSettingData(*VantorelVT813::buttonWithKey(changed, VT813settingKeyText()));
        if (!dics) continue;
        ++imported;
        // Imports pile up in one device and one context, so a bad value let in by an earlier byte
        // would also break the saves that follow.
        for (const Value& v : *dics) device->insertApplicationWithObject(*v.dictionary());
        std::string message;
        // Stops at the first failure, as the context would carry the bad value into the later
        // rounds. The message names the offset of the changed byte.
        ASSERT_EQ(moc->save(&message), platform::store::Status::Ok) << "byte " << at << ": " << message;
    }
    EXPECT_GT(imported, 0);  // the changes reach the store at all
    // The checked-in fixture must come out of the test unchanged, as the changes are made to
    // copies in memory.
    EXPECT_EQ(qvtest::readFile(file), bytes);
}
