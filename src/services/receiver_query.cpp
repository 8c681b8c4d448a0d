/*
 * Finds a receiver's vendor interface at a location id, makes the receiver announce its paired
 * devices, and reads one device's index and product id from the answers. The outer query searches
 * for the interface, opens it, repeats the exchange up to three times and closes it again. The
 * exchange itself needs a strict order: the queue exists before the first write, starts between
 * the two writes, and is stopped before its values are read. Outputs are zeroed at the start, so
 * early returns leave them at zero.
 */
#include "services/receiver_query.h"

#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/errors.h"

using namespace platform;

namespace {

// Short HID++ 1.0 set-register messages to the receiver itself (index 0xFF).
// Register 0x00 := 00 09 00 turns on its wireless notifications; register
// 0x02 := 02 00 00 makes it announce every paired device again.
constexpr uint8_t kEnableNotifications[] = {0x10, 0xFF, 0x80, 0x00, 0x00, 0x09, 0x00};
constexpr uint8_t kAnnouncePaired[] = {0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00};
constexpr size_t kQueueDepth = 10;
// Bounds the read loop at twice the queue depth, so it ends even if values keep coming.
constexpr int kValuesRead = 20;

}  // namespace

std::shared_ptr<HidDevice> VT822createHIDDevice(std::optional<uint32_t> locationID, uint32_t usagePage, uint32_t usage,
                                                const char* key, const Value* value) {
    if (!locationID) return nullptr;
    Registry& r = registry();
    Dictionary matching = serviceMatching("IOHIDDevice");
    matching["LocationID"] = Value(*locationID);
    matching["DeviceUsagePage"] = Value(usagePage);
    matching["DeviceUsage"] = Value(usage);
    IOObject it = 0;
    if (r.getMatchingServices(matching, &it) != kIOReturnSuccess || !it) return nullptr;
    IOObject chosen = 0;
    // iteratorNext hands over a reference with each service. Rejected ones are released in the
    // loop; the chosen one keeps its reference until the device has been created from it.
    while (IOObject service = r.iteratorNext(it)) {
        bool take = true;
        if (key && value) {
            auto v = r.property(service, key);
            take = v && *v == *value;
        }
        if (take) {
            chosen = service;
            break;
        }
        r.release(service);
    }
    r.release(it);
    if (!chosen) return nullptr;
    auto device = r.createHidDevice(chosen);
    r.release(chosen);
    return device;
}

int32_t VT822logitechUnifyingInfo(HidDevice* device, uint32_t* index, uint32_t* wirelessProductID) {
    if (index) *index = 0;
    if (wirelessProductID) *wirelessProductID = 0;
    if (!device) return 8221132;
    // Report id 16 is the 0x10 that leads both messages. Such a message has 7 bytes, so 6 remain
    // after the id, and byte 0 of a queued value is the device index.
    const Dictionary wanted{{kIOHIDElementReportIDKey, Value(16)},
                            {kIOHIDElementReportCountKey, Value(6)},
                            {kIOHIDElementTypeKey, Value(int(kIOHIDElementTypeInput_Button))}};
    auto elements = device->copyMatchingElements(&wanted);
    // An interface without such an element counts as success with index 0, so the caller does not
    // retry it. Status 0 alone therefore does not mean that a device was found.
    if (!elements || elements->empty()) return 0;
    if (!elements->front()) return 8221147;
    auto queue = device->createQueue(kQueueDepth);
    if (!queue) return 8221151;
    queue->addElement(elements->front());

    IOReturn s = device->setReport(kIOHIDReportTypeOutput, 0x10, kEnableNotifications, sizeof kEnableNotifications);
    if (s != kIOReturnSuccess) {
        VT810stackError(nullptr, 8221159);
        return s;
    }
    // The queue starts only now, so the acknowledgement of the first write
    // is not taken for a device.
    platform::clock().sleepFor(0.2);
    queue->start();
    s = device->setReport(kIOHIDReportTypeOutput, 0x10, kAnnouncePaired, sizeof kAnnouncePaired);
    if (s != kIOReturnSuccess) {
        queue->stop();
        VT810stackError(nullptr, 8221165);
        return s;
    }
    platform::clock().sleepFor(0.1);
    queue->stop();

    uint32_t foundIndex = 0, foundID = 0;
    for (int n = 0; n < kValuesRead; ++n) {
        auto v = queue->copyNextValue();
        if (!v) break;
        // Messages of the receiver itself have index 0xFF.
        if (v->bytes.size() != 6 || v->bytes[0] == 0xFF) continue;
        foundIndex = v->bytes[0];
        // The id arrives low byte first: 0x34 then 0x12 gives 0x1234. The loop runs on, so with
        // several answers the last one wins.
        foundID = uint32_t(v->bytes[4]) | uint32_t(v->bytes[5]) << 8;
    }
    if (index) *index = foundIndex;
    if (wirelessProductID) *wirelessProductID = foundID;
    return 0;
}

int32_t VT822registryLogitechID(std::optional<uint32_t> locationID, uint32_t* index, uint32_t* wirelessProductID,
                                std::shared_ptr<HidDevice>* device) {
    if (index) *index = 0;
    if (wirelessProductID) *wirelessProductID = 0;
    if (device) device->reset();

    std::shared_ptr<HidDevice> receiver;
    // Two vendor usages are tried in each pass, and the first one found ends the search.
    for (int pass = 0; pass < 3 && !receiver; ++pass) {
        receiver = VT822createHIDDevice(locationID, 0xFF00, 0x01);
        if (!receiver) receiver = VT822createHIDDevice(locationID, 0xFF80, 0x80);
        if (!receiver) platform::clock().sleepFor(0.1);
    }
    if (!receiver) return 0;  // not behind a receiver

    if (IOReturn s = receiver->open(kIOHIDOptionsTypeNone); s != kIOReturnSuccess) return s;
    int32_t status = 0;
    uint32_t foundIndex = 0, foundID = 0;
    // Any failure of the exchange is tried again on the same open interface; only the last status
    // is answered.
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = VT822logitechUnifyingInfo(receiver.get(), &foundIndex, &foundID);
        if (status == 0) break;
        platform::clock().sleepFor(0.1);
    }
    receiver->close(kIOHIDOptionsTypeNone);
    // A failed query reports zeros, never values left from an attempt.
    if (status != 0) foundIndex = foundID = 0;
    if (index) *index = foundIndex;
    if (wirelessProductID) *wirelessProductID = foundID;
    if (device && status == 0) *device = receiver;
    return status;
}
