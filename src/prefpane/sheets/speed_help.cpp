/*
 * Shows HTML help in a tool window and lays live widgets over placeholders in its text. The
 * constructor builds the widgets inside the text view's viewport and then loads the document.
 * Loading, showing, scrolling and a change of layout size all lead to adjustScroll, which searches
 * for the placeholders again and moves the widgets there, so the placeholders are made transparent
 * but stay in the text. The button writes to the selected cursor speed, while the boxes only move
 * the keyboard focus to a field of the main window.
 */
#include "prefpane/sheets/speed_help.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/foundation/bundle.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/editor_pane.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

namespace {

// What the panel shows when the pane's bundle brings no document of its own.
QString builtInDocument() {
    // The markers are joined on with + and never filled in by arg(), so they stay in the text
    // literally for boundingRectForString to find.
    return "<p>" +
           paneText(
               "Sensitivity sets how far the cursor moves for each count the mouse reports: the higher the "
               "value, the faster the cursor. Tracking speed adds acceleration: the faster you move the mouse, "
               "the further the cursor goes.") +
           "</p><p>" + paneText("To move the cursor at one steady speed, set the tracking speed to zero:") +
           " %1</p><p>" + paneText("Does the cursor move too far even with small movements?") + " %2</p><p>" +
           paneText("Does crossing the screen take too long?") + " %3</p>";
}

}  // namespace

// True means the favourite has the wanted state, not that something was written: one already at
// "0" with acceleration on gives true untouched. A flag that is missing counts as not set.
bool QV250setTrackingSpeedToZero(VT802DeviceClass* device) {
    if (!device || device->value("cursorSpeedDisabled").boolean().value_or(false)) return false;
    VT805CursorSpeedClass* cs = device->selectedCursorSpeed();
    if (!cs || cs->value("isLocked").boolean().value_or(false)) return false;
    const bool acceleration = !cs->value("disableAccl").boolean().value_or(false);
    const std::string* tracking = cs->value("trackingSpeed").string();
    // Both halves must hold to skip the writes. With "0" stored but disableAccl true, or with no
    // tracking text at all, both values are written.
    if (!(acceleration && tracking && *tracking == "0")) {
        cs->setValue("disableAccl", false);
        cs->setValue("trackingSpeed", "0");
    }
    return true;
}

QV250SpeedHelpViewClass::QV250SpeedHelpViewClass(QV200EditorPane& prefPane, QWidget* parent)
    : QObject(parent), prefPane_(prefPane) {
    window_ = new QWidget(parent, Qt::Tool);
    window_->setObjectName("speedHelpWindow");
    window_->setWindowTitle(paneText("Cursor Speed Help"));
    auto* layout = new QVBoxLayout(window_);
    speedHelpTextView_ = new QTextBrowser(window_);
    layout->addWidget(speedHelpTextView_);

    QWidget* viewport = speedHelpTextView_->viewport();
    zeroButton_ = new QPushButton(paneText("Set to 0"), viewport);
    connect(zeroButton_, &QPushButton::clicked, this, &QV250SpeedHelpViewClass::setTrackingSpeedtoZero);
    auto makeBox = [&](const QString& choice, void (QV250SpeedHelpViewClass::*move)()) {
        auto* box = new QGroupBox(viewport);
        auto* boxLayout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (const QString& title : {paneText("Lower the sensitivity"), choice}) {
            auto* radio = new QRadioButton(title, box);
            group->addButton(radio);
            boxLayout->addWidget(radio);
        }
        // buttonClicked comes from clicks and not from setChecked, so clearing the choices in code
        // does not move the focus.
        connect(group, &QButtonGroup::buttonClicked, this, move);
        return box;
    };
    shortBox_ = makeBox(paneText("Raise the sensitivity"), &QV250SpeedHelpViewClass::moveFocusToSensitivity);
    longBox_ = makeBox(paneText("Raise the tracking speed"), &QV250SpeedHelpViewClass::moveFocusToTrackingSpeed);
    // No layout manages the children of the viewport, so each control needs its size set here;
    // adjustScroll only changes positions.
    for (QWidget* w :
         {static_cast<QWidget*>(zeroButton_), static_cast<QWidget*>(shortBox_), static_cast<QWidget*>(longBox_)})
        w->adjustSize();

    // The controls follow the text when it scrolls, is laid out again or the
    // view changes size.
    connect(speedHelpTextView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QV250SpeedHelpViewClass::adjustScroll);
    connect(speedHelpTextView_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &QV250SpeedHelpViewClass::adjustScroll);
    // Loading comes last because setDocument calls adjustScroll, which uses all three controls.
    awakeFromNib();
}

// Deleting the window takes the text view, the button and the boxes with it, as they are its
// descendants.
QV250SpeedHelpViewClass::~QV250SpeedHelpViewClass() { delete window_; }

void QV250SpeedHelpViewClass::awakeFromNib() {
    const platform::Bundle* bundle = platform::mainBundle();
    // No bundle, no resource or a file that cannot be opened all lead to the built-in text.
    auto file = bundle ? bundle->resource("SpeedHelp", "html") : std::nullopt;
    QFile document(file ? QString::fromStdString(file->string()) : QString());
    if (file && document.open(QIODevice::ReadOnly))
        setDocument(QString::fromUtf8(document.readAll()).toStdString());
    else
        setDocument(builtInDocument().toStdString());
}

void QV250SpeedHelpViewClass::setDocument(const std::string& html) {
    speedHelpTextView_->setHtml(QString::fromStdString(html));
    // The unique connection keeps a second setDocument call from connecting the same layout twice,
    // which would run adjustScroll twice for each size change.
    connect(speedHelpTextView_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &QV250SpeedHelpViewClass::adjustScroll, Qt::UniqueConnection);
    adjustScroll();
}

void QV250SpeedHelpViewClass::show() {
    if (!window_->isActiveWindow()) window_->activateWindow();
    window_->show();
    window_->raise();
    adjustScroll();
    clearAllButtons();
}

void QV250SpeedHelpViewClass::adjustScroll() {
    zeroButton_->move(boundingRectForString("%1"));
    shortBox_->move(boundingRectForString("%2"));
    longBox_->move(boundingRectForString("%3"));
}

// The search is literal and starts at the top of the document, so the first match wins: an earlier
// "%10" would be taken for "%1".
QPoint QV250SpeedHelpViewClass::boundingRectForString(std::string_view text) {
    QTextDocument* document = speedHelpTextView_->document();
    QTextCursor found = document->find(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (found.isNull()) return kQV250outOfSight;
    // Transparent text still takes up its space and can still be found, so repeated calls give the
    // marker's current place.
    QTextCharFormat clear;
    clear.setForeground(Qt::transparent);
    found.mergeCharFormat(clear);
    // The rectangle of the marker's first character, in the viewport the
    // controls live in (already moved by the scroll position).
    QTextCursor start(document);
    start.setPosition(found.selectionStart());
    return speedHelpTextView_->cursorRect(start).topLeft();
}

void QV250SpeedHelpViewClass::setTrackingSpeedtoZero() {
    // When the change is refused, the ticked choices and the focus stay as they are.
    if (!QV250setTrackingSpeedToZero(prefPane_.currentDevice())) return;
    clearAllButtons();
    moveFocusToSensitivity();
}

void QV250SpeedHelpViewClass::moveFocusToSensitivity() { moveFocusTo(prefPane_.sensitivityText()); }

void QV250SpeedHelpViewClass::moveFocusToTrackingSpeed() { moveFocusTo(prefPane_.trackingText()); }

void QV250SpeedHelpViewClass::moveFocusTo(QWidget* field) {
    QWidget* main = prefPane_.mainWindow();
    if (!field || !main) return;
    // The field is in another window than the panel, so that window is activated before the field
    // takes the focus.
    if (!main->isActiveWindow()) main->activateWindow();
    if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
}

void QV250SpeedHelpViewClass::clearAllButtons() { recursivelyClearButtons(window_); }

void QV250SpeedHelpViewClass::recursivelyClearButtons(QWidget* view) {
    // A box of choices is cleared as a whole; other views are searched.
    for (QButtonGroup* group : view->findChildren<QButtonGroup*>()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop and then restored for the next click.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons()) b->setChecked(false);
        group->setExclusive(true);
    }
}
