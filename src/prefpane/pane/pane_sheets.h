#pragma once
// The pane's sheets and windows: what they ask of the pane, answered by the
// pane, the sheet objects themselves (made with their first use and kept for
// the pane's life) and the main window's controls that open them.

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/object.h"
#include "prefpane/pane/pane.h"
#include "prefpane/sheets/editor_pane.h"
#include "prefpane/sheets/hid_analyzer.h"
#include "prefpane/sheets/list_sheet_pane.h"

class QModelIndex;
class QTableView;
class QV220DeviceListSheet;
class QV222AppListSheet;
class QV226ActionWinDelegate;
class QV227OpWinDelegate;
class QV228DPITableDelegate;
class QV228DPITableModel;
class QV229IORegWinDelegate;
class QV230CursorSpeedTextClass;
class QV250SpeedHelpViewClass;
class QV608WinDelegate;

class vantorel_Quorvel_prefpane::SheetsHost final : public QObject,
                                                    public QV220ListSheetPane,
                                                    public QV200EditorPane,
                                                    public QV221AnalyzerPane {
public:
    SheetsHost(vantorel_Quorvel_prefpane& pane, QObject* parent);
    ~SheetsHost() override;

    // --- what the sheets ask of the pane (QV220ListSheetPane,
    // QV200EditorPane, QV221AnalyzerPane)
    VT814Context* managedObjectContext() override { return pane_.managedObjectContext.get(); }
    platform::store::Context* moc() override { return pane_.managedObjectContext.get(); }
    VT802DeviceClass* currentDevice() override { return pane_.currentDevice; }
    QWidget* mainWindow() override { return pane_.mainWindow; }
    std::vector<VT802DeviceClass*> arrangedDevices() override;
    std::optional<std::size_t> deviceSelectionIndex() override;
    void setDeviceSelectionIndex(std::size_t row) override;
    std::vector<VT803AppClass*> arrangedApplications() override;
    std::optional<std::size_t> appSelectionIndex() override;
    void setAppSelectionIndex(std::size_t row) override;
    bool isAppListFilterSnapping() override;
    bool commitMainWindowEditing() override;
    bool commitEditing(QWidget* window) override;
    void closeAttachedSheet(QWidget* window) override;
    void mocUndoRegisterWindow(QWidget* sheet) override { vantorel_Quorvel_prefpane::mocUndoRegisterWindow(sheet); }
    void removeAllUndoActions() override { pane_.removeAllUndoActions(); }
    void removeActionListFilter() override;
    void updateActionList() override;
    void changeButtonCount() override;
    void openAppPanel(QWidget* window, std::function<void(const VT803AppObject&)> completion) override;
    void openAppPanel(std::function<void(const VT803AppObject&)> answer) override;
    VT803AppClass* currentApplication() override;
    std::vector<VT804ActionClass*> arrangedActions() override;
    std::vector<std::size_t> actionSelectionIndexes() override;
    void setActionSelectionIndexes(std::vector<std::size_t> indexes) override;
    int mainTabSelectedIndex() override;
    void changeModkeySelector(uint64_t modkeys) override;
    void changeButtonState(std::optional<std::size_t> buttonIX) override;
    int addChordingActionWithDevice(VT802DeviceClass& device, uint64_t button, std::string_view scroll) override;
    void changeAllChordingActionsForButton(uint64_t button, std::string_view scroll, VT802DeviceClass& device,
                                           uint64_t newButton, std::string_view newScroll) override;
    void initAllChordingActionsForButton(uint64_t button, std::string_view scroll, VT802DeviceClass& device) override;
    [[noreturn]] void AbendApp(std::string_view message, std::string_view table, int64_t code1, int64_t code2) override;
    QWidget* sensitivityText() override;
    QWidget* trackingText() override;
    std::optional<std::string> currentDeviceInfo() override { return pane_.currentDeviceInfo(); }
    void changeSettingApplication(const std::optional<std::string>& applicationKey) override;

    // --- the sheets and windows, made with their first use
    QV220DeviceListSheet& deviceSheet();
    QV222AppListSheet& appSheet();
    QV226ActionWinDelegate& actionEditor();
    QV227OpWinDelegate& chordingSheet();
    QV608WinDelegate& wheelModeSheet();
    QV250SpeedHelpViewClass& speedHelp();
    QV221AnalyzerWinDelegate& analyzer();
    QV229IORegWinDelegate& registryDump();
    QV228DPITableDelegate& dpiTableDelegate();

    // The action table asked to edit a row of the tab shown.
    void editAction(std::size_t row);
    // A double click in the button table or the chording table.
    void tableDoubleClicked(bool chords, const QModelIndex& index);

    // The main window's controls that open them, beneath the lists.
    QWidget* makeViews(QWidget* parent);
    // The chording tab's new and remove buttons, and the wheel tab's
    // wheel-mode button, on the pages the action table filled.
    void addTabButtons();
    // The controls show the current device's values.
    void refreshViews();
    // Closes whatever is still open before the store goes: an editor puts
    // back its action's function.
    void closeAll();

private:
    vantorel_Quorvel_prefpane& pane_;
    std::unique_ptr<QV220DeviceListSheet> deviceSheet_;
    std::unique_ptr<QV222AppListSheet> appSheet_;
    std::unique_ptr<QV226ActionWinDelegate> actionEditor_;
    std::unique_ptr<QV227OpWinDelegate> chordingSheet_;
    std::unique_ptr<QV608WinDelegate> wheelModeSheet_;
    std::unique_ptr<QV250SpeedHelpViewClass> speedHelp_;
    std::unique_ptr<QV221AnalyzerWinDelegate> analyzer_;
    std::unique_ptr<QV229IORegWinDelegate> registryDump_;
    std::unique_ptr<QV228DPITableDelegate> dpiTableDelegate_;
    QV228DPITableModel* dpiTableModel_ = nullptr;  // owned by its table
    QWidget* dpiBox_ = nullptr;
    // The levels shown follow the device's, whoever changes them (restore,
    // undo).
    platform::store::Observation dpiLevels_;
    std::vector<QV230CursorSpeedTextClass*> speedFields_;
};
