// The pane's small views: the device picture's button reports, the popup
// titles that become separators and captions, the application well's clicks
// and drops, the label edited in place, and the highlight of held buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "prefpane/qt_application.h"
#include "prefpane/views/button_table_delegate.h"
#include "prefpane/views/click_editable_text.h"
#include "prefpane/views/image_well.h"
#include "prefpane/views/mouse_image.h"
#include "prefpane/views/separator_menu.h"
#include "sim/session.h"
#include "support/test_home.h"

namespace {

// The application is made in the constructor because SetUp() would be too late: the widgets that a
// derived fixture holds as members are constructed before SetUp() runs.
class ViewsTest : public ::testing::Test {
protected:
    // Before any widget of a derived fixture is made.
    ViewsTest() { qvtest::qtApplication(); }
    sim::Session session;
};

// The signal carries just the sender, so the slot reads the button and its state from the picture
// while the event is being handled.
TEST_F(ViewsTest, PictureReportsEachButtonPressedAndReleased) {
    QV240MouseImageClass picture;
    picture.resize(100, 100);
    std::vector<std::pair<uint64_t, bool>> reports;
    QObject::connect(&picture, &QV240MouseImageClass::action, [&](QV240MouseImageClass* sender) {
        reports.emplace_back(sender->buttonIX(), sender->buttonPressed());
    });
    // Each expected index is the position of the button's bit in Qt::MouseButton, counted from 0:
    // the left button is 0x01 and gives 0, ExtraButton4 is 0x40 and gives 6.
    const std::pair<Qt::MouseButton, uint64_t> cases[] = {
        {Qt::LeftButton, 0}, {Qt::RightButton, 1},   {Qt::MiddleButton, 2},
        {Qt::BackButton, 3}, {Qt::ForwardButton, 4}, {Qt::ExtraButton4, 6},
    };
    for (const auto& [button, ix] : cases) {
        reports.clear();
        QTest::mousePress(&picture, button, Qt::NoModifier, QPoint(50, 50));
        QTest::mouseRelease(&picture, button, Qt::NoModifier, QPoint(50, 50));
        // Comparing the whole list also catches a doubled report or a release that comes before
        // its press.
        EXPECT_EQ(reports, (std::vector<std::pair<uint64_t, bool>>{{ix, true}, {ix, false}})) << ix;
    }
}

// A lone dash makes a separator; a dash with text after it makes a caption that loses the dash and
// cannot be chosen. The menu and the popup follow the same rule by separate functions.
TEST_F(ViewsTest, DashTitlesBecomeSeparatorsAndDisabledCaptions) {
    QV232SeparatorMenuClass menu;
    QAction* item = menu.insertItemWithTitle("Roll Up", 0);
    QAction* separator = menu.insertItemWithTitle("-", 1);
    // Position 5 is past the end of a menu with two entries, so the caption is appended as the
    // third.
    QAction* caption = menu.insertItemWithTitle("-Tilt", 5);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(item->text(), "Roll Up");
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(caption->text(), "Tilt");
    EXPECT_FALSE(caption->isEnabled());
    QAction* first = menu.insertItemWithTitle("First", 0);
    EXPECT_EQ(menu.actions().front(), first);

    QComboBox popup;
    QV232insertItemWithTitle(popup, "Roll Up", 0);
    QV232insertItemWithTitle(popup, "-", 1);
    // The return value is the row really used: 9 is past the end, so the caption lands in row 2.
    EXPECT_EQ(QV232insertItemWithTitle(popup, "-Tilt", 9), 2);
    ASSERT_EQ(popup.count(), 3);
    // QComboBox has no call to disable a single entry, so that state is read from the item model
    // behind it. The cast gives null for another kind of model.
    auto* model = qobject_cast<QStandardItemModel*>(popup.model());
    ASSERT_TRUE(model);
    EXPECT_EQ(popup.itemText(0), "Roll Up");
    EXPECT_TRUE(model->item(0)->isEnabled());
    // This is how Qt itself marks a separator in a combo box, and its item delegate draws the line
    // by it.
    EXPECT_EQ(popup.itemData(1, Qt::AccessibleDescriptionRole).toString(), "separator");
    EXPECT_EQ(popup.itemText(2), "Tilt");
    EXPECT_FALSE(model->item(2)->isEnabled());
}

// Feeds the well with hand-made drag events, since a real drag needs a running event loop and the
// system's drag session. Tests collect in delivered what the well hands over.
class ImageWellTest : public ViewsTest {
protected:
    // Drags a file over the well: whether it was accepted.
    bool dragEnter(const std::filesystem::path& file) {
        // The events hold just a pointer to this data, which is why it is a member: a later drop()
        // uses what the last dragEnter() put in.
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&well, &enter);
        return enter.isAccepted();
    }
    // Needs a dragEnter() before it, as it sets no file of its own.
    void drop() {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&well, &event);
    }

    QV238ImageViewClass well;
    QMimeData data;
    qvtest::TempDir dir;
    std::vector<VT803AppObject> delivered;
};

TEST_F(ImageWellTest, DroppedApplicationReachesTheTargetOnceAndTextFilesAreRefused) {
    QObject::connect(&well, &QV238ImageViewClass::action,
                     [&](QV238ImageViewClass* sender) { delivered.push_back(sender->appValue()); });
    std::filesystem::path text = dir.path() / "notes.txt";
    std::ofstream(text) << "hello";
    std::filesystem::path app = dir.path() / "Mail.app";
    // An application bundle is a directory, and an empty one with the .app ending is enough for
    // the well to accept it.
    std::filesystem::create_directories(app);

    EXPECT_FALSE(dragEnter(text));
    EXPECT_FALSE(well.focused());
    EXPECT_TRUE(delivered.empty());

    ASSERT_TRUE(dragEnter(app));
    EXPECT_TRUE(well.focused());
    drop();
    ASSERT_EQ(delivered.size(), 1u);
    // std::get throws if the value is not a path, so this also checks the kind of object
    // delivered.
    EXPECT_EQ(std::get<std::filesystem::path>(delivered[0]), app);
    EXPECT_FALSE(well.focused());
    // The well forgets the application once the action is sent, so a target has to read appValue()
    // inside its slot.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(well.appValue()));

    // A drag that leaves hands nothing over.
    ASSERT_TRUE(dragEnter(app));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&well, &leave);
    EXPECT_FALSE(well.focused());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(well.appValue()));
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(ImageWellTest, ClickOpensTheApplicationPanelOnlyWhileTheWindowIsVisible) {
    QObject::connect(&well, &QV238ImageViewClass::action,
                     [&](QV238ImageViewClass* sender) { delivered.push_back(sender->appValue()); });
    std::function<void(const VT803AppObject&)> answer;
    int panels = 0;
    // Takes the place of the open panel: it counts the requests and keeps the callback, so the
    // test can answer later, as a user would.
    well.setPrefPane([&](std::function<void(const VT803AppObject&)> a) {
        ++panels;
        answer = std::move(a);
    });
    well.resize(64, 64);
    QTest::mouseClick(&well, Qt::LeftButton);
    EXPECT_EQ(panels, 0);  // not shown yet

    well.show();
    // Press and release are sent apart so that the pressed state between them can be seen.
    QTest::mousePress(&well, Qt::LeftButton);
    EXPECT_TRUE(well.pressed());
    QTest::mouseRelease(&well, Qt::LeftButton);
    EXPECT_FALSE(well.pressed());
    // Calling an empty std::function throws, so the test ends here if the well never asked for a
    // panel.
    ASSERT_EQ(panels, 1);
    // An empty object is the answer of a cancelled panel and must not reach the target.
    answer(VT803AppObject{});  // cancelled
    EXPECT_TRUE(delivered.empty());
    answer(VT803AppObject{std::filesystem::path("/usr/bin/true")});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(well.appValue()));
}

// Follows the field through three ends of editing: Return, the label's own setEnabled(false), and
// the plain widget's. Each must report the text once and turn the field back into a label.
TEST_F(ViewsTest, LabelBecomesAFieldOnDoubleClickAndALabelAgainAtTheEndOfEditing) {
    QWidget window;
    QV236ClickEditableTextClass label(&window);
    QLineEdit other(&window);
    label.setText("Mouse");
    label.setGeometry(0, 0, 120, 17);
    window.show();
    std::vector<QString> edits;
    QObject::connect(&label, &QV236ClickEditableTextClass::textEdited, [&](const QString& t) { edits.push_back(t); });

    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_FALSE(label.isWriteMode());
    EXPECT_TRUE(label.isReadOnly());

    QTest::mouseDClick(&label, Qt::LeftButton);
    ASSERT_TRUE(label.isWriteMode());
    EXPECT_FALSE(label.isReadOnly());
    EXPECT_EQ(label.height(), kQV236writeModeHeight);
    // The label's height of 17 is remembered on entering write mode, because leaving it has to
    // undo the taller field.
    EXPECT_EQ(label.savedHeight(), 17);
    // writeMode() and readMode() answer whether they switched anything, so a second call in the
    // same state gives false.
    EXPECT_FALSE(label.writeMode());  // already a field

    label.setText("Trackball");
    QTest::keyClick(&label, Qt::Key_Return);
    EXPECT_FALSE(label.isWriteMode());
    EXPECT_TRUE(label.isReadOnly());
    EXPECT_EQ(label.height(), 17);
    // Exactly one report: the setText() above gives none, and the end of editing gives the new
    // text.
    EXPECT_EQ(edits, std::vector<QString>{"Trackball"});
    EXPECT_FALSE(label.readMode());  // already a label

    // Disabling while editing ends the edit first.
    QTest::mouseDClick(&label, Qt::LeftButton);
    ASSERT_TRUE(label.isWriteMode());
    label.setText("Pointer");
    label.setEnabled(false);
    EXPECT_FALSE(label.isWriteMode());
    EXPECT_EQ(edits.back(), "Pointer");
    EXPECT_EQ(edits.size(), 2u);
    EXPECT_FALSE(label.writeMode());  // a disabled label stays one

    // The same when disabled as a plain widget.
    label.setEnabled(true);
    QTest::mouseDClick(&label, Qt::LeftButton);
    ASSERT_TRUE(label.isWriteMode());
    label.setText("Ball");
    // QWidget::setEnabled() is not virtual, so through this reference a setEnabled() of the
    // label's own is passed by. The edit must then end by what Qt tells the widget about the
    // change.
    static_cast<QWidget&>(label).setEnabled(false);
    EXPECT_FALSE(label.isWriteMode());
    EXPECT_EQ(edits.back(), "Ball");
}

TEST(ButtonTableDelegate, ActionIsHighlightedWhileAnyOfItsButtonsIsHeld) {
    struct Case {
        uint64_t buttons;
        uint64_t held;
        bool highlighted;
    };
    // The two masks are joined bit by bit and one common bit is enough: 0b11 with 0b10 shares bit
    // 1, while 0b11 with 0b100 shares none. Bit 31 still counts, bit 32 no longer does.
    const Case cases[] = {
        {0b11, 0b01, true},
        {0b11, 0b10, true},
        {0b11, 0b100, false},
        {0b11, 0, false},
        {0, 0xFFFFFFFF, false},
        {uint64_t{1} << 31, uint64_t{1} << 31, true},
        {uint64_t{1} << 32, uint64_t{1} << 32, false},  // only the lower 32 bits are held buttons
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV224ButtonTableDelegate::isHighlighted(c.buttons, c.held), c.highlighted)
            << c.buttons << " " << c.held;
}

}  // namespace
