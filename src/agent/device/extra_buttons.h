#pragma once
// Extra buttons of other vendors' mice (Microsoft, Elecom, Razer, Mad Catz,
// Kensington and a number of smaller makers): buttons that arrive as keys of
// the mouse's own keyboard interface, as consumer codes, or as bits of the
// pointer report outside the declared buttons. A setup installs the parser
// for the model; the parser turns what it reads into synthetic clicks of
// button indexes (MouseController::postClickEvent), and the keyboard
// interface is silenced where the buttons arrive as keys.
//
// Setups serve the pending bits (MouseClass::deviceStatus) and answer 0, or a
// status the device object passes on. Main thread only: the parsers run in the
// input-report callbacks on the main run loop.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid/hid_device.h"

class MouseClass;

// --- setups, by vendor id
int setupDeviceMicrosoft(MouseClass& mouse);   // 0x045E
int setupDeviceKensington(MouseClass& mouse);  // 0x047D
int setupDeviceElecom(MouseClass& mouse);      // 0x056E
int setupDeviceMadCatz(MouseClass& mouse);     // 0x0738
int setupDeviceRazer(MouseClass& mouse);       // 0x1532
int setupDeviceMisc(MouseClass& mouse);        // any other vendor

// --- the parsers: the buttons a report holds, as a bit set (bit n: button
// index n), or none when the report is not one of the model's button reports
// (the buttons stay as they are). report is exactly what was received; with
// a report id (reportID not 0) its byte 0 is the id.
namespace extra_buttons {

using Report = std::span<const uint8_t>;

// Keyboard interfaces.
std::optional<uint32_t> razerNaga2014(Report report, uint32_t reportID);
std::optional<uint32_t> razerNagaHex(Report report, uint32_t reportID, uint32_t productID);
std::optional<uint32_t> razerMamba2012(Report report);
std::optional<uint32_t> allreliM910(Report report, uint32_t reportID);
std::optional<uint32_t> asusSpatha(Report report);
std::optional<uint32_t> etekcityM910(Report report, uint32_t reportID);
std::optional<uint32_t> contourRollerMouseRed(Report report);
std::optional<uint32_t> funtech19Keys(Report report);
std::optional<uint32_t> redragonM902(Report report, uint32_t reportID, uint32_t productID);
std::optional<uint32_t> roccatNyth(Report report);
std::optional<uint32_t> speedLinkDecus(Report report);
std::optional<uint32_t> steelSeries(Report report, uint32_t reportID);
// The Surface Precision's button 5: pressed or not.
std::optional<bool> microsoftSurfacePrecision(Report report, uint32_t reportID);

// Pointer reports.
std::optional<uint32_t> corsairScimitar(Report report);
std::optional<uint32_t> samsungETMP900D(Report report);
std::optional<uint32_t> rgoTools(Report report);
std::optional<uint32_t> platinumBT8Button(Report report);
std::optional<uint32_t> steelSeriesRival500(Report report);
std::optional<uint32_t> steelSeriesRival700(Report report);
std::optional<uint32_t> madCatzCyborgMMO7(Report report);
std::optional<uint32_t> kensingtonSlimbladeTB(Report report);
// byteIndex and mask: the button byte and the bits above the declared
// buttons.
std::optional<uint32_t> elecom(Report report, int32_t byteIndex, uint32_t mask);

// The Sculpt Comfort's side buttons: the next (button, pressed) from the last
// one; unchanged when the report says nothing new.
struct SculptState {
    int32_t button = 0;
    bool pressed = false;
};
SculptState microsoftSculptComfort(Report report, SculptState last);

}  // namespace extra_buttons
