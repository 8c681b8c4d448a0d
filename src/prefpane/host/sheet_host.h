#pragma once
// Sheets: window-modal dialogs attached to a window (the main window or
// another sheet), opened with open() so that no nested event loop runs. A
// window has at most one attached sheet; a sheet may carry its own, which
// makes the chain the pane walks when it must close its sheets.

#include <functional>

class QDialog;
class QWidget;

// The deepest chain of sheets the pane follows.
inline constexpr int kMaxSheetChain = 10;

// What the pane may ask of a sheet's controller. A controller that does not
// take part in cancelling (the default) is passed over, and its sheet stays.
class SheetController {
public:
    virtual ~SheetController() = default;
    virtual bool answersCancelByPrefPane() const { return false; }
    // Closes the sheet and answers true, or answers false and stays open.
    virtual bool cancelByPrefPane() { return false; }
};

// Attaches the dialog to the window as a window-modal sheet and opens it.
// Refused (false) without a window, or when the window already has a sheet.
// didEnd hears the dialog's result once it ends, however it ends. The
// controller, if any, must outlive the sheet's being attached.
bool beginSheet(QDialog* sheet, QWidget* window, SheetController* controller = nullptr,
                std::function<void(int result)> didEnd = {});
// Ends the sheet with the result, after the sheets attached to it (innermost
// first). Nothing for a dialog that is not an attached sheet.
void endSheet(QDialog* sheet, int result);
// Ends every sheet attached to the window, innermost first.
void closeAttachedSheets(QWidget* window);

// The sheet attached to the window, or null.
QDialog* attachedSheet(const QWidget* window);
// The controller the sheet began with, or null.
SheetController* sheetController(const QDialog* sheet);
// The innermost sheet of the window's chain (at most kMaxSheetChain steps),
// or the window itself when it has none.
QWidget* frontmostWindow(QWidget* window);
