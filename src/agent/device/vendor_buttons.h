#pragma once
// The two shapes the extra-button setups share, for the vendors' modules: a
// model that reads its buttons from the keyboard interface, and one that
// reads them from spare bits of the pointer report.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "agent/device/extra_buttons.h"
#include "agent/device/mouse.h"

namespace vendor_buttons {

using extra_buttons::Report;

// The buttons of range 'first' to 'last'.
constexpr uint32_t buttonRange(unsigned first, unsigned last) {
    return uint32_t((uint64_t(1) << (last + 1)) - (uint64_t(1) << first));
}

// Posts a click for every button of range whose bit differs between the
// stored set (setupData.uint32A) and buttons, in ascending order, then stores
// buttons. Nothing for none.
void postButtonChanges(MouseClass& mouse, std::optional<uint32_t> buttons, uint32_t range);

// The buttons held in a key list: the report's bytes first to last (one
// further on with a report id when shiftWithID), each key mapped by button
// (below 0: no button); a 0 ends the list when zeroEnds. The list ends with
// the report.
using KeyButton = int (*)(uint8_t key, uint32_t productID);
uint32_t keyListButtons(Report report, size_t first, size_t last, bool shiftWithID, uint32_t reportID, bool zeroEnds,
                        KeyButton button, uint32_t productID = 0);

// The keyboard interface a model reads, or only silences (callback none).
struct KeyboardInterface {
    uint32_t usagePage = 1;
    uint32_t usage = 6;
    const char* key = nullptr;  // a property the interface must have, or none
    int64_t value = 0;
    MouseReportCallback callback = nullptr;
    int failureCode = 0;
    bool strictWindow = false;  // the wait ends before 0.3 s, not after
};

enum class KeyboardStep {
    ready,    // found (silenced and opened while actions are on)
    waiting,  // not there yet: the setup answers 0 and keeps its bits
    gaveUp,   // never came, or the device refused it: the setup answers -1
};

// Finds the keyboard interface (pending bit 0x01). While it has not joined
// the device yet, the next reports of the first 0.3 s after the device came
// try again. A refusal of the device is pushed with the model's code; the
// device goes on without its extra buttons.
KeyboardStep openKeyboardInterface(MouseClass& mouse, const KeyboardInterface& wanted);

// The keyboard shape: the interface on 0x01, then nothing more is owed.
int keyboardSetup(MouseClass& mouse, const KeyboardInterface& wanted);

// A keyboard-interface report: attributed to the device, then parsed.
void keyboardReport(MouseClass& mouse, platform::IOReturn result, std::optional<uint32_t> buttons, uint32_t range);
inline Report reportOf(const uint8_t* report, size_t length) { return report ? Report(report, length) : Report(); }

// The pointer shape: what the model needs on 0x01, then every pointer report
// is parsed while 0x20 stays pending.
struct PointerModel {
    std::optional<uint32_t> (*parse)(Report report) = nullptr;
    uint32_t range = 0;
    bool ignoreReportID = false;
    const KeyboardInterface* silence = nullptr;  // a keyboard interface only silenced
    bool parsesSetupReport = true;
};
int pointerSetup(MouseClass& mouse, const PointerModel& model);

// The last pointer report.
inline Report pointerReport(const MouseClass& mouse) {
    return Report(mouse.ptInterfaceBuf.data(), mouse.ptInterfaceBufLength);
}

// A model answering -1, or a product nobody knows, owes the device nothing.
int dispatched(MouseClass& mouse, int status);

}  // namespace vendor_buttons
