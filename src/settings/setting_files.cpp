/*
 * Turns lists of setting dictionaries into enciphered data and back. Writing checks the list,
 * wraps it in a dated container, archives that and enciphers it; reading undoes these steps and
 * checks size, text, container and content on the way. The device and application functions are
 * layers over the shared pair VT813settingData and VT813contentFromSettingData, and application
 * lists are put in order in both directions. The action and cursor-speed functions stop at the
 * sorted dictionary lists and encipher nothing.
 */
#include "settings/setting_files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <set>

#include "platform/foundation/files.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/content_checks.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

#ifndef QV_SETTING_FILE_KEY
#error "QV_SETTING_FILE_KEY is set by src/CMakeLists.txt"
#endif

namespace {

constexpr std::string_view kKeyText = QV_SETTING_FILE_KEY;

constexpr bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
    return true;
}
// Tested while compiling, so a key text of the wrong length stops the build instead of being
// padded or cut unnoticed. The 24 characters fill the first 24 bytes of the 32-byte key and the
// other 8 stay zero.
static_assert(kKeyText.size() == 24 && isAscii(kKeyText), "QV_SETTING_FILE_KEY must be 24 printable ASCII characters");

// The largest setting data accepted: an archive at its limit plus padding.
constexpr std::size_t kMaxSettingDataBytes = platform::kMaxArchiveBytes + 16;

// Lets the unique_ptr in aes256Ecb release the context on each of its early returns.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Does both directions with the same calls; encipher alone picks which. A failure at any step
// answers none, and the partly filled buffer is dropped.
std::optional<Data> aes256Ecb(const Data& input, std::string_view keyText, bool encipher) {
    // OpenSSL takes and returns lengths as int. The margin of 32 keeps the cast below exact and
    // leaves room for the padding block.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 32) return std::nullopt;
    std::array<unsigned char, 32> key{};
    std::copy_n(keyText.begin(), std::min(keyText.size(), key.size()), key.begin());
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encipher ? 1 : 0) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // One block more than the input covers the padding: 20 bytes encipher to 32 and 16 bytes also
    // to 32, both within the buffer.
    Data out(input.size() + 16);
    int written = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Writes behind what the update produced. When deciphering, this is the step that checks the
    // padding and strips it, so the output of the update alone is neither complete nor verified.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::nullopt;
    // Cuts the buffer to what was really written. Deciphering 32 bytes that hold 20 gives 16 from
    // the update and 4 from the final step, so 48 bytes shrink to 20.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

// The extension of a path includes its dot, hence the size plus one and the comparison from
// position 1. The size test comes first, so a name without an extension never reaches the
// comparison, which would throw for a start past the end. Case matters.
bool hasExtension(const fs::path& url, std::string_view extension) {
    const std::string ext = url.extension().string();
    return ext.size() == extension.size() + 1 && ext.compare(1, std::string::npos, extension) == 0;
}

// The content checks that the typed readers apply, so that the writer
// refuses what they would refuse.
bool contentPassesReader(std::string_view type, const Array& content) {
    // The false asks for no default application, the same argument the application reader passes;
    // the two calls have to stay alike. A type other than these two has no list check and passes.
    if (type == kVT813typeDevice) return VT813validateDevDics(content);
    if (type == kVT813typeApplication) return VT813validateAppDics(content, false);
    return true;
}

void sortAppDics(Array& list) {
    std::stable_sort(list.begin(), list.end(), [](const Value& a, const Value& b) {
        const Dictionary* da = a.dictionary();
        const Dictionary* db = b.dictionary();
        // Entries that are not dictionaries go behind all that are and rank as equal among
        // themselves, which gives the sort a consistent order. They can turn up because the writer
        // sorts before the list is checked.
        if (!da || !db) return da != nullptr && db == nullptr;
        return VT803AppClass::appDicLess(*da, *db);
    });
}

// Every text of the data, keys included, is well-formed UTF-8 without a NUL:
// the store and the property-list writer keep no other text, so content
// holding one would be imported and then make every later save fail.
bool textIsStorable(const Value& v) {
    auto storable = [](const std::string& s) { return s.find('\0') == std::string::npos && platform::isValidUtf8(s); };
    if (const std::string* s = v.string()) return storable(*s);
    // Recurses into arrays and dictionaries, so one bad text at any depth refuses the whole value.
    // Values that hold no text pass at the end.
    if (const Array* a = v.array()) return std::all_of(a->begin(), a->end(), textIsStorable);
    if (const Dictionary* d = v.dictionary())
        return std::all_of(d->begin(), d->end(),
                           [&](const auto& kv) { return storable(kv.first) && textIsStorable(kv.second); });
    return true;
}

std::optional<Data> fileBytes(const fs::path& file) { return platform::readFileBytes(file, kMaxSettingDataBytes); }

}  // namespace

std::string_view VT813settingKeyText() { return kKeyText; }

namespace VantorelVT813 {

std::optional<Data> buttonWithKey(const Data& data, std::string_view keyText) { return aes256Ecb(data, keyText, true); }

std::optional<Data> cellWithKey(const Data& data, std::string_view keyText) {
    // Padded data is made of whole blocks and has at least one, since even empty input gains 16
    // bytes of padding. Other lengths are refused before any cipher work.
    if (data.empty() || data.size() % 16 != 0) return std::nullopt;
    return aes256Ecb(data, keyText, false);
}

}  // namespace VantorelVT813

std::optional<Data> VT813settingData(const std::optional<std::string>& creator,
                                     const std::optional<std::string>& creatorVersion, std::string_view type,
                                     const Array& content) {
    if (content.empty() || content.size() > kVT813maxEntries) return std::nullopt;
    // Data the readers would refuse is never written: the user would be told
    // the export worked and find the file unreadable later.
    if (!contentPassesReader(type, content)) return std::nullopt;
    Dictionary container;
    container[kVT813versionKey] = kVT813version;
    container[kVT813typeKey] = std::string(type);
    container[kVT813contentKey] = content;
    if (creator) container[kVT813creatorKey] = *creator;
    if (creatorVersion) container[kVT813creatorVerKey] = *creatorVersion;
    // Readers refuse a date later than their own clock, so a file opened on a machine whose clock
    // runs an hour behind is refused there until that hour has passed.
    container[kVT813creationDateKey] = Date{platform::clock().absoluteTime()};
    auto archive = platform::archiveRoot(Value(std::move(container)));
    if (!archive) return std::nullopt;
    return VantorelVT813::buttonWithKey(Data(archive->begin(), archive->end()), VT813settingKeyText());
}

// Goes from the cheapest check to the more costly ones, and each step relies on the one before:
// size, decipher, unarchive, text, then the container's fields. The check of the entries
// themselves is left to the typed readers that call this.
std::optional<Array> VT813contentFromSettingData(const Data& data, std::string_view type, Date* creationDate) {
    if (data.size() > kMaxSettingDataBytes) return std::nullopt;
    auto plain = VantorelVT813::cellWithKey(data, VT813settingKeyText());
    // Correctly padded data can still decipher to nothing, which leaves no archive to read.
    if (!plain || plain->empty()) return std::nullopt;
    auto root = platform::unarchiveRoot(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    // Covers the whole container, so a bad text in the creator entry refuses the data too,
    // although creator and creator version are not read here.
    if (!root || !root->dictionary() || !textIsStorable(*root)) return std::nullopt;
    const Dictionary& container = *root->dictionary();

    // Written as "not above": a NaN fails as well.
    const double version = platform::realAt(container, kVT813versionKey).value_or(0.0);
    // A missing version becomes 0.0 and is refused by the first test. With 1.1 as the newest, 1.0
    // passes and 1.2 does not.
    if (version == 0.0 || !(version <= kVT813version)) return std::nullopt;
    const std::string* storedType = platform::stringAt(container, kVT813typeKey);
    if (!storedType || *storedType != type) return std::nullopt;
    const Date date = platform::dateAt(container, kVT813creationDateKey).value_or(Date{0});
    // The same form as the version test, so a NaN date is refused here too. A container without a
    // date has 0 and is compared like any other.
    if (!(date.seconds <= platform::clock().absoluteTime())) return std::nullopt;
    const Array* content = platform::arrayAt(container, kVT813contentKey);
    if (!content || content->empty() || content->size() > kVT813maxEntries) return std::nullopt;

    // Written only after the container checks have passed. A typed reader may still refuse the
    // entries afterwards, so a caller should go by the returned list and not by the date.
    if (creationDate) *creationDate = date;
    // Returned as a copy, because content points into root, which ends with this function.
    return *content;
}

// ---- Devices

std::optional<Data> VT813devSettingDataWithDevDics(const std::optional<std::string>& creator,
                                                   const std::optional<std::string>& creatorVersion,
                                                   const Array& devDics) {
    return VT813settingData(creator, creatorVersion, kVT813typeDevice, devDics);
}

std::optional<Data> VT813devSettingDataWithDevices(const std::optional<std::string>& creator,
                                                   const std::optional<std::string>& creatorVersion,
                                                   const std::vector<VT802DeviceClass*>& devices) {
    return VT813devSettingDataWithDevDics(creator, creatorVersion, VT813devDicsFromDevices(devices));
}

Array VT813devDicsFromDevices(const std::vector<VT802DeviceClass*>& devices) {
    Array out;
    for (const VT802DeviceClass* device : devices) {
        // Null pointers are skipped. If nothing is left in the end, the empty list makes
        // VT813settingData answer none.
        if (!device) continue;
        Dictionary d = device->devDic();
        if (!d.empty()) out.emplace_back(std::move(d));
    }
    return out;
}

std::optional<Array> VT813devDicsFromSettingData(const Data& data, Date* creationDate) {
    auto content = VT813contentFromSettingData(data, kVT813typeDevice, creationDate);
    if (!content || !VT813validateDevDics(*content)) return std::nullopt;
    return content;
}

std::optional<Array> VT813devDicsFromFile(const fs::path& file, Date* creationDate) {
    auto bytes = fileBytes(file);
    if (!bytes) return std::nullopt;
    return VT813devDicsFromSettingData(*bytes, creationDate);
}

bool VT813validateDevDics(const Array& list) {
    if (list.empty()) return false;
    std::set<std::string> identities;
    for (const Value& entry : list) {
        const Dictionary* d = entry.dictionary();
        if (!d || !VT802::deviceValidate(*d)) return false;
        // The insertion reports false for an identity already seen, so two entries for one device
        // refuse the whole list instead of one silently winning. The identity is taken only from a
        // dictionary that has passed deviceValidate.
        if (!identities.insert(VT802::deviceIndex(*d)).second) return false;
    }
    return true;
}

// Judges by the name alone; the file is not opened, so a match says nothing about its content.
bool VT813isDevSettingDataFile(const fs::path& url) { return hasExtension(url, kVT813devFileExtension); }

// ---- Applications

std::optional<Data> VT813appSettingDataWithAppDics(const std::optional<std::string>& creator,
                                                   const std::optional<std::string>& creatorVersion,
                                                   const Array& appDics) {
    // Sorts a copy, as the caller's list must stay as it is. The order is settled before
    // VT813settingData checks and archives the list.
    Array sorted = appDics;
    sortAppDics(sorted);
    return VT813settingData(creator, creatorVersion, kVT813typeApplication, sorted);
}

std::optional<Data> VT813appSettingDataWithApplications(const std::optional<std::string>& creator,
                                                        const std::optional<std::string>& creatorVersion,
                                                        const std::vector<VT803AppClass*>& applications) {
    return VT813appSettingDataWithAppDics(creator, creatorVersion, VT813appDicsFromApplications(applications));
}

Array VT813appDicsFromApplications(const std::vector<VT803AppClass*>& applications) {
    std::vector<const VT803AppClass*> sorted;
    for (const VT803AppClass* a : applications)
        if (a) sorted.push_back(a);
    // Orders the objects before their dictionaries are made. On the way to a file,
    // VT813appSettingDataWithAppDics sorts again by the dictionaries; both sorts are stable, so
    // entries that compare equal keep their relative places.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VT803AppClass* a, const VT803AppClass* b) { return VT803AppClass::appLess(*a, *b); });
    Array out;
    for (const VT803AppClass* a : sorted) {
        Dictionary d = a->appDic();
        // A default application that stores nothing still has to travel: a
        // device's list without one fails the reader's check, so dropping it
        // would make every untouched device impossible to export.
        if (!d.empty() || a->isDefault()) out.emplace_back(std::move(d));
    }
    return out;
}

std::optional<Array> VT813appDicsFromSettingData(const Data& data, Date* creationDate) {
    auto content = VT813contentFromSettingData(data, kVT813typeApplication, creationDate);
    if (!content || !VT813validateAppDics(*content, false)) return std::nullopt;
    // Sorted again after reading, since the order inside the data depends on the program that
    // wrote it. The check comes first, so only dictionaries reach the sort.
    sortAppDics(*content);
    return content;
}

std::optional<Array> VT813appDicsFromFile(const fs::path& file, Date* creationDate) {
    auto bytes = fileBytes(file);
    if (!bytes) return std::nullopt;
    return VT813appDicsFromSettingData(*bytes, creationDate);
}

bool VT813isAppSettingDataFile(const fs::path& url) { return hasExtension(url, kVT813appFileExtension); }

// ---- Actions and cursor speeds

Array VT813actDicsFromActions(const std::vector<VT804ActionClass*>& actions) {
    std::vector<const VT804ActionClass*> list;
    for (const VT804ActionClass* a : actions)
        if (a && !a->isPurgeable()) list.push_back(a);
    std::stable_sort(list.begin(), list.end(), [](const VT804ActionClass* a, const VT804ActionClass* b) {
        // A later key decides only when the earlier ones are equal: button 3 with scroll index 1
        // comes before button 4 with scroll index 0, whatever their modifier bits.
        if (a->buttonVal() != b->buttonVal()) return a->buttonVal() < b->buttonVal();
        if (a->scrollIX() != b->scrollIX()) return a->scrollIX() < b->scrollIX();
        return a->modkeysVal() < b->modkeysVal();
    });
    Array out;
    for (const VT804ActionClass* a : list) {
        Dictionary d = a->actDic();
        if (!d.empty()) out.emplace_back(std::move(d));
    }
    return out;
}

Array VT813csDicsFromCursorSpeeds(const std::vector<VT805CursorSpeedClass*>& cursorSpeeds) {
    std::vector<const VT805CursorSpeedClass*> list;
    for (const VT805CursorSpeedClass* c : cursorSpeeds)
        if (c) list.push_back(c);
    // Speeds with the same index are all kept, in the order given; duplicates are not merged here.
    std::stable_sort(list.begin(), list.end(), [](const VT805CursorSpeedClass* a, const VT805CursorSpeedClass* b) {
        return a->indexValue() < b->indexValue();
    });
    Array out;
    for (const VT805CursorSpeedClass* c : list) {
        Dictionary d = c->csDic();
        if (!d.empty()) out.emplace_back(std::move(d));
    }
    return out;
}
