/*
 * Keeps the rules for changing the application list: adding, replacing, importing, exporting,
 * renaming and removing records. Panels, files, pastes and drops that add records meet in
 * addApp(), while settings meant for an existing record go through importFromAppDic(). Both check
 * a dictionary with acceptsAppDic() before they change anything and repair the Primary Click rule
 * afterwards. Their result is true when an alert was shown, which makes the loops over several
 * records or files stop. Rows are indexes into the pane's arranged applications, so records are
 * held as pointers across insertions and deletions.
 */
#include "prefpane/sheets/app_win_delegate.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

#include "platform/workspace/bookmarks.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_pane.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings/setting_files.h"
#include "settings/snapping.h"

namespace fs = std::filesystem;
using platform::Dictionary;

namespace {

constexpr int64_t kNoCurrentDevice = 2220303;
constexpr int64_t kAppNotMade = 2220318;
constexpr int64_t kPrimaryClickNotRepaired = 2220430;
constexpr int64_t kPrimaryClickNotInserted = 2220491;
// The repair tries button indexes 0 to 2, which become the masks 1, 2 and 4.
constexpr std::size_t kPrimaryClickButtons = 3;

std::string text(std::string_view english) { return paneText(english).toStdString(); }

std::string format(std::string_view english, const std::string& argument) {
    return paneFormat(english, {QString::fromStdString(argument)}).toStdString();
}

// An object that holds nothing gives an empty identifier.
std::string bundleIDOf(const VT803AppObject& object) {
    if (auto* url = std::get_if<fs::path>(&object)) return platform::bundleIdentifierAtPath(*url);
    if (auto* proc = std::get_if<platform::RunningApplication>(&object)) return proc->bundleIdentifier;
    if (auto* dic = std::get_if<Dictionary>(&object)) return VT803::bundleID(*dic);
    return {};
}

// Answers none when the clipboard lacks this program's own type, so copied text or images count as
// nothing to paste. The bytes are copied, because the clipboard keeps ownership of the mime data.
std::optional<platform::Data> pasteboardData() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kVT813appPasteboardType)) return std::nullopt;
    QByteArray bytes = mime->data(kVT813appPasteboardType);
    return platform::Data(bytes.begin(), bytes.end());
}

}  // namespace

// The selection gets a function and not a list, so it can ask the pane for the current order
// whenever it needs it. The function holds a reference: the pane must outlive this object.
QV222AppWinDelegate::QV222AppWinDelegate(QV220ListSheetPane& pane)
    : pane_(pane),
      selection_([&pane] { return pane.arrangedApplications(); }),
      transfer_({kVT813appFileExtension, "Applications"}) {}

bool QV222AppWinDelegate::isSnapping() const { return pane_.isAppListFilterSnapping(); }

// ---- opening and closing

void QV222AppWinDelegate::showAppWindow() {
    // Starts from an empty set, so rows selected when the sheet was last open do not come back.
    Rows rows;
    if (auto index = pane_.appSelectionIndex()) rows.insert(*index);
    setSelectedRows(std::move(rows));
}

void QV222AppWinDelegate::didCloseAppWindow() {
    // The pane takes a single index, so of several selected rows the last one is handed over. With
    // none selected the pane keeps its own selection, but the action list is updated in both
    // cases.
    if (!selectedRows().empty()) pane_.setAppSelectionIndex(*selectedRows().rbegin());
    pane_.updateActionList();
}

// ---- editing

void QV222AppWinDelegate::rename(std::size_t row, const std::string& name) {
    std::vector<VT803AppClass*> all = applications();
    // A row past the end, the default application and an unchanged name are ignored without a
    // notification. An emptied name is stored as an empty Value and not as a string of length
    // zero.
    if (row >= all.size() || all[row]->isDefault() || all[row]->displayName() == name) return;
    all[row]->setValue("name", name.empty() ? platform::Value() : platform::Value(name));
    selection_.notify();
}

bool QV222AppWinDelegate::canRemove() const {
    std::vector<VT803AppClass*> picked = selection_.selected();
    // none_of is true for an empty range, so the test for an empty selection is needed. The menu
    // also uses this method to keep Rename, Paste to and Import to away from the default
    // application.
    return !picked.empty() &&
           std::none_of(picked.begin(), picked.end(), [](VT803AppClass* a) { return a->isDefault(); });
}

void QV222AppWinDelegate::removeApp() {
    if (!canRemove()) return;
    VT814Context* moc = pane_.managedObjectContext();
    // The selected records are looked up once, before the first deletion, so rows that move up
    // cannot lead to the wrong record. The selection is cleared afterwards because its row numbers
    // would now point at other applications.
    for (VT803AppClass* a : selection_.selected()) moc->deleteObject(a);
    selection_.clear();
}

// ---- adding

bool QV222AppWinDelegate::acceptsAppDic(const Dictionary& appDic) const {
    // Snapping targets and ordinary applications are kept in separate lists, so a dictionary must
    // be of the kind the sheet shows now. Both refusals alert here; callers just report that an
    // alert was shown.
    if (VT803::isSnappingApp(appDic) != isSnapping()) {
        QV220sheetAlert(format("“%@” is not added.", VT803::displayName(appDic)));
        return false;
    }
    const platform::Array* acts = VT803::actions(appDic);
    // A set result means the list is invalid. A dictionary without actions is checked as an empty
    // list.
    if (QV704validateActDicList(acts ? *acts : platform::Array{}, pane_.managedObjectContext())) {
        QV220sheetAlert(format("“%@” is corrupted.", VT803::displayName(appDic)));
        return false;
    }
    return true;
}

// True means the user has seen an alert. False covers an added record, one already listed, a
// declined replacement and an empty object alike, so a caller cannot tell from it whether
// something was added.
bool QV222AppWinDelegate::addApp(const VT803AppObject& object) {
    if (std::holds_alternative<std::monostate>(object)) return false;
    if (bundleIDOf(object) == kQV222systemPreferencesID) {
        QV220sheetAlert(text("“System Preferences” is not added."));
        return true;
    }
    std::vector<VT803AppClass*> all = applications();
    auto listed = std::find_if(all.begin(), all.end(),
                               [&](VT803AppClass* a) { return a->isEqualToMatchingKeyInObject(object); });
    const Dictionary* appDic = std::get_if<Dictionary>(&object);
    // Checked before the question about replacing, so the user is not asked to confirm settings
    // that would then be refused.
    if (appDic && !acceptsAppDic(*appDic)) return true;
    VT803AppClass* replaced = nullptr;
    if (listed != all.end()) {
        // A path or running application brings no settings to replace the listed ones with, and an
        // equal dictionary would change nothing. The listed row joins the selection instead, using
        // its index in applications().
        if (!appDic || (*listed)->isEqualToAppDic(*appDic)) {
            selection_.extend(static_cast<std::size_t>(listed - all.begin()));
            return false;
        }
        // Declining is no alert, so a paste or import of several records goes on with the next
        // one.
        if (!QV220confirmReplace((*listed)->displayName())) return false;
        replaced = *listed;
    }

    // The selection is remembered as records, since the insertion and deletion below shift rows.
    // It lets a batch gather: after pasting A and then B, both are selected. The record about to
    // be deleted must leave the list, or a dangling pointer would be selected.
    std::vector<VT803AppClass*> remembered = selection_.selected();
    std::erase(remembered, replaced);

    // The new record is made while the listed one still stands, so that an
    // object that cannot make a record costs the user nothing.
    VT814Context* moc = pane_.managedObjectContext();
    VT803AppClass* added = nullptr;
    if (isSnapping()) {
        added = VT803snapping::insertSnappingAppWithObject(object, moc);
    } else {
        // Ordinary applications belong to a device, so there must be a current one. Leaving here
        // has changed nothing, as the replaced record is still in place.
        VT802DeviceClass* device = pane_.currentDevice();
        if (!device) {
            QV220alertFailure(kNoCurrentDevice);
            return true;
        }
        added = device->insertApplicationWithObject(object);
    }
    if (!added) {
        QV220alertFailure(kAppNotMade);
        return true;
    }
    // Deleted before the Primary Click check, so that the device is judged without the old
    // record's actions.
    if (replaced) moc->deleteObject(replaced);
    bool alerted = false;
    // fixPrimaryClickError() answers true on success, hence the negation. The new record stays and
    // is selected even when the repair fails.
    if (appDic && !isSnapping()) alerted = !fixPrimaryClickError(*added);
    remembered.push_back(added);
    selection_.selectRecords(remembered);
    return alerted;
}

bool QV222AppWinDelegate::addAppWithURL(const fs::path& url) {
    if (VT813isAppSettingDataFile(url)) {
        // An unreadable file has already been reported by appDicsFromFile(), so it counts as
        // alerted. A path that is neither a setting file nor executable is passed over silently
        // with false.
        std::optional<platform::Array> dics = appDicsFromFile(url);
        return dics ? addAppWithAppDics(dics) : true;
    }
    if (VT812isExecutableFileAtURL(url)) return addApp(url);
    return false;
}

bool QV222AppWinDelegate::addAppWithAppDics(const std::optional<platform::Array>& appDics) {
    if (!appDics) return false;
    // Entries that are not dictionaries are skipped. The first alert ends the loop, and records
    // added before it stay.
    for (const platform::Value& v : *appDics)
        if (const Dictionary* d = v.dictionary())
            if (addApp(*d)) return true;
    return false;
}

void QV222AppWinDelegate::appPanelCompletion(const VT803AppObject& object) {
    // addApp() extends the selection it finds, so clearing it first leaves just the chosen
    // application selected. Objects of other kinds than a path or running application are ignored
    // here.
    selection_.clear();
    if (auto* url = std::get_if<fs::path>(&object))
        addAppWithURL(*url);
    else if (std::holds_alternative<platform::RunningApplication>(object))
        addApp(object);
}

// Unlike addApp() this keeps the record and changes its contents. A missing dictionary or record,
// or settings equal to the present ones, end it with false and no notification.
bool QV222AppWinDelegate::importFromAppDic(const Dictionary* appDic, VT803AppClass* app) {
    if (!appDic || !app) return false;
    if (!acceptsAppDic(*appDic)) return true;
    if (app->isEqualToImportSettingsInAppDic(*appDic)) return false;
    app->importFromAppDic(*appDic);
    // Snapping targets skip the rule. The notification comes after the repair, so listeners see
    // the final actions, and it is sent even if the repair failed, because the import stands.
    const bool alerted = !app->isSnappingApp() && !fixPrimaryClickError(*app);
    selection_.notify();
    return alerted;
}

// ---- the Primary Click rule

bool QV222AppWinDelegate::hasPrimaryClickError(const VT803AppClass& app) const {
    const VT802DeviceClass* device = app.device();
    if (app.isSnappingApp() || !device) return false;
    // The default application answers for the others as well: even with a Primary Click of its own
    // it is in error while the device still lists an application that lacks one. A record without
    // a device is not judged.
    if (!QV702hasPurePrimaryClickInApp(*device, &app)) return true;
    return app.isDefault() && !QV702primaryClickErrorApps(*device).empty();
}

bool QV222AppWinDelegate::fixPrimaryClickError(VT803AppClass& app) {
    if (app.isSnappingApp()) return true;
    // The rule is tested before each insertion, so no more buttons are overwritten than needed. If
    // the first insertion, on mask 1, settles it, the test at index 1 ends the loop and masks 2
    // and 4 are left alone. The third insertion is judged by the test after the loop.
    for (std::size_t i = 0; i < kPrimaryClickButtons; ++i) {
        if (!hasPrimaryClickError(app)) return true;
        if (!insertPrimaryClickToApp(app, i)) return false;
    }
    if (!hasPrimaryClickError(app)) return true;
    // Other applications that override the first three buttons themselves
    // keep the error whatever the default application holds: the user is
    // told which ones, and the repaired record stays.
    std::string names;
    // The device cannot be null here, because hasPrimaryClickError() answers false for a record
    // without one.
    for (VT803AppClass* a : QV702primaryClickErrorApps(*app.device())) {
        if (!names.empty()) names += ", ";
        names += a->displayName();
    }
    QV220alertFailure(kPrimaryClickNotRepaired, format("These applications have no Primary Click: %@", names));
    return false;
}

// Returns null when no action could be made, after showing the alert itself, so the caller adds
// none.
VT804ActionClass* QV222AppWinDelegate::insertPrimaryClickToApp(VT803AppClass& app, std::size_t buttonIX) {
    const uint64_t button = uint64_t{1} << buttonIX;
    const Dictionary func = QV750funcWithClickOp("Primary Click", 0, "", 0, "", 0xFFFF, "");
    const Dictionary actDic = VT804ActionClass::actDicWithButton(button, "", 0, "", &func, "");
    std::vector<VT804ActionClass*> actions = app.actions();
    // An action already on this button with the same empty and zero trigger values is rewritten in
    // place, losing its former function. Inserting beside it would leave two actions for the same
    // trigger.
    auto existing = std::find_if(actions.begin(), actions.end(),
                                 [&](VT804ActionClass* a) { return a->isEqualToButton(button, "", 0); });
    VT804ActionClass* action = nullptr;
    if (existing != actions.end()) {
        action = *existing;
        action->initWithObject(actDic);
    } else {
        action = app.insertActionWithObject(actDic);
    }
    if (!action) QV220alertFailure(kPrimaryClickNotInserted);
    return action;
}

// ---- files and the pasteboard

std::optional<platform::Data> QV222AppWinDelegate::appSettingDataFromAppTableWithIndexes(const Rows& rows) const {
    // No records gives none and not an empty file; copy, export and drag rely on this to do
    // nothing.
    std::vector<VT803AppClass*> picked = selection_.recordsAt(rows);
    if (picked.empty()) return std::nullopt;
    return VT813appSettingDataWithApplications(std::string(kQV220creatorName), std::string(kQV220creatorVersion),
                                               picked);
}

std::optional<platform::Data> QV222AppWinDelegate::appSettingDataFromAppTable() const {
    return appSettingDataFromAppTableWithIndexes(selectedRows());
}

std::optional<platform::Array> QV222AppWinDelegate::appDicsFromPasteBoard() const {
    std::optional<platform::Data> data = pasteboardData();
    if (!data) return std::nullopt;
    return VT813appDicsFromSettingData(*data);
}

std::optional<platform::Array> QV222AppWinDelegate::appDicsFromFile(const fs::path& url) const {
    std::optional<platform::Array> dics = VT813appDicsFromFile(url);
    // The alert for an unreadable file is shown here, so callers must not add their own.
    if (!dics) QV220sheetAlert(format("“%@” is corrupted.", url.filename().string()));
    return dics;
}

void QV222AppWinDelegate::copy() {
    std::optional<platform::Data> data = appSettingDataFromAppTable();
    if (!data) return;
    // The clipboard takes ownership of the mime object, so it is not deleted here. When nothing is
    // selected the method has already returned and the clipboard keeps its former contents.
    auto* mime = new QMimeData;
    mime->setData(kVT813appPasteboardType,
                  QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size())));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void QV222AppWinDelegate::paste() {
    // Cleared first so that the pasted records end up selected by themselves; this happens even
    // when the clipboard holds nothing usable.
    selection_.clear();
    addAppWithAppDics(appDicsFromPasteBoard());
}

void QV222AppWinDelegate::pasteTo() {
    std::optional<platform::Array> dics = appDicsFromPasteBoard();
    std::vector<VT803AppClass*> picked = selection_.selected();
    // The target must be a single record. An entry that is not a dictionary comes through as a
    // null pointer, which importFromAppDic() ignores.
    if (!dics || dics->empty() || picked.size() != 1) return;
    importFromAppDic(dics->front().dictionary(), picked.front());
}

std::string QV222AppWinDelegate::proposedExportFileName() const {
    return transfer_.proposedFileName(selection_.namesAt(selectedRows()));
}

void QV222AppWinDelegate::exportTo(const fs::path& url) {
    // The data is built now, from the present selection, and handed to the delayed write;
    // selecting other rows in the meantime does not change what is written.
    transfer_.delayedWriteSettingData(appSettingDataFromAppTable(), url);
}

void QV222AppWinDelegate::chosenImportFile(const fs::path& url, bool intoSelected) {
    // The work runs later, so the path and the flag are captured by value.
    transfer_.performLater(intoSelected ? "importFromFile" : "selectedImportFile", [this, url, intoSelected] {
        if (intoSelected)
            importFromFile(url);
        else
            selectedImportFile(url);
    });
}

void QV222AppWinDelegate::selectedImportFile(const fs::path& url) {
    // Tested before the selection is cleared, so a wrong file costs the user nothing. It also
    // keeps out executables, which addAppWithURL() would otherwise add as applications.
    if (!VT813isAppSettingDataFile(url)) {
        QV220sheetAlert(text("Application settings are not found."));
        return;
    }
    selection_.clear();
    addAppWithURL(url);
}

void QV222AppWinDelegate::importFromFile(const fs::path& url) {
    if (!VT813isAppSettingDataFile(url)) {
        QV220sheetAlert(text("Application settings are not found."));
        return;
    }
    std::optional<platform::Array> dics = appDicsFromFile(url);
    if (!dics) return;
    // One selected record can take the settings of one application, so the file must hold exactly
    // one.
    if (dics->size() != 1) {
        QV220sheetAlert(text("This application setting file is not imported. It contains multiple applicatons."));
        return;
    }
    // The selection is read at this point and not when the file was chosen; unless exactly one
    // record is selected now, nothing is imported.
    std::vector<VT803AppClass*> picked = selection_.selected();
    if (picked.size() == 1) importFromAppDic(dics->front().dictionary(), picked.front());
}

// ---- drag and drop

std::optional<std::string> QV222AppWinDelegate::namesOfPromisedFiles(const fs::path& folder, const Rows& rows) {
    // Data and file name come from the dragged rows, which need not be the selected ones.
    if (!canDragRows(rows)) return std::nullopt;
    return transfer_.namesOfPromisedFiles(folder, appSettingDataFromAppTableWithIndexes(rows),
                                          selection_.namesAt(rows));
}

std::optional<fs::path> QV222AppWinDelegate::writeDraggedRows(const fs::path& folder, const Rows& rows) {
    if (!canDragRows(rows)) return std::nullopt;
    std::optional<platform::Data> data = appSettingDataFromAppTableWithIndexes(rows);
    if (!data) return std::nullopt;
    return transfer_.writePromisedFile(*data, folder, selection_.namesAt(rows));
}

bool QV222AppWinDelegate::validateDrop(const std::vector<fs::path>& urls, bool sheetAttached, bool modalRunning) const {
    if (sheetAttached || modalRunning || urls.empty()) return false;
    const fs::path& first = urls.front();
    // Just the first path decides whether the drop is allowed. An application followed by a text
    // file is accepted, and addAppWithURL() later passes over the text file. Setting files are
    // refused while snapping targets are shown.
    return (VT813isAppSettingDataFile(first) && !isSnapping()) || VT812isExecutableFileAtURL(first);
}

bool QV222AppWinDelegate::acceptDropURLs(const std::vector<fs::path>& urls) {
    // Adding can raise alerts and questions, so it is put off and the drop is answered at once.
    // The closure keeps its own copy of the paths.
    if (!urls.empty()) transfer_.performLater("acceptDrop", [this, urls] { acceptDrop(urls); });
    return true;
}

void QV222AppWinDelegate::acceptDrop(const std::vector<fs::path>& urls) {
    // Cleared once, before the loop, so the records from several paths gather in the selection. An
    // alert for one path ends the drop, and the paths after it are not tried.
    selection_.clear();
    for (const fs::path& url : urls)
        if (addAppWithURL(url)) break;
}

// ---- menus

QV220MenuItemState QV222AppWinDelegate::validateMenuItem(QV220MenuCommand command, bool sheetAttached,
                                                         std::optional<std::size_t> clickedRow) {
    const bool renamed = command == QV220MenuCommand::PasteTo || command == QV220MenuCommand::ImportTo;
    // For Paste to and Import to, the two items with changing titles, the off state clears the
    // second flag as well; for other commands that flag stays true.
    const QV220MenuItemState off{false, !renamed, std::nullopt};
    if (sheetAttached || isSnapping()) return off;
    // A right-click outside the selection moves the selection to that row; inside it, the
    // selection stays. With a sheet attached or snapping targets shown, the method has returned
    // before this can happen.
    if (clickedRow && !selectedRows().count(*clickedRow)) setSelectedRows({*clickedRow});
    // Several selected rows turn off every command, even Paste and Import, which do not need a
    // selected row.
    if (selectedRows().size() > 1) return off;
    const bool one = selectedRows().size() == 1;
    switch (command) {
        case QV220MenuCommand::Copy:
        case QV220MenuCommand::Export: return {one, true, std::nullopt};
        case QV220MenuCommand::Paste: {
            std::optional<platform::Array> dics = appDicsFromPasteBoard();
            return {dics && !dics->empty(), true, std::nullopt};
        }
        case QV220MenuCommand::PasteTo:
        case QV220MenuCommand::ImportTo: {
            // canRemove() serves here as the test that the target is not the default application.
            if (!one || !canRemove()) return off;
            const QString target = QString::fromStdString(selection_.namesAt(selectedRows()).front());
            if (command == QV220MenuCommand::ImportTo)
                return {true, true, paneFormat("Import to %@...", {target}).toStdString()};
            std::optional<platform::Array> dics = appDicsFromPasteBoard();
            // The title names the source application, so the clipboard must hold exactly one
            // record and it must be a dictionary. Paste is less strict and accepts several.
            if (!dics || dics->size() != 1 || !dics->front().dictionary()) return off;
            const QString source = QString::fromStdString(VT803::displayName(*dics->front().dictionary()));
            return {true, true, paneFormat("Paste from %@ to %@", {source, target}).toStdString()};
        }
        // Import adds new records, so it is enabled with no row selected too.
        case QV220MenuCommand::Import: return {true, true, std::nullopt};
        case QV220MenuCommand::Rename: return {one && canRemove(), true, std::nullopt};
        default: return off;
    }
}
