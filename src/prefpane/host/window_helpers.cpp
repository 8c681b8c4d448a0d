/*
 * Gathers helpers for laying out text and images, for finishing an edit and for showing an alert.
 * commitKeyControl relies on VT812keyControl to tell which control is being edited, and counts no
 * such control as success. The sheet helpers pass through closeAttachedSheets, so they end a whole
 * chain and not just its first sheet. The blank image and the Cancel title are kept between calls.
 */
#include "prefpane/host/window_helpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "prefpane/host/qt_alerts.h"
#include "prefpane/host/sheet_host.h"

QString VerticalAlignedText::html() const {
    const char* align = alignment & Qt::AlignRight ? "right" : alignment & Qt::AlignHCenter ? "center" : "left";
    // The text goes in last, so a "%1" inside it is not taken for a placeholder, and it is escaped
    // so that its markup characters show as typed.
    return QStringLiteral("<p align=\"%1\" style=\"line-height: %2px\">%3</p>")
        .arg(QLatin1String(align))
        .arg(lineHeight)
        .arg(text.toHtmlEscaped());
}

std::optional<VerticalAlignedText> VT812verticalAlignedString(const QString& text, int height,
                                                              Qt::Alignment alignment) {
    if (text.isEmpty()) return std::nullopt;
    // The cast drops the fraction: at 10.5 points and a height of 17 the line height is (17 + 10)
    // / 2 = 13.
    const int fontSize = static_cast<int>(QApplication::font().pointSizeF());
    return VerticalAlignedText{text, alignment, (height + fontSize) / 2};
}

QPixmap VT812setImageSize(QPixmap* image, int size) {
    static QPixmap blank = [] {
        QPixmap p(1, 1);
        p.fill(Qt::transparent);
        return p;
    }();
    QPixmap& target = image ? *image : blank;
    if (target.isNull()) {
        target = QPixmap(size, size);
        target.fill(Qt::transparent);
    } else if (target.width() != size || target.height() != size) {
        // Both sides are forced to the size, so an image that is not square is stretched: 40 x 20
        // at size 32 becomes 32 x 32.
        target = target.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return target;
}

const std::string& VT812localizedCancelButtonTitle() {
    static const std::string title = [] {
        const QString t = QCoreApplication::translate("QPlatformTheme", "Cancel");
        return t.isEmpty() ? std::string("Cancel") : t.toStdString();
    }();
    return title;
}

QWidget* VT812keyControl(QWidget* window) {
    if (!window) return nullptr;
    QWidget* focus = window->focusWidget();
    if (!focus) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        // A spin box or an editable combo box edits through its line edit.
        QWidget* owner = line->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner)) return owner;
        // A read-only field counts as no key control, so commitKeyControl has nothing to commit
        // and answers true.
        return line->isReadOnly() ? nullptr : line;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return text->isReadOnly() ? nullptr : text;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return plain->isReadOnly() ? nullptr : plain;
    if (qobject_cast<QAbstractSpinBox*>(focus)) return focus;
    return nullptr;
}

bool commitKeyControl(QWidget* window) {
    QWidget* control = VT812keyControl(window);
    if (!control) return true;
    // The input is checked before the focus moves, so a refused text stays in the control for
    // further editing.
    if (auto* line = qobject_cast<QLineEdit*>(control); line && !line->hasAcceptableInput()) return false;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control); spin && !spin->hasAcceptableInput()) return false;
    // Leaving the control ends its editing (a line edit says editingFinished,
    // a spin box takes its text as its value).
    control->clearFocus();
    return true;
}

void QV812closeAttachedSheet(QWidget* window) { closeAttachedSheets(window); }

void QV812sheetAlert(QWidget* window, std::string_view message, std::string_view informativeText) {
    if (!window) window = QApplication::activeWindow();
    // beginSheet refuses a window that already has a sheet, so the old chain goes first.
    if (window) closeAttachedSheets(window);
    platform::Alert alert;
    alert.message = std::string(message);
    alert.informativeText = std::string(informativeText);
    openAlertSheet(alert, window, nullptr);
}
