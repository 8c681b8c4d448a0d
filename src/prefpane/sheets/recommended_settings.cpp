/*
 * Downloads a ranked list of tracking and sensitivity values for a device, shows it in a window
 * and hands a clicked row to the controller. One shared object owns the window. Showing it fills
 * in the device, then either queues an update or first asks for agreement to share; the update
 * checks that agreement again, sends a blocking request, parses the answer and refills the table.
 * Closing cancels queued updates and clears the device and list. Opened with Shift, it searches by
 * typed identity instead, and rows cannot be applied because no device is current.
 */
#include "prefpane/sheets/recommended_settings.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cctype>
#include <cmath>
#include <limits>

#include "platform/events/event_stream.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/net/http.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/sheets/host_defaults.h"
#include "services/command_channel.h"
#include "services/utilities.h"
#include "services/web_requests.h"
#include "settings/device.h"

namespace {

constexpr char kTable[] = "qvdr";
// Toolkit versions from macOS 10.12 on, whose settings are ranked apart.
constexpr double kNewSystemsAppKitVersion = 1504;
// Shift, Control, Option and Command; of them only Shift opens the search.
constexpr uint64_t kSearchModifierMask = 0x1E0000;
constexpr uint64_t kSearchModifier = 0x20000;
// Seconds between 1970 and 2001, the platform's absolute-time origin.
constexpr double kUnixToAbsolute = 978307200.0;

// A number of the answer that is really a number: not a text, not NaN.
std::optional<double> numberAt(const platform::Dictionary& d, std::string_view key) {
    auto it = d.find(std::string(key));
    if (it == d.end() || !it->second.isNumber()) return std::nullopt;
    const auto value = it->second.real();
    if (!value || std::isnan(*value)) return std::nullopt;
    return value;
}

// "Qty" as a 32-bit integer (a real is truncated, as the service's number
// class reads it); none outside 32 bits.
std::optional<int64_t> quantityAt(const platform::Dictionary& d) {
    const auto value = numberAt(d, "Qty");
    if (!value) return std::nullopt;
    // Truncated before the range test, so 3.9 counts as 3 and 2147483647.5 still fits. The test
    // also stops infinities before the cast.
    const double whole = std::trunc(*value);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int64_t>(whole);
}

std::string totalText(const platform::Value* total) {
    // A missing total, or one of another type, gives an empty text and does not reject the
    // ranking.
    if (!total) return {};
    if (const std::string* text = total->string()) return *text;
    if (total->type() == platform::Value::Type::Integer) return std::to_string(*total->integer());
    if (total->type() == platform::Value::Type::Real) return platform::formatG(*total->real());
    return {};
}

// No rows is not the same as an empty list: update leaves the old date and total standing when the
// rows are absent.
VT838Ranking wrong() { return {kVT838wrongDataMessage, std::nullopt, {}}; }

// Kept as a pointer so that closing and releasing can see whether the window object exists without
// creating it.
VT838RecdWinClass*& sharedSlot() {
    static VT838RecdWinClass* shared = nullptr;
    return shared;
}

QString text(std::string_view english) { return paneText(english, kTable); }

}  // namespace

// All or nothing: one element that is no dictionary, lacks a number or is out of range rejects the
// whole answer, as does a list longer than the limit.
VT838Ranking VT838parseRanking(std::string_view body, bool searchMode) {
    const std::optional<platform::Value> root = platform::parsePlist(body);
    const platform::Array* elements = root ? root->array() : nullptr;
    if (!elements || elements->size() > kVT838maxRows) return wrong();
    // An empty list is a well-formed answer with its own message, not a wrong one.
    if (elements->empty()) return {kVT838notSharedMessage, std::nullopt, {}};
    std::vector<VT838Row> rows;
    rows.reserve(elements->size());
    int64_t firstQty = 0;
    for (const platform::Value& element : *elements) {
        const platform::Dictionary* d = element.dictionary();
        if (!d) return wrong();
        const auto acc = numberAt(*d, "Acc");
        const auto sen = numberAt(*d, "Sen");
        const auto qty = quantityAt(*d);
        if (!acc || !sen || !qty) return wrong();
        // The bounds themselves are allowed. A quantity of at least 1 also keeps the division by
        // the first quantity below from dividing by zero.
        if (*acc < 0 || *acc > 20 || *sen < 5 || *sen > 1990 || *qty < 1) return wrong();
        // The first row must have the largest quantity, but the later ones need not fall in order:
        // 10, 4, 7 passes and 10, 12 fails.
        if (rows.empty())
            firstQty = *qty;
        else if (*qty > firstQty)
            return wrong();
        // A search shows the quantity itself in the rank column; otherwise the position counts
        // from 1.
        const int64_t rank = searchMode ? *qty : static_cast<int64_t>(rows.size()) + 1;
        // Integer division gives a rating from 1 to 5 relative to the first row. With a first
        // quantity of 100, 100 gives 5, 60 gives 240 / 100 + 1 = 3 and 10 gives 1. The 64-bit type
        // holds four times the largest 32-bit quantity.
        rows.push_back({rank, *acc, *sen, *qty * 4 / firstQty + 1});
    }
    // The total is read from the last element only.
    return {kVT838listedMessage, std::move(rows), totalText(elements->back().find("Tot"))};
}

std::string VT838rankingQuery(const VT836DeviceID& id, bool rankNewSystems) {
    // The transport is free text and can come from the search field, so it alone needs escaping.
    // New systems send OS0=101200 and OS1=0, older ones OS0=0 and OS1=101199.
    return "/driftel/xml/setting_rank.php?VID=" + std::to_string(id.vendorID) + "&PID=" + std::to_string(id.productID) +
           "&MID=" + std::to_string(id.modelID) + "&Tra=" + VT812addingPercentEscapes(id.transport) +
           "&OS0=" + (rankNewSystems ? "101200" : "0") + "&OS1=" + (rankNewSystems ? "0" : "101199") + "&Cnt=20";
}

// Reads decimal first and falls back to hexadecimal only when that gives zero. "1133" gives 1133;
// "0x46D" stops at its leading 0 and then reads as hexadecimal 1133; "C52B" has no decimal digits
// and gives 50475. "12AB" gives 12, because its decimal part is not zero. Text with no digits
// gives 0.
uint32_t VT838readIdentityField(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t decimal = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        decimal = std::min<int64_t>(decimal * 10 + (text[i] - '0'), int64_t{1} << 40);
    // A minus sign gives 0 whatever follows, without trying hexadecimal. The cap in the loop above
    // keeps a long run of digits from overflowing.
    if (negative) return 0;
    if (decimal != 0) return static_cast<uint32_t>(std::min<int64_t>(decimal, std::numeric_limits<uint32_t>::max()));
    // Starts again after the leading spaces, since the decimal pass may already have consumed
    // digits.
    i = start;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t hex = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // Capped at every step, so too many digits settle at the 32-bit maximum instead of
        // wrapping round.
        hex = std::min<uint64_t>(hex * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10),
                                 std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(hex);
}

std::string VT838readTransport(std::string_view text) {
    // The full names pass through unchanged, so update can write the result back into the field
    // and read it again next time.
    if (text.empty() || text == "u") return "USB";
    if (text == "b") return "Bluetooth";
    return std::string(text);
}

std::optional<std::string> VT838agentForPane(std::string_view paneBundleIdentifier) {
    if (paneBundleIdentifier == "vantorel.prefpane.Quorvel") return std::string("vantorel.tarn.Quorvel");
    if (paneBundleIdentifier == "vantorel.Driftel.prefpane") return std::string("vantorel.Driftel.tarn");
    // With no agent for the pane, closing the window posts no notification.
    return std::nullopt;
}

// ---- The window

void VT838RecdWinClass::initClassVariablesWithController(VT838Controller* controller, const platform::Bundle* bundle) {
    VT838RecdWinClass& shared = sharedWindow();
    // The bundle changes only together with the controller: a repeated call with the same
    // controller keeps the first bundle.
    if (shared.controller == controller) return;
    shared.controller = controller;
    shared.mainBundle = bundle;
}

VT838RecdWinClass& VT838RecdWinClass::sharedWindow() {
    VT838RecdWinClass*& shared = sharedSlot();
    if (!shared) shared = new VT838RecdWinClass;
    return *shared;
}

void VT838RecdWinClass::sharedShow(VT802DeviceClass* device) { sharedWindow().show(device); }

void VT838RecdWinClass::sharedClose() {
    // Does nothing when the shared object was never made, rather than making one just to close it.
    if (VT838RecdWinClass* shared = sharedSlot()) shared->close();
}

void VT838RecdWinClass::releaseSharedWindow() {
    VT838RecdWinClass*& shared = sharedSlot();
    delete shared;
    // Cleared so that the next use builds a new object, which has no controller until it is
    // initialised again.
    shared = nullptr;
}

VT838RecdWinClass::VT838RecdWinClass() = default;

VT838RecdWinClass::~VT838RecdWinClass() {
    // Queued updates capture this object, so they must be cancelled before it goes.
    platform::mainLoop().cancelPerforms(this);
    delete window_.data();
}

bool VT838RecdWinClass::agreed() const {
    const auto value = platform::defaults::get(kVT838shareSettingsKey, kPaneHostDefaultsDomain);
    const auto yes = value ? value->boolean() : std::nullopt;
    // A missing value, or one that is not a boolean, counts as no agreement.
    return yes.value_or(false);
}

void VT838RecdWinClass::loadWindow() {
    // The widgets are built once and reused by every later showing.
    if (window_) return;
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName("RecdWin");
    window_->setWindowTitle(text("Recommended Settings"));
    auto* layout = new QVBoxLayout(window_);

    auto* identity = new QGridLayout;
    const auto field = [&](QLineEdit*& edit, const char* name, int column) {
        edit = new QLineEdit(window_);
        edit->setObjectName(name);
        identity->addWidget(edit, 0, column);
    };
    field(vidText, "vidText", 0);
    field(pidText, "pidText", 1);
    field(midText, "midText", 2);
    field(transportText, "transportText", 3);
    searchButton = new QPushButton(text("Search"), window_);
    searchButton->setObjectName("searchButton");
    identity->addWidget(searchButton, 0, 4);
    layout->addLayout(identity);

    table = new QTableWidget(0, 4, window_);
    table->setObjectName("table");
    table->setHorizontalHeaderLabels({text("Rank"), text("Tracking"), text("Sensitivity"), text("Rating")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    layout->addWidget(table);

    msgText = new QLabel(window_);
    msgText->setObjectName("msgText");
    msgText->setWordWrap(true);
    layout->addWidget(msgText);
    auto* status = new QHBoxLayout;
    dateText = new QLabel(window_);
    dateText->setObjectName("dateText");
    totalText = new QLabel(window_);
    totalText->setObjectName("totalText");
    progress = new QProgressBar(window_);
    progress->setObjectName("progress");
    // A range of 0 to 1 is the idle bar; update switches to 0 to 0, which Qt draws as a busy
    // indicator, and back.
    progress->setRange(0, 1);
    progress->setTextVisible(false);
    auto* recommend = new QPushButton(text("Recommend"), window_);
    recommend->setObjectName("recommendButton");
    status->addWidget(dateText);
    status->addWidget(totalText);
    status->addWidget(progress);
    status->addStretch();
    status->addWidget(recommend);
    layout->addLayout(status);

    // Both buttons run the same update; whether it reads the fields or the device depends on the
    // mode chosen when the window was shown.
    connect(searchButton, &QPushButton::clicked, this, &VT838RecdWinClass::update);
    connect(recommend, &QPushButton::clicked, this, &VT838RecdWinClass::update);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { applySetting(row); });
}

void VT838RecdWinClass::show(VT802DeviceClass* device) {
    const uint64_t flags = platform::events().flagsState(platform::SourceState::CombinedSession);
    // Shift must be the only one of the four held: alone it leaves 0x20000 after the mask, but
    // with Command it leaves 0x120000 and the normal mode opens. Keys outside the mask, such as
    // Caps Lock, do not matter.
    searchMode = (flags & kSearchModifierMask) == kSearchModifier;
    loadWindow();
    for (QWidget* w : {static_cast<QWidget*>(vidText), static_cast<QWidget*>(pidText), static_cast<QWidget*>(midText),
                       static_cast<QWidget*>(transportText), static_cast<QWidget*>(searchButton)})
        w->setVisible(searchMode);
    const auto number = [&](const char* key) {
        // Without a device, or when the value is no integer, the field is left empty.
        const auto value = device ? device->value(key).integer() : std::nullopt;
        return value ? QString::number(*value) : QString();
    };
    vidText->setText(number("vid"));
    pidText->setText(number("pid"));
    midText->setText(number("mid"));
    transportText->setText(device ? QString::fromStdString(device->transport()) : QString());
    // With no current device in search mode, a click on a row applies nothing.
    curDevice = searchMode ? nullptr : device;
    window_->show();
    window_->raise();

    if (agreed()) {
        // Queued under this object, so that close can cancel it, and run from the loop because
        // update blocks while it waits for the server.
        platform::mainLoop().performAfter(0.1, {this, "update:", {}}, [this] { update(); });
        return;
    }
    platform::alerts().beep();
    platform::Alert alert;
    alert.message = text(kVT838sharingMessage).toStdString();
    alert.buttons = {text("Start Sharing").toStdString(), VT812localizedCancelButtonTitle()};
    // The window is deleted along with this object, so a null pointer here stops the callback
    // before it touches a member.
    QPointer<QWidget> shownWindow = window_;
    platform::alerts().runSheet(alert, [this, shownWindow](platform::AlertButton button) {
        // Closing the window ends the question without an answer.
        if (shownWindow && isShown()) alertDidEnd(button);
    });
}

// A minimized window counts as shown, so an update queued before it was minimized still runs.
bool VT838RecdWinClass::isShown() const { return window_ && (window_->isVisible() || window_->isMinimized()); }

void VT838RecdWinClass::alertDidEnd(int returnCode) {
    // Zero is taken as the first button, Start Sharing. The agreement is stored before the update
    // is queued, because update reads it again.
    if (returnCode == 0) {
        platform::defaults::set(kVT838shareSettingsKey, platform::Value(true), kPaneHostDefaultsDomain);
        platform::mainLoop().performAfter(0, {this, "update:", {}}, [this] { update(); });
        return;
    }
    if (msgText) msgText->setText(text(kVT838sharingMessage));
}

void VT838RecdWinClass::update() {
    // A queued update or an answer can arrive once the window is hidden; it must not start a
    // download then.
    if (!isShown()) return;
    VT838Ranking outcome;
    if (!agreed()) {
        outcome.message = kVT838sharingMessage;
        recommendedList.reset();
        msgText->setText(text(outcome.message));
        showList();
        return;
    }
    VT836DeviceID id;
    if (!searchMode) {
        // The device is remembered from the showing and may have been removed since. One that is
        // deleted or has no context is forgotten, and the list is emptied.
        if (curDevice && (curDevice->isDeleted() || !curDevice->context())) curDevice = nullptr;
        if (!curDevice) {
            recommendedList.reset();
            msgText->setText(text(kVT838noDeviceMessage));
            showList();
            return;
        }
        VT836deviceIDForWebTotaling(*curDevice, &id.vendorID, &id.productID, &id.modelID, &id.transport);
    } else {
        for (auto [edit, out] :
             {std::pair{vidText, &id.vendorID}, std::pair{pidText, &id.productID}, std::pair{midText, &id.modelID}}) {
            *out = VT838readIdentityField(edit->text().toStdString());
            // The number actually read goes back into the field, so "0x46D" turns into "1133" and
            // the user sees what is being searched.
            edit->setText(QString::number(*out));
        }
        id.transport = VT838readTransport(transportText->text().toStdString());
        transportText->setText(QString::fromStdString(id.transport));
    }
    const bool newSystems = platform::facts().appKitVersionNumber() >= kNewSystemsAppKitVersion;
    const std::string url = VT836baseURL(kVT836uploadBaseURLKey) + VT838rankingQuery(id, newSystems);

    // Old rows are cleared before the request, so they do not stand under a new identity while it
    // runs.
    recommendedList.reset();
    showList();
    msgText->setText(text(kVT838downloadingMessage));
    window_->raise();
    progress->setRange(0, 0);
    // Painted at once: the blocking call below keeps the event loop from drawing the message and
    // the busy bar.
    window_->repaint();

    // A true blocking call: no events are handled while it waits, so the
    // window cannot be updated or closed under it.
    const platform::HttpResponse response = platform::http().sendSync({url, kVT838rankingTimeout});
    QString message;
    if (!response.error.empty() || response.status < 200 || response.status >= 300) {
        // The failure in the form of the URL loading system's errors.
        int code = -1011;  // a bad answer of the server
        // The shortened search text matches both "Timed out" and "timed out". That gives the
        // time-out code; other transport errors count as a failure to connect.
        if (!response.error.empty()) code = response.error.find("imed out") != std::string::npos ? -1001 : -1004;
        message = paneFormat(kVT838connectFailedMessage, {QStringLiteral("NSURLErrorDomain"), QString::number(code)},
                             kTable);
    } else {
        outcome = VT838parseRanking(response.body, searchMode);
        message = text(outcome.message);
        // Only a listed ranking changes the date and total; an empty or wrong answer leaves the
        // earlier ones.
        if (outcome.rows) {
            // The clock counts seconds from 2001 and Qt wants milliseconds from 1970: an absolute
            // time of 0 becomes 978307200000.
            const QDateTime now = QDateTime::fromMSecsSinceEpoch(
                static_cast<qint64>((platform::clock().absoluteTime() + kUnixToAbsolute) * 1000.0));
            dateText->setText(QLocale().toString(now, QLocale::ShortFormat));
            totalText->setText(QString::fromStdString(outcome.total));
            rankingShown = true;
        }
    }
    progress->setRange(0, 1);
    msgText->setText(message);
    // After a failed request there are no rows, so this empties the table.
    recommendedList = std::move(outcome.rows);
    showList();
}

void VT838RecdWinClass::showList() {
    // Closing can come before the window was ever built, when there is no table yet.
    if (!table) return;
    const std::vector<VT838Row> none;
    const std::vector<VT838Row>& rows = recommendedList ? *recommendedList : none;
    // Shrinking the count deletes the surplus items, and setItem below replaces and deletes those
    // left, since the table owns them.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const VT838Row& r = rows[static_cast<size_t>(i)];
        const QString cells[] = {QString::number(r.ran), QString::fromStdString(platform::formatG(r.acc)),
                                 QString::fromStdString(platform::formatG(r.sen)), QString::number(r.rat)};
        for (int c = 0; c < 4; ++c) table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

void VT838RecdWinClass::applySetting(int row) {
    // The row is checked against the list because the click comes from the table, while the values
    // are taken from the list, unrounded by the cell text.
    if (!curDevice || !recommendedList || row < 0 || static_cast<size_t>(row) >= recommendedList->size()) return;
    if (!controller) return;
    const VT838Row& r = (*recommendedList)[static_cast<size_t>(row)];
    // Sensitivity goes first, the reverse of the column order.
    controller->applyRecommendedSens(r.sen, r.acc, curDevice);
}

void VT838RecdWinClass::close() {
    platform::mainLoop().cancelPerforms(this);
    if (window_) {
        // Hidden before the sheets are closed, so that an open sharing question ending now finds
        // the window not shown and its answer is ignored.
        window_->hide();
        closeAttachedSheets(window_);
    }
    // A ranking shown in this session is enough, even when the agreement has been withdrawn since.
    // Without a bundle the identifier is empty, which matches no agent.
    if (agreed() || rankingShown) {
        const std::string pane = mainBundle ? mainBundle->identifier() : std::string();
        if (auto agent = VT838agentForPane(pane)) VT824postUploadCursorSpeedNotification(*agent, pane);
    }
    curDevice = nullptr;
    recommendedList.reset();
    showList();
    // Cleared so that the next showing has to earn its own notification.
    rankingShown = false;
}
