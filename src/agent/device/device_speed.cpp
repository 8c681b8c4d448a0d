/*
 * Sets and restores the pointer and scroll speed of one mouse over two paths, registry entries and
 * service clients. A call for the whole device goes to the path whose list is filled, a list
 * method visits the items, and the item methods decide by the selected cursor speed and
 * actionEnabled what to write. What was applied is kept in curCursorSens and the curScroll fields,
 * so that a repeated scroll request ends early. Enable cursor speed before scroll speed, because
 * registry scroll writes read curCursorSens.
 */
#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "agent/device/mouse.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "services/registry_speed.h"
#include "services/service_speed.h"
#include "services/utilities.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"

using namespace platform;
using mouse_detail::push;

// A failed speed write (a refused property, a device gone between the event
// and the write, a stored value out of range) is pushed and the device goes
// on with what it has: none of these is a fault of the program.

namespace {

// The sibling product keeps scroll speed itself from version 2.0.0 on.
bool isOldSibling(uint32_t drVersion) { return drVersion <= 0x01FFFFFF; }

// Scheduling and cancelling both build their key here, so the two match; the mouse in it keeps one
// device's cancel from dropping another's waiting call.
PerformKey cursorSpeedKey(const MouseClass* mouse) { return {mouse, "setCursorSpeedOnTimer", Value()}; }

// Runs one step on every item and answers code on the first failure, after
// pushing what that step answered; every item is visited.
template <class Items, class Step>
int forEach(const Items& items, int code, Step&& step) {
    int first = 0;
    // If three items answer 0, 5 and 7, the 5 is pushed and code is answered; the 7 is not pushed.
    // An empty list answers 0.
    for (const auto& item : items)
        if (int s = step(item); s && !first) first = VT810failed(s, code);
    return first;
}

// Read speed only while off is false. A missing device or selection forces off, but a disabled
// device keeps its selected speed here.
struct Favourite {
    bool off = true;
    VT805CursorSpeedClass* speed = nullptr;
};

Favourite favouriteOf(const VT802DeviceClass* device) {
    Favourite f;
    if (!device) return f;
    f.off = device->value("cursorSpeedDisabled").boolean().value_or(false);
    f.speed = device->selectedCursorSpeed();
    if (!f.speed) f.off = true;
    return f;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

int MouseClass::enableCursorSpeed(uint32_t v) {
    // A failure on the registry path does not stop the client path, but its code wins: if both
    // fail, 4001382 is answered. Empty lists count as success.
    int first = 0;
    if (!registryList.empty())
        if (int s = enableRegistryCurosrSpeed(v)) first = VT810failed(s, 4001382);
    if (!clientList.empty())
        if (int s = enableServiceCursorSpeed(); s && !first) first = VT810failed(s, 4001387);
    return first;
}

int MouseClass::setCursorSpeed(uint32_t v) {
    int first = 0;
    if (!registryList.empty())
        if (int s = setRegistryCursorSpeed(v)) first = VT810failed(s, 4001399);
    if (!clientList.empty())
        if (int s = setServiceCursorSpeed(); s && !first) first = VT810failed(s, 4001404);
    return first;
}

int MouseClass::restoreCursorSpeed() {
    int first = 0;
    if (!registryList.empty())
        if (int s = restoreRegistryCursorSpeed()) first = VT810failed(s, 4001444);
    if (!clientList.empty())
        if (int s = restoreServiceCursorSpeed(); s && !first) first = VT810failed(s, 4001449);
    return first;
}

// Registry entries alone need this step; the client calls hand over the acceleration type with
// every speed they write, so a device with only clients answers 0.
int MouseClass::restoreCursorAcclType() {
    if (!registryList.empty())
        if (int s = restoreRegistryCursorAcclType()) return VT810failed(s, 4001461);
    return 0;
}

int MouseClass::enableScrollSpeed(uint32_t v) {
    int first = 0;
    if (!registryList.empty())
        if (int s = enableRegistryScrollSpeed(v)) first = VT810failed(s, 4001475);
    if (!clientList.empty())
        if (int s = enableServiceScrollSpeed(v); s && !first) first = VT810failed(s, 4001480);
    return first;
}

int MouseClass::restoreScrollSpeed() {
    int first = 0;
    if (!registryList.empty())
        if (int s = restoreRegistryScrollSpeed()) first = VT810failed(s, 4001518);
    if (!clientList.empty())
        if (int s = restoreServiceScrollSpeed(); s && !first) first = VT810failed(s, 4001523);
    return first;
}

int MouseClass::changeScrollAcclType() {
    if (!registryList.empty())
        if (int s = changeRegistryScrollAcclType()) return VT810failed(s, 4001535);
    return 0;
}

int MouseClass::restoreScrollAcclType() {
    if (!registryList.empty())
        if (int s = restoreRegistryScrollAcclType()) return VT810failed(s, 4001547);
    return 0;
}

// Takes one path, registry first, where the calls above run both. The two share the curScroll
// fields, so after a successful registry write the client path would find the request unchanged
// and skip it. False means no change or no list.
bool MouseClass::setScrollSensFactor(double factor, double accl, bool disableAccl) {
    if (!registryList.empty()) return setRegistryScrollSensFactor(factor, accl, disableAccl);
    if (!clientList.empty()) return setServiceScrollSensFactor(factor, accl, disableAccl);
    return false;
}

bool MouseClass::setScrollSensFactor(double factor) {
    if (!registryList.empty()) return setRegistryScrollSensFactor(factor);
    if (!clientList.empty()) return setServiceScrollSensFactor(factor);
    return false;
}

// The waiting call holds a bare this, so it must be cancelled before the object goes away.
void MouseClass::setCursorSpeedAfterDelay(double seconds) {
    mainLoop().performAfter(seconds, cursorSpeedKey(this), [this] { setCursorSpeedOnTimer(); });
}

void MouseClass::cancelSetCursorSpeedOnTimer() {
    if (!installed().mainLoop) return;
    mainLoop().cancelPerform(cursorSpeedKey(this));
}

void MouseClass::setCursorSpeedOnTimer() {
    // The device may have lost its locationID, or the list may have been put on hold, since the
    // call was scheduled; then nothing is written and nothing is scheduled again here.
    if (!locationID || (controller && controller->ioResourceListStatus() != 0)) return;
    if (int s = setCursorSpeed(VT812DriftelVersion())) push(s), push(4001422);
}

// ---------------------------------------------------------------- registry path, lists

int MouseClass::enableRegistryCurosrSpeed(uint32_t v) {
    return forEach(registryList, 4120024, [&](IOObject e) { return enableCursorSpeedWithRegistry(e, v); });
}

int MouseClass::setRegistryCursorSpeed(uint32_t v) {
    return forEach(registryList, 4120080, [&](IOObject e) { return setCursorSpeedWithRegistry(e, v); });
}

int MouseClass::restoreRegistryCursorSpeed() {
    return forEach(registryList, 4120156, [&](IOObject e) { return restoreCursorSpeedWithRegistry(e); });
}

int MouseClass::restoreRegistryCursorAcclType() {
    if (favouriteOf(deviceObj).off) return 0;
    return forEach(registryList, 4120213, [](IOObject e) { return VT828restoreCursorAcclType(e); });
}

int MouseClass::enableRegistryScrollSpeed(uint32_t v) {
    return forEach(registryList, 4140077, [&](IOObject e) { return enableScrollSpeedWithRegistry(e, v); });
}

int MouseClass::restoreRegistryScrollSpeed() {
    return forEach(registryList, 4140164, [&](IOObject e) { return restoreScrollSpeedWithRegistry(e); });
}

int MouseClass::changeRegistryScrollAcclType() {
    return forEach(registryList, 4140207, [&](IOObject e) { return changeScrollAcclTypeWithRegistry(e); });
}

int MouseClass::restoreRegistryScrollAcclType() {
    if (!actionEnabled) return 0;
    return forEach(registryList, 4140252, [](IOObject e) { return VT830restoreScrollAcclType(e); });
}

// The cursor sensitivity belongs to the comparison because the registry scroll write takes it too:
// if curCursorSens goes from 0 to 400, the same factor must be written again. True means the
// request was new, not that a write succeeded.
bool MouseClass::setRegistryScrollSensFactor(double factor, double accl, bool disableAccl) {
    // Runs on every wheel notch: an unchanged request is a few comparisons.
    if (factor == curScrollSensFactor && accl == curScrollAccl && curScrollCursorSens == curCursorSens &&
        disableAccl == curScrollDisableAccl)
        return false;
    const double cursorSens = curCursorSens;
    for (IOObject e : registryList)
        if (int s = setScrollWithRegistry(e, cursorSens, factor, accl, disableAccl)) push(s), push(4140103);
    return true;
}

bool MouseClass::setRegistryScrollSensFactor(double factor) {
    // Keeps the acceleration applied last but raises a negative one to 0, so -1 goes out as 0.
    // Acceleration is enabled again even if the last request had disabled it.
    return setRegistryScrollSensFactor(factor, std::max(curScrollAccl, 0.0), false);
}

// ---------------------------------------------------------------- registry path, entries

int MouseClass::enableCursorSpeedWithRegistry(IOObject e, uint32_t v) {
    if (!favouriteOf(deviceObj).off) {
        if (int s = setCursorSpeedWithRegistry(e, v)) return VT810failed(s, 4120066);
        return 0;
    }
    // restoreCursorSpeedWithRegistry would return at once here, since the cursor speed is off, so
    // the unconditional form is needed.
    if (int s = restoreCursorSpeedUnconditionalWithRegistry(e)) return VT810failed(s, 4120039);
    // In this state setCursorSpeedWithRegistry also writes scroll speed, so switching the cursor
    // speed off has to put that back too.
    if (isOldSibling(v) && !actionEnabled)
        if (int s = VT830restoreScrollSpeed(e)) return VT810failed(s, 4120048);
    return 0;
}

int MouseClass::setCursorSpeedWithRegistry(IOObject e, uint32_t v) {
    const Favourite f = favouriteOf(deviceObj);
    if (f.off) return 0;
    const Value& sensitivity = f.speed->value("sensitivity");
    const Value& tracking = f.speed->value("trackingSpeed");
    const bool disable = f.speed->value("disableAccl").boolean().value_or(false);
    if (int s = VT828setCursorSpeed(e, &sensitivity, &tracking, disable)) return VT810failed(s, 4120105);
    // For versions below 0x02000000, 0 included, scroll speed is kept in step here while actions
    // are off: it gets the new sensitivity and the system's acceleration for this entry.
    if (isOldSibling(v) && !actionEnabled) {
        const Value accl(formatG(VT830systemScrollAcclForRegistry(e)));
        if (int s = VT830setScrollSpeed(e, &sensitivity, nullptr, &accl, false)) return VT810failed(s, 4120121);
        if (int s = VT830restoreScrollAcclType(e)) return VT810failed(s, 4120124);
    }
    // Reached only after every write above succeeded; a failure leaves the old value. A
    // sensitivity of 400 is kept as 400, but as 0 with acceleration disabled or when it cannot be
    // read as a number.
    curCursorSens = disable ? 0.0 : VT828doubleValue(&sensitivity).value_or(0.0);
    return 0;
}

int MouseClass::restoreCursorSpeedWithRegistry(IOObject e) {
    if (favouriteOf(deviceObj).off) return 0;  // the system's speed is in place already
    if (int s = restoreCursorSpeedUnconditionalWithRegistry(e)) return VT810failed(s, 4120176);
    return 0;
}

int MouseClass::restoreCursorSpeedUnconditionalWithRegistry(IOObject e) {
    if (int s = VT828restoreCursorSpeed(e)) return VT810failed(s, 4120188);
    curCursorSens = 0;
    return 0;
}

int MouseClass::enableScrollSpeedWithRegistry(IOObject e, uint32_t v) {
    // Only the acceleration type changes here. The speed itself waits for the next
    // setScrollSensFactor, which brings the factor.
    if (actionEnabled) {
        if (int s = changeScrollAcclTypeWithRegistry(e)) return VT810failed(s, 4140032);
        return 0;
    }
    if (isOldSibling(v)) {
        // curCursorSens is what the cursor methods left behind, 0 after a restore, so they have to
        // run before this one.
        const Value cursor(formatG(curCursorSens));
        const Value accl(formatG(VT830systemScrollAcclForRegistry(e)));
        if (int s = VT830setScrollSpeed(e, &cursor, nullptr, &accl, false)) return VT810failed(s, 4140050);
        if (int s = VT830restoreScrollAcclType(e)) return VT810failed(s, 4140053);
    }
    clearScrollSpeedInfo();
    return 0;
}

int MouseClass::setScrollWithRegistry(IOObject e, double cursorSens, double factor, double accl, bool disableAccl) {
    if (!actionEnabled) return 0;
    if (int s = VT830setScrollSpeedVal(e, disableAccl, cursorSens, factor, accl)) return VT810failed(s, 4140138);
    // Recorded only after success. If every entry fails, the comparison in
    // setRegistryScrollSensFactor still sees a new request and the next notch tries again.
    curScrollCursorSens = cursorSens;
    curScrollSensFactor = factor;
    curScrollAccl = accl;
    curScrollDisableAccl = disableAccl;
    return 0;
}

int MouseClass::restoreScrollSpeedWithRegistry(IOObject e) {
    // Call this before actionEnabled is cleared: once it is false the entry is left as it is and 0
    // is answered.
    if (!actionEnabled) return 0;
    if (int s = VT830restoreScrollSpeed(e)) return VT810failed(s, 4140184);
    clearScrollSpeedInfo();
    return 0;
}

int MouseClass::changeScrollAcclTypeWithRegistry(IOObject e) {
    if (!actionEnabled) return 0;
    if (int s = VT830changeScrollAcclType(e)) return VT810failed(s, 4140225);
    clearScrollSpeedInfo();
    return 0;
}

// ---------------------------------------------------------------- client path

int MouseClass::enableServiceCursorSpeed() {
    return forEach(clientList, 4160044,
                   [&](const ServiceClientRef& c) { return enableCursorSpeedWithClient(c.get()); });
}

int MouseClass::setServiceCursorSpeed() {
    return forEach(clientList, 4160108, [&](const ServiceClientRef& c) { return setCursorSpeedWithClient(c.get()); });
}

int MouseClass::restoreServiceCursorSpeed() {
    return forEach(clientList, 4160158,
                   [&](const ServiceClientRef& c) { return restoreCursorSpeedWithClient(c.get()); });
}

int MouseClass::enableServiceScrollSpeed(uint32_t v) {
    return forEach(clientList, 4180056,
                   [&](const ServiceClientRef& c) { return enableScrollSpeedWithClient(c.get(), v); });
}

int MouseClass::restoreServiceScrollSpeed() {
    return forEach(clientList, 4180189,
                   [&](const ServiceClientRef& c) { return restoreScrollSpeedWithClient(c.get()); });
}

bool MouseClass::setServiceScrollSensFactor(double factor, double accl, bool disableAccl) {
    // Leaves out the cursor sensitivity that the registry comparison has, because the client
    // scroll write does not take it.
    if (factor == curScrollSensFactor && accl == curScrollAccl && disableAccl == curScrollDisableAccl) return false;
    for (const ServiceClientRef& c : clientList)
        if (int s = setScrollWithClient(c.get(), disableAccl, factor, accl)) push(s), push(4180123);
    return true;
}

bool MouseClass::setServiceScrollSensFactor(double factor) {
    return setServiceScrollSensFactor(factor, std::max(curScrollAccl, 0.0), false);
}

int MouseClass::enableCursorSpeedWithClient(ServiceClient* client) {
    if (favouriteOf(deviceObj).off) {
        if (int s = restoreCursorSpeedUnconditionalWithClient(client)) return VT810failed(s, 4160027);
        return 0;
    }
    if (int s = setCursorSpeedWithClient(client)) return VT810failed(s, 4160032);
    return 0;
}

int MouseClass::setCursorSpeedWithClient(ServiceClient* client) {
    const Favourite f = favouriteOf(deviceObj);
    if (f.off) return 0;
    const Value& sensitivity = f.speed->value("sensitivity");
    const Value& tracking = f.speed->value("trackingSpeed");
    const bool disable = f.speed->value("disableAccl").boolean().value_or(false);
    const std::string* type = pointerAcclType ? &*pointerAcclType : nullptr;
    if (int s = VT852setCursorSpeed(client, type, &sensitivity, &tracking, disable)) return VT810failed(s, 4160074);
    // curCursorSens stays as it was: client scroll writes have no use for it.
    return 0;
}

int MouseClass::restoreCursorSpeedUnconditionalWithClient(ServiceClient* client) {
    const std::string* type = pointerAcclType ? &*pointerAcclType : nullptr;
    // Clients are restored by an ordinary write: the device's own pointerResolution as
    // sensitivity, and the system acceleration for its type with acceleration enabled.
    const Value resolution(pointerResolution);
    const Value accl(
        VT828systemCursorAccl(pointerAcclType ? std::optional<std::string_view>(*pointerAcclType) : std::nullopt));
    if (int s = VT852setCursorSpeed(client, type, &resolution, &accl, false)) return VT810failed(s, 4160124);
    return 0;
}

int MouseClass::restoreCursorSpeedWithClient(ServiceClient* client) {
    if (favouriteOf(deviceObj).off) return 0;
    if (int s = restoreCursorSpeedUnconditionalWithClient(client)) return VT810failed(s, 4160143);
    return 0;
}

int MouseClass::enableScrollSpeedWithClient(ServiceClient* client, uint32_t v) {
    // With actions on nothing is written until setScrollWithClient gets its first factor.
    if (actionEnabled) return 0;
    if (isOldSibling(v))
        if (int s = restoreScrollSpeedUnconditionalWithClient(client)) return VT810failed(s, 4180039);
    // The restore above has cleared already; this call covers the versions that skip it.
    clearScrollSpeedInfo();
    return 0;
}

int MouseClass::setScrollWithClient(ServiceClient* client, bool disableAccl, double factor, double accl) {
    if (!actionEnabled) return 0;
    const Value f(factor), a(accl);
    const std::string* type = scrollAcclType ? &*scrollAcclType : nullptr;
    if (int s = VT852setScrollSpeed(client, &f, &a, type, disableAccl, scrollResolution))
        return VT810failed(s, 4180088);
    curScrollSensFactor = factor;
    curScrollAccl = accl;
    curScrollDisableAccl = disableAccl;
    return 0;
}

int MouseClass::restoreScrollSpeedUnconditionalWithClient(ServiceClient* client) {
    const std::string* type = scrollAcclType ? &*scrollAcclType : nullptr;
    const Value accl(
        VT830systemScrollAccl(scrollAcclType ? std::optional<std::string_view>(*scrollAcclType) : std::nullopt));
    // No factor is passed, only the system acceleration, and acceleration is enabled whatever
    // curScrollDisableAccl says.
    if (int s = VT852setScrollSpeed(client, nullptr, &accl, type, false, scrollResolution))
        return VT810failed(s, 4180151);
    clearScrollSpeedInfo();
    return 0;
}

int MouseClass::restoreScrollSpeedWithClient(ServiceClient* client) {
    // enableScrollSpeedWithClient cannot use this form, as it restores while actions are off.
    if (!actionEnabled) return 0;
    if (int s = restoreScrollSpeedUnconditionalWithClient(client)) return VT810failed(s, 4180173);
    return 0;
}
