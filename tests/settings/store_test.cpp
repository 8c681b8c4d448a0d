/*
 * Covers how the settings store is found, created, opened, saved and searched, using real files
 * under the fixture's folders. VT814prefsFileURL picks the store file and may first copy one in
 * from a sibling folder; VT814copyStoreNoReplace, tested by itself, puts a copy in place without
 * overwriting. VT814createMOC then opens a context on the file, and VT814saveMOC writes its
 * changes; both answer 0 on success and a numeric code on failure. The fetch tests run on a
 * read-only context, where inserts stay in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/files.h"
#include "settings_fixture.h"

namespace fs = std::filesystem;
using qvtest::SettingsTest;
using namespace std::string_literals;

namespace {

fs::path supportFolder() { return *platform::folder(platform::Folder::ApplicationSupport, platform::Domain::User); }

// Compares formatted entry texts, not numbers. It takes the error buffer in doing so, so call it
// once, directly after the call under test.
bool stackHas(int64_t code) {
    const std::string text = VT810entryText(nullptr, code);
    for (const std::string& e : VT810takeErrorBuf())
        if (e == text) return true;
    return false;
}

}  // namespace

TEST_F(SettingsTest, FirstRunCreatesTheSharedFolderAndNamesTheDefaultStore) {
    // Starts with the opposite of the expected answer, so the check fails if the function leaves
    // the flag untouched.
    bool exists = true;
    auto url = VT814prefsFileURL(&exists);
    ASSERT_TRUE(url);
    // The name is answered although no such file exists yet; only the folder is created.
    EXPECT_EQ(*url, supportFolder() / "Quorvel & Driftel" / "Device.qvsetting");
    EXPECT_FALSE(exists);
    EXPECT_TRUE(fs::is_directory(supportFolder() / "Quorvel & Driftel"));
}

TEST_F(SettingsTest, SiblingStoreIsCopiedOnlyOnTheRunThatCreatesTheSharedFolder) {
    const fs::path sibling = supportFolder() / "Driftel";
    // Each file holds different text, so the content of the copy tells which one was chosen.
    // "~old" is passed over, "b" comes before "c", and the copy gets the default store name
    // instead of "b.drsetting".
    qvtest::writeFile(sibling / "~old.drsetting", "old");
    qvtest::writeFile(sibling / "b.drsetting", "b");
    qvtest::writeFile(sibling / "c.drsetting", "c");
    bool exists = false;
    auto url = VT814prefsFileURL(&exists);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, supportFolder() / "Quorvel & Driftel" / "Device.qvsetting");
    EXPECT_TRUE(exists);
    EXPECT_EQ(qvtest::readFile(*url), "b");

    // Later runs look at the shared folder only.
    fs::remove(*url);
    // The sibling files are still there, but the shared folder now exists, so nothing is copied
    // again.
    url = VT814prefsFileURL(&exists);
    ASSERT_TRUE(url);
    EXPECT_FALSE(exists);
    // A directory iterator equals the end iterator when the folder has no entries.
    EXPECT_EQ(fs::directory_iterator(supportFolder() / "Quorvel & Driftel"), fs::directory_iterator());
}

TEST_F(SettingsTest, StoreFileIsTheFirstVisibleFileInNameOrder) {
    const fs::path shared = supportFolder() / "Quorvel & Driftel";
    qvtest::writeFile(shared / "Device.qvsetting", "");
    qvtest::writeFile(shared / "b.qvsetting", "");
    // The four names starting with "a" would sort ahead of "B" but do not qualify: a tilde prefix,
    // a dot prefix, an extension in other case, and a directory. They need a case-sensitive file
    // system, since "a.QVSETTING" and "a.qvsetting", like "b" and "B", must be separate entries.
    qvtest::writeFile(shared / "~a.qvsetting", "");
    qvtest::writeFile(shared / ".a.qvsetting", "");
    qvtest::writeFile(shared / "a.QVSETTING", "");
    fs::create_directories(shared / "a.qvsetting");
    qvtest::writeFile(shared / "B.qvsetting", "");
    auto url = VT814prefsFileURL();
    ASSERT_TRUE(url);
    // "B" and "b" collate alike; the byte order decides.
    EXPECT_EQ(url->filename(), "B.qvsetting");
}

TEST_F(SettingsTest, CopyIntoPlaceKeepsAStoreAnotherProcessPutThere) {
    qvtest::writeFile(dir.path() / "source.drsetting", "sibling");
    qvtest::writeFile(dir.path() / "Device.qvsetting", "winner");
    // Finding a store already at the destination counts as success: the caller has a store to
    // open, and the one that was there first stays.
    EXPECT_TRUE(VT814copyStoreNoReplace(dir.path() / "source.drsetting", dir.path() / "Device.qvsetting"));
    EXPECT_EQ(qvtest::readFile(dir.path() / "Device.qvsetting"), "winner");
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    // Only the source and the destination remain.
    EXPECT_EQ(files, 2);
    EXPECT_FALSE(VT814copyStoreNoReplace(dir.path() / "missing", dir.path() / "other.qvsetting"));
}

// The temporary copy is a new file of its own: a link planted at a name it
// might take is not written through, and the copy keeps the source's mode.
TEST_F(SettingsTest, CopyIntoPlaceFollowsNoPlantedLinkAndKeepsTheMode) {
    const fs::path source = dir.path() / "source.drsetting", destination = dir.path() / "Device.qvsetting";
    const fs::path victim = dir.path() / "victim";
    qvtest::writeFile(source, "sibling");
    // Owner-only access is narrower than the mode a new file usually gets, so a copy made with
    // default permissions would show.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
    qvtest::writeFile(victim, "victim");
    // For process 4321 the link is ".~Device.qvsetting.4321.tmp". Opening that name for writing
    // without refusing links would overwrite the victim file.
    fs::create_symlink(victim, dir.path() / (".~Device.qvsetting." + std::to_string(::getpid()) + ".tmp"));
    EXPECT_TRUE(VT814copyStoreNoReplace(source, destination));
    EXPECT_EQ(qvtest::readFile(destination), "sibling");
    // Checked apart from the permissions, because fs::status follows links and would report on the
    // target.
    EXPECT_FALSE(fs::is_symlink(destination));
    EXPECT_EQ(fs::status(destination).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(qvtest::readFile(victim), "victim");
}

TEST_F(SettingsTest, CreateFailsWithThePartsCodes) {
    std::unique_ptr<VT814Context> moc;
    EXPECT_EQ(VT814createMOC(std::nullopt, &*bundle, true, &moc), 8140121);
    EXPECT_EQ(VT814createMOC(storeFile(), &*bundle, true, nullptr), 8140121);

    // The second argument leaves the model out of the bundle, so creation gets past its argument
    // checks and stops at the model.
    auto noModel = qvtest::makeModelBundle(dir.path() / "empty", false);
    ASSERT_TRUE(noModel);
    EXPECT_EQ(VT814createMOC(storeFile(), &*noModel, true, &moc), 8140130);
    EXPECT_FALSE(moc);

    // No main bundle: openMOC pushes the creation's code and answers its own.
    platform::setMainBundle(std::nullopt);
    // Empties the buffer first: the creation above failed with 8140130 too, and an entry left from
    // it could satisfy the check below.
    VT810takeErrorBuf();
    EXPECT_EQ(VT814openMOC(nullptr, true, &moc), 8140177);
    EXPECT_TRUE(stackHas(8140130));
}

TEST_F(SettingsTest, DamagedOrForeignFileFailsToOpenAndIsNeverWritten) {
    // The s suffix keeps the zero byte inside the string. As a plain C string it would end after
    // the 15 characters of "SQLite format 3", and the garbage would not reach the file.
    const std::string bytes = "SQLite format 3\0garbage that is not a database"s;
    for (bool readOnly : {true, false}) {
        qvtest::writeFile(storeFile(), bytes);
        // A file that cannot be read as a store is not reported as incompatible; the failure
        // appears when it is opened.
        EXPECT_TRUE(VT814isPrefsFileCompatible(storeFile(), &*bundle));
        std::unique_ptr<VT814Context> moc;
        platform::Error error;
        EXPECT_EQ(VT814createMOC(storeFile(), &*bundle, readOnly, &moc, &error), 8140153);
        EXPECT_FALSE(moc);
        EXPECT_FALSE(error.description.empty());
        EXPECT_EQ(qvtest::readFile(storeFile()), bytes);
    }
}

TEST_F(SettingsTest, StoreOfANewerModelIsIncompatible) {
    // A store that does not exist yet counts as compatible, so a first run is not turned away.
    EXPECT_TRUE(VT814isPrefsFileCompatible(storeFile(), &*bundle));
    EXPECT_FALSE(QV714prefsFileCompatibleError(storeFile(), &*bundle));

    // A later build's model: version 2 adds an attribute.
    std::string model = qvtest::readFile(fs::path(QV_SOURCE_DIR) / "resources/Device.model.plist");
    const std::string v1start = "    <dict>\n      <key>Identifier</key><string>1</string>";
    // Cuts out the text of version 1, from its opening dict to just before the last closing array
    // tag, so that an edited copy can be added behind it as a further version.
    const auto from = model.find(v1start), to = model.rfind("  </array>");
    ASSERT_NE(from, std::string::npos);
    std::string v2 = model.substr(from, to - from);
    // 18 is the length of "<string>1</string>": 8 for the opening tag, 1 for the digit, 9 for the
    // closing tag.
    v2.replace(v2.find("<string>1</string>"), 18, "<string>2</string>");
    v2.replace(v2.find("<key>qvDeviceSelectedIndex</key>"), 0,
               "<key>laterAttribute</key><dict><key>Type</key><string>String</string></dict>\n");
    model.insert(to, v2);
    auto later = qvtest::makeModelBundle(dir.path() / "later");
    ASSERT_TRUE(later);
    qvtest::writeFile(later->resourcesFolder() / "Device.model.plist", model);

    std::unique_ptr<VT814Context> moc;
    ASSERT_EQ(VT814createMOC(storeFile(), &*later, false, &moc), 0);
    // The insert is needed: saving a context without changes creates no file, and there would be
    // no store to test against.
    VT814insertUserInfo(moc.get());
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    moc.reset();

    EXPECT_TRUE(VT814isPrefsFileCompatible(storeFile(), &*later));
    EXPECT_FALSE(VT814isPrefsFileCompatible(storeFile(), &*bundle));
    // The same file passes with the later bundle and fails with the older one, so the verdict
    // depends on the bundle's model and not on the file alone.
    EXPECT_EQ(QV714prefsFileCompatibleError(storeFile(), &*bundle), std::string(kQV714incompatibleMessage));
}

TEST_F(SettingsTest, SaveWritesOnlyChanges) {
    auto moc = open(storeFile(), false);
    ASSERT_TRUE(moc);
    EXPECT_NE(moc->undoManager(), nullptr);
    EXPECT_EQ(VT814saveMOC(moc.get()), 0);
    EXPECT_FALSE(fs::exists(storeFile()));
    EXPECT_EQ(VT814saveMOC(nullptr), 8140341);

    VT814insertUserInfo(moc.get())->setValue("qvDeviceSelectedIndex", "46d-c52b-4082-USB");
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    // Both time and content are kept, because rewriting the same data could leave the bytes equal
    // while still touching the file.
    const auto stamp = fs::last_write_time(storeFile());
    const std::string bytes = qvtest::readFile(storeFile());
    EXPECT_EQ(VT814saveMOC(moc.get()), 0);
    EXPECT_EQ(fs::last_write_time(storeFile()), stamp);
    EXPECT_EQ(qvtest::readFile(storeFile()), bytes);
    EXPECT_EQ(VT814urlForMOC(moc.get()), storeFile());

    // The agent's context: no undo manager, inserts in memory, saving refused.
    auto agent = open(storeFile(), true);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->undoManager(), nullptr);
    EXPECT_TRUE(VT814insertDevice(agent.get()));
    platform::Error error;
    EXPECT_EQ(VT814saveMOC(agent.get(), &error), 8140349);
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(qvtest::readFile(storeFile()), bytes);
}

TEST_F(SettingsTest, FetchByIdentityFindsUnsavedInsertsAndAnswersTheLast) {
    auto moc = open(storeFile(), true);
    ASSERT_TRUE(moc);
    // Product and model numbers are the same for every record, so the lookups below are decided by
    // vendor and transport.
    auto make = [&](uint32_t vid, const char* transport) {
        VT802DeviceClass* d = VT814insertDevice(moc.get());
        d->setValue("vid", vid);
        d->setValue("pid", 0xc52b);
        d->setValue("mid", 0);
        d->setValue("transport", transport);
        return d;
    };
    make(0x46d, "USB");
    VT802DeviceClass* second = make(0x46d, "USB");
    make(0x46d, "Bluetooth");
    // The largest 32-bit value. Read back through a signed 32-bit type it would become -1, so this
    // checks that storing and matching keep it unsigned.
    make(0xFFFFFFFFu, "USB");
    // Two records match this identity, and the later insert wins.
    EXPECT_EQ(VT814fetchDevice(0x46d, 0xc52b, 0, "USB", moc.get()), second);
    EXPECT_EQ(VT814fetchDevice(0xFFFFFFFFu, 0xc52b, 0, "USB", moc.get())->vid(), 0xFFFFFFFFu);
    // Transport is compared with case: "usb" does not find "USB".
    EXPECT_EQ(VT814fetchDevice(0x46d, 0xc52b, 0, "usb", moc.get()), nullptr);
    EXPECT_EQ(VT814allDevices(moc.get()).size(), 4u);

    // One object per record: state set on one answer is seen on the next.
    second->setLocationID(0x14200000);
    // The location was set through the earlier pointer, so a fetch that built a new object for the
    // record would not show it.
    EXPECT_EQ(VT814fetchDevice(0x46d, 0xc52b, 0, "USB", moc.get())->locationID(), 0x14200000u);

    VT810takeErrorBuf();
    EXPECT_EQ(VT814fetchDevice(0x46d, 0xc52b, 0, "USB", nullptr), nullptr);
    EXPECT_TRUE(stackHas(8140504));
    EXPECT_EQ(VT814fetchUserInfo(nullptr), nullptr);
    EXPECT_TRUE(stackHas(8140720));
    EXPECT_EQ(VT814insertApplication(nullptr), nullptr);
    EXPECT_TRUE(stackHas(8140652));
    EXPECT_TRUE(VT814allDevices(nullptr).empty());
}
