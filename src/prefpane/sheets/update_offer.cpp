/*
 * Decides whether to offer a newer version and runs the sheet that asks the user. awakeFromNib
 * must run first to fill in both versions; showUpdateWindow then weighs them against the reminder
 * date and skipped version kept in the host's defaults. The answers feed back through those same
 * defaults: skipping stores a version, reminding stores the time, and downloading removes both.
 * The sheet is built on the first offer that has a window, and later offers reuse it with new
 * text.
 */
#include "prefpane/sheets/update_offer.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/foundation/defaults.h"
#include "platform/foundation/value.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/host_defaults.h"
#include "services/utilities.h"
#include "services/web_requests.h"

namespace {

// The stage byte of a final release.
constexpr uint32_t kFinalStage = 0x80;

// A stored value that is not a date counts as no reminder.
std::optional<double> storedRemindDate() {
    const auto value = platform::defaults::get(kQV225remindDateKey, kPaneHostDefaultsDomain);
    if (!value) return std::nullopt;
    if (auto date = value->date()) return date->seconds;
    return std::nullopt;
}

// A missing or non-numeric entry gives 0, which holds back no positive version.
int32_t storedSkippedVersion() {
    const auto value = platform::defaults::get(kQV225skippedVersionKey, kPaneHostDefaultsDomain);
    const auto number = value ? value->integer() : std::nullopt;
    return number ? static_cast<int32_t>(*number) : 0;
}

}  // namespace

bool QV225offerIsDue(int32_t curVersion, int32_t hostVersion, std::optional<double> remindDate, double now,
                     int32_t skippedVersion) {
    if (curVersion >= hostVersion) return false;
    // With a reminder at 5000, a call at 10000 is 5000 seconds later and is held back; at 15800
    // the difference is exactly 10800 and the offer may go on.
    if (remindDate && *remindDate <= now && now - *remindDate < kQV225remindInterval) return false;
    // Skipping version 110 silences 110 and anything lower, while 111 is offered again.
    return hostVersion > skippedVersion;
}

QV225UpdateWinDelegate::QV225UpdateWinDelegate(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

// The sheet is a child of the host's window, so it is closed here and not deleted.
QV225UpdateWinDelegate::~QV225UpdateWinDelegate() { closeUpdateWindow(); }

void QV225UpdateWinDelegate::awakeFromNib() {
    const uint32_t running = VT812versionNumberFromString(kQV225currentVersionText);
    curVersion = static_cast<int32_t>(running);
    // The stage is in bits 8 to 15: a packed 0x01006000 gives 0x60 there and counts as a
    // pre-release, 0x01008000 gives 0x80 and does not.
    const bool prerelease = ((running >> 8) & 0xFF) != kFinalStage;
    hostVersion = static_cast<int32_t>(VT812getHostVersion(kQV225applicationKey, prerelease));
}

// Before awakeFromNib both versions are 0, and the offer is not due. The message is set before a
// window is looked for, so it can be read even when no sheet appears.
bool QV225UpdateWinDelegate::showUpdateWindow() {
    if (!QV225offerIsDue(curVersion, hostVersion, storedRemindDate(), platform::clock().absoluteTime(),
                         storedSkippedVersion()))
        return false;
    message_ = paneFormat("Ver %@ is now available. You have Ver %@.",
                          {QString::fromStdString(VT812stringFromVersionNumver(static_cast<uint32_t>(hostVersion))),
                           QString::fromLatin1(kQV225currentVersionText)});
    QWidget* parent = hooks_.frontmostWindow ? hooks_.frontmostWindow() : nullptr;
    if (!parent) return true;  // a pane without its view decides, but has nowhere to show
    // The guarded pointer turns null if the window deletes the sheet with itself; the next offer
    // then builds a new sheet and a new label.
    if (!sheet_) {
        sheet_ = new QDialog(parent);
        sheet_->setObjectName("updateSheet");
        auto* layout = new QVBoxLayout(sheet_);
        msg_ = new QLabel(sheet_);
        msg_->setObjectName("msg");
        layout->addWidget(msg_);
        auto* buttons = new QHBoxLayout;
        auto* skip = new QPushButton(paneText("Skip This Version"), sheet_);
        auto* remind = new QPushButton(paneText("Remind Me Later"), sheet_);
        auto* download = new QPushButton(paneText("Download"), sheet_);
        skip->setObjectName("skip");
        remind->setObjectName("remind");
        download->setObjectName("download");
        download->setDefault(true);
        buttons->addWidget(skip);
        buttons->addStretch();
        buttons->addWidget(remind);
        buttons->addWidget(download);
        layout->addLayout(buttons);
        connect(skip, &QPushButton::clicked, this, &QV225UpdateWinDelegate::skipUpdateWindow);
        connect(remind, &QPushButton::clicked, this, &QV225UpdateWinDelegate::remindUpdateWindow);
        connect(download, &QPushButton::clicked, this, &QV225UpdateWinDelegate::downloadUpdateWindow);
    }
    msg_->setText(message_);
    return beginSheet(sheet_, parent, this);
}

void QV225UpdateWinDelegate::downloadUpdateWindow() {
    // Both answers are forgotten, so an earlier skip or reminder does not hold back the next
    // offer.
    platform::defaults::remove(kQV225skippedVersionKey, kPaneHostDefaultsDomain);
    platform::defaults::remove(kQV225remindDateKey, kPaneHostDefaultsDomain);
    if (hooks_.jumpToDLPage) hooks_.jumpToDLPage();
    // The sheet is closed before showAll leads the host away from this pane.
    closeUpdateWindow();
    if (hooks_.showAll) hooks_.showAll();
}

void QV225UpdateWinDelegate::skipUpdateWindow() {
    platform::defaults::set(kQV225skippedVersionKey, platform::Value(hostVersion), kPaneHostDefaultsDomain);
    closeUpdateWindow();
}

void QV225UpdateWinDelegate::remindUpdateWindow() {
    platform::defaults::set(kQV225remindDateKey, platform::Value(platform::Date{platform::clock().absoluteTime()}),
                            kPaneHostDefaultsDomain);
    closeUpdateWindow();
}

// Does nothing before the first sheet exists, which lets the destructor and cancelByPrefPane call
// it freely. The dialog is only hidden, ready for the next offer.
void QV225UpdateWinDelegate::closeUpdateWindow() {
    if (!sheet_) return;
    endSheet(sheet_, QDialog::Rejected);
    sheet_->hide();
}

// Cancelling stores no answer, so the same version stays due the next time the pane asks.
bool QV225UpdateWinDelegate::cancelByPrefPane() {
    closeUpdateWindow();
    return true;
}

QDialog* QV225UpdateWinDelegate::mainWindow() const { return sheet_.data(); }
