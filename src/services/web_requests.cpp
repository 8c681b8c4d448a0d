/*
 * Builds and sends two requests. The upload puts a device's identity for totals, the machine, the
 * system version and the selected cursor speed into one query string and sends it without waiting.
 * The version check blocks, parses the answer as a property list of file names, cuts each name
 * down to its version text and keeps the highest packed number. Both take their base URL from
 * VT836baseURL, and a failure shows up only as 0 from the version check.
 */
#include "services/web_requests.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "platform/foundation/defaults.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"
#include "platform/net/http.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/facts.h"
#include "services/command_channel.h"
#include "services/utilities.h"
#include "services/web_identity.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

namespace {

constexpr uint32_t kFinalStage = 0x80;

// The longest prefix of whole characters within the UTF-16 budget.
std::string utf16Prefix(std::string_view text, size_t units) {
    if (platform::utf16Length(text) <= units) return std::string(text);
    // Halves the byte range, with a prefix of fits bytes known to be within the budget and one of
    // tooLong bytes known to exceed it. For 150 ASCII characters and 100 units it tries 75, 112,
    // 93, 102, 97, 99, 100 and 101 and ends with fits at 100.
    size_t fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const size_t mid = fits + (tooLong - fits) / 2;
        if (platform::utf16Length(platform::truncateUtf8(text, mid)) <= units)
            fits = mid;
        else
            tooLong = mid;
    }
    return platform::truncateUtf8(text, fits);
}

// The number a stored "%g" text spells, written again as "%g".
std::string figure(const std::string* text) { return platform::formatG(text ? platform::doubleValue(*text) : 0.0); }

// The name without the extension of its last path component ("Quorvel5.1.dmg"
// gives "Quorvel5.1"; a leading dot starts no extension).
std::string_view withoutExtension(std::string_view name) {
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and start at 4, so
    // the name is returned whole.
    if (dot == std::string_view::npos || dot <= start) return name;
    return name.substr(0, dot);
}

// U8_NEXT and U8_PREV give a negative value for malformed UTF-8; it counts as no letter, so
// trimming stops there.
bool isLetter(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

// Without the letters (and combining marks) at either end.
std::string_view trimLetters(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isLetter(c)) break;
        begin = next;
    }
    // The back is trimmed only down to begin, so a text of letters alone gives an empty view.
    // Letters between digits stay: "Quorvel5.1d1" gives "5.1d1".
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (!isLetter(c)) break;
        end = previous;
    }
    return text.substr(size_t(begin), size_t(end - begin));
}

std::string uploadURL(const VT802DeviceClass& device, std::string_view applicationCode) {
    uint32_t vendorID = 0, productID = 0, modelID = 0;
    std::string transport;
    VT836deviceIDForWebTotaling(device, &vendorID, &productID, &modelID, &transport);
    const platform::SystemVersion os = platform::facts().systemVersion();
    const VT805CursorSpeedClass* speed = device.selectedCursorSpeed();
    const std::optional<std::string> sensitivity = speed ? speed->sensitivityDisplay() : std::nullopt;

    std::string url = VT836baseURL(kVT836uploadBaseURLKey) + "/driftel/xml/setting.php";
    url += "?VID=" + std::to_string(vendorID);
    url += "&PID=" + std::to_string(productID);
    url += "&MID=" + std::to_string(modelID);
    url += "&Tra=" + VT812addingPercentEscapes(transport);
    // Shortened before it is escaped, since a cut afterwards could split a "%XX" sequence.
    url += "&Dev=" + VT812addingPercentEscapes(utf16Prefix(device.displayName(), kVT836maxDeviceName));
    // Already percent-escaped by VT836machineIDFrom; escaping it again would turn each "%" into
    // "%25".
    url += "&Mac=" + VT836machineID();
    // Two decimal digits each for minor and bugfix: 10.15.7 becomes 101507.
    url += "&OSV=" + std::to_string(os.major * 10000 + os.minor * 100 + os.bugfix);
    url += "&App=" + utf16Prefix(applicationCode, kVT836maxApplicationCode);
    url += "&Acc=" + figure(speed ? speed->value("trackingSpeed").string() : nullptr);
    url += "&Sen=" + figure(sensitivity ? &*sensitivity : nullptr);
    return url;
}

}  // namespace

std::string VT836baseURL(std::string_view key) {
    const std::optional<platform::Value> value = platform::defaults::get(key, kQV724agentBundleIdentifier);
    const std::string* text = value ? value->string() : nullptr;
    std::string url = text && !text->empty() ? *text : std::string(kVT836defaultBaseURL);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void VT836uploadCursorSpeedFromApp(const VT802DeviceClass& device, std::string_view applicationCode) {
    // The URL is finished before send is called, so the request holds no reference to the device.
    platform::http().send({uploadURL(device, applicationCode), kVT836uploadTimeout}, platform::mainLoop(), nullptr);
}

uint32_t VT812getHostVersion(std::string_view applicationName, bool includePrereleases) {
    const std::string url = VT836baseURL(kVT836updateBaseURLKey) +
                            "/driftel/xml/file.php?app=" + std::string(applicationName);
    const platform::HttpResponse response = platform::http().sendSync({url, kVT812hostVersionTimeout});
    if (!response.succeeded()) return 0;
    const std::optional<platform::Value> answer = platform::parsePlist(response.body);
    const platform::Array* names = answer ? answer->array() : nullptr;
    if (!names) return 0;
    uint32_t newest = 0;
    for (const platform::Value& entry : *names) {
        const std::string* name = entry.string();
        if (!name) continue;
        const uint32_t version = VT812versionNumberFromString(trimLetters(withoutExtension(*name)));
        if (version == 0) continue;
        // Bits 8 to 15 of the packed number hold the stage; anything but 0x80 there is skipped
        // unless pre-releases are wanted.
        if (!includePrereleases && ((version >> 8) & 0xFF) != kFinalStage) continue;
        newest = std::max(newest, version);
    }
    return newest;
}
