#pragma once
// Setting files: the settings of devices or of applications as exchanged
// between machines, between this product and its sibling, and through the
// pasteboard. The data is a container dictionary (version, type, content,
// origin) in a keyed archive, enciphered with AES-256 (ECB, PKCS#7 padding)
// under a key text that every exchanging program shares.
//
// The cipher only keeps casual eyes off the files: the key is in every copy
// of the program. Deciphered data is therefore as untrusted as any file, and
// every reader here checks it before handing it on. Main thread only; no
// function reports an error code, every failure answers none (or false).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

class VT802DeviceClass;
class VT803AppClass;
class VT804ActionClass;
class VT805CursorSpeedClass;

inline constexpr char kVT813typeDevice[] = "Device";
inline constexpr char kVT813typeApplication[] = "Application";
inline constexpr char kVT813devFileExtension[] = "qvsetting_dev";
inline constexpr char kVT813appFileExtension[] = "qvsetting_app";
inline constexpr char kVT813appPasteboardType[] = "vantorel.qvsetting.app";

// Container keys and limits.
inline constexpr char kVT813versionKey[] = "Version";
inline constexpr char kVT813typeKey[] = "Type";
inline constexpr char kVT813contentKey[] = "Content";
inline constexpr char kVT813creatorKey[] = "Creator";
inline constexpr char kVT813creatorVerKey[] = "CreatorVer";
inline constexpr char kVT813creationDateKey[] = "Creation Date";
inline constexpr double kVT813version = 1.1;  // written, and the newest read
inline constexpr std::size_t kVT813maxEntries = 100;

// The key text of this build (24 ASCII characters, a build setting).
std::string_view VT813settingKeyText();

// The two cipher operations on data. The key text is encoded as UTF-8 into a
// 32-byte key padded with zero bytes (a longer text is cut at 32 bytes).
namespace VantorelVT813 {
// Enciphered: the length rounded up to the next multiple of 16 (a whole
// block of padding when it already is one); none when the cipher fails.
std::optional<platform::Data> buttonWithKey(const platform::Data& data, std::string_view keyText);
// Deciphered; none for a length that is not a positive multiple of 16 and
// for bad padding (which is how another key or damage usually shows).
std::optional<platform::Data> cellWithKey(const platform::Data& data, std::string_view keyText);
}  // namespace VantorelVT813

// Setting data of the type holding the content. None for fewer than 1 or
// more than 100 entries, for content that cannot be archived, and for
// "Device" or "Application" content that the readers below would refuse.
// Creator and creator version are left out when none.
std::optional<platform::Data> VT813settingData(const std::optional<std::string>& creator,
                                               const std::optional<std::string>& creatorVersion, std::string_view type,
                                               const platform::Array& content);
// The content after the container checks (version, type, creation date not
// in the future, 1 to 100 entries), or none. creationDate receives the date,
// the reference date (0) when the container has none.
std::optional<platform::Array> VT813contentFromSettingData(const platform::Data& data, std::string_view type,
                                                           platform::Date* creationDate = nullptr);

// ---- Devices

std::optional<platform::Data> VT813devSettingDataWithDevDics(const std::optional<std::string>& creator,
                                                             const std::optional<std::string>& creatorVersion,
                                                             const platform::Array& devDics);
std::optional<platform::Data> VT813devSettingDataWithDevices(const std::optional<std::string>& creator,
                                                             const std::optional<std::string>& creatorVersion,
                                                             const std::vector<VT802DeviceClass*>& devices);
// Their device dictionaries in the order given, empty ones left out.
platform::Array VT813devDicsFromDevices(const std::vector<VT802DeviceClass*>& devices);
std::optional<platform::Array> VT813devDicsFromSettingData(const platform::Data& data,
                                                           platform::Date* creationDate = nullptr);
std::optional<platform::Array> VT813devDicsFromFile(const std::filesystem::path& file,
                                                    platform::Date* creationDate = nullptr);
// Not empty; every entry a dictionary passing deviceValidate; identities
// (deviceIndex) pairwise different.
bool VT813validateDevDics(const platform::Array& list);
bool VT813isDevSettingDataFile(const std::filesystem::path& url);

// ---- Applications (the list checks are in content_checks.h)

// The dictionaries are written in the application order.
std::optional<platform::Data> VT813appSettingDataWithAppDics(const std::optional<std::string>& creator,
                                                             const std::optional<std::string>& creatorVersion,
                                                             const platform::Array& appDics);
std::optional<platform::Data> VT813appSettingDataWithApplications(const std::optional<std::string>& creator,
                                                                  const std::optional<std::string>& creatorVersion,
                                                                  const std::vector<VT803AppClass*>& applications);
// Their application dictionaries in the application order, empty ones left out.
platform::Array VT813appDicsFromApplications(const std::vector<VT803AppClass*>& applications);
// Checked (no default application required) and in the application order.
std::optional<platform::Array> VT813appDicsFromSettingData(const platform::Data& data,
                                                           platform::Date* creationDate = nullptr);
std::optional<platform::Array> VT813appDicsFromFile(const std::filesystem::path& file,
                                                    platform::Date* creationDate = nullptr);
bool VT813isAppSettingDataFile(const std::filesystem::path& url);

// ---- Actions and cursor speeds

// Act dictionaries of the actions that are not purgeable, empty ones left
// out, by button, then scroll index, then modifier bits.
platform::Array VT813actDicsFromActions(const std::vector<VT804ActionClass*>& actions);
// Cursor-speed dictionaries by index, empty ones left out.
platform::Array VT813csDicsFromCursorSpeeds(const std::vector<VT805CursorSpeedClass*>& cursorSpeeds);
