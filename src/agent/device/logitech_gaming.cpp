/*
 * Sets up a family of Logitech mice and carries out their resolution operations by sending fixed
 * or formatted hexadecimal reports over the command interface. A model handler reads the bits in
 * deviceStatus, sends what they ask for and clears them at its end; an early return leaves them
 * set. A resolution operation goes from chooseDPI through a range check to the model's report, and
 * the chosen level is kept in setupData.intA as the start of the next step. The fields of
 * setupData change their meaning with the model. Long sequences run on a setup queue, which
 * reaches the interface, the Device record and the timers through onMain.
 */
#include "agent/device/logitech_gaming.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "agent/device/logitech.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "settings/device_settings.h"

using namespace platform;
using mouse_detail::push;

namespace {

// Answered by logitechGetDPI for an operation name it does not know. The outputs are filled all
// the same, with the level that was passed in, so the answer is the one sign of an unknown name.
constexpr int kNotDPIOperation = 6073560;
// Product id that makes logitechG700 address the mouse with index 00; with another id the reports
// carry 01.
constexpr uint32_t kWired700 = 0xC07C;

// ---------------------------------------------------------------- fixed sequences

// Each model's setup, one report a line; the sender pauses between lines.
constexpr const char* kG502Sequence =
    "10 FF 0E 1E 02 00 00\n"
    "10 FF 0F 1E 00 00 00\n"
    "10 FF 0E 2E 00 00 00\n"
    "10 FF 05 6E 00 00 00\n"
    "10 FF 05 3E 01 00 00\n"
    "10 FF 05 6E 02 00 00\n"
    "11 FF 05 5E 02 00 02 00 FF 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 FF 05 5E 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "10 FF 0B 1E 00 00 00\n"
    "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0A 0B 0B 0C 0D 0E 0F\n"
    "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0B 0A 0B 0C 0D 0E 0F\n"
    "10 FF 0D 2E 08 00 00";

// These three lines also occur in kG502Sequence, in the same order, so a wake repeats the LED part
// of the setup without touching the resolution. A change to one of them belongs in both places.
constexpr const char* kG502ResetLED =
    "10 FF 05 3E 01 00 00\n"
    "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0A 0B 0B 0C 0D 0E 0F\n"
    "11 FF 0F 4E 01 02 03 04 05 06 07 08 09 0B 0A 0B 0C 0D 0E 0F";

// Sent as a whole by g900setup before the first resolution report. Its fifth line is the same
// report as kG900LEDMode.
constexpr const char* kG900Sequence =
    "10 01 0E 2A 00 00 00\n"
    "10 01 0E 1A 02 00 00\n"
    "10 01 0F 1A 00 00 00\n"
    "10 01 18 2A 00 00 00\n"
    "10 01 18 3A 01 00 00\n"
    "10 01 18 4A 02 00 00\n"
    "10 01 18 6A 01 00 00\n"
    "10 01 0D 2A 01 00 00";

// The second line differs from kG900LEDMode in its fifth byte, 00 against 01. Showing a level
// after a battery request therefore needs the mode report again, which g900Battery arranges.
constexpr const char* kG900Battery =
    "10 01 18 2A 00 00 00\n"
    "10 01 18 3A 00 00 00\n"
    "10 01 04 1A 00 00 00\n";

constexpr const char* kG900LEDMode = "10 01 18 3A 01 00 00";

// XX: the receiver index (00 wired); ZZ: the resolution in steps of 50.
constexpr const char* kG700Sequence =
    "10 XX 81 0F 00 00 00\n"
    "11 XX 82 A0 02 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00\n"
    "10 XX 80 A1 01 00 00\n"
    "11 XX 92 00 01 00 00 00 00 00 4A 00 00 ZZ ZZ 00 00 00 00 00\n"
    "11 XX 93 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 01\n"
    "11 XX 93 02 10 08 00 0A 02 58 32 1F BC 00 09 31 81 01 00 81\n"
    "11 XX 93 03 02 00 81 04 00 81 08 00 81 10 00 81 20 00 81 40\n"
    "11 XX 93 04 00 81 80 00 81 00 01 81 00 02 81 00 04 81 00 08\n"
    "11 XX 93 05 81 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "10 XX 80 0F 01 00 00";

// The G500's 41 reports for product 0xC068, and where product 0xC24E differs,
// its own bytes.
struct G500Report {
    // Serves every product other than 0xC24E, and that one too where c24e is null, so it must be
    // filled in each row.
    const char* c068;
    const char* c24e;  // nullptr: the same
};
// The order of the rows is the order of sending. Both products' variants share a row, so their
// sequences keep the same length and the same positions.
constexpr G500Report kG500Sequence[] = {
    {"10 00 80 0F FF 00 00", nullptr},
    {"10 00 80 A1 01 00 00", nullptr},
    {"11 00 92 00 01 00 00 00 00 01 00 00 00 FF 00 00 80 00 11 00",
     "11 00 92 00 01 00 00 00 00 01 00 00 00 FF 00 FF 80 00 08 00"},
    {"11 00 93 01 11 22 11 00 22 00 22 22 12 00 55 00 55 22 22 00",
     "11 00 93 01 08 22 11 00 10 00 10 22 12 00 28 00 28 22 22 00"},
    {"11 00 93 02 00 00 00 12 22 00 00 00 00 12 21 01 02 10 10 08", nullptr},
    {"11 00 93 03 81 01 00 81 02 00 81 04 00 81 08 00 81 10 00 81", nullptr},
    {"11 00 93 04 20 00 81 40 00 81 80 00 81 00 01 81 00 02 8F 00",
     "11 00 93 04 20 00 81 40 00 81 80 00 81 00 01 81 00 02 81 00"},
    {"11 00 93 05 00 8F 00 00 8F 00 00 4C 47 53 30 32 00 00 00 00",
     "11 00 93 05 04 81 00 08 8F 00 00 4C 47 53 30 32 00 00 00 00"},
    {"11 00 93 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 82 A0 02 00 00 00 00 00 02 00 00 00 01 00 00 00 00 00",
     "11 00 82 A0 02 00 00 00 00 00 05 00 00 00 01 00 00 00 00 00"},
    {"11 00 82 A0 03 00 00 00 00 00 02 00 00 00 01 00 00 00 00 00",
     "11 00 82 A0 03 00 00 00 00 00 05 00 00 00 01 00 00 00 00 00"},
    {"10 00 80 A1 01 00 00", nullptr},
    {"11 00 92 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", nullptr},
    {"11 00 93 10 FF FF FF FF FF FF FF 85 9A 00 FF FF FF FF FF FF",
     "11 00 93 10 FF FF FF FF FF FF FF 02 DD FF FF FF FF FF FF FF"},
    {"11 00 82 A0 03 00 00 00 00 00 02 80 00 00 01 00 00 00 00 00",
     "11 00 82 A0 03 00 00 00 00 00 05 80 00 00 01 00 00 00 00 00"},
    {"10 00 80 0F 00 00 00", nullptr},
};

// ---------------------------------------------------------------- helpers

struct DpiRange {
    // Both ends belong to the range.
    int32_t min, max;
    int code;  // answered for a value outside
};
constexpr DpiRange kG300Range{200, 2500, 6070391};
constexpr DpiRange kG402Range{240, 4000, 6070576};
constexpr DpiRange kG502Range{200, 12000, 6070983};
constexpr DpiRange kG600Range{200, 8200, 6071163};
constexpr DpiRange kG602Range{250, 2500, 6071252};
constexpr DpiRange kG900Range{200, 12000, 6071747};
// ZZ holds dpi / 50 in one byte.
constexpr DpiRange kG700Range{50, 0xFF * 50, 0};

bool inRange(const DpiRange& r, int32_t dpi) { return dpi >= r.min && dpi <= r.max; }

// The pattern must hold exactly one integer conversion. A report of 20 bytes takes 59 characters,
// well within the buffer; a text of 96 characters or more would be cut short by snprintf.
std::string format(const char* pattern, int a) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string format(const char* pattern, int a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: it would be found at each
// position and the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void pause(double seconds) { platform::clock().sleepFor(seconds); }

// The Device record and the run-loop timers belong to the main thread: a
// queued sequence reaches them through a hand-off. False when the main loop
// has stopped (nothing ran).
bool onMain(const std::function<void()>& work) {
    // Already on the main thread the work runs in place, as there is nothing to hand over. Callers
    // capture locals by reference and read them right afterwards, so on the other path too the
    // work has to be finished when this function returns.
    if (mainLoop().isMainThread()) {
        work();
        return true;
    }
    return MouseClass::runOnMain(work);
}

// The command interface is the main thread's: a queued sequence takes its own
// reference, as the interface may go while the sequence runs.
std::shared_ptr<HidDevice> commandInterface(MouseClass& m) {
    std::shared_ptr<HidDevice> device;
    // If the hand-off does not run, the pointer stays empty and the senders below pass null to
    // setReport.
    onMain([&] { device = m.cmdInterface; });
    return device;
}

int sendOutput(MouseClass& m, std::string_view report) {
    // The temporary shared_ptr lives until the end of the full expression, so the interface stays
    // alive during the whole send, even if the main thread drops its own reference meanwhile. One
    // text may hold several reports, one a line.
    return MouseClass::setReport(commandInterface(m).get(), report, kIOHIDReportTypeOutput);
}

int sendFeature(MouseClass& m, std::string_view report) {
    return MouseClass::setReport(commandInterface(m).get(), report, kIOHIDReportTypeFeature);
}

// A failed step on the main thread: a system status goes up unchanged (the
// device object pushes it and carries on), an own code is pushed and the
// step's code answered.
int failed(int status, int code) {
    // Nested calls leave a trail of codes. When the G300 refuses its resolution report with a
    // system status during setup, 6070378 is pushed first, then 6070354, and the same negative
    // status still reaches the handler's caller.
    if (status < 0) {
        push(code);
        return status;
    }
    return VT810failed(status, code);
}

// The queued paths pass the sender's status up, so that a system status
// restores the pending bits for a retry.
int failedQueued(int status, int code) {
    push(code);
    return status;
}

// The resolution of an operation, read on the main thread.
struct DpiChoice {
    int32_t dpi = 0;
    int32_t level = 0;
};

DpiChoice chooseDPI(MouseClass& m, std::string_view operation) {
    // The level is read once. The copy in current is the input of logitechGetDPI while c.level is
    // its output, and it is also the fallback when the main loop has stopped.
    DpiChoice c{0, m.setupData.intA.load()};
    const int32_t current = c.level;
    // After a failed hand-off the resolution is 0, which lies below the minimum of each model's
    // range, so no resolution report goes out.
    if (!onMain([&] { logitechGetDPI(m, &c.dpi, &c.level, operation, current); })) c = {0, current};
    return c;
}

// An unusable resolution (no levels, a level the definition does not accept,
// a value the model cannot take) sends nothing and keeps the level: the code
// is pushed and the device stays as it was.
bool usable(const DpiRange& range, int32_t dpi) {
    if (inRange(range, dpi)) return true;
    // kG700Range has the code 0, so a value outside it is dropped without a pushed code.
    if (range.code) push(range.code);
    return false;
}

// Creates the timer that takes the level display off the LEDs, at first without a fire date;
// showing a level sets one. A second call keeps the existing timer and its clear function, so a
// repeated full setup does not add another. Call it on the main thread, before anything that sets
// the timer.
void ensureLEDTimer(MouseClass& m, void (*clear)(MouseClass&)) {
    if (m.setupData.id1) return;
    // The timer holds a weak reference: a strong one would keep the mouse alive for as long as the
    // timer exists. If the mouse is gone when the timer fires, nothing happens.
    m.setupData.id1 = mainLoop().addTimer(std::nullopt, kNever, [weak = m.weak_from_this(), clear] {
        if (std::shared_ptr<MouseClass> self = weak.lock()) clear(*self);
    });
}

// Usable from the main thread and from the setup queue. Without a timer it does nothing, so the
// level would stay on the LEDs.
void fireLEDTimerIn(MouseClass& m, double seconds) {
    onMain([&] {
        if (m.setupData.id1) mainLoop().setFireIn(m.setupData.id1, seconds);
    });
}

// Wireless models: the report that ran the setup may carry no input yet.
bool pointerReportIsLive(const MouseClass& m, size_t lastByte) {
    // Byte 0 is left out of the test. The bound on the buffer's size keeps a short buffer from
    // being read past its end; an empty one counts as not live.
    for (size_t i = 1; i <= lastByte && i < m.ptInterfaceBuf.size(); ++i)
        if (m.ptInterfaceBuf[i]) return true;
    return false;
}

// Posts a click for every button of bits first..last that changed, in
// ascending order, attributing it to this device first.
void postChangedButtons(MouseClass& m, uint32_t before, uint32_t now, int first, int last, int buttonOffset) {
    // With before 00, now 05, bits 0 to 4 and offset 16, buttons 16 and 18 are posted as pressed;
    // going back to 00 posts both as released. A change outside first..last still attributes the
    // input to this device but posts no click.
    if (before == now) return;
    m.deviceReportCallback();
    for (int bit = first; bit <= last; ++bit) {
        const uint32_t mask = uint32_t(1) << bit;
        if (((before ^ now) & mask) && m.controller)
            m.controller->postClickEvent(uint64_t(bit + buttonOffset), (now & mask) != 0, nullptr);
    }
}

// The Device Control operation a setup sends: the default level on a full
// setup, else the current one again.
std::string_view setupOperation(uint32_t bits) { return (bits & kVT400setupFull) ? "Default DPI" : "DPI Current"; }

// The device operations; a system status goes up, so that a setup can be
// retried.
int g300Control(MouseClass& mouse, std::string_view operation);
int g402Control(MouseClass& mouse, std::string_view operation);
int g502Control(MouseClass& mouse, std::string_view operation);
int g600Control(MouseClass& mouse, std::string_view operation);
int g602Control(MouseClass& mouse, std::string_view operation);
int g700Control(MouseClass& mouse, std::string_view operation);
int g900Control(MouseClass& mouse, std::string_view operation);

// ---------------------------------------------------------------- G300

int g300ChangeDPI(MouseClass& m, int32_t dpi) {
    if (!inRange(kG300Range, dpi)) return kG300Range.code;
    // The division rounds down to a step of 250, and the step goes into the high digit. 200 gives
    // step 0 and 1D, 1000 gives 950 / 250 = 3 and 4D, 2500 gives step 9 and AD. Within kG300Range
    // the result fits one byte.
    const int value = ((dpi - 50) / 250) * 16 + 0x1D;
    if (int s = sendFeature(m, format("F2 %02X", value))) return failed(s, 6070378);
    return 0;
}

// ---------------------------------------------------------------- G402

// The G402 and G502 show levels 0 to 4 on their LEDs with the same report,
// each to its own function; any other level puts the LEDs back to the
// device's own display.
int changeLevelLED(MouseClass& m, int function, int32_t level) {
    // Level 2 on the G402 gives 11 FF 05 5A 00 00 02 00 03 and zeros. The level is printed in
    // decimal, which reads the same as hexadecimal because the values go from 1 to 5 here.
    const std::string report = level >= 0 && level <= 4
                                   ? format("11 FF 05 %02X 00 00 02 00 %02d 00 00 00 00 00 00 00 00 00 00 00", function,
                                            level + 1)
                                   : format("11 FF 05 %02X 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00", function);
    return sendOutput(m, report);
}

int g402ChangeLED(MouseClass& m, int32_t level) { return changeLevelLED(m, 0x5A, level); }

void g402ClearLED(MouseClass& m) {
    // Level -1 selects the device's own display. This runs from the timer, which has no caller to
    // answer to, so a failure is pushed.
    if (int s = g402ChangeLED(m, -1)) push(s);
}

int g402setupLED(MouseClass& m) {
    if (int s = sendOutput(m,
                           "10 FF 05 3A 01 00 00\n"
                           "11 FF 05 5A 01 00 80 00 FF 00 00 00 00 00 00 00 00 00 00 00"))
        return failed(s, 6070529);
    return 0;
}

// ---------------------------------------------------------------- G502

int g502ChangeLED(MouseClass& m, int32_t level) { return changeLevelLED(m, 0x5E, level); }

void g502ClearLED(MouseClass& m) {
    if (int s = g502ChangeLED(m, -1)) push(s);
}

// Runs on the setup queue.
int g502setup(MouseClass& m) {
    if (int s = sendOutput(m, kG502Sequence)) return failedQueued(s, 6070921);
    pause(0.1);
    // Must be set before the next call: g502Control returns 0 without sending anything while boolA
    // is false. Until this point a resolution operation from the user is ignored too, so it cannot
    // get between the lines of the sequence.
    m.setupData.boolA = true;
    if (int s = g502Control(m, "Default DPI")) return failedQueued(s, 6070930);
    return 0;
}

// ---------------------------------------------------------------- G600

int g600ChangeDPI(MouseClass& m, int32_t dpi) {
    if (!inRange(kG600Range, dpi)) return kG600Range.code;
    // The resolution goes out in steps of 50, rounded down: 800 becomes 10 and the maximum of 8200
    // becomes a4, so one byte is enough.
    if (int s = sendFeature(m, format("F2 03 07 %02x 00", dpi / 50))) return failed(s, 6071151);
    return 0;
}

void g600Callback(MouseClass& m, IOReturn, HidDevice&, const HidValue& value) {
    // A value without an element is passed as page 0 and usage 0, which g600Buttons rejects.
    const auto buttons = logitech_gaming::g600Buttons(value.element ? value.element->usagePage : 0,
                                                      value.element ? value.element->usage : 0, value.bytes.data(),
                                                      value.bytes.size());
    if (!buttons) return;
    const uint32_t before = m.setupData.uint32A.load() & 0xFF;
    // The clicks are posted against the old state, so the new one may be stored only afterwards.
    // Bits 0 to 4 become buttons 16 to 20.
    postChangedButtons(m, before, *buttons, 0, 4, 16);
    m.setupData.uint32A = *buttons;
}

// ---------------------------------------------------------------- G602, G700, G900 link

template <uint8_t deviceType>
void linkCallback(MouseClass& m, IOReturn, HidDevice&, uint32_t, uint32_t reportID, const uint8_t* report,
                  size_t length) {
    // Sets nothing but the resend bit: the next run of the model's handler sends the current level
    // again instead of going back to the default. The template argument is the device type that
    // the link report has to match, 7 for the G602 and G700 and 0C for the G900.
    if (logitechLinkReestablished(reportID, report, length, deviceType)) m.setDeviceStatus(kVT400setupResend);
}

// ---------------------------------------------------------------- G602

int g602ChangeDPI(MouseClass& m, int32_t dpi) {
    if (!inRange(kG602Range, dpi)) return kG602Range.code;
    // The resolution is split into two bytes, the high one first: 2500 is 0x09C4 and goes out as
    // 09 c4.
    if (int s = sendOutput(
            m, format("11 01 0D 3F 01 %02x %02x 00 00 00 00 00 00 00 00 00 00 00 00 00", dpi >> 8, dpi & 0xFF)))
        return failed(s, 6071237);
    return 0;
}

// The mouse shows five levels; a higher one shows nothing.
int g602ChangeLED(MouseClass& m, int32_t level) {
    // Answers 0, not an error, so that g602Control succeeds for a mouse with more than five
    // levels.
    if (level < 0 || level > 4) return 0;
    return sendOutput(m, format("11 01 10 3F 01 %02x 01 00 00 00 00 00 00 00 00 00 00 00 00 00", level + 1));
}

// ---------------------------------------------------------------- G700

const char* g700LEDPattern(int32_t level) {
    // The default covers level -1, with which g700ClearLED ends the display, and levels above 4.
    switch (level) {
        case 0: return "12 01";
        case 1: return "22 01";
        case 2: return "22 02";
        case 3: return "21 02";
        case 4: return "11 02";
        default: return "11 01";
    }
}

// On the G700 boolA tells wired from wireless. The handler sets it at a full setup, before the
// first report is built.
const char* g700Index(const MouseClass& m) { return m.setupData.boolA ? "00" : "01"; }

int g700ChangeLED(MouseClass& m, int32_t level) {
    // Level 0 on a wired mouse gives 10 00 80 51 12 01 00.
    const std::string report = std::string("10 ") + g700Index(m) + " 80 51 " + g700LEDPattern(level) + " 00";
    return sendOutput(m, report);
}

void g700ClearLED(MouseClass& m) {
    if (int s = g700ChangeLED(m, -1)) push(s);
}

// Runs on the setup queue, for the last of a burst.
int g700ChangeDPIThread(MouseClass& m, int32_t dpi) {
    // The index is filled in when the queue runs the sequence, not when it was queued.
    std::string sequence = replaceAll(kG700Sequence, "XX", g700Index(m));
    // Both ZZ bytes get the same value: 800 gives 10 10. kG700Range ends at 255 steps, so two
    // digits are enough.
    sequence = replaceAll(std::move(sequence), "ZZ", format("%02X", dpi / 50));
    if (int s = sendOutput(m, sequence)) return failedQueued(s, 6071529);
    return 0;
}

// The LED follows at once; the resolution goes to the queue, where only the
// last change of a burst is sent. restore: the pending bits a failed send
// gives back.
void g700ChangeDPI(MouseClass& m, int32_t dpi, int32_t level, uint32_t restore) {
    // A refused LED report is pushed and the resolution is still sent. The timer calls below go
    // straight to the main loop, not through onMain, so this function belongs on the main thread.
    if (int s = g700ChangeLED(m, level)) push(s);
    ensureLEDTimer(m, &g700ClearLED);
    mainLoop().setFireIn(m.setupData.id1, 2.0);
    if (!usable(kG700Range, dpi)) return;
    // On the G700 uint32A is handed to the queue, whereas the G403 and G600 keep their button bits
    // in it.
    m.queueSetupSequence(&m.setupData.intB, &m.setupData.uint32A, restore, 6071491,
                         [dpi](MouseClass& mouse, uint32_t) { return g700ChangeDPIThread(mouse, dpi); });
}

int g700Operation(MouseClass& m, std::string_view operation, uint32_t restore) {
    const DpiChoice c = chooseDPI(m, operation);
    // The level is stored before the queue has sent anything, so the next operation of a burst
    // counts on from it: two quick DPI Up from level 1 arrive at level 3 if the mouse has that
    // many, although the first may not be sent.
    m.setupData.intA = c.level;
    g700ChangeDPI(m, c.dpi, c.level, restore);
    return 0;
}

// ---------------------------------------------------------------- G900

int g900ChangeDPI(MouseClass& m, int32_t dpi) {
    if (!inRange(kG900Range, dpi)) return kG900Range.code;
    // 12000 is 0x2EE0 and goes out as 2E E0.
    if (int s = sendOutput(m, format("10 01 0A 3E 00 %02X %02X", dpi >> 8, dpi & 0xFF)))
        return failedQueued(s, 6071720);
    return 0;
}

// n: the level + 1; any other value puts the LEDs back to their own mode. The
// mode report goes first when the LEDs were left alone for more than 3 s.
int g900ChangeLED(MouseClass& m, int32_t n) {
    // g900Control passes the level + 1, so level 0 arrives as 1 and can be told from the 0 that
    // g900ClearLED passes.
    const bool show = n >= 1 && n <= 5;
    bool sendMode = false;
    onMain([&] {
        const double t = platform::clock().absoluteTime();
        // A level shown 1.5 s after the last LED change goes out alone; after 10 s the mode report
        // precedes it. Time and doubleA are read and written together on the main thread, as the
        // timer and the queue can both get here.
        sendMode = !show || t - m.setupData.doubleA > 3.0;
        m.setupData.doubleA = t;
    });
    if (sendMode)
        if (int s = sendOutput(m, kG900LEDMode)) return failedQueued(s, 6071768);
    // Putting the LEDs back needs the mode report alone, which has been sent by now.
    if (!show) return 0;
    if (sendMode) pause(0.1);
    if (int s = sendOutput(m, format("11 01 18 5A 01 00 02 00 %02X 00 00 00 00 00 00 00 00 00 00 00", n)))
        return failedQueued(s, 6071776);
    return 0;
}

void g900ClearLED(MouseClass& m) {
    if (int s = g900ChangeLED(m, 0)) push(s);
}

int g900Battery(MouseClass& m) {
    if (int s = sendOutput(m, kG900Battery)) return failedQueued(s, 6071793);
    onMain([&] {
        // Zero stands for a change long ago, so that the next level shown sends the mode report
        // first and ends the battery display.
        m.setupData.doubleA = 0;
        // Takes back the fire date of a level shown shortly before; otherwise g900ClearLED would
        // send its mode report over the battery display.
        if (m.setupData.id1) mainLoop().setFireDate(m.setupData.id1, std::nullopt);
    });
    return 0;
}

// Runs on the setup queue, for the last of a burst.
int g900setup(MouseClass& m, std::string_view operation) {
    if (int s = sendOutput(m, kG900Sequence)) return failedQueued(s, 6071671);
    pause(0.1);
    // Opens g900Control, which ignores operations while boolA is false. The handler clears it
    // again before it queues a setup, so operations wait out each new sequence.
    m.setupData.boolA = true;
    if (int s = g900Control(m, operation)) return failedQueued(s, 6071680);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- parsers

namespace logitech_gaming {

std::optional<uint32_t> g403Buttons(const uint8_t* report, size_t length) {
    // The length is tested before a byte is read; byte 5 is the last one needed.
    if (!report || length < 6 || report[0] != 0x11 || report[2] != 0x10) return std::nullopt;
    // 0x38 keeps bits 3 to 5, the same bits that the handler posts as buttons 3 to 5. Changes in
    // the other bits therefore do not count as a button change.
    return uint32_t(report[5] & 0x38);
}

std::optional<uint32_t> g600Buttons(uint32_t usagePage, uint32_t usage, const uint8_t* value, size_t length) {
    // The length has to be exactly 5; any other value, or one from another element, gives no
    // button state and leaves the stored one as it was.
    if (usagePage != 0xFF80 || usage != 0x80 || !value || length != 5) return std::nullopt;
    return uint32_t(value[2]);
}

}  // namespace logitech_gaming

// ---------------------------------------------------------------- levels

int logitechGetDPI(MouseClass& mouse, int32_t* dpi, int32_t* level, std::string_view operation, int32_t c) {
    // Works out the new level from c and the number of levels n. With n = 5, DPI Up stays at 4 and
    // DPI Down at 0 while DPI Cycle goes from 4 to 0; a level left at 9 from a longer list comes
    // down to 4 with either Up or Down. With no levels, Up gives -1, for which the resolution is
    // 0. Both output pointers may be null.
    const int32_t n = mouse.deviceObj ? int32_t(QV702dpiValues(*mouse.deviceObj).size()) : 0;
    int answer = 0;
    int32_t l = c;
    if (operation == "Default DPI")
        l = mouse.deviceObj ? int32_t(QV702dpiDefLevel(*mouse.deviceObj)) : 0;
    else if (operation == "DPI Up")
        l = std::min(c + 1, n - 1);
    else if (operation == "DPI Cycle")
        l = c + 1 < n ? c + 1 : 0;
    else if (operation == "DPI Down")
        l = std::max(0, std::min(c - 1, n - 1));
    else if (operation != "DPI Current")
        answer = kNotDPIOperation;
    if (level) *level = l;
    if (dpi) {
        // The cap comes before the cast, so that a huge definition stays a large positive number
        // and fails the range check instead of wrapping to some other value.
        const uint64_t v = mouse.deviceObj && l >= 0 ? QV702dpiValueAtIndex(*mouse.deviceObj, size_t(l)) : 0;
        *dpi = int32_t(std::min<uint64_t>(v, INT32_MAX));
    }
    return answer;
}

// ---------------------------------------------------------------- device operations

namespace {

int g300Control(MouseClass& mouse, std::string_view operation) {
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG300Range, c.dpi)) return 0;
    if (int s = g300ChangeDPI(mouse, c.dpi)) return s;
    // Stored after the report was accepted, so a refused one leaves the old level as the start of
    // the next step.
    mouse.setupData.intA = c.level;
    return 0;
}

int g402Control(MouseClass& mouse, std::string_view operation) {
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG402Range, c.dpi)) return 0;
    if (int s = sendOutput(mouse, format("10 FF 0C 3A 00 %02X %02X", c.dpi >> 8, c.dpi & 0xFF)))
        return failed(s, 6070550);
    // Every level is tracked, also one the LEDs cannot show.
    mouse.setupData.intA = c.level;
    // Gives the mouse time between the resolution and the LED report. On this model the operation
    // is not queued, so the pause holds up the calling thread.
    pause(0.1);
    if (int s = g402ChangeLED(mouse, c.level)) return failed(s, 6070556);
    fireLEDTimerIn(mouse, 2.0);
    return 0;
}

int g502Control(MouseClass& mouse, std::string_view operation) {
    // False until g502setup has sent the start sequence; an operation before that is dropped and
    // answered with 0.
    if (!mouse.setupData.boolA) return 0;
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG502Range, c.dpi)) return 0;
    if (int s = sendOutput(mouse, format("10 FF 0A 3E 00 %02X %02X", c.dpi >> 8, c.dpi & 0xFF)))
        return failedQueued(s, 6070957);
    mouse.setupData.intA = c.level;
    pause(0.1);
    if (int s = g502ChangeLED(mouse, c.level)) return failedQueued(s, 6070963);
    fireLEDTimerIn(mouse, 2.0);
    return 0;
}

int g600Control(MouseClass& mouse, std::string_view operation) {
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG600Range, c.dpi)) return 0;
    if (int s = g600ChangeDPI(mouse, c.dpi)) return s;
    mouse.setupData.intA = c.level;
    return 0;
}

int g602Control(MouseClass& mouse, std::string_view operation) {
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG602Range, c.dpi)) return 0;
    if (int s = g602ChangeDPI(mouse, c.dpi)) return s;
    // The level is stored before the LEDs are set: the resolution is already in force, so a
    // refused LED report must not undo it.
    mouse.setupData.intA = c.level;
    if (int s = g602ChangeLED(mouse, c.level)) return failed(s, 6071240);
    return 0;
}

int g700Control(MouseClass& mouse, std::string_view operation) { return g700Operation(mouse, operation, 0); }

int g900Control(MouseClass& mouse, std::string_view operation) {
    if (!mouse.setupData.boolA) return 0;
    // Handled before chooseDPI, which would take it for an unknown name and send the current
    // resolution again.
    if (operation == "Battery Level") {
        if (int s = g900Battery(mouse)) return failedQueued(s, 6071702);
        return 0;
    }
    const DpiChoice c = chooseDPI(mouse, operation);
    if (!usable(kG900Range, c.dpi)) return 0;
    if (int s = g900ChangeDPI(mouse, c.dpi)) return s;
    mouse.setupData.intA = c.level;
    pause(0.1);
    // A level above 4 gives 6 or more, for which g900ChangeLED sends the mode report instead of a
    // level.
    if (int s = g900ChangeLED(mouse, c.level + 1)) return failedQueued(s, 6071726);
    fireLEDTimerIn(mouse, 3.0);
    return 0;
}

}  // namespace

// The engine's device operations: a refused report is pushed and skipped,
// the mouse stays usable; only an own code goes up.
namespace {

// System statuses are negative and become 0 once pushed; own codes are positive and pass
// unchanged. The setup handlers call the inner operations directly and so still see the negative
// status.
int deviceOperation(int status) {
    if (status >= 0) return status;
    push(status);
    return 0;
}

}  // namespace

int logitechG300DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g300Control(mouse, operation));
}

int logitechG402DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g402Control(mouse, operation));
}

int logitechG502DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g502Control(mouse, operation));
}

int logitechG600DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g600Control(mouse, operation));
}

int logitechG602DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g602Control(mouse, operation));
}

int logitechG700DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g700Control(mouse, operation));
}

int logitechG900DeviceControl(MouseClass& mouse, std::string_view operation) {
    return deviceOperation(g900Control(mouse, operation));
}

// ---------------------------------------------------------------- model handlers

int logitechG3(MouseClass& mouse) {
    if (mouse.deviceStatus & kVT400setupFull) {
        // Returns with the setup bits still set, unlike the refused request below, after which
        // they are cleared.
        if (!mouse.usbInterface()) return 6070316;
        // A refused request is pushed and skipped; the mouse stays usable.
        if (mouse.usbVendorRequest(0x000E, 0x0006, 6070319)) push(6070319);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

// A wake sends the same two reports as a full setup.
int logitechG5(MouseClass& mouse) {
    if (mouse.deviceStatus & (kVT400setupFull | kVT400setupWake)) {
        if (int s = sendOutput(mouse, "10 00 80 01 01 00 00 00")) return failed(s, 6070707);
        pause(0.2);
        if (int s = sendOutput(mouse, "10 00 80 63 82 00 00 00")) return failed(s, 6070712);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG300(MouseClass& mouse) {
    if (mouse.deviceStatus & kVT400setupFull) {
        // Three feature reports in one text. They precede the resolution, whose own report also
        // starts with F2.
        if (int s = sendFeature(mouse, "F0 01 00 00\nF1 04\nF2 05")) return failed(s, 6070350);
        if (int s = g300Control(mouse, "Default DPI")) return failed(s, 6070354);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG400(MouseClass& mouse) {
    if (mouse.deviceStatus & kVT400setupFull) {
        if (int s = sendFeature(mouse, "20 03")) return failed(s, 6070425);
        pause(0.2);
        // The second step depends on the product: 0xC245 takes another feature report, 0xC24C a
        // USB vendor request, and other products are done after the first report.
        if (mouse.pid == 0xC245) {
            if (int s = sendFeature(mouse, "8E 07")) return failed(s, 6070434);
        } else if (mouse.pid == 0xC24C) {
            if (!mouse.usbInterface()) return 6070448;
            if (mouse.usbVendorRequest(0x008E, 0x0084, 6070451)) push(6070451);
        }
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG402(MouseClass& mouse) {
    const uint32_t bits = mouse.deviceStatus;
    // A wake repeats the LED setup alone and leaves level and resolution as they are.
    if (bits & (kVT400setupFull | kVT400setupWake))
        if (int s = g402setupLED(mouse)) return failed(s, 6070487);
    if (bits & kVT400setupFull) {
        // The timer has to exist before g402Control below, which sets it to end the level display.
        ensureLEDTimer(mouse, &g402ClearLED);
        pause(0.1);
        if (int s = sendOutput(mouse, "10 FF 0F 1A 02 00 00")) return failed(s, 6070501);
        pause(0.1);
        if (int s = g402Control(mouse, "Default DPI")) return failed(s, 6070507);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG403(MouseClass& mouse) {
    // Sends nothing to the mouse; it just listens for button reports. Without a command interface
    // the setup counts as done.
    if ((mouse.deviceStatus & kVT400setupFull) && mouse.cmdInterface)
        mouse.registerReportCallback(
            *mouse.cmdInterface, mouse.kbInterfaceBuf.data(), mouse.kbInterfaceBuf.size(),
            [](MouseClass& m, IOReturn, HidDevice&, uint32_t, uint32_t, const uint8_t* report, size_t length) {
                const auto b = logitech_gaming::g403Buttons(report, length);
                if (!b) return;
                postChangedButtons(m, m.setupData.uint32A, *b, 3, 5, 0);
                m.setupData.uint32A = *b;
            });
    mouse.setDeviceStatus(0);
    return 0;
}

// The 41 reports take about 2.4 s: they go to the setup queue, so that the
// mouse's input is not held up while they are sent.
int logitechG500(MouseClass& mouse) {
    if (mouse.deviceStatus & kVT400setupFull) {
        const bool c24e = mouse.pid == 0xC24E;
        std::string sequence;
        for (const G500Report& r : kG500Sequence) {
            if (!sequence.empty()) sequence += '\n';
            // Takes the product's own bytes where a row has them: row 3 differs for 0xC24E, while
            // rows 1 and 2 are common to both products.
            sequence += c24e && r.c24e ? r.c24e : r.c068;
        }
        mouse.queueSetupSequence(nullptr, nullptr, kVT400setupFull, 6070830,
                                 [sequence = std::move(sequence)](MouseClass& m, uint32_t) {
                                     if (int s = sendOutput(m, sequence)) return failedQueued(s, 6070830);
                                     return 0;
                                 });
    }
    // The bits are cleared while the sequence may still be waiting or running. If it fails, the
    // queue gives back the kVT400setupFull passed above, and a later run starts the setup again.
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG502(MouseClass& mouse) {
    const uint32_t bits = mouse.deviceStatus;
    if (bits & kVT400setupFull) {
        // Created here, on the main thread, so that it exists when the queued g502setup shows the
        // default level and sets it.
        ensureLEDTimer(mouse, &g502ClearLED);
        mouse.queueSetupSequence(nullptr, nullptr, kVT400setupFull, 6070880,
                                 [](MouseClass& m, uint32_t) { return g502setup(m); });
    }
    if (bits & kVT400setupWake)
        if (int s = sendOutput(mouse, kG502ResetLED)) return failed(failed(s, 6071022), 6070889);
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG600(MouseClass& mouse) {
    const uint32_t bits = mouse.deviceStatus;
    if (bits & (kVT400setupFull | kVT400setupWake)) {
        if (bits & kVT400setupFull) {
            if (mouse.cmdInterface)
                mouse.cmdInterface->registerInputValueCallback(
                    [&mouse](IOReturn result, HidDevice& sender, const HidValue& value) {
                        g600Callback(mouse, result, sender, value);
                    });
            if (int s = sendFeature(mouse, "F0 01 00 00")) return failed(s, 6071076);
        }
        // With both bits set the full setup wins and the default level is sent; a wake alone sends
        // the current level again.
        if (int s = g600Control(mouse, setupOperation(bits))) return failed(s, 6071081);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG602(MouseClass& mouse) {
    // Returns without clearing the bits, so the setup is tried again with a later report, once one
    // of bytes 1 to 8 is not zero.
    if (!pointerReportIsLive(mouse, 8)) return 0;
    const uint32_t bits = mouse.deviceStatus;
    if ((bits & kVT400setupFull) && mouse.cmdInterface)
        mouse.registerReportCallback(*mouse.cmdInterface, mouse.kbInterfaceBuf.data(), mouse.kbInterfaceBuf.size(),
                                     &linkCallback<7>);
    if (bits & (kVT400setupFull | kVT400setupResend)) {
        if (int s = sendOutput(mouse, "10 FF 80 A3 01 00 00")) return failed(s, 6071212);
        if (int s = g602Control(mouse, setupOperation(bits))) return failed(s, 6071216);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG700(MouseClass& mouse) {
    if (!pointerReportIsLive(mouse, 8)) return 0;
    const uint32_t bits = mouse.deviceStatus;
    if (bits & (kVT400setupFull | kVT400setupResend | kVT400setupLogin)) {
        if (bits & kVT400setupFull) {
            // Set before g700Operation below, since the LED report it sends at once already
            // carries the index.
            mouse.setupData.boolA = mouse.pid == kWired700;
            if (mouse.cmdInterface)
                mouse.registerReportCallback(*mouse.cmdInterface, mouse.kbInterfaceBuf.data(),
                                             mouse.kbInterfaceBuf.size(), &linkCallback<7>);
        }
        // A retry re-sends the current settings, not a full setup.
        uint32_t restore = bits & (kVT400setupFull | kVT400setupResend | kVT400setupLogin);
        // For example, full and login become resend and login: after a failed send the retry keeps
        // the level chosen here and does not register the callback a second time.
        if (restore & kVT400setupFull) restore = (restore & ~kVT400setupFull) | kVT400setupResend;
        // The result is not needed: g700Operation answers 0, and a failed send comes back through
        // the restore bits.
        g700Operation(mouse, setupOperation(bits), restore);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechG900(MouseClass& mouse) {
    // Looks at bytes 1 to 9, one more than for the G602 and G700.
    if (!pointerReportIsLive(mouse, 9)) return 0;
    const uint32_t bits = mouse.deviceStatus;
    if (bits & kVT400setupFull) {
        if (mouse.cmdInterface)
            mouse.registerReportCallback(*mouse.cmdInterface, mouse.kbInterfaceBuf.data(), mouse.kbInterfaceBuf.size(),
                                         &linkCallback<0x0C>);
        // Needed before the queued setup shows a level; a resend finds the timer of the earlier
        // full setup.
        ensureLEDTimer(mouse, &g900ClearLED);
    }
    if (bits & (kVT400setupFull | kVT400setupResend)) {
        // Closes g900Control until g900setup has sent the start sequence again, also after a lost
        // link.
        mouse.setupData.boolA = false;
        // The choice between default and current level is made now, because the bits are cleared
        // before the queue gets to the sequence. The level itself is read when the sequence runs.
        const std::string operation(setupOperation(bits));
        mouse.queueSetupSequence(&mouse.setupData.intB, nullptr, bits & (kVT400setupFull | kVT400setupResend), 6071603,
                                 [operation](MouseClass& m, uint32_t) { return g900setup(m, operation); });
    }
    mouse.setDeviceStatus(0);
    return 0;
}
