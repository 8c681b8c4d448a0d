#pragma once
// What the device and application list sheets have in common as windows: a
// window-modal sheet on the pane's main window holding the table of names, a
// Remove button and a row of buttons under the table; opening and closing in
// the order the pane expects. Each subclass binds the table to its own
// controller.

#include <QDialog>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/list_sheet_table.h"

class QHBoxLayout;
class QPushButton;
class QV220ListSheetPane;

class QV220ListSheet : public QDialog, public SheetController {
    Q_OBJECT

public:
    ~QV220ListSheet() override;

    QV220ListSheetTable* table() const { return table_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    bool answersCancelByPrefPane() const override { return true; }

protected:
    QV220ListSheet(QV220ListSheetPane& pane, QWidget* mainWindow);

    // --- what the subclass's controller answers
    virtual std::vector<QV220ListSheetRow> rows() const = 0;
    virtual void renameRow(std::size_t row, const std::string& name) = 0;
    virtual const std::set<std::size_t>& selectedRows() const = 0;
    virtual void setSelectedRows(std::set<std::size_t> rows) = 0;
    virtual bool canRemove() const = 0;
    virtual bool validateDrop(const QV220ListSheetTable::Urls& urls, bool sheetAttached, bool modalRunning) const = 0;
    virtual void acceptDrop(const QV220ListSheetTable::Urls& urls) = 0;
    virtual std::optional<std::filesystem::path> writeRows(const std::set<std::size_t>& rows,
                                                           const std::filesystem::path& folder) = 0;
    virtual void validateMenu(std::optional<std::size_t> clickedRow) = 0;

    // The controller changed its list or its selection.
    void changed();
    // The main window gives up its first responder, store undo reaches the
    // sheet, and the sheet begins; false when any step refuses.
    bool begin();
    // The name being edited is committed, the undo stacks emptied, the
    // sheets on this one closed, and the sheet ended; false (and it stays)
    // when the edit cannot be committed.
    bool end();
    void renameSelected();
    bool hasAttachedSheet() const { return attachedSheet(this) != nullptr; }
    // Buttons go here, left to right, before the Done button.
    void addButton(QPushButton* button);
    // The Done button's action.
    virtual bool closeSheet() = 0;

    QV220ListSheetPane& pane_;

private:
    QWidget* mainWindow_;
    QV220ListSheetTable* table_;
    QPushButton* deleteButton_;
    QHBoxLayout* buttons_;
    bool fromView_ = false;  // the view's own selection is being handed in
};

// A list sheet bound to its controller, whose members of these names answer
// for the table.
template <class Delegate>
class QV220ListSheetOf : public QV220ListSheet {
public:
    Delegate& delegate() { return delegate_; }

protected:
    QV220ListSheetOf(QV220ListSheetPane& pane, QWidget* mainWindow)
        : QV220ListSheet(pane, mainWindow), delegate_(pane) {
        delegate_.setChangeObserver([this] { changed(); });
    }
    ~QV220ListSheetOf() override { delegate_.setChangeObserver(nullptr); }

    void renameRow(std::size_t row, const std::string& name) override { delegate_.rename(row, name); }
    const std::set<std::size_t>& selectedRows() const override { return delegate_.selectedRows(); }
    void setSelectedRows(std::set<std::size_t> rows) override { delegate_.setSelectedRows(std::move(rows)); }
    bool canRemove() const override { return delegate_.canRemove(); }
    bool validateDrop(const QV220ListSheetTable::Urls& urls, bool sheetAttached, bool modalRunning) const override {
        return delegate_.validateDrop(urls, sheetAttached, modalRunning);
    }
    void acceptDrop(const QV220ListSheetTable::Urls& urls) override { delegate_.acceptDropURLs(urls); }
    std::optional<std::filesystem::path> writeRows(const std::set<std::size_t>& rows,
                                                   const std::filesystem::path& folder) override {
        return delegate_.writeDraggedRows(folder, rows);
    }

    Delegate delegate_;
};
