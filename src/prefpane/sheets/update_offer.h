#pragma once
// The update offer: a sheet that offers a newer published version of the
// product with three choices (download now, skip this version, remind me
// later). The newest version is learnt once when the pane's view loads; the
// pane asks 0.3 s after it is shown whether the offer is due.
//
// The decision and the three choices need no widgets; the sheet itself is
// made only when it is shown on a window.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

#include "prefpane/host/sheet_host.h"

class QLabel;
class QWidget;

inline constexpr char kQV225skippedVersionKey[] = "vantorelQuorvelPrefpane_update_version";
inline constexpr char kQV225remindDateKey[] = "vantorelQuorvelPrefpane_update_date";
inline constexpr char kQV225currentVersionText[] = "5.2.1";
inline constexpr char kQV225applicationKey[] = "qv";
// How long a "Remind Me Later" holds the offer back.
inline constexpr double kQV225remindInterval = 10800.0;

// Whether the offer is due: the published version is newer than the running
// one, no reminder is younger than three hours (one dated in the future, from
// a clock set back or defaults from elsewhere, counts as expired), and the
// published version is above the one the user skipped. Packed versions
// compare as signed 32-bit numbers.
bool QV225offerIsDue(int32_t curVersion, int32_t hostVersion, std::optional<double> remindDate, double now,
                     int32_t skippedVersion);

class QV225UpdateWinDelegate : public QObject, public SheetController {
    Q_OBJECT

public:
    struct Hooks {
        // The window the sheet goes on (the innermost sheet of the main window).
        std::function<QWidget*()> frontmostWindow;
        // Opens the download page.
        std::function<void()> jumpToDLPage;
        // The host's own navigation to every pane, which leaves this one.
        std::function<void()> showAll;
    };
    explicit QV225UpdateWinDelegate(Hooks hooks, QObject* parent = nullptr);
    ~QV225UpdateWinDelegate() override;

    // Packs the running version and asks the web service for the newest
    // published one (pre-releases only for a running pre-release).
    void awakeFromNib();
    // Decides and, when due, shows the sheet; answers whether it did.
    bool showUpdateWindow();
    void downloadUpdateWindow();
    void skipUpdateWindow();
    void remindUpdateWindow();
    void closeUpdateWindow();
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;

    // The sheet while it exists (none before the first offer).
    QDialog* mainWindow() const;
    // The offer's text (empty until an offer was made).
    const QString& message() const { return message_; }

    int32_t curVersion = 0;
    int32_t hostVersion = 0;

private:
    Hooks hooks_;
    QString message_;
    QPointer<QDialog> sheet_;
    QLabel* msg_ = nullptr;
};
