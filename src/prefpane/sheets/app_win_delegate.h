#pragma once
// The application list sheet's controller: the selected device's
// applications, or on the snapping tab the snapping targets. Applications
// arrive from the application panel, from drops, from application setting
// files and from the pasteboard; what arrives as settings is checked first
// and afterwards repaired so that the device keeps a plain Primary Click. It
// edits the pane's application list in the pane's store context; the store
// observer tells the agent. No widgets: the sheet binds to it.

#include <cstddef>
#include <cstdint>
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
#include "settings/application.h"

class QV220ListSheetPane;
class VT804ActionClass;

inline constexpr char kQV222systemPreferencesID[] = "com.apple.systempreferences";

class QV222AppWinDelegate {
public:
    using Rows = QV220RowSelection<VT803AppClass>::Rows;

    explicit QV222AppWinDelegate(QV220ListSheetPane& pane);

    std::vector<VT803AppClass*> applications() const { return selection_.records(); }
    bool isSnapping() const;
    const Rows& selectedRows() const { return selection_.rows(); }
    void setSelectedRows(Rows rows) { selection_.select(std::move(rows)); }
    // Hears every change of the list or of the selection made here.
    void setChangeObserver(std::function<void()> observer) { selection_.setObserver(std::move(observer)); }

    // --- opening and closing
    void showAppWindow();
    void didCloseAppWindow();

    // --- editing
    void rename(std::size_t row, const std::string& name);
    // Some row selected, and the default application not among them.
    bool canRemove() const;
    void removeApp();

    // --- adding; each answers true when it showed an alert, which stops a
    // caller that adds several objects
    bool addApp(const VT803AppObject& object);
    bool addAppWithURL(const std::filesystem::path& url);
    bool addAppWithAppDics(const std::optional<platform::Array>& appDics);
    void appPanelCompletion(const VT803AppObject& object);
    bool importFromAppDic(const platform::Dictionary* appDic, VT803AppClass* app);

    // --- the Primary Click rule; the repair answers false after an alert
    bool hasPrimaryClickError(const VT803AppClass& app) const;
    bool fixPrimaryClickError(VT803AppClass& app);
    VT804ActionClass* insertPrimaryClickToApp(VT803AppClass& app, std::size_t buttonIX);

    // --- files and the pasteboard
    std::optional<platform::Data> appSettingDataFromAppTableWithIndexes(const Rows& rows) const;
    std::optional<platform::Data> appSettingDataFromAppTable() const;
    std::optional<platform::Array> appDicsFromPasteBoard() const;
    void copy();
    void paste();
    void pasteTo();
    std::string proposedExportFileName() const;
    void exportTo(const std::filesystem::path& url);
    void chosenImportFile(const std::filesystem::path& url, bool intoSelected);
    void selectedImportFile(const std::filesystem::path& url);
    void importFromFile(const std::filesystem::path& url);

    // --- drag and drop
    bool canDragRows(const Rows& rows) const { return rows.size() <= 1 && !isSnapping(); }
    std::optional<std::string> namesOfPromisedFiles(const std::filesystem::path& folder, const Rows& rows);
    std::optional<std::filesystem::path> writeDraggedRows(const std::filesystem::path& folder, const Rows& rows);
    bool validateDrop(const std::vector<std::filesystem::path>& urls, bool sheetAttached, bool modalRunning) const;
    bool acceptDropURLs(const std::vector<std::filesystem::path>& urls);
    void acceptDrop(const std::vector<std::filesystem::path>& urls);

    // --- menus; a right-clicked row outside the selection becomes the selection
    QV220MenuItemState validateMenuItem(QV220MenuCommand command, bool sheetAttached,
                                        std::optional<std::size_t> clickedRow = std::nullopt);

    QV220SettingFileTransfer& transfer() { return transfer_; }

private:
    // The kind and validation checks of settings that arrive as a
    // dictionary; false after the alert.
    bool acceptsAppDic(const platform::Dictionary& appDic) const;
    // The applications read from a setting file, or none after telling the
    // user it is damaged.
    std::optional<platform::Array> appDicsFromFile(const std::filesystem::path& url) const;

    QV220ListSheetPane& pane_;
    QV220RowSelection<VT803AppClass> selection_;
    QV220SettingFileTransfer transfer_;
};
