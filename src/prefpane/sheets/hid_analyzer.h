#pragma once
// The HID analyzer: a diagnostic sheet showing what the selected device
// sends. It opens every HID interface of the device without seizing it (the
// device keeps working), shows per interface and report id the last input
// report with the changed bytes red and the motion bytes masked, decodes the
// latest value into one line, and writes each changed report into a log
// window that can be paused, cleared, marked and saved as RTF. While the
// pointer is over the analyzer the agent uses its pass-through list, so
// buttons and wheels act as themselves.
//
// Keys typed while an application has secure keyboard entry on are not shown:
// the bytes of a keyboard interface's reports are masked and no key usage
// reaches the value line, so neither the sheet nor a saved log holds them.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/hid_device.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/hid_report_text.h"

class QLabel;
class QTableWidget;
class VT802DeviceClass;

// The application key that makes the agent use its pass-through list.
inline constexpr char kQV221passThroughApplication[] = "Quorvel System";
inline constexpr char kQV221logFileName[] = "DeviceLog.rtf";
inline constexpr char kQV221separator[] = "--------------------\n";
inline constexpr int kQV221logPoints = 13;
inline constexpr size_t kQV221reportBufferSize = 128;

// What the analyzer asks of the pane's principal class.
class QV221AnalyzerPane {
public:
    virtual ~QV221AnalyzerPane() = default;
    virtual VT802DeviceClass* currentDevice() = 0;
    // The one-line description of the current device; none without one.
    virtual std::optional<std::string> currentDeviceInfo() = 0;
    // Tells the agent which application is being edited: the key given, else
    // the one the pane has selected.
    virtual void changeSettingApplication(const std::optional<std::string>& applicationKey) = 0;
    virtual QWidget* mainWindow() = 0;
};

// One row of the report list.
struct QV221ReportRow {
    std::string interface;  // the label, QV221interfaceLabel
    bool log = true;
    QV221ReportText report;
};

class QV221LogView;

class QV221AnalyzerWinDelegate : public QObject, public SheetController {
    Q_OBJECT

public:
    explicit QV221AnalyzerWinDelegate(QV221AnalyzerPane& prefPane, QObject* parent = nullptr);
    ~QV221AnalyzerWinDelegate() override;

    void showAnalyzerWindow();
    void closeAnalyzerWindow();
    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override;

    // A report of an opened interface, or the failure to open one (no bytes).
    void updateReportList(platform::IOReturn result, platform::HidDevice& sender, uint32_t type, uint32_t reportID,
                          const uint8_t* report, size_t reportLen);
    void updateElement(const platform::HidValue& value);
    // A key pressed in the log, by its virtual key code: Delete and Forward
    // Delete empty it, Return and Enter pause or resume, Space marks it.
    void logKey(uint16_t keyCode);
    // The whole log as RTF, written atomically; false when it could not be.
    bool save(const std::filesystem::path& file) const;
    void mouseEntered();
    void mouseExited();

    // The sheet and the log window (made at the first opening).
    QDialog* mainWindow() const { return sheet_; }
    QWidget* logWindow() const;
    void showLogWindow();

    const std::vector<QV221ReportRow>& reportList() const { return reportList_; }
    const std::string& elementInfo() const { return elementInfo_; }
    const std::vector<QV221Segment>& log() const { return log_; }
    bool stopLogging = true;
    // The interfaces now open.
    size_t openInterfaces() const { return hidDeviceList_.size(); }

protected:
    // Entering and leaving the sheet and the log window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Opened {
        std::shared_ptr<platform::HidDevice> device;
        uint32_t usagePage = 0;
        uint32_t usage = 0;
        std::optional<QV221Axis> axis;
        bool keyboard = false;
        bool open = false;
    };
    void loadWindows();
    const Opened* interfaceOf(const platform::HidDevice& device) const;
    void appendLog(const std::vector<QV221Segment>& segments);
    void showRows();
    bool secureInput() const;

    QV221AnalyzerPane& prefPane_;
    std::vector<Opened> hidDeviceList_;
    std::vector<QV221ReportRow> reportList_;
    std::string elementInfo_;
    std::vector<QV221Segment> log_;
    QV221ValueDecoder decoder_;
    std::array<uint8_t, kQV221reportBufferSize> reportBuf_{};
    bool inside_ = false;

    QPointer<QDialog> sheet_;
    QLabel* deviceInfo_ = nullptr;
    QLabel* elementLine_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPointer<QWidget> logWindow_;
    QV221LogView* textView_ = nullptr;
};

// The log's text view: read-only, its keys are the log's commands.
class QV221LogView : public QTextEdit {
    Q_OBJECT

public:
    QV221LogView(QV221AnalyzerWinDelegate& analyzer, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QV221AnalyzerWinDelegate& analyzer_;
};
