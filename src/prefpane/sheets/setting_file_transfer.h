#pragma once
// The transfer rules that the device and the application list sheets share:
// the names of the setting files they write, the writes put off until the
// panel or drag that asked for them has finished, and the file URLs of a drop.
//
// Work that follows a panel, a drag or a drop runs 0.1 s later on the main
// run loop, so that its alerts and questions do not collide with the closing
// panel. Main thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

inline constexpr char kQV220creatorName[] = "Quorvel";
inline constexpr char kQV220creatorVersion[] = "5.2.1";
inline constexpr double kQV220transferDelay = 0.1;
inline constexpr std::size_t kQV220fileNameCandidates = 100;

// "base.ext", then "base 2.ext" to "base 100.ext", every "/" as ":". A base
// name too long for the file system is shortened (at a character boundary) so
// that every candidate fits in 255 bytes.
std::vector<std::string> QV220fileNameCandidates(std::string_view baseName, std::string_view extension);
// The first candidate with no file in the folder; none when all 100 exist.
std::optional<std::string> QV220promisedFileName(const std::filesystem::path& folder, std::string_view baseName,
                                                 std::string_view extension);
// The display name of a single row when it is not empty, else the fallback.
std::string QV220baseFileName(const std::vector<std::string>& rowNames, std::string_view fallback);

class QV220SettingFileTransfer {
public:
    struct Kind {
        std::string extension;  // "qvsetting_dev"
        std::string baseName;   // "Devices", for several rows or a row without a name
    };

    explicit QV220SettingFileTransfer(Kind kind);
    ~QV220SettingFileTransfer();
    QV220SettingFileTransfer(const QV220SettingFileTransfer&) = delete;
    QV220SettingFileTransfer& operator=(const QV220SettingFileTransfer&) = delete;

    const Kind& kind() const { return kind_; }
    // The save panel's proposed name for rows of these display names.
    std::string proposedFileName(const std::vector<std::string>& rowNames) const;

    // Writes the data to the URL 0.1 s later; nothing when either is missing.
    void delayedWriteSettingData(const std::optional<platform::Data>& data,
                                 const std::optional<std::filesystem::path>& url);
    // Replaces the file at the URL in one step (the user chose it in the save
    // panel); a failure is presented as an error sheet.
    bool writeSettingData(const platform::Data& data, const std::filesystem::path& url);

    // The name of the promised file in the destination folder (rows of these
    // display names); the write follows 0.1 s later. None, and nothing written,
    // without data or when every candidate exists.
    std::optional<std::string> namesOfPromisedFiles(const std::filesystem::path& folder,
                                                    const std::optional<platform::Data>& data,
                                                    const std::vector<std::string>& rowNames);
    // Writes a promised file at once, never over another file: a name taken
    // since it was chosen gives way to the next free candidate. The file
    // written, or none (the failure presented as an error sheet).
    std::optional<std::filesystem::path> writePromisedFile(const platform::Data& data,
                                                           const std::filesystem::path& folder,
                                                           const std::vector<std::string>& rowNames);

    // Runs the work 0.1 s later; a new request for the same work replaces a
    // pending one.
    void performLater(const std::string& work, std::function<void()> fn);
    // Forgets every pending request (the sheet's owner goes).
    void cancelPending();

private:
    void presentWriteFailure(const std::filesystem::path& url, std::string_view reason);

    Kind kind_;
};

// An informational sheet alert on the key window.
void QV220sheetAlert(const std::string& message);
// An error alert for a failure that the pane survives: the code goes onto
// the error stack, which the alert shows under the message ("An error
// occurred." when none is given).
void QV220alertFailure(int64_t code, std::string_view message = "");
// The application-modal question "Are you sure you want to replace “%@”?"
// with OK and Cancel; true for OK.
bool QV220confirmReplace(const std::string& displayName);
