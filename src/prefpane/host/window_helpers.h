#pragma once
// Small helpers for the pane's windows and sheets: texts set to a fixed line
// height, images at a square size, the toolkit's Cancel title, the control
// being edited, closing a window's sheets and the informational sheet alert.

#include <QPixmap>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QWidget;

// A text with its alignment and the line height that centres it in a row of
// the given height.
struct VerticalAlignedText {
    QString text;
    Qt::Alignment alignment;
    int lineHeight = 0;  // minimum and maximum alike
    // The text as rich text for a label or an item view.
    QString html() const;
};

// The line height is (height + the whole points of the system font) / 2 in
// integer arithmetic; none without a text.
std::optional<VerticalAlignedText> VT812verticalAlignedString(const QString& text, int height, Qt::Alignment alignment);
// Resizes the image in place to size x size and answers it; without an image
// the shared blank one is resized and answered.
QPixmap VT812setImageSize(QPixmap* image, int size);
// The toolkit's title of Cancel buttons in the user's language, "Cancel"
// where it has none; looked up once.
const std::string& VT812localizedCancelButtonTitle();
// The editable control that has the keyboard focus in the window, or null.
QWidget* VT812keyControl(QWidget* window);
// Ends the editing in the window's key control, so that what was typed
// reaches what the control is bound to; false, the control keeping the
// focus, when the control refuses its text.
bool commitKeyControl(QWidget* window);
// Closes the window's chain of sheets, the innermost first.
void QV812closeAttachedSheet(QWidget* window);
// Closes the sheets of the window (the key window when null), then shows an
// informational alert with the message and informative text as a sheet on it.
void QV812sheetAlert(QWidget* window, std::string_view message, std::string_view informativeText = {});
