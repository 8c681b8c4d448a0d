#pragma once
// The simulated device world: the I/O registry with its services, the HID
// interfaces and USB devices behind them, the HID event system and the HID
// system handle. A test builds the world with addEntry (or, simpler, with the
// catalogue in sim/catalogue.h), drives it (input reports, unplugging, failing
// writes) and reads what the product did to it (reports and requests sent,
// references held, settings written).
//
// Rules the product meets here as on a Mac:
// - Every handle the registry answers is a new handle number carrying one
//   reference, also for an entry that already has handles; references() lets a
//   test check that every one was released.
// - Notification callbacks, input reports and event-system callbacks are
//   delivered on the main run loop (session.runtime().runPending() or
//   advance()), never inside the call that caused them; a notification fires
//   only once its iterator was drained.
// - A removed entry's handles stay valid (its properties stay readable) but it
//   has no parent or children any more and its devices answer
//   kIOReturnNoDevice.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_system.h"
#include "platform/hid/io_return.h"
#include "platform/hid/registry.h"

namespace platform {
struct Platform;
}

namespace sim {

// A simulated entry, by its registry entry id.
using EntryId = uint64_t;

// One set-report or get-report call that reached an interface.
struct HidRequest {
    enum class Kind { SetReport, GetReport };
    Kind kind = Kind::SetReport;
    uint32_t type = 0;  // platform::kIOHIDReportType...
    int64_t reportID = 0;
    std::vector<uint8_t> bytes;  // what was set; for a get, what was answered
    double time = 0;             // virtual uptime of the call
    std::thread::id thread;      // the thread that called
};

// One USB control request, with the data it carried out (host to device).
struct UsbRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    std::vector<uint8_t> data;
    double time = 0;
    std::thread::id thread;
};

class HidInterface;

// Answers a call of the product. For a get report, answer receives the
// report's bytes. It may send input reports through the interface (an
// acknowledgement, a notification), which then reach open devices and queues
// at once and callbacks at the next pass of the main loop. It runs on the
// caller's thread, outside the world's lock.
using HidResponder =
    std::function<platform::IOReturn(HidInterface& hid, const HidRequest& request, std::vector<uint8_t>& answer)>;
// For a device-to-host request, answer receives the data.
using UsbResponder = std::function<platform::IOReturn(const UsbRequest& request, std::vector<uint8_t>& answer)>;

struct World;
struct HidState;

// The simulated side of one HID interface (an entry conforming to
// "IOHIDDevice"). A cheap handle; copies drive the same interface.
class HidInterface {
public:
    EntryId entry() const;
    // Sets the interface's report descriptor (and its "ReportDescriptor"
    // property) and rebuilds the element table from it.
    void setDescriptor(std::span<const uint8_t> descriptor);
    std::vector<platform::HidElement> elements() const;
    // No responder: set reports succeed, get reports answer
    // kIOReturnUnsupported.
    void setResponder(HidResponder responder);
    // Every open answers this status until it is set back to 0.
    void setOpenResult(platform::IOReturn status);
    // Another process holds the interface: open, set and get report answer
    // kIOReturnExclusiveAccess.
    void setHeldExclusively(bool held);
    // An input report (with the report id as byte 0 when the interface uses
    // ids); the time stamp defaults to the clock's machine time.
    void sendInputReport(std::span<const uint8_t> report, std::optional<uint64_t> timeStamp = {});
    std::vector<HidRequest> requests() const;
    void clearRequests();
    // Device references of the product that are open now, and alive.
    int openDevices() const;
    int liveDevices() const;

private:
    friend class Devices;
    friend struct World;
    std::shared_ptr<World> world_;
    std::shared_ptr<HidState> state_;
};

class Devices {
public:
    Devices();
    ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // Puts the registry, the event system and the HID system into the slots.
    void fill(platform::Platform& p);

    // --- Classes. The system's classes are known from the start (IOService,
    // IOHIDDevice, IOHIDEventService, IOHIPointing, IOHIKeyboard, IOUSBDevice,
    // IOUSBInterface and their usual subclasses); a test adds a driver's class.
    void defineClass(const std::string& name, const std::string& superclass);

    // --- Entries. addEntry publishes the entry below its parent (0: the
    // root); an entry conforming to "IOHIDDevice" gets a HID interface, one
    // conforming to "IOUSBDevice" answers USB requests.
    EntryId addEntry(EntryId parent, const std::string& className, platform::Dictionary properties);
    // Terminates the entry and everything below it, deepest first.
    void removeEntry(EntryId entry);
    bool exists(EntryId entry) const;
    EntryId parent(EntryId entry) const;
    std::vector<EntryId> children(EntryId entry) const;
    std::optional<platform::Value> property(EntryId entry, const std::string& key) const;
    void setProperty(EntryId entry, const std::string& key, platform::Value value);
    void removeProperty(EntryId entry, const std::string& key);
    // The product's property writes on the entry (registry and service
    // client) fail with this status from now on; 0 lets them through again.
    void failPropertyWrites(EntryId entry, platform::IOReturn status);
    // createIterator answers this status from now on; 0 ends it.
    void failIterators(platform::IOReturn status);

    // --- References. handle gives a test a new handle (+1) for an entry, to
    // call product code with; release it through the registry.
    platform::IOObject handle(EntryId entry);
    // References held on handles the registry answered (entries, iterators),
    // in total and on one entry.
    int references() const;
    int references(EntryId entry) const;

    // --- Devices behind entries.
    HidInterface hid(EntryId entry);
    void setUsbResponder(EntryId entry, UsbResponder responder);
    std::vector<UsbRequest> usbRequests(EntryId entry) const;

    // --- Event system: its own properties (property-changed callbacks run).
    void setEventSystemProperty(const std::string& key, platform::Value value);
    // Clients of the product that are alive.
    int eventSystemClients() const;

    // --- HID system.
    // The stored 16.16 value of an acceleration type; none when never set.
    std::optional<double> systemAcceleration(const std::string& key) const;
    void setSystemAcceleration(const std::string& key, double value);
    // Reading and writing the type fail with this status; 0 ends it.
    void failSystemAcceleration(const std::string& key, platform::IOReturn status);
    void setClickTime(double seconds);
    void setKeyRepeat(double threshold, double interval);
    // open answers 0 while set.
    void failHidSystemOpen(bool fail);
    std::vector<platform::HidSystemEvent> postedEvents() const;

private:
    std::shared_ptr<World> world_;
    struct Facades;
    std::unique_ptr<Facades> facades_;
};

}  // namespace sim
