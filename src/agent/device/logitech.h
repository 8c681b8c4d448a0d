#pragma once
// Logitech devices (vendor 0x046D): the dispatch of a setup and of a device
// operation to the model's handler, by product id and, behind a receiver, by
// the paired device's wireless product id (the model id); and the office and
// travel mice that speak HID++: smooth scrolling, wheel mode and shift
// sensitivity, the MX Ergo's precision mode, extra controls diverted to HID++
// notifications and turned into synthetic clicks of extra buttons, and the
// notice of a wireless link that came back (which re-sends the settings).
//
// Handlers serve the pending bits (MouseClass::deviceStatus) and answer 0, a
// system status of device I/O (the device object pushes it and skips the
// step), an own code for a fault of the program, or -1 for a model they do
// not serve. Main thread only; the MX Master's settings go out on the setup
// queue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class MouseClass;

// --- dispatch
int setupDeviceLogitech(MouseClass& mouse);
int logitechDeviceControl(MouseClass& mouse, std::string_view operation);

// --- model handlers
int logitechM337(MouseClass& mouse);
int logitechM510ADV(MouseClass& mouse);
int logitechM545(MouseClass& mouse);
int logitechM557(MouseClass& mouse);
int logitechM560(MouseClass& mouse);
int logitechM720(MouseClass& mouse);
int logitechM950(MouseClass& mouse);
int logitechMXAnywhere(MouseClass& mouse);
int logitechMXEgro(MouseClass& mouse);
int logitechMXMaster(MouseClass& mouse);
int logitechMXRevo(MouseClass& mouse);
int logitechT400(MouseClass& mouse);

// --- commands (0, a system status, or an own code)
int logitechM560SmoothScroll(MouseClass& mouse, bool on);
int logitechM950SmoothScroll(MouseClass& mouse, bool on);
int logitechMXAnywhereSmoothScroll(MouseClass& mouse, bool on);
int logitechMXEgroPrecisionMode(MouseClass& mouse, bool on);
int logitechMXMasterEnableButton(MouseClass& mouse);
int logitechMXMasterShiftSens(MouseClass& mouse, uint8_t shiftSens, bool smoothScroll);
int logitechMXMasterShiftToRatchet(MouseClass& mouse, bool ratchet);
int logitechMXMasterDeviceControl(MouseClass& mouse, std::string_view operation);
int logitechMXErgoDeviceControl(MouseClass& mouse, std::string_view operation);

// The shift-sensitivity byte the MX Master takes for a stored value: 16 for
// 0, 4 for 1 to 3, the value for 4 to 50, 255 above.
uint8_t logitechMXMasterShiftValue(int64_t shiftSens);

// --- parsers of the devices' reports. Each reads only within the length it
// is given (byte 0 is the report id where there is one). A model's parser
// answers the set of its extra buttons held (bit n: button index n), none
// when the report says nothing about them.

// The reprogrammable controls of a long HID++ report: big-endian 16-bit ids
// in bytes 4 to 19, at most 8, a 0 ending the list.
struct LogitechControlList {
    std::array<uint16_t, 8> ids{};
    size_t count = 0;
};
LogitechControlList logitechControlIDs(const uint8_t* report, size_t length);
// A device-connection notice of a link that came back: report 0x10, sub id
// 0x41, the model's device-type code, and the link bits 0x80 to 0xBF.
bool logitechLinkReestablished(uint32_t reportID, const uint8_t* report, size_t length, uint8_t deviceType);

std::optional<uint32_t> logitechMXMasterButtons(uint32_t reportID, const uint8_t* report, size_t length);
std::optional<uint32_t> logitechMXAnywhereButtons(uint32_t reportID, const uint8_t* report, size_t length);
std::optional<uint32_t> logitechM720Buttons(uint32_t reportID, const uint8_t* report, size_t length);
std::optional<uint32_t> logitechM510ADVButtons(uint32_t reportID, const uint8_t* report, size_t length);
// The MX Ergo's diverted control: the low byte of its id, 0 when released.
std::optional<uint8_t> logitechMXErgoControl(uint32_t reportID, const uint8_t* report, size_t length);
std::optional<bool> logitechM337Pressed(uint32_t reportID, const uint8_t* report, size_t length);
std::optional<bool> logitechM557Pressed(uint32_t reportID, const uint8_t* report, size_t length);
// Values of the vendor page: the report without its id.
std::optional<uint32_t> logitechM545Buttons(const uint8_t* value, size_t length);
// The M560's button (5 to 7) pressed, 0 for "every one released".
std::optional<uint32_t> logitechM560Button(const uint8_t* value, size_t length);
std::optional<uint8_t> logitechT400Key(const uint8_t* report, size_t length);
