/*
 * Builds the registry entries of simulated input devices and attaches responders to some of them.
 * A new device is made by a Builder: top first, then one interface call per interface, then done,
 * which returns the collected entry ids. An interface becomes a chain of HID device, event service
 * and, unless its class name is empty, a pointing entry. The order of the interface calls matters,
 * because interfaces are later addressed by index. In the other direction, sendPointer encodes a
 * movement into an input report by reading the descriptor's elements.
 */
#include "sim/catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/hid/elements.h"
#include "sim/descriptors.h"
#include "sim/responder_gaming.h"
#include "sim/responder_hidpp.h"

namespace sim {

using namespace platform;

namespace {

// Layout: report id 0x20, 8 vendor bytes in and out (collection 0xFF00/0x17);
// report id 0x21, 8-bit X and Y (collection 1/1), which the vendor interface
// also declares.
constexpr uint8_t kVendorInterface[] = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x17,        // Usage (0x17)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x20,        //   Report ID (0x20)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x08,        //   Report Count (8)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x00,        //   Input (Data, Array)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x00,        //   Output (Data, Array)
    0xC0,              // End Collection
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x01,        // Usage (Pointer)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x21,        //   Report ID (0x21)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x15, 0x81,        //   Logical Minimum (-127)
    0x25, 0x7F,        //   Logical Maximum (127)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x06,        //   Input (Data, Variable, Relative)
    0xC0,              // End Collection
};

// Shared by the whole process, so location ids do not start over with a new Devices object.
std::atomic<uint32_t> g_nextLocation{0x14100000};

constexpr char kKeyMappingKey[] = "HIDKeyMapping";
// A short stand-in for the system's own key map (one-byte entries, no
// modifier definitions, two keys).
constexpr std::array<uint8_t, 8> kSystemKeyMapping = {0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x61, 0x00};

// fetch_add returns the value before the addition: the first device gets 0x14100000, the next
// 0x14110000.
uint32_t newLocation() { return g_nextLocation.fetch_add(0x10000); }

Value pairs(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
    Array a;
    for (auto [page, usage] : list)
        a.push_back(Dictionary{{"DeviceUsagePage", Value(page)}, {"DeviceUsage", Value(usage)}});
    return a;
}

// The defaults describe a USB mouse (page 1, usage 2). A null usagePairs stands for the primary
// pair alone. The descriptor is only a view, so its bytes must live until Builder::interface has
// copied them.
struct InterfaceLayout {
    std::span<const uint8_t> descriptor;
    uint32_t primaryPage = 1;
    uint32_t primaryUsage = 2;
    Value usagePairs;
    std::string hidClass = "IOUSBHostHIDDevice";
    std::string serviceClass = "IOHIDEventDriver";
    std::string pointingClass = "IOHIDPointing";  // empty: none
    Dictionary extra;                             // on every entry of the interface
};

std::string transportOf(const PluggedDevice& device);

// Works on its own PluggedDevice. A builder made from an existing device therefore changes nothing
// in the caller's copy until the result of done is assigned back, and it runs with default
// PlugOptions, not those of the first plug.
class Builder {
public:
    Builder(Devices& d, uint16_t vendor, uint16_t product, const PlugOptions& o, std::string transport)
        : d_(d), o_(o), transport_(std::move(transport)) {
        dev_.devices = &d;
        // Zero in the options means not given: the id then comes from the caller's default, and
        // the location from the counter.
        dev_.vendorID = o.vendorID ? o.vendorID : vendor;
        dev_.productID = o.productID ? o.productID : product;
        dev_.locationID = o.locationID ? o.locationID : newLocation();
    }
    // More interfaces of a device already plugged, at its location id.
    explicit Builder(const PluggedDevice& existing)
        : d_(*existing.devices), transport_(transportOf(existing)), dev_(existing) {}

    // The USB device, Bluetooth device or built-in device at the top.
    Builder& top(const std::string& cls, const std::string& name) {
        Dictionary p{{"locationID", Value(dev_.locationID)},
                     {"USB Product Name", Value(name)},
                     {"idVendor", Value(unsigned(dev_.vendorID))},
                     {"idProduct", Value(unsigned(dev_.productID))},
                     {"CFBundleIdentifier", Value("com.apple.iokit.IOUSBHostFamily")}};
        // Every transport other than "USB" comes through here, so the vendor and product ids of
        // such a device are found on its interface entries, not on the top one.
        if (transport_ != "USB") {
            p.erase("idVendor");
            p.erase("idProduct");
            p["CFBundleIdentifier"] = Value("com.apple.iokit.IOBluetoothFamily");
        }
        dev_.top = d_.addEntry(0, cls, std::move(p));
        return *this;
    }

    Builder& interface(const InterfaceLayout& s) {
        // These properties go on both the HID device and the event service.
        Dictionary ids{
            {"VendorID", Value(unsigned(dev_.vendorID))},
            {"ProductID", Value(unsigned(dev_.productID))},
            {"Transport", Value(transport_)},
            {"PrimaryUsagePage", Value(s.primaryPage)},
            {"PrimaryUsage", Value(s.primaryUsage)},
            {"DeviceUsagePairs", s.usagePairs.isNull() ? pairs({{s.primaryPage, s.primaryUsage}}) : s.usagePairs}};
        if (o_.locationOnInterfaces) ids["LocationID"] = Value(dev_.locationID);
        if (!o_.product.empty()) ids["Product"] = Value(o_.product);
        // Applied last, so an extra key replaces a standard one of the same name.
        for (auto& [k, v] : s.extra) ids[k] = v;

        PluggedInterface pi;
        EntryId parent = dev_.top;
        // USB puts one more level between the device and its HID entry. The number is the count of
        // interfaces built so far: 0 for the first, 1 for the second.
        if (transport_ == "USB")
            parent = d_.addEntry(dev_.top, "IOUSBHostInterface",
                                 {{"bInterfaceNumber", Value(unsigned(dev_.interfaces.size()))}});
        Dictionary hid = ids;
        hid["ReportDescriptor"] = Data(s.descriptor.begin(), s.descriptor.end());
        hid["CFBundleIdentifier"] = Value("com.apple.iokit.IOHIDFamily");
        pi.hidDevice = d_.addEntry(parent, s.hidClass, std::move(hid));

        Dictionary service = ids;
        service["CFBundleIdentifier"] = Value("com.apple.iokit.IOHIDFamily");
        // Decided by the primary usage alone: 1/1 (pointer) or 1/2 (mouse). An interface that
        // lists a pointer only among its usage pairs gets no resolution or acceleration keys.
        const bool pointer = s.primaryPage == 1 && (s.primaryUsage == 1 || s.primaryUsage == 2);
        if (pointer) {
            // Resolutions are 16.16 fixed point: 400 << 16 is 26214400 and stands for 400.0.
            service["HIDPointerResolution"] = Value(400 << 16);
            service["HIDScrollResolution"] = Value(9 << 16);
            service["HIDPointerAccelerationType"] = Value("HIDMouseAcceleration");
            service["HIDScrollAccelerationType"] = Value("HIDMouseScrollAcceleration");
        }
        pi.eventService = d_.addEntry(pi.hidDevice, s.serviceClass, service);

        if (!s.pointingClass.empty()) {
            // Started afresh rather than copied from ids: vendor, product and transport are not on
            // this entry and have to be read from the entries above it.
            Dictionary pointing;
            if (o_.locationOnInterfaces) pointing["LocationID"] = Value(dev_.locationID);
            pointing["DeviceUsagePairs"] = ids["DeviceUsagePairs"];
            pointing["CFBundleIdentifier"] = Value("com.apple.iokit.IOHIDFamily");
            for (auto& [k, v] : s.extra) pointing[k] = v;
            if (pointer) {
                pointing["HIDPointerResolution"] = Value(400 << 16);
                pointing["HIDScrollResolution"] = Value(9 << 16);
                pointing["HIDPointerAccelerationType"] = Value("HIDMouseAcceleration");
                pointing["HIDScrollAccelerationType"] = Value("HIDMouseScrollAcceleration");
            }
            pi.pointing = d_.addEntry(pi.eventService, s.pointingClass, std::move(pointing));
        }
        dev_.interfaces.push_back(pi);
        return *this;
    }

    PluggedDevice done() { return dev_; }

private:
    Devices& d_;
    PlugOptions o_;
    std::string transport_;
    PluggedDevice dev_;
};

// Read back from the first interface's HID entry, since PluggedDevice has no transport field used
// here. A device with no interface, or with no text there, counts as USB, which gives added
// interfaces the USB layout.
std::string transportOf(const PluggedDevice& device) {
    auto v = device.interfaces.empty() ? std::nullopt
                                       : device.devices->property(device.interfaces[0].hidDevice, "Transport");
    return v && v->string() ? *v->string() : std::string("USB");
}

InterfaceLayout mouseInterface(std::span<const uint8_t> descriptor) {
    InterfaceLayout s;
    s.descriptor = descriptor;
    // Declares both mouse and pointer, while the primary usage stays at the default 1/2.
    s.usagePairs = pairs({{1, 2}, {1, 1}});
    return s;
}

// A keyboard's entry carries the system's key map, as every keyboard does.
InterfaceLayout keyboardInterface() {
    InterfaceLayout s;
    s.descriptor = descriptors::bootKeyboard();
    s.primaryUsage = 6;
    // The third entry of the chain is the keyboard here, so PluggedInterface::pointing holds the
    // id of an IOHIDKeyboard entry.
    s.pointingClass = "IOHIDKeyboard";
    s.extra[kKeyMappingKey] = Data(kSystemKeyMapping.begin(), kSystemKeyMapping.end());
    s.extra["MaxInputReportSize"] = Value(8);
    return s;
}

int64_t clampTo(const HidElement& e, int64_t v) {
    // A range whose minimum is not below its maximum is treated as no range, and the value passes
    // unchanged. With -127 to 127, a movement of 300 is sent as 127.
    if (e.logicalMin < e.logicalMax) return std::clamp<int64_t>(v, e.logicalMin, e.logicalMax);
    return v;
}

}  // namespace

HidInterface PluggedDevice::hid(size_t interface) const {
    // An index past the end asks for entry 0 instead of reading outside the list.
    return devices->hid(interface < interfaces.size() ? interfaces[interface].hidDevice : 0);
}

// Builds the report from the first interface's own descriptor, so the same PointerReport works for
// each mouse layout. A value the descriptor has no field for is dropped.
void PluggedDevice::sendPointer(const PointerReport& r, std::optional<uint64_t> timeStamp) const {
    HidInterface h = hid(0);
    const auto elements = h.elements();
    uint32_t id = 0;
    // Looks for the report that carries X (page 1, usage 0x30). If several input reports do, the
    // last one is used; the id stays 0 when none is found.
    for (auto& e : elements)
        if (e.type != kIOHIDElementTypeOutput && e.type != kIOHIDElementTypeFeature && e.usagePage == 1 &&
            e.usage == 0x30)
            id = e.reportID;
    // Starts at zero, so a field that PointerReport does not cover is sent as 0.
    std::vector<uint8_t> payload(reportLength(elements, id, kIOHIDReportTypeInput), 0);
    for (auto& e : elements) {
        // Fields of other reports would be written at offsets that mean something else in this
        // payload, so they are skipped.
        if (e.reportID != id || reportTypeOf(e) != kIOHIDReportTypeInput || e.isArray) continue;
        int64_t v = 0;
        // Button n is bit n - 1: with buttons equal to 5, usages 1 and 3 give 1 and usage 2 gives
        // 0. The limit of 32 bounds the shift to 31.
        if (e.usagePage == 9 && e.usage >= 1 && e.usage <= 32)
            v = r.buttons >> (e.usage - 1) & 1;
        else if (e.usagePage == 1 && e.usage == 0x30)
            v = r.dx;
        else if (e.usagePage == 1 && e.usage == 0x31)
            v = r.dy;
        else if (e.usagePage == 1 && e.usage == 0x38)
            v = r.wheel;
        else if (e.usagePage == 0x0C && e.usage == 0x238)
            v = r.pan;
        else
            continue;
        writeField(e, payload, 0, clampTo(e, v));
    }
    // Added after the fields are written, because their offsets count from the byte after the id.
    // Report 0 means unnumbered and has no id byte.
    if (id != 0) payload.insert(payload.begin(), uint8_t(id));
    h.sendInputReport(payload, timeStamp);
}

void PluggedDevice::unplug() const {
    // The builder hangs all its entries below the top one, so that entry stands for the device.
    // Without a top entry nothing happens.
    if (devices && top) devices->removeEntry(top);
}

PluggedDevice plugUsbMouse(Devices& d, int buttons, PlugOptions o) {
    // The descriptor is the smallest that covers the count: 3 gives the boot mouse, 4 the wheel
    // mouse, 6 the gaming mouse.
    auto descriptor = buttons <= 3   ? descriptors::bootMouse()
                      : buttons <= 5 ? descriptors::wheelMouse()
                                     : descriptors::gamingMouse();
    Builder b(d, 0x1EA7, 0x0064, o, "USB");
    b.top("IOUSBHostDevice", "USB Optical Mouse").interface(mouseInterface(descriptor));
    return b.done();
}

PluggedDevice plugBluetoothMouse(Devices& d, PlugOptions o) {
    Builder b(d, 0x1EA7, 0x0B10, o, "Bluetooth");
    InterfaceLayout s = mouseInterface(descriptors::bluetoothMouse());
    // Only the HID class differs from the USB mouse here; the missing interface level follows from
    // the transport.
    s.hidClass = "IOBluetoothHIDDriver";
    b.top("IOBluetoothDevice", "Bluetooth Mouse").interface(s);
    return b.done();
}

PluggedDevice plugTrackball(Devices& d, PlugOptions o) {
    Builder b(d, 0x1EA7, 0x0D62, o, "USB");
    b.top("IOUSBHostDevice", "Trackball").interface(mouseInterface(descriptors::trackball()));
    return b.done();
}

PluggedDevice plugMultiInterfaceMouse(Devices& d, PlugOptions o) {
    Builder b(d, 0x1EA7, 0x1022, o, "USB");
    b.top("IOUSBHostDevice", "Gaming Mouse").interface(mouseInterface(descriptors::wheelMouse()));
    InterfaceLayout vendor;
    vendor.descriptor = kVendorInterface;
    vendor.primaryPage = 0xFF00;
    vendor.primaryUsage = 0x17;
    // The second pair mirrors the pointer collection in kVendorInterface. The primary usage stays
    // on the vendor page, so this interface has a pointing entry but no resolution or acceleration
    // keys.
    vendor.usagePairs = pairs({{0xFF00, 0x17}, {1, 1}});
    vendor.pointingClass = "IOHIDPointing";
    b.interface(vendor);
    // Goes last: index 0 is the mouse, 1 the vendor interface and 2 the keyboard.
    b.interface(keyboardInterface());
    return b.done();
}

void plugKeyboardInterface(PluggedDevice& device, bool consumer) {
    Builder b(device);
    b.interface(keyboardInterface());
    // Without this assignment the new entries would be in the registry but missing from the
    // caller's interface list.
    device = b.done();
    if (!consumer) return;
    // Taken after the assignment above, which replaces the interface list and would leave an
    // earlier reference dangling.
    const PluggedInterface& keyboard = device.interfaces.back();
    Dictionary entry;
    // Copies just the keys the keyboard entry has, so the location is left out when the interfaces
    // do not carry one.
    for (const char* key : {"LocationID", "DeviceUsagePairs", kKeyMappingKey})
        if (auto v = device.devices->property(keyboard.pointing, key)) entry[key] = *v;
    // Becomes a sibling of the keyboard entry under the same event service. Its id is not kept in
    // the device, so it has to be found through the registry.
    device.devices->addEntry(keyboard.eventService, "IOHIDConsumer", std::move(entry));
}

// Adds consumer control as an interface of its own, with its own descriptor and index;
// plugKeyboardInterface instead puts a consumer entry beside the keyboard on one interface.
void plugConsumerInterface(PluggedDevice& device) {
    InterfaceLayout s;
    s.descriptor = descriptors::consumerControl();
    s.primaryPage = 12;
    s.primaryUsage = 1;
    s.pointingClass = "IOHIDConsumer";
    Builder b(device);
    b.interface(s);
    device = b.done();
}

PluggedDevice plugExtraButtonMouse(Devices& d, uint16_t vendorID, uint16_t productID, int declaredButtons,
                                   PlugOptions o) {
    // Written into the options because these win over the ids plugUsbMouse would choose. A zero
    // falls back to those ids.
    o.vendorID = vendorID;
    o.productID = productID;
    // The report descriptor stops at the wheel mouse: with 8 declared buttons it is still the one
    // chosen for 5, and the number 8 appears only in HIDPointerButtonCount.
    PluggedDevice dev = plugUsbMouse(d, declaredButtons <= 3 ? 3 : 5, o);
    // One element list per report: the button byte follows a report id
    // when there is more than one.
    const bool ids = declaredButtons > 3;
    // For 8 declared buttons this makes two entries with ReportID 1; for 3 it makes one with
    // ReportID 0.
    Array reports(ids ? 2 : 1, Value(Dictionary{{"ReportID", Value(ids ? 1 : 0)}}));
    // The parent of the HID entry is the USB interface entry that the builder inserts for this
    // transport.
    d.setProperty(d.parent(dev.interfaces[0].hidDevice), "InputReportElements", Value(reports));
    // With a count of 0 the property is left out altogether, so a reader can meet a device that
    // declares none.
    if (declaredButtons > 0) d.setProperty(dev.interfaces[0].pointing, "HIDPointerButtonCount", Value(declaredButtons));
    return dev;
}

HidResponder receiverResponder(std::vector<PairedDevice> paired) {
    // The list is captured by value, since the responder outlives this call.
    return [paired](HidInterface& hid, const HidRequest& r, std::vector<uint8_t>&) -> IOReturn {
        if (r.kind != HidRequest::Kind::SetReport) return kIOReturnUnsupported;
        const auto& b = r.bytes;
        // Short HID++ 1.0 message to the receiver: set register.
        if (r.type != kIOHIDReportTypeOutput || b.size() != 7 || b[0] != 0x10) return kIOReturnBadArgument;
        // A well-formed message that is not a register write (0x80) to the receiver itself (0xFF)
        // is accepted, but no report comes back.
        if (b[1] != 0xFF || b[2] != 0x80) return kIOReturnSuccess;
        // Repeats the register number from the request, so the sender can match the answer to its
        // write.
        const uint8_t ack[] = {0x10, 0xFF, 0x80, b[3], 0x00, 0x00, 0x00};
        hid.sendInputReport(ack);
        // Only this write is followed by notices, one per paired device and after the
        // acknowledgement. An empty list gives the acknowledgement alone.
        if (b[3] == 0x02 && b[4] == 0x02)
            for (const auto& p : paired) {
                // The product id goes low byte first: 0x4013 is sent as 0x13, 0x40.
                const uint8_t note[] = {0x10,
                                        p.index,
                                        0x41,
                                        0x04,
                                        0x02,
                                        uint8_t(p.wirelessProductID & 0xFF),
                                        uint8_t(p.wirelessProductID >> 8)};
                hid.sendInputReport(note);
            }
        return kIOReturnSuccess;
    };
}

PluggedDevice plugLogitechReceiver(Devices& d, std::vector<PairedDevice> paired, PlugOptions o) {
    Builder b(d, 0x046D, 0xC52B, o, "USB");
    b.top("IOUSBHostDevice", "USB Receiver").interface(mouseInterface(descriptors::wheelMouse()));
    b.interface(keyboardInterface());
    InterfaceLayout vendor;
    vendor.descriptor = descriptors::receiverVendor();
    vendor.primaryPage = 0xFF00;
    vendor.primaryUsage = 0x01;
    vendor.usagePairs = pairs({{0xFF00, 0x01}, {0xFF00, 0x02}});
    vendor.serviceClass = "AppleDeviceManagementHIDEventService";
    // Empty, so the vendor interface ends at its event service and has no pointing entry.
    vendor.pointingClass = "";
    b.interface(vendor);
    PluggedDevice dev = b.done();
    // Index 2 is the vendor interface, the third one built above. Adding an interface before it
    // would put the responder on the wrong one.
    dev.hid(2).setResponder(receiverResponder(std::move(paired)));
    return dev;
}

// The pointer collections of a Bluetooth mouse, then the HID++ reports 0x10
// and 0x11 on the same interface.
std::span<const uint8_t> bluetoothHidppDescriptor() {
    // Built once and kept for the life of the program, so the returned span stays valid. The begin
    // and end of each source come from separate calls, which requires those functions to return a
    // view of the same bytes every time.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> v(descriptors::bluetoothMouse().begin(), descriptors::bluetoothMouse().end());
        v.insert(v.end(), descriptors::receiverVendor().begin(), descriptors::receiverVendor().end());
        return v;
    }();
    return bytes;
}

PluggedDevice plugLogitechBluetoothMouse(Devices& d, uint16_t productID, std::shared_ptr<HidppMouse> hidpp,
                                         PlugOptions o) {
    Builder b(d, 0x046D, productID, o, "Bluetooth");
    InterfaceLayout s = mouseInterface(bluetoothHidppDescriptor());
    s.hidClass = "IOBluetoothHIDDriver";
    b.top("IOBluetoothDevice", "Bluetooth Mouse").interface(s);
    PluggedDevice dev = b.done();
    // The HID++ reports share the only interface, hence index 0. With a null model the mouse is
    // still plugged but gets no responder here.
    if (hidpp) dev.hid(0).setResponder(hidppResponder(std::move(hidpp)));
    return dev;
}

PluggedDevice plugLogitechGamingMouse(Devices& d, uint16_t productID, PlugOptions o) {
    Builder b(d, 0x046D, productID, o, "USB");
    b.top("IOUSBHostDevice", "Gaming Mouse").interface(mouseInterface(descriptors::gamingMouse()));
    InterfaceLayout vendor;
    vendor.pointingClass = "";
    // This product has its own vendor descriptor and page. Its usagePairs stay null, so the
    // builder derives the single pair 0xFF80/0x80; the other products list two pairs.
    if (productID == 0xC24A) {
        vendor.descriptor = gamingVendorValueDescriptor();
        vendor.primaryPage = 0xFF80;
        vendor.primaryUsage = 0x80;
    } else {
        vendor.descriptor = descriptors::receiverVendor();
        vendor.primaryPage = 0xFF00;
        vendor.primaryUsage = 0x01;
        vendor.usagePairs = pairs({{0xFF00, 0x01}, {0xFF00, 0x02}});
    }
    b.interface(vendor);
    return b.done();
}

PluggedDevice plugMagicMouse(Devices& d, uint16_t vendorID) {
    PlugOptions o;
    o.vendorID = vendorID;
    // The product id follows the vendor: 0x004C gives 0x0269, any other value 0x030D.
    Builder b(d, vendorID, vendorID == 0x004C ? 0x0269 : 0x030D, o, "Bluetooth");
    InterfaceLayout s = mouseInterface(descriptors::gestureMouse());
    s.hidClass = "IOBluetoothHIDDriver";
    // The class names differ from an ordinary mouse, but the primary usage is still 1/2, so the
    // resolution and acceleration keys are set.
    s.serviceClass = "AppleMultitouchDevice";
    s.pointingClass = "AppleMultitouchPointing";
    b.top("IOBluetoothDevice", "Magic Mouse").interface(s);
    return b.done();
}

PluggedDevice plugMagicTrackpad(Devices& d, uint16_t vendorID) {
    PlugOptions o;
    o.vendorID = vendorID;
    Builder b(d, vendorID, vendorID == 0x004C ? 0x0265 : 0x030E, o, "Bluetooth");
    InterfaceLayout s;
    s.descriptor = descriptors::touchSurface();
    // The primary usage is on the digitizer page and the mouse appears only as the second pair.
    // Code that tests the primary usage does not see a pointer here; code that searches the pairs
    // does.
    s.primaryPage = 0x0D;
    s.primaryUsage = 0x05;
    s.usagePairs = pairs({{0x0D, 0x05}, {1, 2}});
    s.hidClass = "IOBluetoothHIDDriver";
    s.serviceClass = "AppleMultitouchDevice";
    s.pointingClass = "AppleMultitouchPointing";
    b.top("IOBluetoothDevice", "Magic Trackpad").interface(s);
    return b.done();
}

PluggedDevice plugInternalTrackpad(Devices& d, uint16_t productID) {
    PlugOptions o;
    // Any transport but "USB" leaves out the interface level, so the HID entry sits directly below
    // the top one.
    Builder b(d, 0x05AC, productID, o, "SPI");
    InterfaceLayout s;
    s.descriptor = descriptors::touchSurface();
    s.primaryPage = 0x0D;
    s.primaryUsage = 0x05;
    s.usagePairs = pairs({{0x0D, 0x05}, {1, 2}});
    s.hidClass = "IOHIDUserDevice";
    s.serviceClass = "AppleMultitouchDevice";
    s.pointingClass = "AppleMultitouchPointing";
    // As an extra it lands on the HID device, the event service and the pointing entry alike.
    s.extra["TrackpadEmbedded"] = Value(true);
    b.top("IOPCIDevice", "Built-in Trackpad").interface(s);
    return b.done();
}

PluggedDevice plugOtherMakerMouse(Devices& d, const std::string& bundleID, PlugOptions o) {
    // Comes before the build, so the class is known when the event service entry that uses it is
    // added.
    d.defineClass("OtherMakerPointingDriver", "IOHIDEventService");
    Builder b(d, 0x1EA7, 0x2210, o, "USB");
    InterfaceLayout s = mouseInterface(descriptors::wheelMouse());
    s.serviceClass = "OtherMakerPointingDriver";
    b.top("IOUSBHostDevice", "Mouse").interface(s);
    PluggedDevice dev = b.done();
    // Replaces the bundle id the builder wrote, so it has to follow the build. The HID device and
    // pointing entries keep the standard one.
    d.setProperty(dev.interfaces[0].eventService, "CFBundleIdentifier", Value(bundleID));
    return dev;
}

PluggedDevice plugLegacyDriverMouse(Devices& d, bool trackpad, PlugOptions o) {
    Builder b(d, 0x1EA7, 0x3300, o, "USB");
    InterfaceLayout s = mouseInterface(descriptors::wheelMouse());
    // The flag changes only the class name of the pointing entry; descriptor, usages and ids stay
    // those of a mouse.
    s.pointingClass = trackpad ? "vantorel_driver_QuorvelPT" : "vantorel_driver_Quorvel";
    b.top("IOUSBHostDevice", "Mouse").interface(s);
    PluggedDevice dev = b.done();
    d.setProperty(dev.interfaces[0].pointing, "CFBundleIdentifier", Value("vantorel.driver.Quorvel"));
    // The pairs remain on the HID device and the event service, so a lookup starting at the
    // pointing entry has to go up to find them.
    d.removeProperty(dev.interfaces[0].pointing, "DeviceUsagePairs");
    return dev;
}

}  // namespace sim
