// Setting data arrives in files and on the pasteboard from other machines.
// The input is taken twice: as setting data as it stands (cipher and padding
// checks), and as the deciphered archive, enciphered here with the build's
// key, so that the fuzzer reaches the archive reader and the container and
// content checks behind the cipher. Whatever the readers accept must be
// writable again and read back to the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/value.h"
#include "settings/setting_files.h"
#include "sim/runtime.h"
#include "sim/session.h"

namespace {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

// Later than the seeds' creation dates, so that they pass the date check.
constexpr double kNow = 700000000.0;

sim::Session& session() {
    static sim::Session* s = [] {
        auto* made = new sim::Session;
        made->runtime().setAbsoluteTime(kNow);
        return made;
    }();
    return *s;
}

// Archive bytes compare where values cannot (a NaN is unequal to itself).
std::optional<std::string> bytesOf(const Array& content) {
    return platform::archiveRoot(Value(Dictionary{{"c", content}}));
}

void checkRewrite(std::string_view type, const Array& content) {
    auto written = VT813settingData("fuzz", "1", type, content);
    // The writer may refuse what the archive reader lets through (text that
    // is not UTF-8); what it writes must read back the same.
    if (!written) return;
    std::optional<Array> again = type == kVT813typeDevice ? VT813devDicsFromSettingData(*written)
                                                          : VT813appDicsFromSettingData(*written);
    if (!again) std::abort();
    if (bytesOf(*again) != bytesOf(content)) std::abort();
}

void readAll(const Data& data) {
    if (auto devices = VT813devDicsFromSettingData(data)) {
        if (devices->empty() || devices->size() > kVT813maxEntries || !VT813validateDevDics(*devices)) std::abort();
        checkRewrite(kVT813typeDevice, *devices);
    }
    if (auto apps = VT813appDicsFromSettingData(data)) {
        if (apps->empty() || apps->size() > kVT813maxEntries) std::abort();
        checkRewrite(kVT813typeApplication, *apps);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    session();
    const Data input(bytes, bytes + size);
    readAll(input);
    if (auto sealed = VantorelVT813::buttonWithKey(input, VT813settingKeyText())) readAll(*sealed);
    return 0;
}
