#pragma once
// The shared library's small services: login items, folder and file lookups,
// the installed preference panes and their versions, packed version numbers,
// the previous major version's preferences file, the system settings actions
// depend on, running applications, machine facts, dictionary helpers, the
// numeric and text helpers of the value fields, and the process set-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/files.h"
#include "platform/foundation/value.h"
#include "platform/workspace/workspace.h"

namespace platform {
class Bundle;
}

// ---- Login items and files

// Appends the file to the user's login items. 8120024 without a file, 8120028
// when the list cannot be opened, 8120038 when the item is not added.
[[nodiscard]] int VT812addFileToLoginItems(const std::filesystem::path& file);
// Removes every login item whose display name, without its extension, equals
// the name without its extension; scans again while a scan removed something,
// at most five scans. It matches by name alone, so another program's item of
// the same name goes as well.
void VT812removeFileFromLoginItems(std::string_view fileName);

// The named item in the domain's folder of that kind (the folder is created
// when missing), or none where the domain has no such folder. reachable, when
// given, tells whether the item exists.
std::optional<std::filesystem::path> VT812getFileURL(platform::Domain domain, platform::Folder kind,
                                                     std::string_view name, bool* reachable = nullptr);
// The first folder of the kind over the domains (user first; it need not
// exist yet), with the component appended when one is given.
std::optional<std::filesystem::path> VT812urlForDirectory(platform::DomainMask domains, platform::Folder kind,
                                                          std::optional<std::string_view> component,
                                                          bool* reachable = nullptr);
// The folder's entries without hidden files, folders and aliases (an alias
// that cannot be resolved remains), in name order; none when the folder is
// empty or unreadable.
std::optional<std::vector<std::filesystem::path>> VT812contentsOfDirectory(const std::filesystem::path& folder);
// For a file: whether it is executable; for a folder: whether it is an "app"
// package; false for an empty path.
bool VT812isExecutableFileAtURL(const std::filesystem::path& url);

// ---- Preference panes and versions

// The first existing bundle of that name in a PreferencePanes folder, over all
// domains, the user's first.
std::optional<std::filesystem::path> VT812prefPaneURLForName(std::string_view bundleFileName);
std::optional<std::filesystem::path> VT812prefPaneURLForQuorvel();
std::optional<std::filesystem::path> VT812prefPaneURLForDriftel();
// Packed version numbers; 0 when there is no bundle.
uint32_t VT812BundleVersion(const std::filesystem::path& bundle);
uint32_t VT812BundleVersionFromProc(const platform::RunningApplication& app);
uint32_t VT812QuorvelVersion();
uint32_t VT812DriftelVersion();
// CFBundleShortVersionString of the application's bundle, none without one.
std::optional<std::string> VT812applicationVersion(const platform::RunningApplication& app);
// The packed version number of a version text, 0 when the text is not one.
uint32_t VT812versionNumberFromString(std::string_view text);
// "5.1.2", "5.1" (no maintenance digit when it is 0), "10.0a5", "5.1d1".
std::string VT812stringFromVersionNumver(uint32_t version);

// ---- The previous major version's preferences file

// The first file in the user's Preferences folder, not an alias, whose Finder
// type is 'pref' and creator 'ExAp'; none when there is none.
std::optional<std::filesystem::path> VT812rect();
// Its tracking speed and sensitivity (resource 'HnDp' 128), or 0.5 and 400.0
// when the file or the resource is missing.
inline constexpr double kVT812defaultSensitivity = 400.0;
inline constexpr double kVT812defaultTrackingSpeed = 0.5;
void VT812rectCS(const std::optional<std::filesystem::path>& file, double* sensitivity, double* trackingSpeed);

// ---- System settings

void QV812getScrollZoom(bool* enabled, int64_t* modifiers);
bool QV812scrollZoomEnabled();
bool QV812keyZoomEnabled();
// Whether shaking the mouse enlarges the cursor.
bool QV812FindMyCursorEnabled();

// ---- Running applications

std::optional<platform::RunningApplication> VT812frontmostApplication();
// Asks the last running application with the identifier to terminate; while
// the request is accepted, waits 0.3 s and asks again, at most 10 times.
void VT812terminateApp(std::string_view bundleIdentifier);

// ---- Machine facts

// The Mac's marketing name ("MacBook Pro (13-inch, 2020)"), the model
// identifier itself when the machine-attributes list has no entry, none when
// the model identifier cannot be read (the status and 8120953 are pushed).
std::optional<std::string> VT812GetModelName();
// The machine's serial number, or none.
std::optional<std::string> VT812GetMachineID();

// ---- Dictionaries

// A copy with the key set to the value (a null value or none removes it); none
// when the result is empty.
std::optional<platform::Dictionary> VT812changedDictionary(const platform::Dictionary* dictionary,
                                                           std::optional<std::string_view> key,
                                                           const platform::Value* value);
// The objects of the array that are in the collection, in array order.
platform::Array VT812intersectObjects(const platform::Array& array, const platform::Array& collection);
// The value for "<key>_<first two letters of the user's first language>",
// else for the key; null without a dictionary or key.
const platform::Value* VT812localizedValueForKey(const platform::Dictionary* dictionary, std::string_view key);

// ---- Numbers and text

// The value rounded to that many decimals, through its "%.*f" text.
double VT812round1(int digits, double value);
// The index of the single set bit of a power of two; INT64_MAX for any other value.
int64_t VT812BitIndex(uint64_t value);
// The value stepped at a decimal digit (0 whole numbers, 1 tenths), away from
// zero or towards it.
double VT812numberCounterAtDigit(int digit, bool up, double value);
// A value field's step: at the last shown decimal, ten times finer for values
// of 0.1 and less.
double VT812numberCounter(bool up, int decimals, double value);
// "A value of %g is out of range.\nAcceptable values are %g to %g." from table
// "qvdr" of the bundle (the main bundle when none is given).
platform::Error VT812speedRangeError(const platform::Bundle* bundle, double value, double minimum, double maximum);
// Percent-escaped UTF-8; everything but letters, digits and "-._~" is escaped.
std::string VT812addingPercentEscapes(std::string_view text);

// ---- Process set-up

// Empties the error stack; the pane calls it whenever it is shown, since it
// lives in a host process that outlives it.
void VT812initForPlugin();
