#pragma once
// The recommended settings window: the cursor settings (displayed
// sensitivity and tracking speed) that other users of the same device model
// use most, as the web service ranks them, with one of them applied to the
// device at a click. Seeing the ranking needs the user's agreement to share
// his own settings, kept in the host's defaults (the sibling product's pane
// reads the same key, hence the table "qvdr" for the texts). Opening with only
// Shift held is the search mode, where any device identity can be typed.
//
// The request, the answer's checks and the search fields' readings are plain
// functions; the window is one per process.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/web_identity.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class VT802DeviceClass;

namespace platform {
class Bundle;
}

inline constexpr char kVT838shareSettingsKey[] = "vantorelDriftelPrefpane_share_settings";
inline constexpr double kVT838rankingTimeout = 5.0;
inline constexpr size_t kVT838maxRows = 100;

inline constexpr char kVT838sharingMessage[] =
    "In order to see recommended settings, you need to share your settings among other users.";
inline constexpr char kVT838noDeviceMessage[] = "No devices are selected.";
inline constexpr char kVT838downloadingMessage[] = "Downloading recommended settings...";
inline constexpr char kVT838connectFailedMessage[] =
    "Failed to connect the server. Click the Recommend button to try again. (%@,%d)";
inline constexpr char kVT838wrongDataMessage[] = "Data from the server is wrong.";
inline constexpr char kVT838notSharedMessage[] = "Settings are not yet shared among other users.";
inline constexpr char kVT838listedMessage[] =
    "Top 20 settings among users are listed as recommended settings. (You can restore the previous value with ⌘Z after applying a setting.)";

// One row of the window's table.
struct VT838Row {
    int64_t ran = 0;  // the rank from 1, in search mode the number of users
    double acc = 0;   // tracking speed
    double sen = 0;   // displayed sensitivity
    int64_t rat = 0;  // rating 1 to 5
    friend bool operator==(const VT838Row&, const VT838Row&) = default;
};

// The checked answer of the ranking service: the outcome message (the English
// wording, looked up in "qvdr" when shown) and, when it was good, the rows
// and the service's total.
struct VT838Ranking {
    std::string message;
    std::optional<std::vector<VT838Row>> rows;
    std::string total;
};

// Checks and converts the answer. Each element must be a dictionary whose
// "Acc" (0 to 20) and "Sen" (5 to 1990) are numbers and whose "Qty" is a whole
// number of users from 1 up to the first element's (and within 32 bits);
// "Tot" of the last element is shown when it is a number or a text.
VT838Ranking VT838parseRanking(std::string_view body, bool searchMode);

// The path and query of the ranking request for the identity. rankNewSystems:
// the running system is 10.12 or later (toolkit version 1504 or more).
std::string VT838rankingQuery(const VT836DeviceID& id, bool rankNewSystems);

// A search field's identity number: its decimal reading (leading blanks, a
// sign, leading digits), or its hexadecimal one (an optional "0x") when that
// is 0; kept within the 32 bits of an id.
uint32_t VT838readIdentityField(std::string_view text);
// The transport field: "" and "u" are "USB", "b" is "Bluetooth".
std::string VT838readTransport(std::string_view text);

// The agent that the pane of this bundle identifier asks to upload; none for
// a bundle that is neither this product's pane nor its sibling's.
std::optional<std::string> VT838agentForPane(std::string_view paneBundleIdentifier);

// What the window asks of the pane's principal class.
class VT838Controller {
public:
    virtual ~VT838Controller() = default;
    // Sets the device's selected cursor speed to the displayed sensitivity
    // and tracking speed.
    virtual void applyRecommendedSens(double sensitivity, double acceleration, const VT802DeviceClass* device) = 0;
};

class VT838RecdWinClass : public QObject {
    Q_OBJECT

public:
    // ---- The class's operations, on the one window of the process.
    // Sets the controller (and the bundle of the texts) when it changed.
    static void initClassVariablesWithController(VT838Controller* controller, const platform::Bundle* bundle);
    static VT838RecdWinClass& sharedWindow();
    static void sharedShow(VT802DeviceClass* device);
    static void sharedClose();
    // Ends the shared window (a test's teardown, the process's end).
    static void releaseSharedWindow();

    VT838RecdWinClass();
    ~VT838RecdWinClass() override;

    void show(VT802DeviceClass* device);
    // The window is visible or miniaturised.
    bool isShown() const;
    // The answer to the sharing question: 0 the default button.
    void alertDidEnd(int returnCode);
    void update();
    // The table's action: applies the row to the device.
    void applySetting(int row);
    void close();

    QWidget* window() const { return window_; }

    VT802DeviceClass* curDevice = nullptr;
    const platform::Bundle* mainBundle = nullptr;
    VT838Controller* controller = nullptr;
    bool searchMode = false;
    std::optional<std::vector<VT838Row>> recommendedList;
    // A ranking was shown since the window opened.
    bool rankingShown = false;

    QLineEdit* vidText = nullptr;
    QLineEdit* pidText = nullptr;
    QLineEdit* midText = nullptr;
    QLineEdit* transportText = nullptr;
    QPushButton* searchButton = nullptr;
    QLabel* dateText = nullptr;
    QLabel* msgText = nullptr;
    QLabel* totalText = nullptr;
    QProgressBar* progress = nullptr;
    QTableWidget* table = nullptr;

private:
    void loadWindow();
    void showList();
    bool agreed() const;

    QPointer<QWidget> window_;
};
