#pragma once
// HID devices, their elements and element queues, and USB devices.
//
// A HidDevice is one reference to one HID interface (an "IOHIDDevice"
// registry service); references compare by identity. Reports carry the report
// id as byte 0 when the interface uses report ids. Callbacks run on the main
// run loop while the device is open and scheduled. setReport, getReport and
// USB requests run synchronously on the calling thread and may be called from
// any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/hid/io_return.h"
#include "platform/hid/registry.h"

namespace platform {

// Report types.
inline constexpr uint32_t kIOHIDReportTypeInput = 0;
inline constexpr uint32_t kIOHIDReportTypeOutput = 1;
inline constexpr uint32_t kIOHIDReportTypeFeature = 2;

// Open options.
inline constexpr uint32_t kIOHIDOptionsTypeNone = 0;
inline constexpr uint32_t kIOHIDOptionsTypeSeizeDevice = 1;

// Element types.
inline constexpr uint32_t kIOHIDElementTypeInput_Misc = 1;
inline constexpr uint32_t kIOHIDElementTypeInput_Button = 2;
inline constexpr uint32_t kIOHIDElementTypeInput_Axis = 3;
inline constexpr uint32_t kIOHIDElementTypeInput_ScanCodes = 4;
inline constexpr uint32_t kIOHIDElementTypeOutput = 129;
inline constexpr uint32_t kIOHIDElementTypeFeature = 257;

// Keys of an element matching dictionary (every key given must be equal).
inline constexpr char kIOHIDElementCookieKey[] = "ElementCookie";
inline constexpr char kIOHIDElementTypeKey[] = "Type";
inline constexpr char kIOHIDElementUsagePageKey[] = "UsagePage";
inline constexpr char kIOHIDElementUsageKey[] = "Usage";
inline constexpr char kIOHIDElementReportIDKey[] = "ReportID";
inline constexpr char kIOHIDElementReportSizeKey[] = "ReportSize";
inline constexpr char kIOHIDElementReportCountKey[] = "ReportCount";
inline constexpr char kIOHIDElementIsArrayKey[] = "IsArray";
inline constexpr char kIOHIDElementIsRelativeKey[] = "IsRelative";

// One element of a report: a variable field (count 1) or an array of fields.
struct HidElement {
    uint32_t cookie = 0;  // 1, 2, ... in descriptor order
    uint32_t type = 0;
    uint32_t usagePage = 0;
    uint32_t usage = 0;
    uint32_t reportID = 0;    // 0 for an interface without report ids
    uint32_t reportSize = 0;  // bits of one field
    uint32_t reportCount = 1;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    bool isArray = false;
    bool isRelative = false;
    // Bit offset in the report, counted from the first byte after the id.
    uint32_t bitOffset = 0;

    bool matches(const Dictionary& matching) const;
};
using HidElementRef = std::shared_ptr<const HidElement>;

// A value of one element: its bits as bytes (little-endian, the element's
// whole extent) and its first field as an integer (sign-extended when the
// logical minimum is negative).
struct HidValue {
    HidElementRef element;
    uint64_t timeStamp = 0;  // machine time
    int64_t integerValue = 0;
    Data bytes;
};

class HidDevice;

// result, sender, report type, report id, the report (in the buffer that was
// registered), its length, machine time of the report.
using InputReportCallback = std::function<void(IOReturn result, HidDevice& sender, uint32_t type, uint32_t reportID,
                                               const uint8_t* report, size_t length, uint64_t timeStamp)>;
using InputValueCallback = std::function<void(IOReturn result, HidDevice& sender, const HidValue& value)>;

// Collects the values of its elements between start and stop, while the
// device is open. A full queue keeps its oldest values and drops new ones.
class HidQueue {
public:
    virtual ~HidQueue() = default;
    virtual size_t depth() = 0;
    virtual void addElement(const HidElementRef& element) = 0;
    virtual void removeElement(const HidElementRef& element) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The oldest value, none when empty.
    virtual std::optional<HidValue> copyNextValue() = 0;
};

class HidDevice {
public:
    virtual ~HidDevice() = default;

    // The registry service of the interface; the device keeps the reference.
    virtual IOObject service() = 0;
    // A property of the service; writes go to the service too.
    virtual std::optional<Value> property(std::string_view key) = 0;
    virtual bool setProperty(std::string_view key, const Value& value) = 0;
    // True when one of the interface's usage pairs is (page, usage).
    virtual bool conformsTo(uint32_t usagePage, uint32_t usage) = 0;

    [[nodiscard]] virtual IOReturn open(uint32_t options) = 0;
    virtual IOReturn close(uint32_t options) = 0;
    // On the main run loop, default mode.
    virtual void scheduleWithRunLoop() = 0;
    virtual void unscheduleFromRunLoop() = 0;
    // The buffer receives each report (cut to size) before the callback runs;
    // an empty callback unregisters.
    virtual void registerInputReportCallback(uint8_t* buffer, size_t size, InputReportCallback callback) = 0;
    virtual void registerInputValueCallback(InputValueCallback callback) = 0;

    // The report's bytes start with the report id when the interface uses ids.
    [[nodiscard]] virtual IOReturn setReport(uint32_t type, uint32_t reportID, const uint8_t* report,
                                             size_t length) = 0;
    // length: the buffer's size in, the report's length out. A report id of -1
    // with no buffer only asks whether the device answers.
    [[nodiscard]] virtual IOReturn getReport(uint32_t type, int64_t reportID, uint8_t* report, size_t* length) = 0;

    // Elements matching every key of the dictionary (all without one); none
    // when the device has no element table.
    virtual std::optional<std::vector<HidElementRef>> copyMatchingElements(const Dictionary* matching) = 0;
    // The element's value in the last report of its id.
    [[nodiscard]] virtual IOReturn getValue(const HidElementRef& element, HidValue* value) = 0;
    virtual std::shared_ptr<HidQueue> createQueue(size_t depth) = 0;
};

// A USB control request (IOUSBDevRequest).
struct UsbDevRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    void* pData = nullptr;
    uint32_t wLenDone = 0;
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual IOObject service() = 0;
    [[nodiscard]] virtual IOReturn deviceRequest(UsbDevRequest& request) = 0;
};

}  // namespace platform
