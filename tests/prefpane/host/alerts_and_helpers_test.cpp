// Alerts answer the index of the button chosen, Escape taking Cancel; the
// window helpers' line heights, image sizes and key control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include <memory>
#include <optional>

#include "prefpane/host/qt_alerts.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/qt_application.h"

namespace {

// Checks the alert boxes and window helpers against real Qt widgets, pressing buttons and moving
// focus from code so that no user is needed. Alert tests build a box from a platform::Alert, find
// a button by its exact text, click it and compare the answer with that button's position in
// alert.buttons. Helper tests put focus on a control and ask which one counts as being edited, or
// whether its editing may end. The shared application object has to exist before a widget is made,
// so qtApplication comes first in each test.
QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == title) return b;
    return nullptr;
}

TEST(AlertBox, AnswersTheAlertsIndexOfTheButtonChosen) {
    qvtest::qtApplication();
    platform::Alert alert;
    alert.message = "Replace the device?";
    alert.buttons = {"Replace", "Cancel", "Keep Both"};
    std::unique_ptr<QMessageBox> box(makeAlertBox(alert, nullptr));
    EXPECT_EQ(box->text(), "Replace the device?");
    EXPECT_EQ(box->defaultButton(), buttonTitled(*box, "Replace"));
    // Closed without a click (Escape): Cancel.
    EXPECT_EQ(alertButton(*box), 1);
    // The first pair spells out its type so the list's type can be deduced and the rest can be
    // plain braces. The box is reused, so a later click must replace the earlier answer.
    for (auto [title, index] : {std::pair{"Replace", 0}, {"Cancel", 1}, {"Keep Both", 2}}) {
        buttonTitled(*box, title)->click();
        EXPECT_EQ(alertButton(*box), index) << title;
    }

    // No buttons: one "OK", which Escape takes too.
    std::unique_ptr<QMessageBox> plain(makeAlertBox(platform::Alert{}, nullptr));
    ASSERT_EQ(plain->buttons().size(), 1);
    EXPECT_EQ(plain->buttons().front()->text(), "OK");
    EXPECT_EQ(alertButton(*plain), 0);
}

TEST(AlertBox, AsASheetItIsTheWindowsAttachedSheetUntilAnswered) {
    qvtest::qtApplication();
    QWidget window;
    platform::Alert alert;
    alert.buttons = {"OK", "Cancel"};
    // Optional, because 0 is a valid answer and could not otherwise be told from no answer yet.
    std::optional<platform::AlertButton> answered;
    openAlertSheet(alert, &window, [&](platform::AlertButton b) { answered = b; });
    auto* box = qobject_cast<QMessageBox*>(attachedSheet(&window));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(answered);
    // The click runs the callback and detaches the sheet before it returns, so both can be checked
    // without running an event loop.
    buttonTitled(*box, "Cancel")->click();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(attachedSheet(&window), nullptr);
}

TEST(WindowHelpers, LineHeightImageSizeAndKeyControl) {
    qvtest::qtApplication();
    const int fontSize = static_cast<int>(QApplication::font().pointSizeF());
    auto aligned = VT812verticalAlignedString("Button 4", 21, Qt::AlignRight);
    ASSERT_TRUE(aligned);
    // Halfway between the given height and the font size, in whole numbers: a 10-point font gives
    // (21 + 10) / 2 = 15.
    EXPECT_EQ(aligned->lineHeight, (21 + fontSize) / 2);
    EXPECT_TRUE(aligned->html().contains("align=\"right\""));
    EXPECT_FALSE(VT812verticalAlignedString("", 21, Qt::AlignLeft));

    QPixmap wide(40, 20);
    wide.fill(Qt::red);
    // Resizes the caller's pixmap in place as well as returning it, and forces a square: 40 by 20
    // becomes 16 by 16, without keeping the proportions. A null pixmap still yields an image of
    // the requested size.
    EXPECT_EQ(VT812setImageSize(&wide, 16).size(), QSize(16, 16));
    EXPECT_EQ(wide.size(), QSize(16, 16));
    EXPECT_EQ(VT812setImageSize(nullptr, 24).size(), QSize(24, 24));

    EXPECT_FALSE(VT812localizedCancelButtonTitle().empty());

    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    window.show();
    EXPECT_EQ(VT812keyControl(&window), nullptr);
    field->setFocus();
    EXPECT_EQ(VT812keyControl(&window), field);
    spin->setFocus();
    EXPECT_EQ(VT812keyControl(&window), spin);
    // A read-only field can hold the focus, but it is not being edited, so it does not count as
    // the key control.
    field->setReadOnly(true);
    field->setFocus();
    EXPECT_EQ(VT812keyControl(&window), nullptr);
}

TEST(WindowHelpers, CommittingEndsTheEditingUnlessTheControlRefusesItsText) {
    qvtest::qtApplication();
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setValidator(new QIntValidator(1, 99, field));
    window.show();
    EXPECT_TRUE(commitKeyControl(&window));  // nothing being edited

    field->setFocus();
    // Empty text is incomplete to a 1 to 99 validator, not acceptable, so the commit is refused
    // and the focus stays for the user to correct it. With 42 the commit succeeds and the focus
    // leaves the field.
    field->setText("");
    EXPECT_FALSE(commitKeyControl(&window));
    EXPECT_EQ(window.focusWidget(), field);
    field->setText("42");
    EXPECT_TRUE(commitKeyControl(&window));
    EXPECT_NE(window.focusWidget(), field);
}

}  // namespace
