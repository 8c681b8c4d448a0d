/*
 * Shows live input from the HID interfaces of the current device, with one table row per interface
 * label, and keeps a log that can be saved as rich text. Opening the sheet collects the interfaces
 * at the device's location, opens them and registers callbacks. Each report is formatted against
 * the previous one of its row and, if it changed, shown and perhaps logged; single element values
 * take a separate path to the line below the table. Closing removes the callbacks before the
 * interfaces are let go. While the pointer is inside either window, the pane is told to use the
 * pass-through application.
 */
#include "prefpane/sheets/hid_analyzer.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/events/event_stream.h"
#include "platform/foundation/value.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_table.h"
#include "settings/device.h"

namespace {

// Virtual key codes of the log's commands.
constexpr uint16_t kKeyReturn = 36;
constexpr uint16_t kKeySpace = 49;
constexpr uint16_t kKeyDelete = 51;
constexpr uint16_t kKeyEnter = 76;
constexpr uint16_t kKeyForwardDelete = 117;

// A missing or non-integer property reads as 0, so a row label can still be built.
uint32_t numberProperty(platform::HidDevice& device, std::string_view key) {
    const auto value = device.property(key);
    const auto number = value ? value->integer() : std::nullopt;
    return number ? static_cast<uint32_t>(*number) : 0;
}

// Plain text gets an invalid colour, which both callers test for and then leave the default text
// colour in place.
QColor colourOf(QV221Color color) {
    switch (color) {
        case QV221Color::Changed: return Qt::red;
        case QV221Color::Failure: return Qt::gray;
        case QV221Color::Plain: break;
    }
    return QColor();
}

// Each text is escaped before the markup goes around it, so a "<" in a report cannot be read as a
// tag; the pre element keeps runs of spaces.
QString htmlOf(const std::vector<QV221Segment>& segments) {
    QString html;
    for (const QV221Segment& s : segments) {
        const QString text = QString::fromStdString(s.text).toHtmlEscaped();
        const QColor colour = colourOf(s.color);
        html += colour.isValid() ? QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text) : text;
    }
    return "<pre style=\"margin:0\">" + html + "</pre>";
}

// Uses the same point size that save() passes on for the rich text file.
QFont logFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kQV221logPoints);
    return font;
}

}  // namespace

QV221AnalyzerWinDelegate::QV221AnalyzerWinDelegate(QV221AnalyzerPane& prefPane, QObject* parent)
    : QObject(parent), prefPane_(prefPane) {}

// The interfaces are closed first, because their callbacks hold this object. Both windows were
// created without a parent and are deleted here; if they were never built, the pointers are null
// and delete does nothing.
QV221AnalyzerWinDelegate::~QV221AnalyzerWinDelegate() {
    closeAnalyzerWindow();
    delete logWindow_.data();
    delete sheet_.data();
}

// Builds both windows once and returns at once on later calls, so the sheet and the log window can
// each ask for it first.
void QV221AnalyzerWinDelegate::loadWindows() {
    if (sheet_) return;
    uint32_t numer = 1, denom = 1;
    // If the clock gives no timebase, a ratio of 1 to 1 is used, whatever the failed call left in
    // the variables.
    if (!platform::clock().timebase(numer, denom)) numer = denom = 1;
    decoder_ = QV221ValueDecoder(numer, denom);

    sheet_ = new QDialog;
    sheet_->setObjectName("analyzerSheet");
    auto* layout = new QVBoxLayout(sheet_);
    deviceInfo_ = new QLabel(sheet_);
    deviceInfo_->setObjectName("deviceInfo");
    layout->addWidget(deviceInfo_);
    table_ = new QTableWidget(0, 3, sheet_);
    table_->setObjectName("reportList");
    table_->setHorizontalHeaderLabels({paneText("Interface"), paneText("Report"), paneText("Log")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(table_);
    elementLine_ = new QLabel(sheet_);
    elementLine_->setObjectName("elementInfo");
    elementLine_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(elementLine_);
    auto* buttons = new QHBoxLayout;
    auto* openLog = new QPushButton(paneText("Log..."), sheet_);
    auto* done = new QPushButton(paneText("Close"), sheet_);
    done->setDefault(true);
    buttons->addWidget(openLog);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(openLog, &QPushButton::clicked, this, &QV221AnalyzerWinDelegate::showLogWindow);
    connect(done, &QPushButton::clicked, this, &QV221AnalyzerWinDelegate::closeAnalyzerWindow);
    // Carries the user's check in the Log column over to the row's log flag. Table rows and
    // reportList_ share their indexes, which showRows() maintains.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 2 || item->row() >= static_cast<int>(reportList_.size())) return;
        reportList_[static_cast<size_t>(item->row())].log = item->checkState() == Qt::Checked;
    });

    logWindow_ = new QWidget(nullptr, Qt::Window);
    logWindow_->setObjectName("analyzerLog");
    logWindow_->setWindowTitle(paneText("Device Log"));
    auto* logLayout = new QVBoxLayout(logWindow_);
    textView_ = new QV221LogView(*this, logWindow_);
    logLayout->addWidget(textView_);
    auto* saveButton = new QPushButton(paneText("Save..."), logWindow_);
    logLayout->addWidget(saveButton, 0, Qt::AlignRight);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        QV220beginFilePanel(logWindow_, paneText("Save"), std::string(kQV221logFileName),
                            [this](const std::filesystem::path& file) { save(file); });
    });

    sheet_->installEventFilter(this);
    logWindow_->installEventFilter(this);
}

// Without a device, or with a location that is absent or 0, nothing opens and no window is built.
void QV221AnalyzerWinDelegate::showAnalyzerWindow() {
    if (!hidDeviceList_.empty()) return;  // open already: its interfaces stay as they are
    VT802DeviceClass* device = prefPane_.currentDevice();
    const uint32_t location = device && device->locationID() ? *device->locationID() : 0;
    if (location == 0) return;
    loadWindows();
    deviceInfo_->setText(QString::fromStdString(prefPane_.currentDeviceInfo().value_or("")));

    platform::Registry& registry = platform::registry();
    platform::Dictionary matching = platform::serviceMatching("IOHIDDevice");
    // A device can publish several HID interfaces at one location, so each match becomes an entry
    // of its own.
    matching["LocationID"] = location;
    platform::IOObject iterator = platform::kIOObjectNull;
    if (registry.getMatchingServices(matching, &iterator) == platform::kIOReturnSuccess) {
        while (platform::IOObject service = registry.iteratorNext(iterator)) {
            const bool shim = registry.conformsTo(service, "IOHIDDeviceShim");
            std::shared_ptr<platform::HidDevice> hid = shim ? nullptr : registry.createHidDevice(service);
            // The service is released on every path, also for a skipped shim or a failed creation,
            // and only after createHidDevice() has used it.
            registry.release(service);
            if (!hid) continue;
            Opened o;
            o.device = std::move(hid);
            hidDeviceList_.push_back(std::move(o));
        }
        registry.release(iterator);
    }

    // A second pass, so that the list is complete before a callback can search it and no later
    // insertion moves its entries.
    for (Opened& o : hidDeviceList_) {
        platform::HidDevice& hid = *o.device;
        o.usagePage = numberProperty(hid, "PrimaryUsagePage");
        o.usage = numberProperty(hid, "PrimaryUsage");
        // On usage page 1, usage 6 is a keyboard and 7 a keypad. The flag later decides whether
        // secure input affects this interface's reports.
        o.keyboard = hid.conformsTo(1, 6) || hid.conformsTo(1, 7);
        const platform::IOReturn opened = hid.open(platform::kIOHIDOptionsTypeNone);
        if (opened != platform::kIOReturnSuccess) {
            // An interface that cannot be opened still gets a row, under report ID 0, that shows
            // the failure. Its entry stays in the list with open unset, so closing skips it.
            updateReportList(opened, hid, platform::kIOHIDReportTypeInput, 0, nullptr, 0);
            continue;
        }
        o.open = true;
        hid.scheduleWithRunLoop();
        hid.registerInputValueCallback(
            [this](platform::IOReturn result, platform::HidDevice&, const platform::HidValue& value) {
                if (result == platform::kIOReturnSuccess) updateElement(value);
            });
        // All interfaces share this one buffer. updateReportList() turns the bytes into text
        // before it returns, so they need not outlast the callback.
        hid.registerInputReportCallback(reportBuf_.data(), reportBuf_.size(),
                                        [this](platform::IOReturn result, platform::HidDevice& sender, uint32_t type,
                                               uint32_t reportID, const uint8_t* report, size_t length, uint64_t) {
                                            updateReportList(result, sender, type, reportID, report, length);
                                        });
        // Usages 2 and 1 of page 1 are mouse and pointer; only for these is the axis layout taken
        // from the report descriptor. If that cannot be read, the axis keeps its initial value.
        if (hid.conformsTo(1, 2) || hid.conformsTo(1, 1)) {
            const auto descriptor = hid.property("ReportDescriptor");
            if (const platform::Data* bytes = descriptor ? descriptor->data() : nullptr)
                o.axis = QV221axisOfDescriptor(*bytes);
        }
    }

    elementInfo_.clear();
    elementLine_->clear();
    // Each opening starts with logging on, though nothing is logged until the log window is
    // visible.
    stopLogging = false;
    beginSheet(sheet_, prefPane_.mainWindow(), this);
}

// Also runs from the destructor and when nothing is open, so every step copes with empty lists and
// windows not yet built. The windows are hidden, not deleted, and serve the next opening.
void QV221AnalyzerWinDelegate::closeAnalyzerWindow() {
    for (Opened& o : hidDeviceList_) {
        if (!o.open) continue;
        // The run loop lets go of the device only if the close succeeded; the callbacks are
        // removed in either case.
        if (o.device->close(platform::kIOHIDOptionsTypeNone) == platform::kIOReturnSuccess)
            o.device->unscheduleFromRunLoop();
        // Nothing may reach this controller once its interfaces are let go.
        o.device->registerInputReportCallback(nullptr, 0, nullptr);
        o.device->registerInputValueCallback(nullptr);
    }
    hidDeviceList_.clear();
    reportList_.clear();
    log_.clear();
    elementInfo_.clear();
    stopLogging = true;
    if (textView_) textView_->clear();
    // The list is empty by now, so this clears the table.
    showRows();
    if (logWindow_) logWindow_->hide();
    // The pointer may leave with the sheet, which tells nobody: the agent must
    // not keep the pass-through list.
    if (inside_) mouseExited();
    if (sheet_) {
        endSheet(sheet_, QDialog::Rejected);
        sheet_->hide();
    }
}

bool QV221AnalyzerWinDelegate::cancelByPrefPane() {
    closeAnalyzerWindow();
    return true;
}

// Compares addresses, so it finds just the devices still in the list; for others the answer is
// null and the caller drops the report.
const QV221AnalyzerWinDelegate::Opened* QV221AnalyzerWinDelegate::interfaceOf(const platform::HidDevice& device) const {
    for (const Opened& o : hidDeviceList_)
        if (o.device.get() == &device) return &o;
    return nullptr;
}

bool QV221AnalyzerWinDelegate::secureInput() const { return platform::events().secureEventInputEnabled(); }

// Rows are found by label, built from usage page, usage and report ID. Two interfaces that agree
// in all three therefore share a row, and the reports of one are compared with those of the other.
void QV221AnalyzerWinDelegate::updateReportList(platform::IOReturn result, platform::HidDevice& sender, uint32_t,
                                                uint32_t reportID, const uint8_t* report, size_t reportLen) {
    const Opened* o = interfaceOf(sender);
    if (!o) return;
    const std::string label = QV221interfaceLabel(o->usagePage, o->usage, reportID);
    auto row = std::find_if(reportList_.begin(), reportList_.end(),
                            [&](const QV221ReportRow& r) { return r.interface == label; });
    if (row == reportList_.end()) {
        // Kept in label order, as the table shows them.
        auto at = std::find_if(reportList_.begin(), reportList_.end(),
                               [&](const QV221ReportRow& r) { return r.interface > label; });
        // A new row starts with logging on. The order is that of text: with rows "a" and "c", a
        // new "b" goes before "c" and moves it down one.
        row = reportList_.insert(at, {label, true, {}});
    }
    QV221ReportText text;
    if (result != platform::kIOReturnSuccess || !report) {
        text = QV221unreadableReport(result);
    } else {
        const size_t length = std::min(reportLen, kQV221reportBufferSize);
        // The row's previous plain text is what the new report is compared with. The last argument
        // is true only for a keyboard or keypad while secure input is on; a mouse's reports pass
        // false even then.
        text = QV221formatReport(row->report.plain(), reportID, {report, length}, o->axis,
                                 o->keyboard && secureInput());
    }
    // A repeated identical report ends here: it is neither logged nor redrawn.
    if (!text.changed) return;
    row->report = std::move(text);
    // A line is logged only if the log window is visible with no sheet attached, logging is not
    // stopped and the row's Log box is checked. The table is updated regardless.
    const bool logWindowFree = logWindow_ && logWindow_->isVisible() && !attachedSheet(logWindow_);
    if (!stopLogging && logWindowFree && row->log) {
        std::vector<QV221Segment> line{{row->interface + " ", QV221Color::Plain}};
        line.insert(line.end(), row->report.segments.begin(), row->report.segments.end());
        line.push_back({"\n", QV221Color::Plain});
        appendLog(line);
    }
    showRows();
}

// Secure input is passed on for every element here, whatever its interface. When the decoder
// returns nothing, the previous line stays on display.
void QV221AnalyzerWinDelegate::updateElement(const platform::HidValue& value) {
    if (!value.element) return;
    const bool hideKeys = secureInput();
    if (auto line = decoder_.decode(value.element->usagePage, value.element->usage, value.integerValue, value.timeStamp,
                                    hideKeys)) {
        elementInfo_ = *line;
        if (elementLine_) elementLine_->setText(QString::fromStdString(elementInfo_));
    }
}

// Two copies are kept: log_, which save() writes out, and the document of the view. Both must be
// extended and cleared together, or the saved file would differ from what is shown.
void QV221AnalyzerWinDelegate::appendLog(const std::vector<QV221Segment>& segments) {
    log_.insert(log_.end(), segments.begin(), segments.end());
    if (!textView_) return;
    // A cursor of its own puts the text at the end wherever the user's cursor stands. Handing it
    // to the view afterwards scrolls to the newest line and drops the user's selection.
    QTextCursor cursor(textView_->document());
    cursor.movePosition(QTextCursor::End);
    for (const QV221Segment& s : segments) {
        QTextCharFormat format;
        format.setFont(logFont());
        const QColor colour = colourOf(s.color);
        if (colour.isValid()) format.setForeground(colour);
        cursor.insertText(QString::fromStdString(s.text), format);
    }
    textView_->setTextCursor(cursor);
    textView_->ensureCursorVisible();
}

void QV221AnalyzerWinDelegate::showRows() {
    if (!table_) return;
    // Setting items emits itemChanged, whose handler writes to reportList_; the block keeps a
    // redraw from being taken for a user's click.
    const QSignalBlocker quiet(table_);
    table_->setRowCount(static_cast<int>(reportList_.size()));
    for (int i = 0; i < static_cast<int>(reportList_.size()); ++i) {
        const QV221ReportRow& r = reportList_[static_cast<size_t>(i)];
        table_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(r.interface)));
        // The label belongs to the table position, not to a report, and is reused. Its text is set
        // on every redraw, since an inserted row shifts those after it.
        auto* cell = qobject_cast<QLabel*>(table_->cellWidget(i, 1));
        if (!cell) {
            cell = new QLabel;
            cell->setTextFormat(Qt::RichText);
            table_->setCellWidget(i, 1, cell);
        }
        cell->setText(htmlOf(r.report.segments));
        auto* log = new QTableWidgetItem;
        log->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        log->setCheckState(r.log ? Qt::Checked : Qt::Unchecked);
        table_->setItem(i, 2, log);
    }
}

// Either delete key empties the log, and return or enter switches logging off and on.
void QV221AnalyzerWinDelegate::logKey(uint16_t keyCode) {
    switch (keyCode) {
        case kKeyDelete:
        case kKeyForwardDelete:
            log_.clear();
            if (textView_) textView_->clear();
            break;
        case kKeyReturn:
        case kKeyEnter: stopLogging = !stopLogging; break;
        // The separator goes in even while logging is stopped or the log window is hidden.
        case kKeySpace: appendLog({{kQV221separator, QV221Color::Plain}}); break;
        default: break;
    }
}

// QSaveFile replaces the target only on commit(), so a failed open or a short write leaves an
// existing file as it was.
bool QV221AnalyzerWinDelegate::save(const std::filesystem::path& file) const {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string rtf = QV221rtfOfLog(log_, kQV221logPoints);
    if (out.write(rtf.data(), static_cast<qint64>(rtf.size())) != static_cast<qint64>(rtf.size())) return false;
    return out.commit();
}

// The flag remembers that the pass-through application is in force, so that closing the sheet can
// end it without a leave event.
void QV221AnalyzerWinDelegate::mouseEntered() {
    inside_ = true;
    prefPane_.changeSettingApplication(std::string(kQV221passThroughApplication));
}

void QV221AnalyzerWinDelegate::mouseExited() {
    inside_ = false;
    prefPane_.changeSettingApplication(std::nullopt);
}

QWidget* QV221AnalyzerWinDelegate::logWindow() const { return logWindow_; }

// Works without the sheet ever having been shown, since loadWindows() builds both windows.
void QV221AnalyzerWinDelegate::showLogWindow() {
    loadWindows();
    logWindow_->show();
    logWindow_->raise();
}

// Watches the sheet and the log window. The event is handed on to the base class in every case, so
// the windows still react to it themselves.
bool QV221AnalyzerWinDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    // As a tracking area active only in the key window.
    if (window && window->isActiveWindow()) {
        if (event->type() == QEvent::Enter) mouseEntered();
        if (event->type() == QEvent::Leave && inside_) mouseExited();
    }
    return QObject::eventFilter(watched, event);
}

// ---- The log's text view

QV221LogView::QV221LogView(QV221AnalyzerWinDelegate& analyzer, QWidget* parent)
    : QTextEdit(parent), analyzer_(analyzer) {
    // Read-only stops typing but not appendLog(), which edits the document through a cursor; the
    // interaction flags below keep selecting possible.
    setReadOnly(true);
    setAcceptDrops(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(logFont());
}

// Translates Qt's keys to the virtual key codes logKey() expects. Qt's Backspace is the code named
// delete here, and Qt's Delete is forward delete. Keys handled here do not reach QTextEdit.
void QV221LogView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Backspace: analyzer_.logKey(kKeyDelete); return;
        case Qt::Key_Delete: analyzer_.logKey(kKeyForwardDelete); return;
        case Qt::Key_Return: analyzer_.logKey(kKeyReturn); return;
        case Qt::Key_Enter: analyzer_.logKey(kKeyEnter); return;
        case Qt::Key_Space: analyzer_.logKey(kKeySpace); return;
        default: QTextEdit::keyPressEvent(event);  // selection and copying only: the view is read-only
    }
}
