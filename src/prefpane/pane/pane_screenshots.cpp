// The documentation's pictures, taken one after another on the main loop:
// each sheet or window is opened, left a moment for what it asks for to land,
// grabbed and closed before the next one opens.

#include "prefpane/pane/pane_screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/action_table_view.h"
#include "prefpane/pane/pane.h"
#include "prefpane/pane/pane_sheets.h"
#include "prefpane/sheets/action_editor.h"
#include "prefpane/sheets/app_list_sheet.h"
#include "prefpane/sheets/chording_sheet.h"
#include "prefpane/sheets/device_list_sheet.h"
#include "prefpane/sheets/hid_analyzer.h"
#include "prefpane/sheets/recommended_settings.h"
#include "prefpane/sheets/registry_dump.h"
#include "prefpane/sheets/speed_help.h"
#include "prefpane/sheets/update_offer.h"
#include "prefpane/sheets/wheel_mode_sheet.h"
#include "services/utilities.h"

namespace {

// Long enough for a sheet's own delayed work (its first fetch, a delayed
// refresh) to land before the picture.
constexpr double kSettleDelay = 0.3;

QString fileSlug(const QString& title) {
    QString slug;
    for (QChar c : title.toLower()) slug += c.isLetterOrNumber() ? c : QChar('-');
    return slug;
}

// The window as first shown, then on each tab of its tab view (none when the
// pane has no tabs); false when a file cannot be written.
bool saveMainWindow(QWidget& window, const QDir& dir) {
    bool saved = window.grab().save(dir.filePath("main-window.png"));
    if (auto* tabs = window.findChild<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            saved = window.grab().save(dir.filePath("main-window-" + fileSlug(tabs->tabText(i)) + ".png")) && saved;
        }
        tabs->setCurrentIndex(0);
    }
    return saved;
}

// The alert box shown now, a sheet or a window of its own, or null.
QMessageBox* shownAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// Ends the alert as its Escape key would: with its Cancel button.
void dismissAlert(QMessageBox* box) {
    if (!box) return;
    if (QAbstractButton* cancel = box->escapeButton())
        cancel->click();
    else
        box->reject();
}

struct Shot {
    QString file;  // without ".png"
    std::function<void()> open;
    // What to grab once settled; null when it did not open.
    std::function<QWidget*()> window;
    std::function<void()> close;
};

class ScreenshotRun {
public:
    ScreenshotRun(vantorel_Quorvel_prefpane& pane, QWidget& window, const QDir& dir, std::function<void(bool)> done)
        : pane_(pane), window_(window), dir_(dir), done_(std::move(done)) {}

    static void start(std::shared_ptr<ScreenshotRun> run) {
        run->saved_ = saveMainWindow(run->window_, run->dir_);
        run->shots_ = run->makeShots();
        next(std::move(run));
    }

private:
    static void next(std::shared_ptr<ScreenshotRun> run) {
        if (run->index_ >= run->shots_.size()) {
            run->done_(run->saved_);
            return;
        }
        const Shot& shot = run->shots_[run->index_];
        shot.open();
        platform::mainLoop().performAfter(kSettleDelay, {run.get(), "screenshot", {}}, [run] {
            const Shot& settled = run->shots_[run->index_++];
            QWidget* shown = settled.window();
            if (shown && shown->isVisible())
                run->saved_ = shown->grab().save(run->dir_.filePath(settled.file + ".png")) && run->saved_;
            else
                std::fprintf(stderr, "Quorvel: no screenshot of %s: it did not open\n", qPrintable(settled.file));
            settled.close();
            // Whatever the close left over goes too, so the next sheet finds
            // the main window free.
            dismissAlert(shownAlert());
            if (run->pane_.mainWindow) closeAttachedSheets(run->pane_.mainWindow);
            next(run);
        });
    }

    std::vector<Shot> makeShots();

    vantorel_Quorvel_prefpane& pane_;
    QWidget& window_;
    QDir dir_;
    std::function<void(bool)> done_;
    std::vector<Shot> shots_;
    std::size_t index_ = 0;
    bool saved_ = true;
    int32_t publishedVersion_ = 0;
};

std::vector<Shot> ScreenshotRun::makeShots() {
    using Sheets = vantorel_Quorvel_prefpane::SheetsHost;
    vantorel_Quorvel_prefpane& pane = pane_;
    Sheets& sheets = pane.sheets();
    auto cancel = [&pane] { pane.cancelAttachedSheet(); };
    auto attached = [&pane]() -> QWidget* { return pane.mainWindow ? attachedSheet(pane.mainWindow) : nullptr; };
    std::vector<Shot> shots;

    shots.push_back({"sheet-device-list", [&sheets] { sheets.deviceSheet().showDeviceWindow(); }, attached,
                     [&sheets] { sheets.deviceSheet().closeDeviceWindow(); }});
    shots.push_back({"sheet-application-list", [&sheets] { sheets.appSheet().showAppWindow(); }, attached, cancel});
    // The editor on the first button's function, as a double click opens it.
    shots.push_back({"sheet-action-editor",
                     [&pane, &sheets] {
                         if (pane.mainTab) pane.mainTab->setCurrentIndex(static_cast<int>(kActionTabButtons));
                         QTableView* table = pane.buttonTable;
                         if (!table || table->model()->rowCount() == 0) return;
                         table->selectRow(0);
                         sheets.tableDoubleClicked(false, table->model()->index(0, ActionTableModel::FunctionColumn));
                     },
                     [&sheets]() -> QWidget* {
                         return sheets.actionEditor().targetAction() ? sheets.actionEditor().actionWindow() : nullptr;
                     },
                     [&sheets] {
                         if (sheets.actionEditor().targetAction()) sheets.actionEditor().closeActionWindow(false);
                     }});
    shots.push_back({"sheet-chording", [&sheets] { sheets.chordingSheet().newOperation(); }, attached, cancel});
    shots.push_back({"sheet-wheel-mode", [&sheets] { sheets.wheelModeSheet().showWindow(); }, attached, cancel});
    shots.push_back({"window-speed-help", [&sheets] { sheets.speedHelp().show(); },
                     [&sheets] { return sheets.speedHelp().window(); },
                     [&sheets] { sheets.speedHelp().window()->hide(); }});
    // The DPI levels are part of the main window, for a device that has them.
    shots.push_back({"window-dpi-table", [] {},
                     [this]() -> QWidget* {
                         auto* table = window_.findChild<QWidget*>(QStringLiteral("dpiTable"));
                         return table && table->isVisible() ? &window_ : nullptr;
                     },
                     [] {}});
    auto closeAnalyzer = [&sheets] {
        if (QWidget* log = sheets.analyzer().logWindow()) log->hide();
        sheets.analyzer().closeAnalyzerWindow();
    };
    shots.push_back(
        {"sheet-hid-analyzer", [&sheets] { sheets.analyzer().showAnalyzerWindow(); }, attached, closeAnalyzer});
    shots.push_back({"window-hid-analyzer-log",
                     [&sheets] {
                         sheets.analyzer().showAnalyzerWindow();
                         sheets.analyzer().showLogWindow();
                     },
                     [&sheets] { return sheets.analyzer().logWindow(); }, closeAnalyzer});
    shots.push_back({"sheet-registry-dump", [&sheets] { sheets.registryDump().showIORegWindow(); }, attached, cancel});
    // A first opening asks whether to share first: the window is shot with
    // the question up, which is then cancelled.
    shots.push_back({"window-recommended-settings", [&pane] { pane.showRecommendedWindow(); },
                     [] { return VT838RecdWinClass::sharedWindow().window(); },
                     [] {
                         dismissAlert(shownAlert());
                         VT838RecdWinClass::sharedClose();
                     }});
    // Without the web service's answer nothing newer is known: the picture
    // offers the next version, and the pane's own answer is put back after.
    shots.push_back(
        {"sheet-update-offer",
         [this, &pane] {
             QV225UpdateWinDelegate* offer = pane.updateWinDelegate;
             if (!offer) return;
             publishedVersion_ = offer->hostVersion;
             if (offer->hostVersion <= offer->curVersion)
                 offer->hostVersion = static_cast<int32_t>(VT812versionNumberFromString("5.3"));
             offer->showUpdateWindow();
         },
         [&pane]() -> QWidget* { return pane.updateWinDelegate ? pane.updateWinDelegate->mainWindow() : nullptr; },
         [this, &pane] {
             if (!pane.updateWinDelegate) return;
             pane.updateWinDelegate->closeUpdateWindow();
             pane.updateWinDelegate->hostVersion = publishedVersion_;
         }});
    shots.push_back({"sheet-support-message", [&pane] { pane.contactSupport(); },
                     [] { return static_cast<QWidget*>(shownAlert()); }, [] { dismissAlert(shownAlert()); }});
    return shots;
}

}  // namespace

void savePaneScreenshots(vantorel_Quorvel_prefpane& pane, QWidget& window, const QString& folder,
                         std::function<void(bool saved)> done) {
    if (!QDir().mkpath(folder)) {
        done(false);
        return;
    }
    ScreenshotRun::start(std::make_shared<ScreenshotRun>(pane, window, QDir(folder), std::move(done)));
}
