/*
 * Builds setting file names and writes the files by two routes. A save panel's choice goes through
 * a delayed write that replaces the chosen file. A drag first gets a promised name, and the
 * delayed write then searches the same candidate list again, because the folder may have changed
 * in between. Delayed requests capture the object itself and are registered under it, so the
 * destructor cancels them. The free functions at the end show the alerts and the replace question.
 */
#include "prefpane/sheets/setting_file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/foundation/error.h"
#include "platform/foundation/files.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "services/errors.h"

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters, so accented or Asian names reach the limit with fewer
// characters.
constexpr std::size_t kMaxFileNameBytes = 255;

// The longest prefix of a UTF-8 text of at most that many bytes that ends on
// a character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    // A cut that would fall on a continuation byte (10xxxxxx) moves back to the start of that
    // character: "aé" is 61 C3 A9, so a limit of 2 gives "a" rather than half of the é.
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// One byte replaces one byte, so the length limit applied beforehand still holds.
std::string withColons(std::string name) {
    for (char& c : name)
        if (c == '/') c = ':';
    return name;
}

// The link itself is examined, not its target, so a dangling symbolic link counts as taken, just
// as link() would refuse that name. A name whose status cannot be read counts as free, and the
// later write decides.
bool isTaken(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::vector<std::string> QV220fileNameCandidates(std::string_view baseName, std::string_view extension) {
    // The longest suffix is " 100." and the extension.
    const std::size_t suffix = 5 + extension.size();
    // With the 13-byte extension "qvsetting_dev" the suffix is 18 bytes, leaving 237 for the base.
    // All candidates share this shortened base, so they differ only in the number. An extension
    // that uses up the limit leaves an empty base.
    const std::string_view base = utf8Prefix(baseName, kMaxFileNameBytes > suffix ? kMaxFileNameBytes - suffix : 0);
    std::vector<std::string> names;
    names.reserve(kQV220fileNameCandidates);
    names.push_back(withColons(std::string(base) + "." + std::string(extension)));
    // Numbering starts at 2 because the plain name counts as the first candidate.
    for (std::size_t n = 2; n <= kQV220fileNameCandidates; ++n)
        names.push_back(withColons(std::string(base) + " " + std::to_string(n) + "." + std::string(extension)));
    return names;
}

// The answer reserves nothing: another program can take the name before the write happens.
std::optional<std::string> QV220promisedFileName(const fs::path& folder, std::string_view baseName,
                                                 std::string_view extension) {
    for (const std::string& name : QV220fileNameCandidates(baseName, extension))
        if (!isTaken(folder / name)) return name;
    return std::nullopt;
}

std::string QV220baseFileName(const std::vector<std::string>& rowNames, std::string_view fallback) {
    if (rowNames.size() == 1 && !rowNames.front().empty()) return rowNames.front();
    return std::string(fallback);
}

QV220SettingFileTransfer::QV220SettingFileTransfer(Kind kind) : kind_(std::move(kind)) {}

QV220SettingFileTransfer::~QV220SettingFileTransfer() { cancelPending(); }

std::string QV220SettingFileTransfer::proposedFileName(const std::vector<std::string>& rowNames) const {
    // The folder is not consulted here; the first candidate is always the plain, unnumbered name.
    return QV220fileNameCandidates(QV220baseFileName(rowNames, kind_.baseName), kind_.extension).front();
}

void QV220SettingFileTransfer::delayedWriteSettingData(const std::optional<platform::Data>& data,
                                                       const std::optional<fs::path>& url) {
    if (!data || !url) return;
    // Data and path are copied into the closure because the caller's objects may be gone when it
    // runs. The path is also part of the request's key, so writes to different files have
    // different keys.
    platform::mainLoop().performAfter(kQV220transferDelay, {this, "writeSettingData", platform::Value(url->string())},
                                      [this, d = *data, u = *url] { writeSettingData(d, u); });
}

bool QV220SettingFileTransfer::writeSettingData(const platform::Data& data, const fs::path& url) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (platform::writeFileAtomically(url, bytes)) return true;
    presentWriteFailure(url, std::strerror(errno));
    return false;
}

std::optional<std::string> QV220SettingFileTransfer::namesOfPromisedFiles(const fs::path& folder,
                                                                          const std::optional<platform::Data>& data,
                                                                          const std::vector<std::string>& rowNames) {
    if (!data) return std::nullopt;
    std::optional<std::string> name = QV220promisedFileName(folder, QV220baseFileName(rowNames, kind_.baseName),
                                                            kind_.extension);
    if (!name) return std::nullopt;
    // The row names travel with the request rather than the chosen name, since the write works out
    // the candidates again.
    platform::mainLoop().performAfter(kQV220transferDelay,
                                      {this, "writePromisedFile", platform::Value(folder.string())},
                                      [this, d = *data, folder, rowNames] { writePromisedFile(d, folder, rowNames); });
    return name;
}

std::optional<fs::path> QV220SettingFileTransfer::writePromisedFile(const platform::Data& data, const fs::path& folder,
                                                                    const std::vector<std::string>& rowNames) {
    // The bytes go to a private name first, and are then linked to the first
    // free candidate: link fails rather than replace a file.
    std::string temporary = (folder / ".qvsetting.XXXXXX").string();
    // mkstemp fills in the X characters in place, so it needs a writable buffer. The temporary
    // file sits in the destination folder because a hard link cannot cross file systems.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        presentWriteFailure(folder, std::strerror(errno));
        return std::nullopt;
    }
    const auto* p = data.data();
    std::size_t left = data.size();
    int failure = 0;
    // A write may accept only part of the data, so the loop advances by what was taken. An
    // interrupted call is repeated, and a result of zero becomes EIO instead of looping forever.
    // Empty data skips the loop and yields an empty file.
    while (left > 0 && failure == 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone. The mode is widened before linking, so
    // the final name does not first appear with the narrow one.
    if (failure == 0) ::fchmod(fd, 0644);
    // Closing can report a write error that was held back, so it counts as a failure, but an
    // earlier error is kept as the more direct cause.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    std::optional<fs::path> result;
    if (failure == 0)
        for (const std::string& name :
             QV220fileNameCandidates(QV220baseFileName(rowNames, kind_.baseName), kind_.extension)) {
            fs::path target = folder / name;
            // Checking and creating the name are one step here, so nothing can slip in between. If
            // "Devices.qvsetting_dev" exists, the link fails with EEXIST and "Devices
            // 2.qvsetting_dev" is tried.
            if (::link(temporary.c_str(), target.c_str()) == 0) {
                result = target;
                break;
            }
            // Any other error, such as a full disk or a missing permission, would not be cured by
            // another name, so the search stops.
            if (errno != EEXIST) {
                failure = errno;
                break;
            }
        }
    ::unlink(temporary.c_str());
    // Every candidate taken is the same quiet outcome as when the destination
    // asked for the names.
    if (failure != 0) presentWriteFailure(folder, std::strerror(failure));
    return result;
}

void QV220SettingFileTransfer::performLater(const std::string& work, std::function<void()> fn) {
    // The work name forms the key together with this object, so callers must use distinct names
    // for jobs that should not replace each other.
    platform::mainLoop().performAfter(kQV220transferDelay, {this, work, {}}, std::move(fn));
}

void QV220SettingFileTransfer::cancelPending() { platform::mainLoop().cancelPerforms(this); }

// The message shows only the last path component: the file for a save, the destination folder for
// a promised file.
void QV220SettingFileTransfer::presentWriteFailure(const fs::path& url, std::string_view reason) {
    platform::Error error;
    error.domain = "NSCocoaErrorDomain";
    error.code = 512;  // the file could not be written
    error.description =
        paneFormat("The file “%@” couldn’t be saved.", {QString::fromStdString(url.filename().string())}).toStdString();
    error.recoverySuggestion = std::string(reason);
    platform::alerts().presentErrorSheet(error, nullptr);
}

void QV220sheetAlert(const std::string& message) {
    platform::Alert alert;
    alert.message = message;
    platform::alerts().runSheet(alert, nullptr);
}

bool QV220confirmReplace(const std::string& displayName) {
    platform::Alert alert;
    alert.message =
        paneFormat("Are you sure you want to replace “%@”?", {QString::fromStdString(displayName)}).toStdString();
    // The order matters: the result is compared with index 0, so OK must stay first.
    alert.buttons = {paneText("OK").toStdString(), VT812localizedCancelButtonTitle()};
    return platform::alerts().runModal(alert) == 0;
}

void QV220alertFailure(int64_t code, std::string_view message) {
    // The two calls differ only in the message and the text table it is looked up in; the code is
    // passed on in both.
    if (message.empty())
        VT810alertApp("", "qvdr", nullptr, code, 0, true);
    else
        VT810alertApp(message, "Localizable", nullptr, code, 0, true);
}
