#pragma once
// The application panel in Qt: a window-modal sheet holding a file chooser
// (the toolkit's own widget, so it can live inside the sheet) and, below it,
// the accessory row: a popup of the running applications and the button
// that picks the one selected.

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <filesystem>
#include <optional>

#include "prefpane/pane/app_panel.h"

class AppPanelDialog final : public AppPanelUi {
public:
    AppPanelDialog() = default;
    ~AppPanelDialog() override;
    AppPanelDialog(const AppPanelDialog&) = delete;
    AppPanelDialog& operator=(const AppPanelDialog&) = delete;

    // The controller that hears the accessory's popup and button.
    void setController(AppPanelController* controller) { controller_ = controller; }

    void beginAppPanel(QWidget* window, const std::string& message, const std::vector<AppPanelItem>& items,
                       std::function<void(int result, std::optional<std::filesystem::path> url)> ended) override;
    void setAppPanelButtonEnabled(bool enabled) override;
    void cancelAppPanel() override;
    void sheetAlert(const std::string& message) override;

    // The panel that is up, for tests; null when none.
    QDialog* panel() const { return panel_; }
    QComboBox* appPanelPopup() const { return popup_; }
    QPushButton* appPanelButton() const { return button_; }

private:
    AppPanelController* controller_ = nullptr;
    QPointer<QDialog> panel_;
    QPointer<QComboBox> popup_;
    QPointer<QPushButton> button_;
};
