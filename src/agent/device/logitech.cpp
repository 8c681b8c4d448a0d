/*
 * Picks a setup handler by product id, and by mid behind a receiver, and lets it serve the pending
 * bits in deviceStatus. A full setup decides between receiver and direct connection and attaches
 * the callbacks; later runs re-send commands or parse the last pointer report. Parsers turn
 * reports into button states, which are compared with the state in setupData so that only changes
 * become clicks. A handler ends with status 0 when callbacks deliver the buttons, or with the
 * parse-all bit when they arrive in pointer reports. An early return leaves the bits pending for
 * the next run. The setupData fields are reused with a different meaning for each model.
 */
#include "agent/device/logitech.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "agent/device/controller.h"
#include "agent/device/internal.h"
#include "agent/device/logitech_gaming.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/device_notify.h"
#include "settings/device_options.h"

using namespace platform;
using mouse_detail::push;

namespace {

constexpr uint32_t kReceiverPID = 0xC52B;
constexpr uint32_t kServedHidpp = 0x3B;  // full, re-send, login, changed, parse all
constexpr uint8_t kDeviceTypeMouse = 4;
constexpr double kPause = 0.06;
constexpr double kKeyboardWait = 0.3;

// ---------------------------------------------------------------- templates

constexpr char kMXMasterEnableButton[] =
    "11 ZZ 08 3A 00 C4 03 00 52 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 ZZ 08 3A 00 C3 03 00 52 00 00 00 00 00 00 00 00 00 00 00";
constexpr char kMXMasterShiftSensReceiver[] = "10 ZZ 0C 2A YY 00 00\n10 ZZ 0B 1A 00 XX 00";
constexpr char kMXMasterShiftSensDirect[] =
    "11 ZZ 0C 2A YY 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 ZZ 0B 1A 00 XX 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr char kMXMasterRatchetReceiver[] = "10 ZZ 0B 1A YY 00 00";
constexpr char kMXMasterRatchetDirect[] = "11 ZZ 0B 1A YY 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

constexpr char kMXAnywhereDivertTilt[] =
    "11 ZZ 09 3B 00 5D 23 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 ZZ 09 3B 00 5B 23 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr char kMXAnywhereSmoothReceiver[] = "10 ZZ 0C 2B YY 03 03";
constexpr char kMXAnywhereSmoothDirect[] = "11 ZZ 0C 2B YY 03 03 00 00 00 00 00 00 00 00 00 00 00 00 00";

constexpr char kMXErgoDivert[] = "11 %02X 0A 3B 00 ED 23 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr char kMXErgoPrecisionReceiver[] =
    "10 %02X 09 3B 01 00 00\n"
    "11 %02X 09 5B 00 00 %02X 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "10 %02X 0D 1B %02X %02X 00\n";
constexpr char kMXErgoPrecisionDirect[] =
    "11 %02X 09 3B 01   00   00   00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 %02X 09 5B 00   00   %02X 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "11 %02X 0D 1B %02X %02X 00   00 00 00 00 00 00 00 00 00 00 00 00 00\n";

constexpr char kM950Smooth[] = "10 ZZ 80 01 YY 00 00";
constexpr char kM560Divert[] = "10 ZZ 0A 35 00 AF 03";
constexpr char kM560Smooth[] = "10 ZZ 14 15 YY 00 00";
constexpr char kMXRevoSetup[] = "10 01 80 01 00 00 00 00";

// Only the low byte is printed, always as two digits (5 gives 05, 255 gives FF), so the three-byte
// buffer is exactly enough with the terminator.
std::string hex2(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Every occurrence of the placeholder replaced by the byte.
std::string fill(std::string text, std::string_view placeholder, unsigned value) {
    const std::string by = hex2(value);
    // The search goes on behind the inserted text, so a replacement is never scanned again and the
    // loop ends even if the byte were to contain the placeholder.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size()))
        text.replace(at, placeholder.size(), by);
    return text;
}

// The "%02X" directives replaced in order by the values.
std::string format(std::string text, std::initializer_list<unsigned> values) {
    // The position moves on past the two digits just written, so the order of the values must
    // follow the order of the directives in the template. Surplus values are ignored, and
    // directives without a value stay in the text.
    size_t at = 0;
    for (unsigned v : values) {
        at = text.find("%02X", at);
        if (at == std::string::npos) break;
        text.replace(at, 4, hex2(v));
        at += 2;
    }
    return text;
}

// A sender's answer passed on with the step's code: a system status stays
// itself (the step is skipped, the device stays usable), a fault of the
// template becomes the step's code.
int passOn(int s, int code) {
    if (s == 0) return 0;
    if (s < 0) {
        push(code);
        return s;
    }
    return VT810failed(s, code);
}

int send(MouseClass& mouse, const std::string& text, int code) {
    return passOn(MouseClass::setReport(mouse.cmdInterface.get(), text, kIOHIDReportTypeOutput), code);
}

// Where the MX Master's commands go, taken on the main thread: the queued
// sequence works on this copy, never on the device object's fields.
struct HidppTarget {
    // The shared pointer keeps the device alive while a sequence is waiting, even if the mouse
    // drops its command interface in the meantime.
    std::shared_ptr<HidDevice> device;
    uint8_t index = 0xFF;
    int version = 1;
    bool receiver = false;
};

HidppTarget hidppTarget(const MouseClass& mouse) {
    // Depends on the fields a full setup fills in, so it must be called after them. Any uint64B
    // other than 2 counts as version 1.
    return {mouse.cmdInterface, mouse.unifyingIx, mouse.setupData.uint64B == 2 ? 2 : 1, mouse.setupData.intC != 0};
}

int sendHidpp(const HidppTarget& t, const std::string& text, int code) {
    // The ZZ placeholder is still in the text here; the index and version go along with the call,
    // unlike send, whose callers fill ZZ in themselves.
    return passOn(MouseClass::logitechMXMasterSetReport(t.device.get(), text, t.index, t.version), code);
}

int mxMasterEnableButton(const HidppTarget& t) { return sendHidpp(t, kMXMasterEnableButton, 6073267); }

int mxMasterShiftSens(const HidppTarget& t, uint8_t shiftSens, bool smoothScroll) {
    std::string text = t.receiver ? kMXMasterShiftSensReceiver : kMXMasterShiftSensDirect;
    // With shiftSens 30 and smooth scrolling on, the receiver template becomes "10 ZZ 0C 2A 02 00
    // 00" and "10 ZZ 0B 1A 00 1E 00".
    text = fill(fill(std::move(text), "YY", smoothScroll ? 0x02 : 0x00), "XX", logitechMXMasterShiftValue(shiftSens));
    return sendHidpp(t, text, 6073291);
}

// The mode the wheel has is remembered only once the device took it.
int mxMasterShiftToRatchet(MouseClass& mouse, const HidppTarget& t, bool ratchet) {
    const char* text = t.receiver ? kMXMasterRatchetReceiver : kMXMasterRatchetDirect;
    const int s = sendHidpp(t, fill(text, "YY", ratchet ? 0x02 : 0x01), 6073308);
    if (s == 0) mouse.setupData.boolA.store(ratchet);
    return s;
}

// Reads past the end, or from a null report, give 0, which lets the parsers treat missing bytes as
// nothing held.
uint8_t at(const uint8_t* p, size_t n, size_t i) { return p && i < n ? p[i] : 0; }

// Bytes 1 to 8 of the last pointer report are all 0: the report that ran the
// setup carries no input, the link is not up yet.
bool pointerReportLive(const MouseClass& mouse) {
    for (size_t i = 1; i <= 8; ++i)
        if (mouse.ptInterfaceBuf[i]) return true;
    return false;
}

uint32_t pending(const MouseClass& mouse) { return mouse.deviceStatus.load(); }

// Without an app object smooth scrolling counts as on.
bool appSmoothScroll(const MouseClass& mouse) { return !mouse.appObj || QV703smoothScrollOn(*mouse.appObj); }

// Synthetic clicks for every button of first..last whose bit changed, in
// ascending order, then the new state. A report from outside the pointer
// interfaces first makes the device the one that reported last.
void postExtraButtons(MouseClass& mouse, uint32_t held, std::atomic<uint32_t>& state, unsigned first, unsigned last,
                      bool outsidePointer) {
    // Example: with 0x08 before and 0x10 now, the difference is 0x18, so button 3 is released and
    // then button 4 is pressed. A repeated report returns before any side effect.
    const uint32_t before = state.load();
    if (held == before) return;
    if (outsidePointer) mouse.deviceReportCallback();
    for (unsigned n = first; n <= last; ++n) {
        const uint32_t bit = uint32_t(1) << n;
        if ((held ^ before) & bit && mouse.controller) mouse.controller->postClickEvent(n, (held & bit) != 0, nullptr);
    }
    // Stored even when there is no controller. Bits outside first..last are remembered but never
    // posted, so the range has to cover every button the parser can give.
    state.store(held);
}

// Does no comparison of its own: the callers check for a change first and store the new state
// afterwards.
void postOne(MouseClass& mouse, unsigned button, bool pressed, bool outsidePointer) {
    if (outsidePointer) mouse.deviceReportCallback();
    if (mouse.controller) mouse.controller->postClickEvent(button, pressed, nullptr);
}

// Asks for a re-send when the mouse is back on the link, as settings sent earlier may be gone. The
// result tells the caller that the report is used up.
bool linkRule(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    if (!logitechLinkReestablished(r, p, n, kDeviceTypeMouse)) return false;
    mouse.setDeviceStatus(kVT400setupResend);
    return true;
}

// The last pointer report, for the models that parse every one.
template <class Parse>
void parsePointerReport(MouseClass& mouse, Parse&& parse) {
    // The length is 0 until a report has come in. Byte 0 of the buffer is passed on as the report
    // id as well.
    const size_t n = mouse.ptInterfaceBufLength;
    if (n == 0) return;
    parse(mouse, mouse.ptInterfaceBuf[0], mouse.ptInterfaceBuf.data(), n);
}

// ---------------------------------------------------------------- callbacks

void onMXMaster(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    // Button reports have id 0x11 and link reports 0x10, so trying the parser first cannot hide a
    // link report. Behind a receiver the report comes from outside the pointer interface, hence
    // the last argument.
    if (auto held = logitechMXMasterButtons(r, p, n))
        postExtraButtons(mouse, *held, mouse.setupData.uint32A, 3, 7, mouse.setupData.intC != 0);
    else
        linkRule(mouse, r, p, n);
}

void onMXAnywhere(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    if (linkRule(mouse, r, p, n)) return;
    if (auto held = logitechMXAnywhereButtons(r, p, n))
        postExtraButtons(mouse, *held, mouse.setupData.uint32A, 2, 6, mouse.setupData.boolA.load());
}

void onMXErgo(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    if (auto v = logitechMXErgoControl(r, p, n)) {
        // uint32A holds the raw control byte here, not a bit set. Going from 0 to a non-zero value
        // presses button 5 and going back to 0 releases it; a repeat of the same value does
        // nothing.
        if (*v == mouse.setupData.uint32A.load()) return;
        postOne(mouse, 5, *v != 0, mouse.setupData.boolA.load());
        mouse.setupData.uint32A.store(*v);
    } else {
        linkRule(mouse, r, p, n);
    }
}

void onM720(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    if (auto held = logitechM720Buttons(r, p, n))
        postExtraButtons(mouse, *held, mouse.setupData.uint32A, 3, 7, mouse.setupData.intC != 0);
}

void onM557(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    const auto pressed = logitechM557Pressed(r, p, n);
    if (!pressed || uint32_t(*pressed) == mouse.setupData.uint32A.load()) return;
    postOne(mouse, 5, *pressed, false);
    mouse.setupData.uint32A.store(*pressed);
}

void onM337(MouseClass& mouse, uint32_t r, const uint8_t* p, size_t n) {
    const auto pressed = logitechM337Pressed(r, p, n);
    if (!pressed || *pressed == mouse.setupData.boolA.load()) return;
    postOne(mouse, 3, *pressed, false);
    mouse.setupData.boolA.store(*pressed);
}

// Wraps a parser as a plain function usable as a MouseReportCallback. The same function also
// serves parsePointerReport, so both paths share one button state. Failed reports are dropped and
// leave the buttons as they were.
template <void (*On)(MouseClass&, uint32_t, const uint8_t*, size_t)>
void reportCallback(MouseClass& mouse, IOReturn result, HidDevice&, uint32_t, uint32_t reportID, const uint8_t* report,
                    size_t length) {
    if (result == kIOReturnSuccess) On(mouse, reportID, report, length);
}

void M510ADVCallback(MouseClass& mouse, IOReturn result, HidDevice&, uint32_t, uint32_t r, const uint8_t* p, size_t n) {
    if (result != kIOReturnSuccess) return;
    if (auto held = logitechM510ADVButtons(r, p, n))
        postExtraButtons(mouse, *held, mouse.setupData.uint32A, 3, 6, true);
}

void M950Callback(MouseClass& mouse, IOReturn result, HidDevice&, uint32_t, uint32_t r, const uint8_t* p, size_t n) {
    if (result == kIOReturnSuccess) linkRule(mouse, r, p, n);
}

void T400Callback(MouseClass& mouse, IOReturn result, HidDevice&, uint32_t, uint32_t, const uint8_t* p, size_t n) {
    if (result != kIOReturnSuccess) return;
    const auto key = logitechT400Key(p, n);
    // uint32A keeps the last key byte so that a repeated report does not press button 3 again.
    if (!key || *key == mouse.setupData.uint32A.load()) return;
    postOne(mouse, 3, *key != 0, true);
    mouse.setupData.uint32A.store(*key);
}

void onM545Value(MouseClass& mouse, const Data& v) {
    if (auto held = logitechM545Buttons(v.data(), v.size()))
        postExtraButtons(mouse, *held, mouse.setupData.uint32A, 5, 6, true);
}

// The M560 reports which button went down, and only that every one is up:
// what was pressed here is remembered here, so that each press gets its
// release whatever the device record's button count.
void onM560Value(MouseClass& mouse, const Data& v) {
    const auto button = logitechM560Button(v.data(), v.size());
    if (!button) return;
    const uint32_t held = mouse.setupData.uint32A.load();
    if (*button == 0) {
        // An all-up report with nothing held would otherwise mark the device as the last to report
        // for no click.
        if (!held) return;
        mouse.deviceReportCallback();
        for (unsigned n = 5; n <= 7; ++n)
            if (held & (uint32_t(1) << n) && mouse.controller) mouse.controller->postClickEvent(n, false, nullptr);
        mouse.setupData.uint32A.store(0);
        return;
    }
    // Presses add up: button 5 gives 0x20, then button 6 gives 0x60, and the next all-up value
    // releases both and clears the state.
    const uint32_t bit = uint32_t(1) << *button;
    if (held & bit) return;
    postOne(mouse, *button, true, true);
    mouse.setupData.uint32A.store(held | bit);
}

// Values of any usage on the vendor page of the command interface.
void matchVendorValues(MouseClass& mouse, void (*on)(MouseClass&, const Data&)) {
    if (!mouse.cmdInterface) return;
    // The lambda holds the mouse by reference, so the registration must not outlive the mouse
    // object.
    mouse.cmdInterface->registerInputValueCallback([&mouse, on](IOReturn result, HidDevice&, const HidValue& value) {
        if (result != kIOReturnSuccess || !value.element || value.element->usagePage != 0xFF00) return;
        on(mouse, value.bytes);
    });
}

// Reports land in kbInterfaceBuf, the same buffer activateKBInterface hands to the keyboard
// interface. A model may therefore listen with a report callback on one of the two, not on both.
void registerOnCommandInterface(MouseClass& mouse, MouseReportCallback callback) {
    if (mouse.cmdInterface)
        mouse.registerReportCallback(*mouse.cmdInterface, mouse.kbInterfaceBuf.data(), mouse.kbInterfaceBuf.size(),
                                     callback);
}

// A directly connected device: its pointer interface carries the HID++
// traffic too, so every report it sends is taken.
int takeOverPointerInterface(MouseClass& mouse, int code) {
    // Needs at least one entry in ptInterfaceList. Both codes are pushed on failure, and the
    // system status returned is not -1, so setupDeviceLogitech passes it on instead of taking the
    // model for unknown.
    if (int s = mouse.setCMDInterface(mouse.ptInterfaceList[0].device)) {
        // The interface did not open: a device I/O failure, not a fault.
        push(s);
        push(code);
        return int(kIOReturnNotOpen);
    }
    // A directly connected device is addressed with index 0xFF, which the templates take in place
    // of ZZ.
    mouse.unifyingIx = 0xFF;
    mouse.ignorePTInterfaceReportID();
    return 0;
}

// The HID++ mice owe nothing for a wake alone: the bits are cleared.
bool owesHidpp(MouseClass& mouse, uint32_t bits) {
    // When this is false the status is already cleared and the caller has only to return.
    if (bits & kServedHidpp) return true;
    mouse.setDeviceStatus(0);
    return false;
}

// Behind a receiver the callback listens on the receiver's HID++ interface;
// a directly connected device carries HID++ on its pointer interface.
int attachHidpp(MouseClass& mouse, bool receiver, MouseReportCallback callback, int code) {
    // For a direct connection no callback is registered here; the handler parses the pointer
    // reports itself, which is why it keeps the parse-all bit set.
    if (!receiver) return takeOverPointerInterface(mouse, code);
    registerOnCommandInterface(mouse, callback);
    return 0;
}

// ---------------------------------------------------------------- MX Master

int mxMasterSequence(MouseClass& mouse, const HidppTarget& t, uint8_t shiftSens, bool smooth, bool ratchet,
                     uint32_t bits) {
    // Only the re-send bit is looked at, so the caller has to turn a full setup into a re-send.
    // The first command that fails ends the sequence, and the remembered ratchet mode then stays
    // as it was.
    if (bits & kVT400setupResend)
        if (int s = mxMasterEnableButton(t)) return s;
    if (int s = mxMasterShiftSens(t, shiftSens, smooth)) return s;
    return mxMasterShiftToRatchet(mouse, t, ratchet);
}

// ---------------------------------------------------------------- dispatch

using Handler = int (*)(MouseClass&);
using Control = int (*)(MouseClass&, std::string_view);

// Behind this receiver the product id is the receiver's own, so the mid is what tells the mice
// apart. An unlisted mid gives no handler.
Handler receiverHandler(uint32_t mid) {
    switch (mid) {
        case 0x101A: return logitechM950;
        case 0x4026: return logitechT400;
        case 0x4028: return logitechM545;
        case 0x402D: return logitechM560;
        case 0x4041:
        case 0x4060:
        case 0x4069: return logitechMXMaster;
        case 0x404A:
        case 0x406A: return logitechMXAnywhere;
        case 0x4051: return logitechM510ADV;
        case 0x405E: return logitechM720;
        case 0x406F: return logitechMXEgro;
        default: return nullptr;
    }
}

Handler handlerFor(uint32_t pid, uint32_t mid) {
    switch (pid) {
        case 0xB010: return logitechM557;
        case 0xB012:
        case 0xB017:
        case 0xB019: return logitechMXMaster;
        case 0xB013:
        case 0xB01A: return logitechMXAnywhere;
        case 0xB014: return logitechM337;
        case 0xB015: return logitechM720;
        case 0xB01D: return logitechMXEgro;
        case 0xC01E:
        case 0xC051: return logitechG3;
        case 0xC041:
        case 0xC049: return logitechG5;
        case 0xC068:
        case 0xC24E: return logitechG500;
        case 0xC07C: return logitechG700;
        case 0xC07D:
        case 0xC332: return logitechG502;
        case 0xC07E: return logitechG402;
        case 0xC081: return logitechG900;
        case 0xC083: return logitechG403;
        case 0xC245:
        case 0xC24C: return logitechG400;
        case 0xC246: return logitechG300;
        case 0xC24A: return logitechG600;
        case 0xC517:
        case 0xC51A:
        case 0xC521:
        case 0xC525:
        case 0xC526: return logitechMXRevo;
        case kReceiverPID: return receiverHandler(mid);
        // Some receiver ids accept a single mid, and 0xC537 accepts any mid other than 0.
        // Otherwise no handler is returned and the pending bits are dropped.
        case 0xC531: return mid == 0x102A ? logitechG700 : nullptr;
        case 0xC537: return mid != 0 ? logitechG602 : nullptr;
        case 0xC539: return mid == 0x4053 ? logitechG900 : nullptr;
        default: return nullptr;
    }
}

struct ControlEntry {
    Control control = nullptr;
    int code = 0;  // 0: the answer is ignored
};

// Has to be kept in step with handlerFor, as a control routine relies on fields its setup handler
// has filled in. Models without an operation get an empty entry.
ControlEntry controlFor(uint32_t pid, uint32_t mid) {
    switch (pid) {
        case 0xB012:
        case 0xB017:
        case 0xB019: return {logitechMXMasterDeviceControl, 0};
        case 0xB01D: return {logitechMXErgoDeviceControl, 0};
        case 0xC07D:
        case 0xC332: return {logitechG502DeviceControl, 6070220};
        case 0xC07E: return {logitechG402DeviceControl, 6070214};
        case 0xC246: return {logitechG300DeviceControl, 6070209};
        case 0xC24A: return {logitechG600DeviceControl, 6070225};
        case 0xC07C: return {logitechG700DeviceControl, 6070239};
        case 0xC531: return mid == 0x102A ? ControlEntry{logitechG700DeviceControl, 6070239} : ControlEntry{};
        case 0xC537: return {logitechG602DeviceControl, 6070230};
        case 0xC081: return {logitechG900DeviceControl, 6070247};
        case 0xC539: return mid == 0x4053 ? ControlEntry{logitechG900DeviceControl, 6070247} : ControlEntry{};
        case kReceiverPID:
            if (mid == 0x4041 || mid == 0x4060 || mid == 0x4069) return {logitechMXMasterDeviceControl, 6073266};
            if (mid == 0x406F) return {logitechMXErgoDeviceControl, 6070271};
            return {};
        default: return {};
    }
}

// A keyboard-type command interface that another client holds: nothing can
// be sent to it now.
bool commandInterfaceHeld(MouseClass& mouse) {
    // A command interface that is not of keyboard type is never reported as held.
    return mouse.isCMDInterfaceKB && !VT822isSetReortAvailable(mouse.cmdInterface.get());
}

}  // namespace

// ---------------------------------------------------------------- dispatch

int setupDeviceLogitech(MouseClass& mouse) {
    // The bits stay pending, so the setup is tried again once the interface is free. A run that
    // only parses goes ahead, since it does not depend on sending.
    if ((pending(mouse) & ~kVT400setupParseAll) && commandInterfaceHeld(mouse)) return 0;
    const Handler handler = handlerFor(mouse.pid, mouse.mid);
    const int s = handler ? handler(mouse) : -1;
    // A -1, from a missing handler or from the handler itself, clears the status and is reported
    // as success, so an unsupported mouse is not set up again and again. Handlers that want
    // another try must return 0 and leave the status alone.
    if (s == -1) {
        mouse.setDeviceStatus(0);
        return 0;
    }
    return s;
}

int logitechDeviceControl(MouseClass& mouse, std::string_view operation) {
    if (commandInterfaceHeld(mouse)) return 0;
    const ControlEntry entry = controlFor(mouse.pid, mouse.mid);
    if (!entry.control) return 0;
    const int s = entry.control(mouse, operation);
    // An entry with code 0 hides a failed command from the caller; the others report it under
    // their own code.
    if (s == 0 || entry.code == 0) return 0;
    return VT810failed(s, entry.code);
}

// ---------------------------------------------------------------- MX Master

uint8_t logitechMXMasterShiftValue(int64_t s) {
    // The setting maps in steps: 0 or less gives 16, 1 to 3 give 4, 4 to 50 are used as they are,
    // and anything above gives 255. So 30 stays 30 and 51 becomes 255.
    if (s <= 0) return 16;
    if (s <= 3) return 4;
    if (s <= 50) return uint8_t(s);
    return 255;
}

int logitechMXMaster(MouseClass& mouse) {
    MouseSetupData& d = mouse.setupData;
    // intC is set by a full setup, so this only holds back later runs behind a receiver. The
    // pending bits are kept until a report with content arrives.
    if (d.intC && !pointerReportLive(mouse)) return 0;
    const uint32_t bits = pending(mouse);
    if (!owesHidpp(mouse, bits)) return 0;
    if (bits & kVT400setupFull) {
        d.intC = mouse.mid == 0x4041 || mouse.mid == 0x4060 || mouse.mid == 0x4069;
        // A failure returns with the full bit still pending, so attaching is tried again.
        // attachHidpp also sets the index, which hidppTarget copies further down.
        if (int s = attachHidpp(mouse, d.intC, reportCallback<onMXMaster>, 6073033)) return s;
        d.uint64B = mouse.mid == 0x4041 || mouse.pid == 0xB012 ? 1 : 2;
    }
    // With nothing else pending there is no command to send, so ordinary reports do not queue a
    // sequence.
    if (bits == kVT400setupParseAll) {
        parsePointerReport(mouse, onMXMaster);
    } else {
        const uint8_t shiftSens = mouse.appObj ? uint8_t(QV603shiftSens(*mouse.appObj) & 0xFF) : 0;
        const bool smooth = appSmoothScroll(mouse);
        // After a full setup, a login or a changed setting the app's wheel mode decides; index 0,
        // no value or no app object means ratchet. A plain re-send keeps the mode the device last
        // took, so a switch made by the user survives a lost link.
        const bool ratchet = bits & (kVT400setupFull | kVT400setupLogin | kVT400setupChanged)
                                 ? !mouse.appObj || QV603wheelModeIX(*mouse.appObj).value_or(0) == 0
                                 : d.boolA.load();
        // Parsing is done right here, so its bit is not carried along. Full becomes re-send
        // because the interface is attached by now and mxMasterSequence sends the button command
        // on that bit; full with login turns into re-send with login.
        uint32_t restore = bits & ~kVT400setupParseAll;
        if (restore & kVT400setupFull) restore = (restore & ~kVT400setupFull) | kVT400setupResend;
        // The lambda captures everything by value, after the full setup has filled in the fields.
        // Adding a reference to the device fields here would break the rule that the sequence
        // works on a copy.
        mouse.queueSetupSequence(&d.intA, &d.uint32B, restore, 6073250,
                                 [t = hidppTarget(mouse), shiftSens, smooth, ratchet](MouseClass& m, uint32_t saved) {
                                     return mxMasterSequence(m, t, shiftSens, smooth, ratchet, saved);
                                 });
        if (bits & kVT400setupParseAll) parsePointerReport(mouse, onMXMaster);
    }
    // Behind a receiver onMXMaster gets the reports by callback. A direct connection needs the
    // handler to run for each pointer report, so the parse-all bit stays set.
    mouse.setDeviceStatus(d.intC ? 0 : kVT400setupParseAll);
    return 0;
}

int logitechMXMasterEnableButton(MouseClass& mouse) { return mxMasterEnableButton(hidppTarget(mouse)); }

int logitechMXMasterShiftSens(MouseClass& mouse, uint8_t shiftSens, bool smoothScroll) {
    return mxMasterShiftSens(hidppTarget(mouse), shiftSens, smoothScroll);
}

int logitechMXMasterShiftToRatchet(MouseClass& mouse, bool ratchet) {
    return mxMasterShiftToRatchet(mouse, hidppTarget(mouse), ratchet);
}

int logitechMXMasterDeviceControl(MouseClass& mouse, std::string_view operation) {
    if (operation != "Switch Wheel Mode") return 0;
    // Flips the mode the device last accepted. After a failed command boolA is unchanged, so the
    // next attempt asks for the same mode again.
    if (int s = logitechMXMasterShiftToRatchet(mouse, !mouse.setupData.boolA.load())) return VT810failed(s, 6073194);
    return 0;
}

// ---------------------------------------------------------------- MX Anywhere

int logitechMXAnywhere(MouseClass& mouse) {
    MouseSetupData& d = mouse.setupData;
    // boolA means "behind a receiver" for this model and is not yet set on the first full setup,
    // which therefore goes through without waiting for a live report.
    if (d.boolA.load() && !pointerReportLive(mouse)) return 0;
    const uint32_t bits = pending(mouse);
    if (!owesHidpp(mouse, bits)) return 0;
    if (bits & kVT400setupFull) {
        d.boolA.store(mouse.pid == kReceiverPID);
        // boolB marks the models that take the tilt and smooth scroll commands; the others only
        // have their reports parsed.
        d.boolB = mouse.pid == 0xB01A || mouse.mid == 0x406A;
        if (int s = attachHidpp(mouse, d.boolA.load(), reportCallback<onMXAnywhere>, 6072628)) return s;
    }
    if (d.boolB) {
        if (bits & (kVT400setupFull | kVT400setupResend)) {
            if (int s = send(mouse, fill(kMXAnywhereDivertTilt, "ZZ", mouse.unifyingIx), 6072647)) return s;
            // -1 stands for an unknown scroll state. It differs from both 0 and 1, so the
            // comparison below sends the smooth scroll command after every full setup or re-send.
            d.intA.store(-1);
            platform::clock().sleepFor(kPause);
        }
        if (bits & (kVT400setupFull | kVT400setupResend | kVT400setupLogin | kVT400setupChanged)) {
            const bool smooth = appSmoothScroll(mouse);
            // A login or changed setting sends nothing when the wanted state is the one the device
            // already has.
            if (int(smooth) != d.intA.load()) {
                if (int s = logitechMXAnywhereSmoothScroll(mouse, smooth)) return passOn(s, 6072659);
                // Reached only after a successful send; a failure leaves the old value and the
                // pending bits, so the command is due again on the next run.
                d.intA.store(smooth);
            }
        }
    }
    if (bits & kVT400setupParseAll) parsePointerReport(mouse, onMXAnywhere);
    mouse.setDeviceStatus(d.boolA.load() ? 0 : kVT400setupParseAll);
    return 0;
}

int logitechMXAnywhereSmoothScroll(MouseClass& mouse, bool on) {
    // Uses the connection kind and index from the full setup, so it is of use only after
    // logitechMXAnywhere has attached the device.
    const char* text = mouse.setupData.boolA.load() ? kMXAnywhereSmoothReceiver : kMXAnywhereSmoothDirect;
    return send(mouse, fill(fill(text, "ZZ", mouse.unifyingIx), "YY", on ? 0x02 : 0x00), 6072694);
}

// ---------------------------------------------------------------- MX Ergo

int logitechMXEgro(MouseClass& mouse) {
    MouseSetupData& d = mouse.setupData;
    const uint32_t bits = pending(mouse);
    if (!owesHidpp(mouse, bits)) return 0;
    if (bits & kVT400setupFull) {
        d.boolA.store(mouse.pid == kReceiverPID);
        // boolB is the precision mode and starts off. A later re-send skips this line and sends
        // the last accepted mode instead.
        d.boolB = false;
        if (int s = attachHidpp(mouse, d.boolA.load(), reportCallback<onMXErgo>, 6072836)) return s;
    }
    if (bits & (kVT400setupFull | kVT400setupResend)) {
        if (int s = send(mouse, format(kMXErgoDivert, {mouse.unifyingIx}), 6072852)) return s;
        if (int s = logitechMXEgroPrecisionMode(mouse, d.boolB)) return passOn(s, 6072855);
    }
    if (bits & kVT400setupParseAll) parsePointerReport(mouse, onMXErgo);
    mouse.setDeviceStatus(d.boolA.load() ? 0 : kVT400setupParseAll);
    return 0;
}

int logitechMXEgroPrecisionMode(MouseClass& mouse, bool on) {
    const unsigned ix = mouse.unifyingIx;
    const char* text = mouse.setupData.boolA.load() ? kMXErgoPrecisionReceiver : kMXErgoPrecisionDirect;
    // The six values fill three commands, and both templates have their directives in the same
    // order. With index 1 and precision on, the receiver text gets 01, then 01 and 02, then 01, 00
    // and 40; with precision off the last four values are 01, 01, 01 and 00.
    const std::string report = format(text, {ix, ix, on ? 2u : 1u, ix, on ? 0u : 1u, on ? 0x40u : 0u});
    if (int s = send(mouse, report, 6072898)) return s;
    // Changed only after a successful send, so that the switch below toggles from what the device
    // really has.
    mouse.setupData.boolB = on;
    return 0;
}

int logitechMXErgoDeviceControl(MouseClass& mouse, std::string_view operation) {
    if (operation != "Switch Precision Mode") return 0;
    if (int s = logitechMXEgroPrecisionMode(mouse, !mouse.setupData.boolB)) return VT810failed(s, 6072914);
    return 0;
}

// ---------------------------------------------------------------- M720, M950, M560, M545, M557, M337, M510 ADV

int logitechM720(MouseClass& mouse) {
    MouseSetupData& d = mouse.setupData;
    const uint32_t bits = pending(mouse);
    if (bits & kVT400setupFull) {
        // Any product id but the direct one counts as a receiver. The value also decides, on every
        // later run, whether the pointer report is parsed here.
        d.intC = mouse.pid != 0xB015;
        if (d.intC)
            registerOnCommandInterface(mouse, reportCallback<onM720>);
        else
            mouse.ignorePTInterfaceReportID();
    }
    if (d.intC) {
        mouse.setDeviceStatus(0);
        return 0;
    }
    // A direct connection parses on each run, whatever bits are set; a repeated report does no
    // harm, because postExtraButtons posts changes only.
    parsePointerReport(mouse, onM720);
    mouse.setDeviceStatus(kVT400setupParseAll);
    return 0;
}

int logitechM950(MouseClass& mouse) {
    // Applies to the first run too: nothing is registered or sent until a report with content has
    // come in, and the pending bits wait.
    if (!pointerReportLive(mouse)) return 0;
    const uint32_t bits = pending(mouse);
    if (bits & 0x1B) {
        MouseSetupData& d = mouse.setupData;
        if (bits & kVT400setupFull) registerOnCommandInterface(mouse, M950Callback);
        // Forces the command below to be sent, since neither on nor off equals -1.
        if (bits & (kVT400setupFull | kVT400setupResend)) d.intA.store(-1);
        const bool smooth = appSmoothScroll(mouse);
        if (int(smooth) != d.intA.load()) {
            if (int s = logitechM950SmoothScroll(mouse, smooth)) return passOn(s, 6072508);
            d.intA.store(smooth);
        }
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechM950SmoothScroll(MouseClass& mouse, bool on) {
    return send(mouse, fill(fill(kM950Smooth, "ZZ", mouse.unifyingIx), "YY", on ? 0x42 : 0x02), 6072531);
}

// The keyboard interface of the mouse, silenced. -1 while it is not there.
int silenceKeyboard(MouseClass& mouse, MouseReportCallback callback, int code) {
    // Success also covers an interface attached by an earlier run, so a setup that failed at a
    // later step can be repeated. The -1 is passed through as it is, and the callers turn it into
    // 0 to keep their bits pending.
    const int s = mouse.setKBInterfaceWithCallback(callback);
    if (s == 0 || s == -1) return s;
    return passOn(s, code);
}

int logitechM560(MouseClass& mouse) {
    MouseSetupData& d = mouse.setupData;
    const uint32_t bits = pending(mouse);
    if (bits & 0x19) {
        if (bits & kVT400setupFull) {
            if (int s = silenceKeyboard(mouse, nullptr, 6072209)) return s == -1 ? 0 : s;
            if (int s = send(mouse, fill(kM560Divert, "ZZ", mouse.unifyingIx), 6072215)) return s;
            matchVendorValues(mouse, onM560Value);
            // Set to the opposite of what is wanted, so the comparison further down always sends
            // the command after a full setup: if smooth scrolling should be on, boolA becomes
            // false and differs.
            d.boolA.store(!appSmoothScroll(mouse));
            platform::clock().sleepFor(kPause);
        }
        const bool smooth = appSmoothScroll(mouse);
        if (smooth != d.boolA.load())
            if (int s = logitechM560SmoothScroll(mouse, smooth)) return passOn(s, 6072239);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechM560SmoothScroll(MouseClass& mouse, bool on) {
    if (int s = send(mouse, fill(fill(kM560Smooth, "ZZ", mouse.unifyingIx), "YY", on ? 0x01 : 0x00), 6072262)) return s;
    // Remembers what the device accepted, which keeps later runs from sending the same state
    // twice.
    mouse.setupData.boolA.store(on);
    return 0;
}

int logitechM545(MouseClass& mouse) {
    if (pending(mouse) & kVT400setupFull) {
        // Silencing comes first because the buttons are read as vendor values; no callback is
        // given, so the keyboard interface is muted but not opened.
        if (int s = silenceKeyboard(mouse, nullptr, 6071992)) return s == -1 ? 0 : s;
        matchVendorValues(mouse, onM545Value);
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechM557(MouseClass& mouse) {
    const uint32_t bits = pending(mouse);
    if (bits & kVT400setupFull) {
        if (int s = silenceKeyboard(mouse, nullptr, 6072093)) return s == -1 ? 0 : s;
        // The keyboard is only muted here. Button 5 comes from the pointer interface's report with
        // id 4, so reports of other ids have to be let through as well.
        mouse.ignorePTInterfaceReportID();
    }
    if (bits & kVT400setupParseAll) parsePointerReport(mouse, onM557);
    mouse.setDeviceStatus(kVT400setupParseAll);
    return 0;
}

int logitechM337(MouseClass& mouse) {
    const uint32_t bits = pending(mouse);
    if (bits & kVT400setupFull) mouse.ignorePTInterfaceReportID();
    if (bits & kVT400setupParseAll) parsePointerReport(mouse, onM337);
    // Set on every run, so the handler is called for the following reports too and can see both
    // press and release.
    mouse.setDeviceStatus(kVT400setupParseAll);
    return 0;
}

int logitechM510ADV(MouseClass& mouse) {
    // Registered once on a full setup. From then on the callback does all the work and no bit
    // needs to stay pending.
    if (pending(mouse) & kVT400setupFull) registerOnCommandInterface(mouse, M510ADVCallback);
    mouse.setDeviceStatus(0);
    return 0;
}

// ---------------------------------------------------------------- MX Revolution, T400

int logitechMXRevo(MouseClass& mouse) {
    if (pending(mouse) & (kVT400setupFull | kVT400setupWake)) {
        // Without a command interface the text goes to the pointer interface. This model also
        // sends on a wake, unlike the handlers that use owesHidpp.
        HidDevice* device = mouse.cmdInterface ? mouse.cmdInterface.get() : mouse.ptInterface();
        if (int s = passOn(MouseClass::setReport(device, kMXRevoSetup, kIOHIDReportTypeOutput), 6073386)) return s;
    }
    mouse.setDeviceStatus(0);
    return 0;
}

int logitechT400(MouseClass& mouse) {
    if (pending(mouse) & kVT400setupFull) {
        const int s = mouse.setKBInterfaceWithCallback(T400Callback);
        if (s == -1) {
            // The keyboard interface may appear a moment after the mouse.
            if (platform::clock().uptime() - mouse.attachedTime < kKeyboardWait) return 0;
        } else if (s) {
            return passOn(s, 6073473);
        }
    }
    mouse.setDeviceStatus(0);
    return 0;
}

// ---------------------------------------------------------------- parsers

LogitechControlList logitechControlIDs(const uint8_t* p, size_t n) {
    LogitechControlList list;
    // Ids are two bytes, high byte first, from byte 4 up to byte 19 at most, which makes eight
    // pairs. Bytes 00 53 00 56 00 00 give 0x0053 and 0x0056 and stop at the zero. An odd last byte
    // is ignored, and the size of ids limits the count.
    for (size_t i = 4; list.count < list.ids.size() && i + 1 < n && i + 1 <= 19; i += 2) {
        const uint16_t id = uint16_t(p[i] << 8 | p[i + 1]);
        if (id == 0) break;
        list.ids[list.count++] = id;
    }
    return list;
}

bool logitechLinkReestablished(uint32_t r, const uint8_t* p, size_t n, uint8_t deviceType) {
    const uint8_t link = at(p, n, 4);
    // The length test comes before the direct reads of p[2] and p[3]. The link byte must lie in
    // 0x80 to 0xBF, which means bit 7 set and bit 6 clear.
    return r == 0x10 && n >= 5 && p[2] == 0x41 && p[3] == deviceType && link >= 0x80 && link <= 0xBF;
}

namespace {

struct ControlBit {
    uint16_t id;
    unsigned bit;
};

uint32_t controlBits(const uint8_t* p, size_t n, std::initializer_list<ControlBit> map) {
    // Ids not in the map are skipped, and an empty list gives 0, which the callers take as every
    // button released. This is different from no value, which leaves the buttons alone.
    uint32_t held = 0;
    const LogitechControlList list = logitechControlIDs(p, n);
    for (size_t i = 0; i < list.count; ++i)
        for (const ControlBit& c : map)
            if (list.ids[i] == c.id) held |= uint32_t(1) << c.bit;
    return held;
}

}  // namespace

std::optional<uint32_t> logitechMXMasterButtons(uint32_t r, const uint8_t* p, size_t n) {
    if (r != 0x11 || n < 4 || p[3] != 0 || (p[2] != 0x08 && p[2] != 0x09)) return std::nullopt;
    // Ids 0x0053 and 0x00C3 together give 0x08 | 0x20 = 0x28, buttons 3 and 5. A new id also needs
    // its bit inside the range onMXMaster posts.
    return controlBits(p, n, {{0x0053, 3}, {0x0056, 4}, {0x00C3, 5}, {0x00C4, 6}});
}

std::optional<uint32_t> logitechMXAnywhereButtons(uint32_t, const uint8_t* p, size_t n) {
    // Function 0 only, short or long: the device's answers to the diversion
    // requests (function 3) name the diverted controls too, and would read as
    // held buttons.
    if (n < 4 || p[3] != 0 || (p[2] != 0x08 && p[2] != 0x09)) return std::nullopt;
    return controlBits(p, n, {{0x0052, 2}, {0x005B, 5}, {0x005D, 6}});
}

std::optional<uint32_t> logitechM720Buttons(uint32_t r, const uint8_t* p, size_t n) {
    // Accepts any value up to 0x0F in byte 2 and does not look at byte 3, so it takes more reports
    // than the MX Master parser.
    if (r != 0x11 || n < 3 || p[2] > 0x0F) return std::nullopt;
    return controlBits(p, n, {{0x0053, 3}, {0x0056, 4}, {0x00D0, 5}, {0x005B, 6}, {0x005D, 7}});
}

std::optional<uint32_t> logitechM510ADVButtons(uint32_t r, const uint8_t* p, size_t n) {
    // A matching report with no known code in bytes 5 and 6 gives 0 and so releases what was held;
    // a report of another kind gives no value and changes nothing.
    if (r != 0x11 || n < 3 || p[2] != 0x0D) return std::nullopt;
    uint32_t held = 0;
    for (size_t i : {5, 6}) {
        switch (at(p, n, i)) {
            case 0x53: held = 1u << 3; break;
            case 0x56: held = 1u << 4; break;
            case 0x5B: held = 1u << 5; break;
            case 0x5D: held = 1u << 6; break;
            default: break;
        }
    }
    return held;
}

std::optional<uint8_t> logitechMXErgoControl(uint32_t r, const uint8_t* p, size_t n) {
    if (r != 0x11 || n < 4 || p[2] != 0x0A || p[3] != 0) return std::nullopt;
    // Byte 5 is read with the range check, because only four bytes are certain here; a shorter
    // report counts as released.
    return at(p, n, 5);
}

std::optional<bool> logitechM337Pressed(uint32_t r, const uint8_t* p, size_t n) {
    if (r != 0x11 || n < 4 || p[3] != 0) return std::nullopt;
    // Either byte being non-zero counts as pressed, so the test does not depend on a particular
    // control id.
    return (at(p, n, 4) | at(p, n, 5)) != 0;
}

std::optional<bool> logitechM557Pressed(uint32_t r, const uint8_t* p, size_t n) {
    if (r != 4 || n < 2) return std::nullopt;
    return p[1] != 0;
}

std::optional<uint32_t> logitechM545Buttons(const uint8_t* v, size_t n) {
    // Values are 19 bytes long and their offsets are one lower than in the report parsers: byte 1
    // here is tested where those test byte 2. The exact length also covers the reads that follow.
    if (n != 19 || v[1] != 0x15 || v[2] != 0 || v[3] != 0) return std::nullopt;
    switch (v[4]) {
        case 0x00: return 0u;
        case 0xAE: return 1u << 5;
        case 0xA9: return 1u << 6;
        default: return std::nullopt;
    }
}

// Returns a button index, not a bit set as logitechM545Buttons does, and 0 means that all are up.
// Unknown codes give no value, so onM560Value keeps the held buttons.
std::optional<uint32_t> logitechM560Button(const uint8_t* v, size_t n) {
    if (n != 19 || v[1] != 0x0A || v[2] != 0 || v[3] != 0) return std::nullopt;
    switch (v[4]) {
        case 0x00: return 0u;
        case 0xAE: return 5u;
        case 0xAF: return 7u;
        case 0xB0: return 6u;
        default: return std::nullopt;
    }
}

std::optional<uint8_t> logitechT400Key(const uint8_t* p, size_t n) {
    // An empty report gives no value and not 0, since 0 would be taken as a release of button 3.
    if (!p || n < 1) return std::nullopt;
    return p[0];
}
