#pragma once
// The device list sheet's controller: every stored device, connected or not,
// renamed in place, removed while not connected, added from device setting
// files (panel or drop), exported (panel or drag) and imported into the
// selected device. It edits the pane's device list in the pane's store
// context; the store observer tells the agent. No widgets: the sheet binds to
// it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "prefpane/sheets/list_sheet_menu.h"
#include "prefpane/sheets/list_sheet_selection.h"
#include "prefpane/sheets/setting_file_transfer.h"

class QV220ListSheetPane;
class VT802DeviceClass;

class QV220DeviceWinDelegate {
public:
    using Rows = QV220RowSelection<VT802DeviceClass>::Rows;

    explicit QV220DeviceWinDelegate(QV220ListSheetPane& pane);

    std::vector<VT802DeviceClass*> devices() const { return selection_.records(); }
    const Rows& selectedRows() const { return selection_.rows(); }
    void setSelectedRows(Rows rows) { selection_.select(std::move(rows)); }
    // Hears every change of the list or of the selection made here.
    void setChangeObserver(std::function<void()> observer) { selection_.setObserver(std::move(observer)); }

    // --- opening and closing
    // Selects the row the main window shows.
    void showDeviceWindow();
    // The pane's request to cancel its sheets: this sheet stays open.
    bool cancelByPrefPane() const { return false; }
    // After the sheet ended: the main window shows the selected device.
    void didCloseDeviceWindow();

    // --- editing
    void rename(std::size_t row, const std::string& name);
    // Some row selected, and none of a connected device.
    bool canRemove() const;
    void removeDevice();

    // --- adding and importing
    // Adds the device, replacing one of the same identity after the user
    // agreed; the new record is complete before the old one goes. Answers
    // false (the answer never stops a caller).
    bool addDeviceWithDevDic(const platform::Dictionary& devDic);
    void addDevWithURL(const std::filesystem::path& url);
    void importFromDevDic(const platform::Dictionary* devDic, VT802DeviceClass* device);
    // What the open panel chose, handed on 0.1 s later: adding its devices,
    // or importing it into the selected device.
    void chosenImportFile(const std::filesystem::path& url, bool intoSelected);
    void selectedImportFile(const std::filesystem::path& url);
    void importFromFile(const std::filesystem::path& url);

    // --- exporting
    std::optional<platform::Data> devSettingDataFromDeviceTableWithIndexes(const Rows& rows) const;
    std::optional<platform::Data> devSettingDataFromDeviceTable() const;
    std::string proposedExportFileName() const;
    void exportTo(const std::filesystem::path& url);

    // --- drag and drop
    bool canDragRows(const Rows& rows) const { return rows.size() <= 1; }
    std::optional<std::string> namesOfPromisedFiles(const std::filesystem::path& folder, const Rows& rows);
    std::optional<std::filesystem::path> writeDraggedRows(const std::filesystem::path& folder, const Rows& rows);
    // Whether the list takes these dropped files; refused while a sheet is
    // attached to this one or a modal panel or alert runs.
    bool validateDrop(const std::vector<std::filesystem::path>& urls, bool sheetAttached, bool modalRunning) const;
    // Takes the drop: its files are added 0.1 s later.
    bool acceptDropURLs(const std::vector<std::filesystem::path>& urls);
    void acceptDrop(const std::vector<std::filesystem::path>& urls);

    // --- menus; a right-clicked row outside the selection becomes the selection
    QV220MenuItemState validateMenuItem(QV220MenuCommand command, bool sheetAttached,
                                        std::optional<std::size_t> clickedRow = std::nullopt);

    QV220SettingFileTransfer& transfer() { return transfer_; }

private:
    // The devices read from a setting file, or none after telling the user
    // it is damaged.
    std::optional<platform::Array> devDicsFromFile(const std::filesystem::path& url) const;

    QV220ListSheetPane& pane_;
    QV220RowSelection<VT802DeviceClass> selection_;
    QV220SettingFileTransfer transfer_;
};
