#pragma once
// Ready-made devices for the simulated session. Each function plugs one
// physical device into the registry, with the entries a Mac would show for it
// (USB or Bluetooth device, HID interfaces, their event services and pointing
// entries, all at one location id, each interface with its report
// descriptor), and answers a handle to drive it.
//
//   auto mouse = sim::plugUsbMouse(session.devices(), 5);
//   mouse.sendPointer({.buttons = 1, .dx = 3});   // left button, 3 to the right
//   session.runtime().runPending();              // callbacks of open devices run
//   mouse.unplug();
//
// Properties can be changed afterwards with Devices::setProperty, and any
// interface can be scripted with hid(i).setResponder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices.h"

namespace sim {

struct HidppMouse;  // sim/responder_hidpp.h

struct PointerReport {
    uint32_t buttons = 0;  // bit n: button n + 1
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    int32_t pan = 0;  // horizontal wheel
};

// One HID interface of a plugged device; 0 where the interface has no such
// entry.
struct PluggedInterface {
    EntryId hidDevice = 0;     // conforms to "IOHIDDevice"
    EntryId eventService = 0;  // conforms to "IOHIDEventService"
    EntryId pointing = 0;      // conforms to "IOHIPointing" (or "IOHIKeyboard")
};

class PluggedDevice {
public:
    Devices* devices = nullptr;
    uint32_t locationID = 0;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    EntryId top = 0;                           // the USB device, or the Bluetooth or built-in device
    std::vector<PluggedInterface> interfaces;  // [0] is the pointer interface

    HidInterface hid(size_t interface = 0) const;
    // An input report of the pointer interface, laid out by its descriptor
    // (values beyond a field's range are clamped).
    void sendPointer(const PointerReport& report, std::optional<uint64_t> timeStamp = {}) const;
    // Removes every entry of the device.
    void unplug() const;
};

struct PlugOptions {
    uint16_t vendorID = 0;  // 0: the catalogue's choice
    uint16_t productID = 0;
    uint32_t locationID = 0;  // 0: a new one
    std::string product;
    // False: "LocationID" only on the USB device (as "locationID"), as some
    // drivers publish it.
    bool locationOnInterfaces = true;
};

// A USB mouse: up to 3 buttons the boot mouse, up to 5 a wheel mouse with
// a horizontal wheel, more an 8-button mouse with a vendor report.
PluggedDevice plugUsbMouse(Devices& devices, int buttons = 3, PlugOptions options = {});
PluggedDevice plugBluetoothMouse(Devices& devices, PlugOptions options = {});
// Four buttons and a ball, no wheel.
PluggedDevice plugTrackball(Devices& devices, PlugOptions options = {});
// Three interfaces at one location id: the pointer, a vendor interface whose
// primary usage is 0xFF00/0x17 (but which also lists pointer usage), and a
// keyboard.
PluggedDevice plugMultiInterfaceMouse(Devices& devices, PlugOptions options = {});
// A keyboard interface joining a plugged device at its location id, as a
// mouse's second interface may appear a moment after its first; appended to
// device.interfaces. With consumer its event service also has an
// "IOHIDConsumer" entry (a keyboard with media keys). Keyboard and consumer
// entries carry a "HIDKeyMapping" of their own.
void plugKeyboardInterface(PluggedDevice& device, bool consumer = false);
// A consumer-control interface (12/1: report id 3, one 16-bit consumer
// usage) joining a plugged device the same way.
void plugConsumerInterface(PluggedDevice& device);
// A USB mouse of another vendor whose extra buttons arrive outside its
// declared ones: declaredButtons 3 the boot mouse (no report id), 4 or 5 the
// wheel mouse (report id 1). Its USB interface carries "InputReportElements"
// (one list per report) and its pointing entry "HIDPointerButtonCount" (left
// out for 0).
PluggedDevice plugExtraButtonMouse(Devices& devices, uint16_t vendorID, uint16_t productID, int declaredButtons,
                                   PlugOptions options = {});

struct PairedDevice {
    uint8_t index = 1;
    uint16_t wirelessProductID = 0;
};
// A wireless receiver (vendor 0x046D) with its keyboard, mouse and vendor
// interfaces (interfaces[0] the mouse, [1] the keyboard, [2] the vendor
// interface), scripted by receiverResponder.
PluggedDevice plugLogitechReceiver(Devices& devices, std::vector<PairedDevice> paired = {{1, 0x4082}},
                                   PlugOptions options = {});
// The receiver's answers on its vendor interface to short HID++ register
// writes (output report 0x10): an acknowledgement from the receiver itself
// (first payload byte 0xFF), and for "set register 0x02 to 02 00 00" one
// device-connection notification per paired device: index, 0x41, protocol,
// information, wireless product id low and high byte.
HidResponder receiverResponder(std::vector<PairedDevice> paired);

// A Logitech mouse connected directly over Bluetooth: one interface that
// carries the pointer report (id 2) and the HID++ reports 0x10 and 0x11,
// answered by hidpp when given.
PluggedDevice plugLogitechBluetoothMouse(Devices& devices, uint16_t productID,
                                         std::shared_ptr<HidppMouse> hidpp = nullptr, PlugOptions options = {});

// A Logitech gaming mouse plugged by USB: interfaces[0] the pointer (the
// 8-button layout), [1] its vendor interface: HID++ reports 0x10 and 0x11
// (0xFF00/0x01), or for the G600 (0xC24A) the 5-byte input value of
// 0xFF80/0x80. Script the vendor interface with sim/responder_gaming.h.
PluggedDevice plugLogitechGamingMouse(Devices& devices, uint16_t productID, PlugOptions options = {});

// Apple's gesture devices, by their ids: the Magic Mouse (0x004C: 0x0269,
// 0x05AC: 0x030D), the Magic Trackpad (0x004C: 0x0265, 0x05AC: 0x030E) and a
// built-in trackpad (0x05AC, "TrackpadEmbedded").
PluggedDevice plugMagicMouse(Devices& devices, uint16_t vendorID = 0x004C);
PluggedDevice plugMagicTrackpad(Devices& devices, uint16_t vendorID = 0x004C);
PluggedDevice plugInternalTrackpad(Devices& devices, uint16_t productID = 0x0262);

// A USB mouse whose event service is another maker's driver (class
// "OtherMakerPointingDriver", the given bundle identifier).
PluggedDevice plugOtherMakerMouse(Devices& devices, const std::string& bundleID = "com.example.driver.Pointer",
                                  PlugOptions options = {});
// A mouse whose pointing entry is one of the product's own legacy drivers
// ("vantorel_driver_Quorvel", or "vantorel_driver_QuorvelPT" for a trackpad).
PluggedDevice plugLegacyDriverMouse(Devices& devices, bool trackpad = false, PlugOptions options = {});

}  // namespace sim
