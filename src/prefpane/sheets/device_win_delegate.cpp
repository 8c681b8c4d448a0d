/*
 * Renames and deletes the pane's device records, reads setting files into new records or into the
 * selected one, and writes selected records out. Chosen files and drops are first scheduled
 * through the transfer object; the deferred step then parses the dictionaries and changes the
 * records through the pane's store context. The selection ties these steps together: it decides
 * what is removed, exported or imported into, and adding a device extends it, so callers clear it
 * first when only the new devices should end up selected.
 */
#include "prefpane/sheets/device_win_delegate.h"

#include <algorithm>

#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_pane.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/setting_files.h"

namespace fs = std::filesystem;
using platform::Dictionary;

namespace {

constexpr int64_t kDeviceNotMade = 2200214;

std::string text(std::string_view english) { return paneText(english).toStdString(); }

}  // namespace

// The selection is given a function instead of a list, so it can ask the pane for the devices as
// they are now. The function holds a reference, which requires the pane to outlive this object.
QV220DeviceWinDelegate::QV220DeviceWinDelegate(QV220ListSheetPane& pane)
    : pane_(pane),
      selection_([&pane] { return pane.arrangedDevices(); }),
      transfer_({kVT813devFileExtension, "Devices"}) {}

// ---- opening and closing

void QV220DeviceWinDelegate::showDeviceWindow() {
    Rows rows;
    if (auto index = pane_.deviceSelectionIndex()) rows.insert(*index);
    setSelectedRows(std::move(rows));
}

void QV220DeviceWinDelegate::didCloseDeviceWindow() {
    // The pane takes a single index, so of several selected rows the highest wins: rows 1 and 4
    // give 4. With nothing selected the pane keeps its own choice.
    if (!selectedRows().empty()) pane_.setDeviceSelectionIndex(*selectedRows().rbegin());
    pane_.removeActionListFilter();
    pane_.updateActionList();
    pane_.changeButtonCount();
}

// ---- editing

void QV220DeviceWinDelegate::rename(std::size_t row, const std::string& name) {
    std::vector<VT802DeviceClass*> all = devices();
    // An edit that ends with the same name neither touches the record nor notifies the observer.
    if (row >= all.size() || all[row]->displayName() == name) return;
    all[row]->setDisplayName(name);
    selection_.notify();
}

bool QV220DeviceWinDelegate::canRemove() const {
    std::vector<VT802DeviceClass*> picked = selection_.selected();
    // Needed because all_of is true for an empty range. Removal is all or nothing: one device that
    // fails the test blocks the whole selection.
    if (picked.empty()) return false;
    // A status of 2 or lower means no driver is attached; the live entries
    // are checked as well, so that no record is deleted under a connected
    // device whatever its status says.
    return std::all_of(picked.begin(), picked.end(), [](const VT802DeviceClass* d) {
        return QV702status(*d) <= 2 && d->registryList().empty() && d->clientList().empty();
    });
}

void QV220DeviceWinDelegate::removeDevice() {
    if (!canRemove()) return;
    VT814Context* moc = pane_.managedObjectContext();
    for (VT802DeviceClass* d : selection_.selected()) moc->deleteObject(d);
    // The selected rows would now point at whichever devices moved up into their places.
    selection_.clear();
}

// ---- adding and importing

bool QV220DeviceWinDelegate::addDeviceWithDevDic(const Dictionary& devDic) {
    VT814Context* moc = pane_.managedObjectContext();
    const std::string identity = VT802::deviceIndex(devDic);
    std::vector<VT802DeviceClass*> all = devices();
    // The device index, not the display name, decides whether the dictionary describes a device
    // already in the list.
    auto same = std::find_if(all.begin(), all.end(), [&](VT802DeviceClass* d) { return d->isEqualToIndex(identity); });
    VT802DeviceClass* replaced = same == all.end() ? nullptr : *same;
    if (replaced && !QV220confirmReplace(replaced->displayName())) return false;

    // Kept as records because row numbers shift when a device is inserted or deleted. The one to
    // be replaced is taken out, since it must not be selected again after its deletion.
    std::vector<VT802DeviceClass*> remembered = selection_.selected();
    std::erase(remembered, replaced);

    // The new record is made and checked while the old one still stands: a
    // dictionary that cannot make a whole record costs the user nothing.
    VT802DeviceClass* added = VT802::deviceValidate(devDic) ? VT814insertDevice(moc) : nullptr;
    if (added) {
        added->initWithDevDic(devDic);
        // A record that doesn't answer to the dictionary's index would not take the place of the
        // old one, so it is deleted again and reported like one that could not be made.
        if (!added->isEqualToIndex(identity)) {
            moc->deleteObject(added);
            added = nullptr;
        }
    }
    if (!added) {
        QV220alertFailure(kDeviceNotMade);
        return false;
    }
    if (replaced) moc->deleteObject(replaced);

    remembered.push_back(added);
    selection_.selectRecords(remembered);
    return false;
}

std::optional<platform::Array> QV220DeviceWinDelegate::devDicsFromFile(const fs::path& url) const {
    std::optional<platform::Array> dics = VT813devDicsFromFile(url);
    if (!dics)
        QV220sheetAlert(
            paneFormat("“%@” is corrupted.", {QString::fromStdString(url.filename().string())}).toStdString());
    return dics;
}

void QV220DeviceWinDelegate::addDevWithURL(const fs::path& url) {
    std::optional<platform::Array> dics = devDicsFromFile(url);
    if (!dics) return;
    // Entries that are not dictionaries are passed over. Each added device joins those already
    // selected, so after a clear a file of three new devices leaves all three selected.
    for (const platform::Value& v : *dics)
        if (const Dictionary* d = v.dictionary()) addDeviceWithDevDic(*d);
}

void QV220DeviceWinDelegate::importFromDevDic(const Dictionary* devDic, VT802DeviceClass* device) {
    if (!devDic || !device) return;
    device->importFromDevDic(*devDic);
    // Comes after the import so that the definition is looked up for the device as the dictionary
    // left it.
    QV714searchAndApplyDeviceDefinition(device);
    selection_.notify();
}

void QV220DeviceWinDelegate::chosenImportFile(const fs::path& url, bool intoSelected) {
    // The path and the flag are captured by value because the deferred step runs after this call's
    // arguments may be gone.
    transfer_.performLater(intoSelected ? "importFromFile" : "selectedImportFile", [this, url, intoSelected] {
        if (intoSelected)
            importFromFile(url);
        else
            selectedImportFile(url);
    });
}

void QV220DeviceWinDelegate::selectedImportFile(const fs::path& url) {
    if (!VT813isDevSettingDataFile(url)) {
        QV220sheetAlert(text("Device settings are not found."));
        return;
    }
    // Cleared only once the file has proved to hold device settings, so a wrong file costs the
    // user no selection.
    selection_.clear();
    addDevWithURL(url);
}

void QV220DeviceWinDelegate::importFromFile(const fs::path& url) {
    if (!VT813isDevSettingDataFile(url)) {
        QV220sheetAlert(text("Device settings are not found."));
        return;
    }
    std::optional<platform::Array> dics = devDicsFromFile(url);
    if (!dics) return;
    // The size is tested first, which keeps front() from being called on an empty array.
    if (dics->size() != 1 || !dics->front().dictionary()) {
        QV220sheetAlert(text("This device setting file is not imported. It contains multiple devices."));
        return;
    }
    std::vector<VT802DeviceClass*> picked = selection_.selected();
    // The selection is read when the deferred step runs. Unless exactly one device is selected
    // then, null is passed and importFromDevDic does nothing.
    importFromDevDic(dics->front().dictionary(), picked.size() == 1 ? picked.front() : nullptr);
}

// ---- exporting

std::optional<platform::Data> QV220DeviceWinDelegate::devSettingDataFromDeviceTableWithIndexes(const Rows& rows) const {
    std::vector<VT802DeviceClass*> picked = selection_.recordsAt(rows);
    // No data, rather than an empty file, is how callers learn that there is nothing to export or
    // drag.
    if (picked.empty()) return std::nullopt;
    return VT813devSettingDataWithDevices(std::string(kQV220creatorName), std::string(kQV220creatorVersion), picked);
}

std::optional<platform::Data> QV220DeviceWinDelegate::devSettingDataFromDeviceTable() const {
    return devSettingDataFromDeviceTableWithIndexes(selectedRows());
}

std::string QV220DeviceWinDelegate::proposedExportFileName() const {
    return transfer_.proposedFileName(selection_.namesAt(selection_.rows()));
}

void QV220DeviceWinDelegate::exportTo(const fs::path& url) {
    transfer_.delayedWriteSettingData(devSettingDataFromDeviceTable(), url);
}

// ---- drag and drop

std::optional<std::string> QV220DeviceWinDelegate::namesOfPromisedFiles(const fs::path& folder, const Rows& rows) {
    if (!canDragRows(rows)) return std::nullopt;
    return transfer_.namesOfPromisedFiles(folder, devSettingDataFromDeviceTableWithIndexes(rows),
                                          selection_.namesAt(rows));
}

std::optional<fs::path> QV220DeviceWinDelegate::writeDraggedRows(const fs::path& folder, const Rows& rows) {
    if (!canDragRows(rows)) return std::nullopt;
    // Built from the dragged rows and not from the selection, so dragging an unselected device
    // writes that device and leaves the selection alone.
    std::optional<platform::Data> data = devSettingDataFromDeviceTableWithIndexes(rows);
    if (!data) return std::nullopt;
    return transfer_.writePromisedFile(*data, folder, selection_.namesAt(rows));
}

bool QV220DeviceWinDelegate::validateDrop(const std::vector<fs::path>& urls, bool sheetAttached,
                                          bool modalRunning) const {
    if (sheetAttached || modalRunning || urls.empty()) return false;
    // Only the first path is tested here; the others are read, and reported if damaged, when the
    // drop is carried out.
    return VT813isDevSettingDataFile(urls.front());
}

bool QV220DeviceWinDelegate::acceptDropURLs(const std::vector<fs::path>& urls) {
    if (!urls.empty()) transfer_.performLater("acceptDrop", [this, urls] { acceptDrop(urls); });
    return true;
}

void QV220DeviceWinDelegate::acceptDrop(const std::vector<fs::path>& urls) {
    // Cleared once before the loop, not for each file, so that the devices of all dropped files
    // end up selected together.
    selection_.clear();
    for (const fs::path& url : urls) addDevWithURL(url);
}

// ---- menus

QV220MenuItemState QV220DeviceWinDelegate::validateMenuItem(QV220MenuCommand command, bool sheetAttached,
                                                            std::optional<std::size_t> clickedRow) {
    if (sheetAttached) return {};
    // Has to come before the count below, which would otherwise judge the old selection. A click
    // inside the selection leaves several selected rows as they are.
    if (clickedRow && !selectedRows().count(*clickedRow)) setSelectedRows({*clickedRow});
    const bool one = selectedRows().size() == 1;
    switch (command) {
        case QV220MenuCommand::Export:
        case QV220MenuCommand::Rename: return {one, true, std::nullopt};
        case QV220MenuCommand::Import: return {true, true, std::nullopt};
        case QV220MenuCommand::ImportTo:
            // The title below takes the front of the selected names, so exactly one row must be
            // selected before it is built.
            if (!one) return {false, false, std::nullopt};
            return {
                true, true,
                paneFormat("Import to %@...", {QString::fromStdString(selection_.namesAt(selection_.rows()).front())})
                    .toStdString()};
        default: return {};
    }
}
