/*
 * Walks the I/O registry for HID device objects, formats each one as text, and shows the result in
 * a reusable sheet from which it can be saved. Opening the sheet shows a waiting text and queues
 * the fill on the main run loop; the fill then builds the listing, decodes it and puts it into the
 * text view. Closing cancels the queued fill and advances the generation counter, which the fill
 * compares with the value it captured. Saving writes whatever the text view holds at that moment,
 * not a fresh listing.
 */
#include "prefpane/sheets/registry_dump.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cinttypes>
#include <functional>

#include "platform/foundation/error.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_table.h"

namespace {

// Escapes only the quote and the backslash, so a"b becomes "a\"b"; other bytes, line breaks
// included, pass through unchanged.
std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A property value in the registry tool's notation.
std::string listed(const platform::Value& v) {
    // Arrays and dictionaries recurse, so nesting of any depth ends up on one line: an array of 1
    // and true gives (1,Yes).
    switch (v.type()) {
        case platform::Value::Type::Boolean: return *v.boolean() ? "Yes" : "No";
        case platform::Value::Type::Integer: return std::to_string(*v.integer());
        case platform::Value::Type::Real: return platform::formatG(*v.real());
        case platform::Value::Type::String: return quotedText(*v.string());
        case platform::Value::Type::Data: {
            std::string out = "<";
            // Two digits per byte keep the byte boundaries readable: 0x0a 0xff gives <0aff>, and
            // empty data gives <>.
            for (uint8_t b : *v.data()) out += platform::formatC("%02x", b);
            return out + ">";
        }
        case platform::Value::Type::Array: {
            std::string out = "(";
            const platform::Array& a = *v.array();
            for (size_t i = 0; i < a.size(); ++i) out += (i ? "," : "") + listed(a[i]);
            return out + ")";
        }
        case platform::Value::Type::Dictionary: {
            std::string out = "{";
            bool first = true;
            // Nested dictionaries keep their own iteration order; only the top-level properties of
            // a service are sorted by the listing.
            for (const auto& [key, value] : *v.dictionary()) {
                out += (first ? "" : ",") + quotedText(key) + "=" + listed(value);
                first = false;
            }
            return out + "}";
        }
        default: return describe(v);
    }
}

}  // namespace

// A failed match returns empty text, the same as a match without devices, and the decoder turns
// both into the failure text.
std::string QV229registryListing(platform::Registry& registry) {
    std::string out;
    platform::IOObject iterator = platform::kIOObjectNull;
    if (registry.getMatchingServices(platform::serviceMatching("IOHIDDevice"), &iterator) != platform::kIOReturnSuccess)
        return out;
    // The loop ends at the null object. Each service is released at the bottom of the body, so an
    // added early continue would have to release it too.
    while (platform::IOObject service = registry.iteratorNext(iterator)) {
        const std::string cls = registry.className(service).value_or("IOService");
        uint64_t id = 0;
        // A service whose id cannot be read is still listed, with id 0x0.
        if (registry.entryID(service, &id) != platform::kIOReturnSuccess) id = 0;
        out += "+-o " + cls + "  <class " + cls + platform::formatC(", id 0x%" PRIx64 ">\n", id);
        platform::Dictionary properties;
        if (registry.properties(service, &properties) == platform::kIOReturnSuccess) {
            out += "    {\n";
            // Pointers are sorted instead of copies of the values; they stay valid because the
            // dictionary is not changed while they are in use.
            std::vector<const std::pair<const std::string, platform::Value>*> sorted;
            for (const auto& entry : properties) sorted.push_back(&entry);
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const auto* entry : sorted)
                out += "      " + quotedText(entry->first) + " = " + listed(entry->second) + "\n";
            out += "    }\n";
        }
        out += "    \n";
        registry.release(service);
    }
    registry.release(iterator);
    return out;
}

QString QV229decodeListing(std::string_view bytes) {
    if (bytes.empty()) return QString::fromLatin1(kQV229failureText);
    if (platform::isValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Latin-1 maps each byte to one character, so this fallback cannot fail: a lone 0xE9 shows as
    // é.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QV229IORegWinDelegate::QV229IORegWinDelegate(std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {}

// The sheet is created without a parent, so it is deleted here. The guarded pointer is null if the
// sheet has already gone, and deleting null does nothing.
QV229IORegWinDelegate::~QV229IORegWinDelegate() {
    platform::mainLoop().cancelPerforms(this);
    closeIORegWindow();
    delete sheet_.data();
}

void QV229IORegWinDelegate::loadWindow() {
    // The sheet is built once and reused by later openings, which is why showing and closing both
    // reset the text.
    if (sheet_) return;
    sheet_ = new QDialog;
    sheet_->setObjectName("ioRegSheet");
    auto* layout = new QVBoxLayout(sheet_);
    textView_ = new QPlainTextEdit(sheet_);
    textView_->setObjectName("ioRegText");
    textView_->setReadOnly(true);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setPlainText(paneText(kQV229waitingText));
    layout->addWidget(textView_);
    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(paneText("Save..."), sheet_);
    auto* done = new QPushButton(paneText("Close"), sheet_);
    done->setDefault(true);
    buttons->addWidget(saveButton);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, &QV229IORegWinDelegate::closeIORegWindow);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        QV220beginFilePanel(sheet_, paneText("Save"), std::string(kQV229fileName),
                            [this](const std::filesystem::path& file) { save(file); });
    });
}

void QV229IORegWinDelegate::showIORegWindow() {
    loadWindow();
    textView_->setPlainText(paneText(kQV229waitingText));
    // When the sheet cannot begin, nothing is queued and the generation stays as it was.
    if (!beginSheet(sheet_, window_ ? window_() : nullptr, this)) return;
    const unsigned opening = ++generation_;
    // Building the listing blocks the main thread, so it is put off to give the sheet with its
    // waiting text a chance to appear first.
    platform::mainLoop().performAfter(0, {this, "fill", {}}, [this, opening] {
        // Opening, closing and reopening takes the counter from 0 to 1, 2 and 3, so a fill that
        // captured 1 no longer matches and does nothing.
        if (opening == generation_ && sheet_ && sheet_->isVisible()) fill();
    });
}

void QV229IORegWinDelegate::fill() {
    textView_->setPlainText(QV229decodeListing(QV229registryListing(platform::registry())));
}

void QV229IORegWinDelegate::closeIORegWindow() {
    platform::mainLoop().cancelPerforms(this);
    // Advanced even when there is no sheet, so a fill captured before this call is stale whatever
    // happens next.
    ++generation_;
    if (!sheet_) return;
    endSheet(sheet_, QDialog::Rejected);
    sheet_->hide();
    textView_->setPlainText(paneText(kQV229waitingText));
}

bool QV229IORegWinDelegate::cancelByPrefPane() {
    // Closing asks the user nothing, so the answer is always true.
    closeIORegWindow();
    return true;
}

QString QV229IORegWinDelegate::text() const { return textView_ ? textView_->toPlainText() : QString(); }

bool QV229IORegWinDelegate::save(const std::filesystem::path& file) {
    QSaveFile out(QString::fromStdString(file.string()));
    const QByteArray bytes = text().toUtf8();
    // The target is replaced only by the commit. If opening, a short write or the commit fails, a
    // file already at that path keeps its old contents.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) return true;
    // The user must not believe the dump was saved.
    platform::Error error;
    error.domain = "NSCocoaErrorDomain";
    error.code = 512;  // the file could not be written
    error.description = paneFormat("The file “%@” could not be saved.",
                                   {QString::fromStdString(file.filename().string())})
                            .toStdString();
    error.recoverySuggestion = out.errorString().toStdString();
    platform::alerts().presentErrorSheet(error, nullptr);
    return false;
}
