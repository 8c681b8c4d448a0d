// Definition files in the user's folder are outside data: the reader must
// take any bytes without crashing, every checked accessor must keep to its
// limits, and the identities a definition lists must be found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/text.h"
#include "settings/definitions.h"
#include "sim/session.h"

namespace {

// Aborts, which the fuzzer records as a crash together with the input; unlike assert it still
// works when NDEBUG is defined.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sim::Session session;  // the running system's version comes from it
    auto d = VT834DeviceDefinition::deviceDefinitionWithBytes(
        "Fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
    // Even empty or unreadable bytes must give an object, so the accessors below run on every
    // input.
    check(d != nullptr);
    (void)d->description();
    (void)d->createDate();
    check(!d->osVersion().empty());
    check(VT834compareVersions(d->osVersion(), d->osVersion()) == 0);
    // Swapping the arguments must give the exact negative: 1 one way needs -1 the other, and 0
    // needs 0.
    check(VT834compareVersions(d->osVersion(), "10.12.3") == -VT834compareVersions("10.12.3", d->osVersion()));
    (void)d->isAvailableForCurrentOS();
    (void)d->prefersTo(nullptr);
    (void)d->prefersTo(d.get());
    if (auto n = d->name()) check(!n->empty() && platform::utf16Length(*n) <= kVT834maxNameLength);
    if (auto r = d->pointerResolution()) {
        double v = platform::doubleValue(*r);
        // A NaN fails both comparisons, so it aborts here like a number outside the limits.
        check(v >= kVT834minPointerResolution && v <= kVT834maxPointerResolution);
    }
    if (auto b = d->buttonCount()) check(*b >= 1 && *b <= kVT834maxButtonCount);
    if (auto h = d->hScrollOp()) check(*h == "Tilt" || *h == "Roll" || *h == "None");
    // A listed key may answer no name at all; a name it does answer must stay below the limit,
    // which name() above may reach.
    if (const auto* names = d->partName()) {
        check(names->size() <= kVT834maxPartNames);
        for (const auto& [key, value] : *names)
            if (auto n = d->partNameForKey(key)) check(platform::utf16Length(*n) < kVT834maxNameLength);
    }
    if (auto ops = d->deviceOps()) check(ops->size() <= kVT834maxDeviceOps);
    (void)d->localizedDeviceOps();
    if (auto acts = d->actDicList()) check(acts->size() <= kVT834maxActDics);
    (void)d->dpiValues();
    (void)d->dpiCount();
    (void)d->dpiMinValue();
    (void)d->dpiMaxValue();
    (void)d->smoothScrollSens();
    (void)d->autoWheelMode();
    if (const auto* list = d->personalities()) {
        check(list->size() <= kVT834maxPersonalities);
        for (const auto& p : *list) {
            const auto& pd = *p.dictionary();
            auto vid = VT834DeviceDefinition::vidOfPersonality(pd);
            auto pid = VT834DeviceDefinition::pidOfPersonality(pd);
            auto mid = VT834DeviceDefinition::midOfPersonality(pd);
            // personalityForVID needs all three numbers, so an entry lacking one cannot be looked
            // up and is passed over.
            if (!vid || !pid || !mid) continue;
            std::string transport = VT834DeviceDefinition::transportOfPersonality(pd).value_or("USB");
            // Any match will do, not this very entry, because two entries may list the same
            // identity. One without a transport must be found under USB.
            check(d->personalityForVID(*vid, *pid, *mid, transport) != nullptr);
            if (auto n = d->nameForVID(*vid, *pid, *mid, transport))
                check(!n->empty() && platform::utf16Length(*n) <= kVT834maxNameLength);
        }
    }
    return 0;
}
