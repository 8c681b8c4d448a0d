#pragma once
// Device definitions: read-only property-list files that describe one
// product each (the identities it covers, its name, buttons, resolution,
// horizontal-scroll option, part names, default actions, device operations
// and DPI data). They come from the "Device Definitions" folder of the
// shared settings folder, then from the product's pane bundle, then from the
// sibling's; a file hides same-named files of later folders. Applying a
// definition copies its fixed values into a Device record and links it.
// Main thread only.
//
// Definition files are outside data: every accessor checks the type and the
// limits of its key and answers none for anything else.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/hid/registry.h"
#include "settings/store.h"

class VT802DeviceClass;

inline constexpr char kVT834folderName[] = "Device Definitions";
inline constexpr char kVT834fileExtension[] = "xml";
inline constexpr char kVT834defaultOSVersion[] = "10.0";
// Larger files are not read (they yield a definition without content).
inline constexpr std::size_t kVT834maxFileBytes = 4u << 20;

// The limits of the key table.
inline constexpr std::size_t kVT834maxNameLength = 100;  // UTF-16 units
inline constexpr std::size_t kVT834maxPersonalities = 99;
inline constexpr std::size_t kVT834maxPartNames = 49;
inline constexpr std::size_t kVT834maxDeviceOps = 19;
inline constexpr std::size_t kVT834maxActDics = 49;
inline constexpr double kVT834minPointerResolution = 10;
inline constexpr double kVT834maxPointerResolution = 2000;
inline constexpr int64_t kVT834maxButtonCount = 32;

class VT834DeviceDefinition {
public:
    // The definition of a file: none when the name without its extension is
    // empty. A file that is not a readable dictionary still gives one,
    // without content.
    static std::shared_ptr<const VT834DeviceDefinition> deviceDefinitionWithURL(const std::filesystem::path& url);
    // The same from a file's bytes (what the file reader does after reading).
    static std::shared_ptr<const VT834DeviceDefinition> deviceDefinitionWithBytes(std::string fileName,
                                                                                  std::string_view bytes);
    VT834DeviceDefinition(std::string fileName, std::optional<platform::Dictionary> content);

    const std::string& fileName() const { return fileName_; }
    // None for a file that was not a readable dictionary.
    const platform::Dictionary* content() const { return content_ ? &*content_ : nullptr; }
    std::string description() const;
    // Definitions are equal when their file names are.
    bool isEqual(const VT834DeviceDefinition& other) const { return fileName_ == other.fileName_; }
    std::size_t hash() const;

    // The raw value of a key, null when absent.
    const platform::Value* objectForKey(std::string_view key) const;

    // --- checked accessors (none for an absent, mistyped or out-of-range value)
    platform::Date createDate() const;  // absent: 2001-01-01 00:00:00 UTC
    std::string osVersion() const;      // absent or empty: "10.0"
    // The product's own name, the localised key first, 1 to 100 units.
    std::optional<std::string> name() const;
    std::optional<std::string> pointerResolution() const;  // text of 10 to 2000
    std::optional<int64_t> buttonCount() const;            // 1 to 32
    std::optional<std::string> hScrollOp() const;          // "Tilt", "Roll", "None"
    const platform::Dictionary* partName() const;          // at most 49 entries
    // The name of one part ("1" to "32" or a scroll name), the localised key
    // first; none when empty, not a text or 100 units or longer.
    std::optional<std::string> partNameForKey(std::string_view key) const;
    std::optional<std::vector<std::string>> deviceOps() const;  // at most 19
    // The localised titles when the localised list has entries, else deviceOps.
    std::optional<std::vector<std::string>> localizedDeviceOps() const;
    // At most 49 act dictionaries as a set: later duplicates are left out.
    std::optional<platform::Array> actDicList() const;
    const platform::Array* personalities() const;  // at most 99 dictionaries

    // Typed readings of the DPI and wheel keys that the device options read.
    // A list whose entries are not {"value": integer >= 0, "default":
    // boolean (optional)} dictionaries is none as a whole.
    std::optional<platform::Array> dpiValues() const;
    std::optional<int64_t> dpiCount() const;     // >= 0; the caller caps it at 20
    std::optional<int64_t> dpiMinValue() const;  // >= 0
    std::optional<int64_t> dpiMaxValue() const;  // >= 0; the caller caps it at 30000
    double smoothScrollSens() const;             // 0 when absent
    bool autoWheelMode() const;                  // "Logitech autoWheelMode"

    // The product name for an identity: the matching personality's name,
    // else the definition's; none when neither is usable.
    std::optional<std::string> nameForVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                          std::string_view transport) const;
    // The first personality with equal ids whose transport is absent, empty
    // or equal; none without one.
    const platform::Dictionary* personalityForVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                                  std::string_view transport) const;
    // Whether the running system is at least osVersion (numeric comparison).
    bool isAvailableForCurrentOS() const;
    // Whether this definition beats the other (none: YES): the later
    // createDate, then on equal dates the higher osVersion.
    bool prefersTo(const VT834DeviceDefinition* other) const;

    // Personality readings; a missing or mistyped id reads 0, a value that
    // is no 32-bit id reads none.
    static std::optional<uint32_t> vidOfPersonality(const platform::Dictionary& personality);
    static std::optional<uint32_t> pidOfPersonality(const platform::Dictionary& personality);
    static std::optional<uint32_t> midOfPersonality(const platform::Dictionary& personality);
    static std::optional<std::string> transportOfPersonality(const platform::Dictionary& personality);
    // The localised name of 1 to 100 units, else none.
    static std::optional<std::string> nameOfPersonality(const platform::Dictionary& personality);

private:
    std::string fileName_;
    std::optional<platform::Dictionary> content_;
};

using VT834Definition = std::shared_ptr<const VT834DeviceDefinition>;

// A set of definitions, at most one per file name, kept in the order they
// were added (the walk order of every lookup, so that a full tie is decided
// the same way on every run).
class VT834DeviceDefinitionSet {
public:
    // Adds the definition unless one of the same file name is already held;
    // answers whether it was added.
    bool add(VT834Definition definition);
    bool contains(std::string_view fileName) const;
    const std::vector<VT834Definition>& definitions() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    void removeUnavailable();

private:
    std::vector<VT834Definition> items_;
};

// The three definition folders in order of precedence: the shared settings
// folder's (created when missing), the product pane's and the sibling pane's
// (those two only when the pane is installed).
std::vector<std::filesystem::path> VT834deviceDefFolders();
// The usable definitions of every folder, read anew on each call; none when
// there is none.
std::optional<VT834DeviceDefinitionSet> VT834deviceDefList();
// The definitions of the folder's "xml" files (hidden files, folders and
// aliases left out).
VT834DeviceDefinitionSet VT834deviceDefsInDirectory(const std::filesystem::path& folder);
// The best definition of the set for the identity, or none.
VT834Definition VT834deviceDefFromList(const VT834DeviceDefinitionSet* list, uint32_t vendorID, uint32_t productID,
                                       uint32_t modelID, std::string_view transport);
VT834Definition VT834deviceDef(uint32_t vendorID, uint32_t productID, uint32_t modelID, std::string_view transport);

// A new Device record for a newly seen device, with its favourites, its
// default application, the definition's product name and the definition;
// none after a pushed failure (7140118, 7140121, 7140124), in which case no
// part of the record is left in the context.
VT802DeviceClass* QV714insertDefinedDevice(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                           const std::string& transport, platform::IOObject registry, VT814Context* moc,
                                           double sensitivity, double acceleration);
// Copies the definition's valid resolution, button count and
// horizontal-scroll option into the record where they differ, links the
// definition and drops the record's cached base action list. Nothing happens
// when either is none.
void QV714applyDeviceDefinition(VT802DeviceClass* device, const VT834Definition& definition);
// Applies the best definition for the record's stored identity; a record
// without one is left as it is.
void QV714searchAndApplyDeviceDefinition(VT802DeviceClass* device);

// Numeric comparison of version texts: digit runs compare by value
// ("10.10" > "10.9"), everything else by character; a text that is a prefix
// of the other is the smaller ("10.12" < "10.12.0"). Answers -1, 0 or 1.
int VT834compareVersions(std::string_view a, std::string_view b);
