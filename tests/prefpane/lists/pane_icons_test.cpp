// The pane's images for switcher targets and Open items, and the Open
// action's panel, which takes files and folders.

#include <QDialog>

#include <filesystem>
#include <fstream>

#include "lists_fixture.h"
#include "platform/workspace/bookmarks.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/file_chooser.h"
#include "prefpane/pane/open_panel.h"
#include "prefpane/pane/pane_icons.h"
#include "prefpane/qt_application.h"
#include "settings/action.h"
#include "settings/kinds/switcher_open.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class PaneIcons : public ListsTest {
protected:
    void SetUp() override {
        qtApplication();
        ListsTest::SetUp();
        VT802DeviceClass* device = storedDevice("A", 1);
        // The button is passed as a bit, so 1 << 3 is 8.
        action = device->defApplication()->insertActionWithButton(1 << 3, "", 0);
        platform::Dictionary f{{"Selector", "Open"}};
        // Makes the action an Open one with no items yet, so the lists below hold only what the
        // tests insert.
        action->setFuncWithDictionary(&f);
        fs::create_directories(dir.path() / "Folder");
        std::ofstream((dir.path() / "note.txt").string()) << "x";
    }
    VT804ActionClass* action = nullptr;
};

TEST_F(PaneIcons, SwitcherTargetAndOpenItemsFallBackToTheCautionImage) {
    EXPECT_EQ(QV760switcherIcon(*action).availableSizes().value(0), QSize(kPaneSwitcherIconSize, kPaneSwitcherIconSize))
        << "no target: the caution image at the well's size";
    const auto file = QV769bookmarkWithURL(platform::Url::fileURL(dir.path() / "note.txt"));
    const auto web = QV769bookmarkWithURL(*platform::Url::parse("https://example.com/"));
    ASSERT_TRUE(file && web);
    EXPECT_FALSE(QV769bookmarkIcon(*file).isNull());
    EXPECT_FALSE(QV769bookmarkIcon(*web).isNull());
    // Three bytes that form no bookmark must still give an image, so a damaged item keeps a
    // picture in its row.
    EXPECT_FALSE(QV769bookmarkIcon(platform::Data{1, 2, 3}).isNull()) << "an unreadable bookmark";
}

TEST_F(PaneIcons, TheOpenPanelInsertsAFolderAtTheSelectedRowAndSelectsIt) {
    // The same file goes in twice, at rows 0 and 1, and both entries stay: duplicates are not
    // merged.
    QV769insertURL(*action, platform::Url::fileURL(dir.path() / "note.txt"), 0);
    QV769insertURL(*action, platform::Url::fileURL(dir.path() / "note.txt"), 1);
    QWidget window;
    std::optional<std::size_t> selected;
    // The first callback tells the panel the row to insert at, the second receives the row to
    // select. With row 1 the list goes from note, note to note, Folder, note.
    ASSERT_TRUE(QV769openPanel(*action, &window,
                               {[] { return std::optional<std::size_t>(1); }, [&](std::size_t r) { selected = r; }}));
    // The call returns while the panel is still open as a sheet, so the test fetches the dialog
    // from the window and answers it.
    auto* chooser = dynamic_cast<FileOrFolderChooser*>(attachedSheet(&window));
    ASSERT_TRUE(chooser);
    chooser->selectFile(QString::fromStdString((dir.path() / "Folder").string()));
    // Accepting inserts the item and reports its row before it returns, so no pending work has to
    // run before the checks.
    chooser->accept();
    EXPECT_EQ(selected, 1u);
    const auto list = QV769openList(*action);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(QV769bookmarkURL(list[1])->path(), dir.path() / "Folder");
    EXPECT_FALSE(QV769openPanel(*action, nullptr, {})) << "no window to attach to";
}

}  // namespace
}  // namespace qvtest
