/*
 * Builds the application panel as a Qt dialog holding a file chooser above a popup and button, and
 * runs it as a sheet. Popup events go to the controller, while the chooser's outcome travels
 * through endSheet to the caller's ended callback. The widgets are children of the dialog and go
 * with it.
 */
#include "prefpane/pane/app_panel_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/file_chooser.h"
#include "prefpane/pane/main_lists.h"
#include "prefpane/pane/pane_icons.h"

namespace {

QString qtText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AppPanelDialog::~AppPanelDialog() { delete panel_.data(); }

void AppPanelDialog::beginAppPanel(QWidget* window, const std::string& message, const std::vector<AppPanelItem>& items,
                                   std::function<void(int, std::optional<std::filesystem::path>)> ended) {
    // An earlier panel is ended before panel_, popup_ and button_ are overwritten, while they
    // still refer to it.
    if (panel_) cancelAppPanel();
    if (!window) window = QApplication::activeWindow();

    auto* panel = new QDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(qtText(message), panel));

    // The chooser as a widget of the sheet, so the accessory sits beneath it.
    // An application may be a package folder.
    auto* chooser = new FileOrFolderChooser(panel);
    // A file dialog is a top-level window by default; this flag makes it an ordinary child that
    // the layout can hold.
    chooser->setWindowFlags(Qt::Widget);
    layout->addWidget(chooser);

    auto* accessory = new QHBoxLayout;
    auto* popup = new QComboBox(panel);
    popup->setIconSize(QSize(kPanePopupIconSize, kPanePopupIconSize));
    for (const AppPanelItem& item : items) {
        QIcon icon = paneFileIcon(item.bundlePath.empty() ? item.executablePath : item.bundlePath);
        popup->addItem(icon, qtText(item.title), static_cast<int>(item.pid));
    }
    // Qt selects the first item added to an empty combo box, so the selection is cleared to match
    // the disabled button.
    popup->setCurrentIndex(-1);
    auto* button = new QPushButton(paneText("Select"), panel);
    accessory->addWidget(popup, 1);
    accessory->addWidget(button);
    layout->addLayout(accessory);

    panel_ = panel;
    popup_ = popup;
    button_ = button;

    // Shared because both the chooser's handler and the sheet's end use it after this function
    // returns. The handler must fill it before calling endSheet, since the end callback reads it.
    // It stays empty if the chooser names nothing.
    auto chosen = std::make_shared<std::optional<std::filesystem::path>>();
    QObject::connect(chooser, &QFileDialog::accepted, panel, [panel, chooser, chosen] {
        if (!chooser->chosen().isEmpty()) *chosen = std::filesystem::path(chooser->chosen().toStdString());
        endSheet(panel, QDialog::Accepted);
    });
    QObject::connect(chooser, &QFileDialog::rejected, panel, [panel] { endSheet(panel, QDialog::Rejected); });
    // activated fires on the user's choice, not on setCurrentIndex, so clearing the selection
    // above does not reach the controller.
    QObject::connect(popup, &QComboBox::activated, panel, [this](int row) {
        if (controller_) controller_->enableAppPanelButton(listRowOf(row));
    });
    QObject::connect(button, &QPushButton::clicked, panel, [this, popup] {
        if (controller_) controller_->appPanelSelectProc(listRowOf(popup->currentIndex()));
    });

    // Held in a shared pointer so that both the sheet's callback and the failure branch below can
    // call it.
    auto finish = std::make_shared<decltype(ended)>(std::move(ended));
    const bool begun = beginSheet(panel, window, nullptr, [finish, chosen](int result) {
        if (*finish) (*finish)(result == QDialog::Accepted ? kAppPanelOK : 0, *chosen);
    });
    if (!begun) {
        // No window to attach to, or one already busy with a sheet.
        delete panel;
        // The caller still hears an end, with 0 and no file, just as for a cancelled panel.
        if (*finish) (*finish)(0, std::nullopt);
    }
}

void AppPanelDialog::setAppPanelButtonEnabled(bool enabled) {
    // The controller calls this right after beginAppPanel, even when no sheet could begin, hence
    // the test.
    if (button_) button_->setEnabled(enabled);
}

void AppPanelDialog::cancelAppPanel() {
    // Rejected reaches ended as 0 rather than kAppPanelOK, so the controller takes no file from
    // it.
    if (panel_) endSheet(panel_, QDialog::Rejected);
}

void AppPanelDialog::sheetAlert(const std::string& message) { QV812sheetAlert(nullptr, message); }
