/*
 * Turns a mouse found as a registry entry or an event service client into an object that owns its
 * HID interfaces, setup state, and button and tilt state. Activation marks the full setup as
 * pending and opens the interfaces. Each accepted report then stamps the access time, makes this
 * mouse the controller's last one and, while deviceStatus has pending bits, runs the vendor's
 * setup handler. The same stamp later decides whether a system event belongs to this mouse. A
 * negative status from creation or setup is tolerated, a positive one goes to fatal. Losing the
 * last entry or client clears the object.
 */
#include "agent/device/mouse.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "agent/device/controller.h"
#include "agent/device/extra_buttons.h"
#include "agent/device/internal.h"
#include "agent/device/logitech.h"
#include "platform/foundation/fixed.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/device_notify.h"
#include "services/service_notify.h"
#include "services/utilities.h"
#include "settings/device.h"

using namespace platform;
using mouse_detail::fatal;
using mouse_detail::push;

namespace {

// The one pending retry of an activation request, whatever it asked for.
PerformKey activationKey(const MouseClass* mouse) { return {mouse, "activateDeviceAction", Value()}; }

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// ---------------------------------------------------------------- creation

std::shared_ptr<MouseClass> MouseClass::mouseWithRegistry(IOObject entry, MouseController* controller) {
    auto mouse = std::make_shared<MouseClass>();
    const int32_t s = mouse->initWithRegistry(entry, controller);
    if (s < 0) return nullptr;
    if (s > 0) fatal(s, 4000101);
    if (int a = mouse->addRegistry(entry)) fatal(a, 4000104);
    return mouse;
}

std::shared_ptr<MouseClass> MouseClass::mouseWithClient(const ServiceClientRef& client, MouseController* controller) {
    IOObject entry = 0;
    if (int32_t s = VT852createRegistryAndReturnError(client.get(), &entry)) {
        // A service that went while it was being reported is no device yet.
        if (s < 0) {
            push(s);
            return nullptr;
        }
        fatal(s, 4000116);
    }
    auto mouse = std::make_shared<MouseClass>();
    const int32_t s = mouse->initWithRegistry(entry, controller);
    // The handle came from VT852createRegistryAndReturnError and is owned here. It is given back
    // before the status is looked at, so no return path leaks it; addClient fetches a handle of
    // its own.
    registry().release(entry);
    if (s < 0) return nullptr;
    if (s > 0) fatal(s, 4000123);
    if (int a = mouse->addClient(client)) fatal(a, 4000128);
    return mouse;
}

MouseClass::MouseClass() = default;

MouseClass::~MouseClass() {
    // An object outliving the platform has nothing left to release on it.
    if (!installed().mainLoop) return;
    // clearInfo invalidates the tilt timer and takes off the interface callbacks, which capture
    // this; the next line drops a waiting activation retry, which captures it too. clearInfo still
    // calls the controller, so the controller has to outlive its mice.
    clearInfo();
    mainLoop().cancelPerforms(this);
}

int32_t MouseClass::initWithRegistry(IOObject entry, MouseController* c) {
    if (!entry || !c) return 4000140;
    // Starting from a cleared object also invalidates an earlier tilt timer and resets
    // actionEnabled. The command interface set below is therefore only stored;
    // activateDeviceAction opens it later.
    clearInfo();
    uint32_t v = 0, p = 0, m = 0, index = 0;
    std::optional<std::string> t;
    std::optional<uint32_t> location;
    std::shared_ptr<HidDevice> command;
    // The status is returned as it is, because its sign matters: both factory functions answer
    // nullptr for a negative one and go to fatal for a positive one.
    if (int32_t s = VT822registryInfo(entry, &v, &p, &m, &t, &location, &index, &command)) {
        push(s);
        push(4000157);
        return s;
    }
    vid = v;
    pid = p;
    mid = m;
    unifyingIx = static_cast<uint8_t>(index);
    if (command)
        if (int s = setCMDInterface(command)) push(s), push(4000163);
    transport = std::move(t);
    locationID = location;
    attachedTime = platform::clock().uptime();
    controller = c;
    clearScrollSpeedInfo();
    tiltTimer = mainLoop().addTimer(std::nullopt, kNever, [this] { tiltTimerCallback(); });
    registryList.clear();
    clientList.clear();
    // Defaults for a mouse whose resolutions and acceleration types are not reported; addClient
    // overwrites those it finds in the registry.
    pointerResolution = 400;
    scrollResolution = 9;
    pointerAcclType = "HIDMouseAcceleration";
    scrollAcclType = "HIDMouseScrollAcceleration";
    return 0;
}

void MouseClass::clearInfo() {
    // removeAllRegistries comes back here once the last entry went.
    if (clearing_) return;
    clearing_ = true;
    vid = pid = mid = 0;
    locationID.reset();
    transport.reset();
    driverManufacture.reset();
    removeAllPTInterfaces();
    removeCMDInterface();
    removeKBInterface();
    removeUSBInterface();
    if (tiltTimer) mainLoop().invalidate(tiltTimer);
    tiltTimer = 0;
    clearSetupData();
    deviceObj = nullptr;
    actionEnabled = false;
    hScrollOp = 0;
    buttonCount = 0;
    removeAllRegistries();
    removeAllClients();
    pointerAcclType.reset();
    scrollAcclType.reset();
    pointerResolution = scrollResolution = 0;
    appDataList.clear();
    appDataObj.reset();
    buttonActData.fill(nullptr);
    tiltActData = nullptr;
    chordingButton = nullptr;
    chordingButtonLength = 0;
    chording1stButtonIX = kNSIntegerMax;
    isLastActionButton = false;
    deviceStatus = 0;
    buttonStatus = 0;
    tiltStatus = 0;
    cancelSetCursorSpeedOnTimer();
    clearScrollSpeedInfo();
    clearing_ = false;
}

void MouseClass::clearScrollSpeedInfo() {
    curScrollCursorSens = curScrollAccl = curScrollSensFactor = -1.0;
    curScrollDisableAccl = false;
}

void MouseClass::clearSetupData() {
    // id1 is a run loop timer. It has to be invalidated before the ID is zeroed, or it would stay
    // on the loop with nothing left to stop it by.
    if (setupData.id1) mainLoop().invalidate(setupData.id1);
    setupData.id1 = 0;
    setupData.intA = 0;
    setupData.intB = 0;
    setupData.intC = 0;
    setupData.uint32A = 0;
    setupData.uint32B = 0;
    setupData.uint64A = setupData.uint64B = 0;
    setupData.boolA = false;
    setupData.boolB = false;
    setupData.doubleA = 0;
}

void MouseClass::updateDriverManufacture(IOObject entry) {
    // The first foreign driver found is kept until clearInfo; IDs that start with one of the two
    // prefixes below are not recorded. For vendor 0x046D setupDevice reads the field as a sign to
    // leave the mouse to that driver.
    if (driverManufacture) return;
    std::optional<std::string> id = VT822searchDriverID(entry);
    if (id && !startsWith(*id, "com.apple") && !startsWith(*id, "vantorel.driver.Quorvel"))
        driverManufacture = std::move(id);
}

// ---------------------------------------------------------------- entries and clients

int MouseClass::addRegistry(IOObject entry) {
    if (!entry) return 4000293;
    if (containsRegistry(entry)) return 0;
    Registry& r = registry();
    if (IOReturn s = r.retain(entry)) return VT810failed(s, 4000308);
    // Listed as soon as it is retained, so that the reference is given back by removeRegistry even
    // if one of the later steps fails.
    registryList.push_back(entry);
    const IOObject hid = VT822createParentRegistry(entry, "IOHIDDevice");
    if (!hid) return 4000315;
    std::shared_ptr<HidDevice> device = r.createHidDevice(hid);
    r.release(hid);
    if (!device) return 4000318;
    if (int s = addPTInterface(device)) push(s), push(4000323);
    updateDriverManufacture(entry);
    return 0;
}

void MouseClass::removeRegistry(IOObject entry) {
    // The listed handle is released, not the one passed in: the two can be different handles of
    // the same entry, and the reference taken in addRegistry belongs to the listed one.
    const IOObject listed = containsRegistry(entry);
    if (!listed || registry().release(listed) != kIOReturnSuccess) return;
    registryList.erase(std::find(registryList.begin(), registryList.end(), listed));
    if (registryList.empty()) clearInfo();
}

void MouseClass::removeAllRegistries() {
    while (!registryList.empty()) {
        const size_t before = registryList.size();
        removeRegistry(registryList.front());
        // A handle the registry refuses to release is dropped all the same.
        if (registryList.size() == before) registryList.erase(registryList.begin());
    }
}

IOObject MouseClass::containsRegistry(IOObject entry) const {
    if (!entry) return 0;
    Registry& r = registry();
    for (IOObject listed : registryList)
        if (listed == entry || r.isEqualTo(listed, entry)) return listed;
    return 0;
}

int MouseClass::addClient(const ServiceClientRef& client) {
    if (!client || containsClient(client.get())) return 0;
    // Listed before the steps that can fail, so a client without a usable entry still counts as
    // one of this mouse's and has to be taken off by removeClient.
    clientList.push_back(client);
    Registry& r = registry();
    IOObject entry = 0;
    if (int32_t s = VT852createRegistryAndReturnError(client.get(), &entry)) return VT810failed(s, 4000402);
    const IOObject es = VT822createEventServiceRegistry(entry);
    if (!es) {
        r.release(entry);
        return 4000410;
    }
    auto done = [&](int status) {
        r.release(es);
        r.release(entry);
        return status;
    };
    // Only a service that reports a pointer resolution adds a pointer interface; the others still
    // supply a driver ID and the properties read below.
    if (client->copyProperty("HIDPointerResolution")) {
        const IOObject hid = VT822createParentRegistry(entry, "IOHIDDevice");
        if (!hid) return done(4000419);
        std::shared_ptr<HidDevice> device = r.createHidDevice(hid);
        r.release(hid);
        if (!device) return done(4000422);
        if (int s = addPTInterface(device)) push(s), push(4000427);
    }
    updateDriverManufacture(entry);
    // The registry holds resolutions as 16.16 fixed point: 400 is stored as 400 * 65536 =
    // 26214400, and Fix2X turns it back into 400.0. A missing or non-integer property leaves the
    // field as it was.
    auto fixed = [&](const char* key, double& field) {
        if (auto v = findProperty(key, entry, es))
            if (auto i = v->integer()) field = Fix2X(static_cast<Fixed>(*i));
    };
    auto text = [&](const char* key, std::optional<std::string>& field) {
        if (auto v = findProperty(key, entry, es))
            if (const std::string* s = v->string()) field = *s;
    };
    fixed("HIDPointerResolution", pointerResolution);
    fixed("HIDScrollResolution", scrollResolution);
    text("HIDPointerAccelerationType", pointerAcclType);
    text("HIDScrollAccelerationType", scrollAcclType);
    return done(0);
}

std::optional<Value> MouseClass::findProperty(std::string_view key, IOObject entry, IOObject esEntry) const {
    Registry& r = registry();
    if (entry)
        if (auto v = r.property(entry, key)) return v;
    if (esEntry) return r.property(esEntry, key);
    return std::nullopt;
}

void MouseClass::removeClient(const ServiceClient* client) {
    if (!client) return;
    auto it = std::find_if(clientList.begin(), clientList.end(), [&](auto& c) { return c.get() == client; });
    if (it == clientList.end()) return;
    clientList.erase(it);
    if (clientList.empty()) clearInfo();
}

void MouseClass::removeAllClients() {
    while (!clientList.empty()) removeClient(clientList.front().get());
}

ServiceClientRef MouseClass::containsClient(const ServiceClient* client) const {
    for (const auto& c : clientList)
        if (c.get() == client) return c;
    return nullptr;
}

// ---------------------------------------------------------------- identity

bool MouseClass::isEqualToVID(uint32_t v, uint32_t p, uint32_t m, const std::optional<std::string>& t) const {
    return vid == v && pid == p && mid == m && transport == t;
}

bool MouseClass::isEqualToLocationID(std::optional<uint32_t> id) const {
    return locationID && id && *locationID == *id;
}

bool MouseClass::isEqualToDeviceIndex(std::string_view index) const {
    return VT802DeviceClass::compareIndex(VT802DeviceClass::indexWithVID(vid, pid, mid, transport.value_or("")), index);
}

// ---------------------------------------------------------------- setup

int MouseClass::setupDevice() {
    int (*handler)(MouseClass&) = setupDeviceMisc;
    int code = 4000756;
    switch (vid) {
        case 0x045E: handler = setupDeviceMicrosoft, code = 4000746; break;
        case 0x046D:
            // Another driver already serves this mouse. With the pending bits cleared, later
            // reports skip setup until something sets them again, as activateDeviceAction does.
            if (driverManufacture) {
                deviceStatus = 0;
                return 0;
            }
            handler = setupDeviceLogitech, code = 4000735;
            break;
        case 0x047D: handler = setupDeviceKensington, code = 4000726; break;
        case 0x056E: handler = setupDeviceElecom, code = 4000721; break;
        case 0x0738: handler = setupDeviceMadCatz, code = 4000741; break;
        case 0x1532: handler = setupDeviceRazer, code = 4000751; break;
        default: break;
    }
    const int s = handler(*this);
    if (s == 0) return 0;
    // The handler's status is pushed here because a positive one is not returned: the caller gets
    // the code of the vendor branch instead, and deviceReportCallback hands that to fatal.
    push(s);
    if (s > 0) return code;
    // The device did not take a report: this setup is skipped, not retried
    // on every report; parsing stays on where the handler left it.
    push(code);
    deviceStatus.fetch_and(kVT400setupParseAll);
    return s;
}

int MouseClass::deviceControl(std::string_view operation) {
    // For other vendors an operation does nothing and answers 0, so the caller cannot tell it from
    // one that was carried out.
    if (vid != 0x046D) return 0;
    if (int s = logitechDeviceControl(*this, operation)) return VT810failed(s, 4000771);
    return 0;
}

// ---------------------------------------------------------------- pointer interfaces

int MouseClass::addPTInterface(const std::shared_ptr<HidDevice>& device) {
    if (!device || containsPTInterface(*device)) return 0;
    // Slots fill from the front without gaps, and containsPTInterface and Device_Report_Callback
    // rely on that when they stop at the first empty one. A device that finds no free slot is
    // ignored with 0, not reported as an error.
    auto slot = std::find_if(ptInterfaceList.begin(), ptInterfaceList.end(), [](auto& e) { return !e.device; });
    if (slot == ptInterfaceList.end()) return 0;
    slot->device = device;
    slot->reportID.fill(0);
    static constexpr std::pair<uint32_t, uint32_t> kPointerUsages[] = {{1, 0x30}, {9, 1}, {1, 0x38}, {12, 0x238}};
    for (auto [page, usage] : kPointerUsages) {
        // Reports that carry one of the usages above (X, button 1, wheel, horizontal pan) are the
        // ones accepted later. The IDs form a bit set in 64-bit words: ID 70 lands in word 70 >> 6
        // = 1 at bit 70 & 63 = 6. A usage the device lacks gives -1 and sets nothing.
        const int64_t id = reportIDForDevice(*device, page, usage);
        if (id >= 0) slot->reportID[id >> 6] |= uint64_t(1) << (id & 63);
    }
    slot->ignoreReportID = false;
    slot->isKeyboard = device->conformsTo(1, 6);
    if (actionEnabled)
        if (int s = activatePTInterface(true, size_t(slot - ptInterfaceList.begin()))) return VT810failed(s, 4001061);
    return 0;
}

int64_t MouseClass::reportIDForDevice(HidDevice& device, uint32_t usagePage, uint32_t usage) {
    const Dictionary matching{{kIOHIDElementUsagePageKey, Value(usagePage)}, {kIOHIDElementUsageKey, Value(usage)}};
    auto elements = device.copyMatchingElements(&matching);
    if (!elements || elements->empty() || !elements->front()) return -1;
    // Only the first matching element is looked at, so a usage that occurs in several reports
    // contributes one ID. IDs from 256 on are turned down because the bit set in addPTInterface
    // has no place for them.
    const uint32_t id = elements->front()->reportID;
    return id < 256 ? int64_t(id) : -1;
}

int MouseClass::activatePTInterface(bool on, size_t index) {
    if (index >= kVT400ptInterfaceCount || !ptInterfaceList[index].device) return 0;
    HidDevice& device = *ptInterfaceList[index].device;
    if (on) {
        // 0 means no report yet: attributesEvent then credits no event to this mouse by time until
        // a first report arrives.
        accessTime = 0;
        // An interface that cannot be opened stays closed: no reports, no setup.
        if (device.open(kIOHIDOptionsTypeNone) != kIOReturnSuccess) return 0;
        device.scheduleWithRunLoop();
        // The pointer interfaces share one buffer, so its content belongs to whichever report came
        // last; Device_Report_Callback tells the interfaces apart by the sender.
        device.registerInputReportCallback(ptInterfaceBuf.data(), ptInterfaceBuf.size(),
                                           [this](IOReturn result, HidDevice& sender, uint32_t type, uint32_t reportID,
                                                  const uint8_t* report, size_t length, uint64_t) {
                                               Device_Report_Callback(result, sender, type, reportID, report, length);
                                           });
        return 0;
    }
    const IOReturn s = device.close(kIOHIDOptionsTypeNone);
    device.unscheduleFromRunLoop();
    if (controller && controller->lastMouse() == this) controller->setLastMouse(nullptr);
    if (s != kIOReturnSuccess) return VT810failed(s, 4001117);
    return 0;
}

int MouseClass::activateAllPTInterfaces(bool on) {
    int first = 0;
    // Each slot is tried even after a failure, so one bad interface does not keep the others from
    // opening or closing. The first failure is the one returned.
    for (size_t i = 0; i < kVT400ptInterfaceCount; ++i)
        if (int s = activatePTInterface(on, i); s && !first) first = VT810failed(s, 4001137);
    return first;
}

void MouseClass::removeAllPTInterfaces() {
    for (MousePTInterface& e : ptInterfaceList) {
        if (!e.device) continue;
        e.device->registerInputReportCallback(nullptr, 0, nullptr);
        e.device->close(kIOHIDOptionsTypeNone);
        e.device->unscheduleFromRunLoop();
        e = MousePTInterface{};
    }
    if (controller && controller->lastMouse() == this) controller->setLastMouse(nullptr);
}

bool MouseClass::containsPTInterface(const HidDevice& device) const {
    auto& d = const_cast<HidDevice&>(device);
    for (const MousePTInterface& e : ptInterfaceList) {
        if (!e.device) break;
        if (e.device.get() == &device || registry().isEqualTo(e.device->service(), d.service())) return true;
    }
    return false;
}

HidDevice* MouseClass::ptInterface() const { return ptInterfaceList[0].device.get(); }

void MouseClass::ignorePTInterfaceReportID() {
    // Needed by mice whose extra buttons come in reports without a pointer usage, which the ID
    // check would drop. It affects only the interfaces present now; addPTInterface starts a new
    // one with the check on.
    for (MousePTInterface& e : ptInterfaceList)
        if (e.device) e.ignoreReportID = true;
}

void MouseClass::deviceReportCallback() {
    // The stamp and the last mouse are set before the early return below, because event
    // attribution needs them for each accepted report, even when no setup is due.
    accessTime = platform::clock().machineTime();
    if (controller) controller->setLastMouse(this);
    if (deviceStatus.load(std::memory_order_relaxed) == 0 || !controller || controller->ioResourceListStatus() != 0)
        return;
    // Runs again for each report as long as a bit stays pending. That is how handlers that leave
    // the parse-all bit set get to see every accepted report for their extra buttons.
    const int s = setupDevice();
    if (s > 0) fatal(s, 4001247);
}

void MouseClass::Device_Report_Callback(IOReturn result, HidDevice& sender, uint32_t, uint32_t reportID,
                                        const uint8_t* report, size_t length) {
    // Vendor parsers read fixed offsets: nothing of an older, longer report
    // may linger past this one.
    const size_t n = std::min(length, ptInterfaceBuf.size());
    if (report && report != ptInterfaceBuf.data()) std::memmove(ptInterfaceBuf.data(), report, n);
    std::memset(ptInterfaceBuf.data() + n, 0, ptInterfaceBuf.size() - n);
    ptInterfaceBufLength = n;
    if (result != kIOReturnSuccess) return;
    const MousePTInterface* entry = nullptr;
    for (const MousePTInterface& e : ptInterfaceList) {
        if (!e.device) break;
        if (e.device.get() == &sender) {
            entry = &e;
            break;
        }
    }
    if (!entry || (!entry->ignoreReportID && !entry->acceptsReportID(reportID))) return;
    deviceReportCallback();
}

bool MouseClass::attributesEvent(uint64_t eventTime, bool secureKeyboardEntry) const {
    if (secureKeyboardEntry && ptInterfaceList[0].device && ptInterfaceList[0].isKeyboard) return true;
    if (accessTime == 0 || !controller) return false;
    // Signed: an event stamped before the report (or with 0) is newer.
    const int64_t age = static_cast<int64_t>(eventTime - accessTime);
    if (age <= 0) return true;
    return controller->machToSec(static_cast<uint64_t>(age)) < kVT400attributionWindow;
}

// ---------------------------------------------------------------- command and USB interfaces

int MouseClass::setCMDInterface(const std::shared_ptr<HidDevice>& device) {
    if (!device || cmdInterface) return 0;
    cmdInterface = device;
    isCMDInterfaceKB = device->conformsTo(1, 6);
    if (actionEnabled)
        if (int s = activateCMDInterface(true)) return VT810failed(s, 4001286);
    return 0;
}

void MouseClass::removeCMDInterface() {
    if (cmdInterface) {
        cmdInterface->registerInputReportCallback(nullptr, 0, nullptr);
        cmdInterface->registerInputValueCallback(nullptr);
        cmdInterface->close(kIOHIDOptionsTypeNone);
        cmdInterface->unscheduleFromRunLoop();
    }
    cmdInterface.reset();
    isCMDInterfaceKB = false;
}

int MouseClass::activateCMDInterface(bool on) {
    if (!cmdInterface) return 0;
    if (on) {
        if (IOReturn s = cmdInterface->open(kIOHIDOptionsTypeNone)) return VT810failed(s, 4001313);
        cmdInterface->scheduleWithRunLoop();
        return 0;
    }
    const IOReturn s = cmdInterface->close(kIOHIDOptionsTypeNone);
    cmdInterface->unscheduleFromRunLoop();
    if (s != kIOReturnSuccess) return VT810failed(s, 4001321);
    return 0;
}

std::shared_ptr<UsbDevice> MouseClass::usbInterface() {
    // Created at first use and then kept. A failure is not remembered, so the next call tries
    // again.
    if (usbInterface_) return usbInterface_;
    HidDevice* pointer = ptInterface();
    const IOObject usb = pointer ? VT822createParentRegistry(pointer->service(), "IOUSBDevice") : 0;
    if (!usb) {
        push(4001344);
        return nullptr;
    }
    usbInterface_ = registry().createUsbDevice(usb);
    registry().release(usb);
    if (!usbInterface_) push(4001353);
    return usbInterface_;
}

void MouseClass::removeUSBInterface() { usbInterface_.reset(); }

IOObject MouseClass::copyIORegistry() const {
    // The caller owns the handle returned and has to release it: a listed entry is retained here,
    // and one from a client is obtained for this call. 0 means there is none.
    if (!registryList.empty()) {
        const IOObject e = registryList.front();
        return registry().retain(e) == kIOReturnSuccess ? e : 0;
    }
    for (const auto& c : clientList) {
        IOObject e = 0;
        if (VT852createRegistryAndReturnError(c.get(), &e) == 0 && e) return e;
    }
    return 0;
}

void MouseClass::registerReportCallback(HidDevice& device, uint8_t* buffer, size_t size, MouseReportCallback callback) {
    if (!callback) {
        device.registerInputReportCallback(nullptr, 0, nullptr);
        return;
    }
    device.registerInputReportCallback(
        buffer, size,
        [this, buffer, size, callback](IOReturn result, HidDevice& sender, uint32_t type, uint32_t reportID,
                                       const uint8_t* report, size_t length, uint64_t) {
            // The callback gets our buffer, with the report copied in, the rest zeroed and the
            // length cut to size: a 10-byte report for an 8-byte buffer arrives as n = 8. The
            // result is passed on unchecked, so each callback has to test it before it trusts the
            // bytes.
            const size_t n = std::min(length, size);
            if (report && report != buffer) std::memmove(buffer, report, n);
            std::memset(buffer + n, 0, size - n);
            if (buffer == kbInterfaceBuf.data()) kbInterfaceBufLength = n;
            callback(*this, result, sender, type, reportID, buffer, n);
        });
}

// ---------------------------------------------------------------- buttons and tilt

void MouseClass::changeButtonStatus(uint64_t buttonIX, uint64_t clickStatus) {
    // The held-button set has 32 bits, whatever the record's count says.
    if (buttonCount <= 0 || buttonIX >= std::min<uint64_t>(uint64_t(buttonCount), 32)) return;
    // A release forgets the last button even while another is held: with 3 and 4 down (0x18),
    // releasing 3 leaves 0x10 and no last button.
    if (clickStatus == kVT400release) {
        buttonStatus &= ~(uint32_t(1) << buttonIX);
        lastButtonIX = kNSIntegerMax;
    } else if (clickStatus == kVT400press) {
        buttonStatus |= uint32_t(1) << buttonIX;
        lastButtonIX = buttonIX;
    }
    isLastActionButton = true;
}

void MouseClass::changeTiltStatus(int64_t value, uint64_t machTime, bool* isLeft, uint64_t* clickStatus) {
    RunLoop& loop = mainLoop();
    // Zero ends the tilt. Its direction has to be read from tiltStatus before the reset, since the
    // value no longer carries it.
    if (value == 0) {
        if (isLeft) *isLeft = tiltStatus > 0;
        if (clickStatus) *clickStatus = kVT400release;
        tiltStatus = 0;
        isLastActionButton = true;
    } else if (tiltStatus != 0) {
        // The gap since the previous value, signed: a value stamped before it
        // must not push the release out of reach.
        const int64_t gap = static_cast<int64_t>(machTime - tiltAccessTime);
        const double seconds = gap > 0 && controller ? controller->machToSec(static_cast<uint64_t>(gap)) : 0.0;
        // The tilt is still held, so the timed release moves out by the last gap plus a margin:
        // with values 0.05 s apart it fires 0.08 s after the latest. The answer kNSIntegerMax is
        // neither press nor release, and isLeft is not written here, so a caller must not use it.
        if (tiltTimer) loop.setFireIn(tiltTimer, seconds + 0.03);
        if (clickStatus) *clickStatus = kNSIntegerMax;
    } else {
        // The first value has no gap to measure, so the release starts with a fixed wait. If no
        // further value comes within 0.23 s, the timer ends the tilt.
        if (tiltTimer) loop.setFireIn(tiltTimer, 0.23);
        if (isLeft) *isLeft = value > 0;
        tiltStatus = value > 0 ? 1 : -1;
        if (clickStatus) *clickStatus = kVT400press;
        isLastActionButton = false;
    }
    tiltAccessTime = machTime;
}

void MouseClass::tiltTimerCallback() {
    // Handled as if a report had just come: the access time is fresh and this mouse is the last
    // one when the release event is posted, so the event can be credited to it.
    deviceReportCallback();
    if (controller) controller->postTiltReleaseEvent(nullptr);
}

int MouseClass::numOfPressedButton() const { return std::popcount(buttonStatus); }

// ---------------------------------------------------------------- activation

void MouseClass::activateDeviceAction(std::optional<bool> flag) {
    RunLoop& loop = mainLoop();
    // A newer request replaces the waiting one even if it changes nothing itself; otherwise a
    // stale retry could switch the state back later.
    loop.cancelPerform(activationKey(this));
    const bool on = flag.value_or(false);
    if (actionEnabled == on) return;
    if (setupQueueOperationCount() > 0) {
        // No switch while a queued sequence may be using setupData.
        loop.performAfter(0.1, activationKey(this), [this, flag] { activateDeviceAction(flag); });
        return;
    }
    actionEnabled = on;
    if (on) {
        // Set before the interfaces open, so that the first report already finds the full setup
        // due.
        deviceStatus = kVT400setupFull;
        buttonStatus = 0;
        isLastActionButton = false;
        lastButtonIX = kNSIntegerMax;
        tiltStatus = 0;
        tiltAccessTime = 0;
        chording1stButtonIX = kNSIntegerMax;
        chordingIgnore1stButton = false;
        if (int s = activateAllPTInterfaces(true)) push(s), push(4001703);
        if (int s = activateCMDInterface(true)) push(s), push(4001706);
        if (int s = activateKBInterface(true)) push(s), push(4001709);
    } else {
        clearSetupData();
        // The timer is disarmed but kept, because it is created only in initWithRegistry and the
        // next activation needs it again.
        if (tiltTimer) loop.setFireDate(tiltTimer, std::nullopt);
        activateAllPTInterfaces(false);
        activateCMDInterface(false);
        activateKBInterface(false);
    }
    if (int s = enableScrollSpeed(VT812DriftelVersion())) push(s), push(4001724);
}

void MouseClass::activateDeviceAction() {
    // A missing or non-boolean actionDisabled counts as not disabled, but a mouse without a device
    // record is switched off in any case.
    const bool disabled = deviceObj && deviceObj->value("actionDisabled").boolean().value_or(false);
    activateDeviceAction(deviceObj && !disabled);
}
