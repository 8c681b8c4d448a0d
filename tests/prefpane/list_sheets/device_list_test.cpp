// The device list sheet's controller: names of written files, adding and
// replacing devices from files and drops, removal, import into a device and
// the menu, all on a store in virtual time.
#include <gtest/gtest.h>

#include <fstream>

#include "list_sheets_fixture.h"
#include "prefpane/sheets/device_win_delegate.h"
#include "prefpane/sheets/setting_file_transfer.h"
#include "settings/device_settings.h"

namespace fs = std::filesystem;
using platform::Array;

namespace {

// The list starts empty. Each test adds the devices it needs, and their rows follow the order in
// which they were added.
class DeviceListTest : public qvtest::ListSheetsTest {
protected:
    void SetUp() override {
        ListSheetsTest::SetUp();
        delegate = std::make_unique<QV220DeviceWinDelegate>(*pane);
    }
    void TearDown() override { delegate.reset(); }

    std::unique_ptr<QV220DeviceWinDelegate> delegate;
};

// Makes a file of one byte, or overwrites an existing one. The temporary stream closes at the end
// of the statement, so the file is complete when the function returns.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// The candidates are the plain name, then " 2" to " 100", which makes a hundred. A slash cannot
// stand in a file name and becomes a colon, so "A/B" gives "A:B".
TEST(PromisedFileNames, FirstFreeOfAHundredCandidates) {
    qvtest::TempDir folder;
    EXPECT_EQ(QV220promisedFileName(folder.path(), "A/B", "qvsetting_dev"), "A:B.qvsetting_dev");
    touch(folder.path() / "A:B.qvsetting_dev");
    touch(folder.path() / "A:B 2.qvsetting_dev");
    EXPECT_EQ(QV220promisedFileName(folder.path(), "A/B", "qvsetting_dev"), "A:B 3.qvsetting_dev");
    // With 3 to 100 filled in as well, no candidate is free and the result is empty; the numbering
    // does not go on to 101.
    for (int n = 3; n <= 100; ++n) touch(folder.path() / ("A:B " + std::to_string(n) + ".qvsetting_dev"));
    EXPECT_EQ(QV220promisedFileName(folder.path(), "A/B", "qvsetting_dev"), std::nullopt);

    // The device's own name is used only when there is exactly one and it is not empty. Otherwise
    // the fallback is taken.
    EXPECT_EQ(QV220baseFileName({""}, "Devices"), "Devices");
    EXPECT_EQ(QV220baseFileName({"M", "N"}, "Devices"), "Devices");
    // A name too long for the file system is cut at a character boundary so
    // that even the hundredth candidate fits.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // two bytes each
    // The name has 2 + 400 bytes. The longest ending, " 100.qvsetting_dev", takes 18 of the 255
    // allowed and leaves 237. Cutting between two-byte characters after "xy" gives an even length,
    // so at most 236 bytes remain.
    std::vector<std::string> names = QV220fileNameCandidates("xy" + accents, "qvsetting_dev");
    ASSERT_EQ(names.size(), 100u);
    EXPECT_LE(names.back().size(), 255u);
    EXPECT_EQ(names.back().substr(names.back().size() - 18), " 100.qvsetting_dev");
    const std::string base = names.back().substr(0, names.back().size() - 18);
    EXPECT_EQ(base.size() % 2, 0u);  // "xy" and whole characters only
    // The first candidate uses the same shortened base although its own ending is shorter, so all
    // names of one series begin alike.
    EXPECT_EQ(names.front(), base + ".qvsetting_dev");
}

// The name is promised during the drag, but the file is written later, and the free name is looked
// for again at that moment.
TEST_F(DeviceListTest, DraggedRowIsWrittenUnderTheFirstFreeNameAfterTheDrag) {
    addDevice(1, "A/B");
    addDevice(2, "Second");
    qvtest::TempDir folder;
    touch(folder.path() / "A:B.qvsetting_dev");
    touch(folder.path() / "A:B 2.qvsetting_dev");

    EXPECT_EQ(delegate->namesOfPromisedFiles(folder.path(), {0, 1}), std::nullopt);  // two rows: no drag
    // The plain name and " 2" are taken, so " 3" is promised. Nothing is on disk until time
    // advances.
    EXPECT_EQ(delegate->namesOfPromisedFiles(folder.path(), {0}), "A:B 3.qvsetting_dev");
    EXPECT_FALSE(fs::exists(folder.path() / "A:B 3.qvsetting_dev"));
    // A file that appeared in the meantime is not replaced: the next name is taken.
    touch(folder.path() / "A:B 3.qvsetting_dev");
    advance();
    auto written = VT813devDicsFromFile(folder.path() / "A:B 4.qvsetting_dev");
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1u);
    // Only the file name has the colon. The record inside keeps the device's real name with the
    // slash.
    EXPECT_EQ(VT802::deviceName(*written->front().dictionary()), "A/B");

    // This also overwrites the file just written under " 4", so every candidate is occupied. The
    // drag is then refused without a message.
    for (int n = 4; n <= 100; ++n) touch(folder.path() / ("A:B " + std::to_string(n) + ".qvsetting_dev"));
    EXPECT_EQ(delegate->namesOfPromisedFiles(folder.path(), {0}), std::nullopt);
    EXPECT_TRUE(takeMessages().empty());
}

// Arriving devices are matched by identity, not by name: "X new" has the same ids as X and so asks
// to replace it. Device 3 matches nothing and is added without a question.
TEST_F(DeviceListTest, DroppedFileAsksBeforeEachReplacementAndSelectsWhatItAdded) {
    addDevice(1, "X");
    addDevice(2, "Y");
    fs::path file = writeDevFile("three.qvsetting_dev", Array{devDic(1, "X new"), devDic(2, "Y new"), devDic(3, "Z")});
    delegate->setSelectedRows({0});

    ASSERT_TRUE(delegate->validateDrop({file}, false, false));
    // The answers are queued in advance because both questions come up inside the later advance()
    // call, in the order of the file.
    alerts().answerNext(1);  // Cancel for X
    alerts().answerNext(0);  // OK for Y
    EXPECT_TRUE(delegate->acceptDropURLs({file}));
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"X", "Y"}));  // nothing before the delay
    advance();

    // The question names the device in the list, not the arriving one.
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Are you sure you want to replace “X”?",
                                                        "Are you sure you want to replace “Y”?"}));
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"X", "Y new", "Z"}));
    // The earlier selection of row 0 is gone. X is not selected because its replacement was
    // cancelled; the replaced Y and the new Z are.
    EXPECT_EQ(delegate->selectedRows(), (QV220DeviceWinDelegate::Rows{1, 2}));

    // What the agent will read once the pane saves.
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    std::unique_ptr<VT814Context> reader;
    // A second context on the same store file shows what was really saved, independent of the
    // objects held by the first.
    ASSERT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, true, &reader), 0);
    std::vector<std::string> saved;
    for (VT802DeviceClass* d : VT814allDevices(reader.get())) saved.push_back(d->displayName());
    // The names are sorted because the order in the reopened store is not part of this check.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"X", "Y new", "Z"}));
}

// Validation looks at the kind of the first file only, and refuses an empty drop. The two flags
// stand for a sheet already attached and for a modal panel or alert; either one is enough to
// refuse.
TEST_F(DeviceListTest, DropValidation) {
    fs::path devices = writeDevFile("one.qvsetting_dev", Array{devDic(1, "X")});
    fs::path apps = writeAppFile("one.qvsetting_app", Array{appDic(nullptr, "Default")});
    EXPECT_TRUE(delegate->validateDrop({devices, apps}, false, false));
    EXPECT_FALSE(delegate->validateDrop({apps, devices}, false, false));  // the first file decides
    EXPECT_FALSE(delegate->validateDrop({devices}, true, false));         // a sheet on the sheet
    EXPECT_FALSE(delegate->validateDrop({devices}, false, true));         // a modal panel or alert
    EXPECT_FALSE(delegate->validateDrop({}, false, false));
}

// The same damaged file goes through the delayed drop and through the direct import. Both must
// give the same message and leave device X as it was.
TEST_F(DeviceListTest, DamagedFileIsRefusedWithAMessageAndChangesNothing) {
    addDevice(1, "X");
    fs::path damaged = dir.path() / "damaged.qvsetting_dev";
    std::ofstream(damaged) << "not a setting file at all, and not a multiple of sixteen";

    delegate->acceptDropURLs({damaged});
    advance();
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"“damaged.qvsetting_dev” is corrupted."}));
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"X"}));

    delegate->setSelectedRows({0});
    delegate->importFromFile(damaged);
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"“damaged.qvsetting_dev” is corrupted."}));
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"X"}));
}

// The user agrees to the replacement, but the new device cannot be built. The old one must survive
// as the same object, so it may go only after its successor has been made.
TEST_F(DeviceListTest, ReplacementThatCannotBeBuiltKeepsTheOldDevice) {
    VT802DeviceClass* old = addDevice(1, "X");
    ASSERT_EQ(VT814saveMOC(moc.get()), 0);
    platform::Dictionary broken = devDic(1, "X new");
    broken.erase("cursorSpeeds");  // a record without its five favourites is not a device

    alerts().answerNext(0);  // OK: replace
    EXPECT_FALSE(delegate->addDeviceWithDevDic(broken));

    EXPECT_EQ(VT814allDevices(moc.get()), (std::vector<VT802DeviceClass*>{old}));
    EXPECT_EQ(old->displayName(), "X");
    EXPECT_FALSE(old->isDeleted());
    // The question, then an error alert that shows the code; the pane goes on.
    std::vector<sim::Alerts::Shown> shown = alerts().shown();
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_TRUE(shown[1].error);
    EXPECT_NE(shown[1].error->recoverySuggestion.find("220.0214"), std::string::npos);
    EXPECT_EQ(session.system().process().exitStatus(), std::nullopt);
}

// Removal is all or nothing: with the driven C among the selected rows, B stays too. removeDevice
// checks this itself, as the call after a false canRemove shows.
TEST_F(DeviceListTest, OnlyDevicesWithoutADriverAreRemoved) {
    VT802DeviceClass* a = addDevice(1, "A");
    VT802DeviceClass* b = addDevice(2, "B");
    VT802DeviceClass* c = addDevice(3, "C");
    c->setDriverManufacture("com.example.driver");  // connected and driven
    ASSERT_EQ(QV702status(*c), 4);

    delegate->setSelectedRows({});
    EXPECT_FALSE(delegate->canRemove());
    delegate->setSelectedRows({1, 2});
    EXPECT_FALSE(delegate->canRemove());
    delegate->removeDevice();
    EXPECT_EQ(VT814allDevices(moc.get()), (std::vector<VT802DeviceClass*>{a, b, c}));

    delegate->setSelectedRows({0, 1});
    EXPECT_TRUE(delegate->canRemove());
    delegate->removeDevice();
    EXPECT_EQ(VT814allDevices(moc.get()), (std::vector<VT802DeviceClass*>{c}));
    // The selected rows are gone with their devices, so the selection is emptied and does not
    // slide onto C.
    EXPECT_TRUE(delegate->selectedRows().empty());
}

// Importing into a device needs a file with exactly one device. The settings are then written into
// the existing object, which keeps its place in the store.
TEST_F(DeviceListTest, ImportIntoTheSelectedDeviceKeepsItsIdentity) {
    VT802DeviceClass* target = addDevice(1, "Mine");
    delegate->setSelectedRows({0});

    delegate->importFromFile(writeAppFile("apps.qvsetting_app", Array{appDic(nullptr, "Default")}));
    delegate->importFromFile(writeDevFile("two.qvsetting_dev", Array{devDic(5, "P"), devDic(6, "Q")}));
    EXPECT_EQ(takeMessages(),
              (std::vector<std::string>{"Device settings are not found.",
                                        "This device setting file is not imported. It contains multiple devices."}));

    // Another model's settings: the buttons come over, the identity and name stay.
    platform::Dictionary other = devDic(7, "Other", 9);
    other["applications"] = Array{appDic(nullptr, "Default"), appDic("Mail.app", "Mail"), appDic("Notes.app", "N")};
    delegate->chosenImportFile(writeDevFile("other.qvsetting_dev", Array{other}), true);
    advance();
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_EQ(VT814allDevices(moc.get()), (std::vector<VT802DeviceClass*>{target}));
    EXPECT_EQ(target->vid(), 1u);
    EXPECT_EQ(target->displayName(), "Mine");
    EXPECT_EQ(target->value("buttonCount"), platform::Value(9));
    // Three means the list was replaced: merging Default, Mail and Notes with the old Default and
    // Safari would have left four.
    EXPECT_EQ(target->applications().size(), 3u);
}

// The file does not exist and has the wrong extension, yet the message waits for the delay and
// does not appear while the panel is still closing.
TEST_F(DeviceListTest, ChosenFileOfAnotherKindIsAnsweredAfterThePanel) {
    delegate->chosenImportFile(dir.path() / "notes.txt", false);
    EXPECT_TRUE(takeMessages().empty());
    advance();
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"Device settings are not found."}));
}

// One selected device lends its name to the proposed file; with two, the general name "Devices" is
// used. The export itself happens after a delay.
TEST_F(DeviceListTest, ExportWritesTheSelectedDevicesWhereTheUserChose) {
    addDevice(1, "Solo");
    addDevice(2, "Duo");
    delegate->setSelectedRows({0});
    EXPECT_EQ(delegate->proposedExportFileName(), "Solo.qvsetting_dev");
    delegate->setSelectedRows({0, 1});
    EXPECT_EQ(delegate->proposedExportFileName(), "Devices.qvsetting_dev");

    fs::path chosen = dir.path() / "out.qvsetting_dev";
    delegate->exportTo(chosen);
    advance();
    auto dics = VT813devDicsFromFile(chosen);
    ASSERT_TRUE(dics);
    EXPECT_EQ(dics->size(), 2u);

    // A place that cannot be written: the failure is shown as a sheet.
    touch(dir.path() / "plain");
    delegate->exportTo(dir.path() / "plain" / "out.qvsetting_dev");
    advance();
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown().front().kind, sim::Alerts::Kind::ErrorSheet);
}

// Export, Rename and ImportTo need a single selected row, whereas Import works with none. Copy
// stays disabled for devices, and an attached sheet disables Import even with a valid selection.
// ImportTo puts the device's name in its title.
TEST_F(DeviceListTest, MenuItems) {
    addDevice(1, "One");
    addDevice(2, "Two");
    using C = QV220MenuCommand;
    struct Case {
        QV220DeviceWinDelegate::Rows rows;
        bool attached;
        C command;
        QV220MenuItemState state;
    } cases[] = {
        {{0}, false, C::Export, {true, true, {}}},
        {{0, 1}, false, C::Export, {false, true, {}}},
        {{0, 1}, false, C::Rename, {false, true, {}}},
        {{}, false, C::Import, {true, true, {}}},
        {{1}, false, C::ImportTo, {true, true, "Import to Two..."}},
        {{0, 1}, false, C::ImportTo, {false, false, {}}},
        {{0}, false, C::Copy, {false, true, {}}},
        {{0}, true, C::Import, {false, true, {}}},
    };
    for (const Case& c : cases) {
        delegate->setSelectedRows(c.rows);
        EXPECT_EQ(delegate->validateMenuItem(c.command, c.attached), c.state) << static_cast<int>(c.command);
    }
    // A right-click outside the selection selects that row alone first.
    delegate->setSelectedRows({0});
    // Row 0 was selected and row 1 is clicked, so the title must already speak of "Two", the
    // device that the command will act on.
    EXPECT_EQ(delegate->validateMenuItem(C::ImportTo, false, 1).title, "Import to Two...");
    EXPECT_EQ(delegate->selectedRows(), (QV220DeviceWinDelegate::Rows{1}));
}

}  // namespace
