#include <cctype>
#include <mutex>

#include "agent/device/internal.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"

using namespace platform;
using mouse_detail::fatal;
using mouse_detail::push;

namespace {

constexpr size_t kMaxReportBytes = 64;
constexpr double kReportPause = 0.06;

struct SenderRules {
    int missing;
    int tooLong;
    int tooLarge;
    int failed;
    // A token that is not hexadecimal: skipped, or a 0 byte in its place.
    bool unreadableIsZero;
};
constexpr SenderRules kGeneral{4000601, 4000613, 4000616, 4000631, false};
constexpr SenderRules kHidpp{6073326, 6073338, 6073342, 6073361, true};

// A hexadecimal token, with or without "0x"; none when it is not one.
// Values past 32 bits read as too large.
std::optional<uint64_t> readHex(std::string_view token) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token.remove_prefix(2);
    if (token.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : token) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        v = std::min<uint64_t>((v << 4) | uint64_t(digit), 0x100000000ULL);
    }
    return v;
}

// Sends every line of the template that yields bytes as one report, with a
// pause before every report but the first. rewrite adjusts each report.
template <class Rewrite>
int sendTemplate(HidDevice* device, std::string_view text, uint32_t type, const SenderRules& rules, Rewrite&& rewrite) {
    if (!device || text.data() == nullptr) return rules.missing;  // no device, or no template
    int sent = 0;
    uint8_t bytes[kMaxReportBytes];
    for (bool more = true; more;) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        more = end != std::string_view::npos;
        if (more) text.remove_prefix(end + 1);
        size_t n = 0;
        while (!line.empty()) {
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const size_t stop = line.find_first_of(" \t\r");
            const std::string_view token = line.substr(0, stop);
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
            if (n == kMaxReportBytes) return rules.tooLong;
            std::optional<uint64_t> v = readHex(token);
            if (!v) {
                if (!rules.unreadableIsZero) continue;
                v = 0;
            }
            if (*v > 0xFF) return rules.tooLarge;
            bytes[n++] = static_cast<uint8_t>(*v);
        }
        if (n > 0) {
            if (sent > 0) platform::clock().sleepFor(kReportPause);
            rewrite(bytes, n);
            const IOReturn s = device->setReport(type, bytes[0], bytes, n);
            if (s == kIOReturnNoDevice || s == kIOReturnNotAttached) return 0;  // the device went away
            if (s != kIOReturnSuccess) {
                push(rules.failed);
                return s;
            }
            ++sent;
        }
    }
    return 0;
}

std::mutex g_queueMutex;
std::unique_ptr<OperationQueue> g_queue;

}  // namespace

int MouseClass::setReport(HidDevice* device, std::string_view report, uint32_t reportType) {
    return sendTemplate(device, report, reportType, kGeneral, [](uint8_t*, size_t) {});
}

int MouseClass::logitechMXMasterSetReport(HidDevice* device, std::string_view report, uint8_t unifyingIx, int version) {
    return sendTemplate(device, report, kIOHIDReportTypeOutput, kHidpp, [&](uint8_t* bytes, size_t n) {
        // Only the bytes the line has: a short line stays short.
        if (n > 1) bytes[1] = unifyingIx;
        if (n > 2 && version == 2) bytes[2] = static_cast<uint8_t>(bytes[2] + 1);
    });
}

int MouseClass::usbVendorRequest(uint16_t value, uint16_t index, int failureCode) {
    std::shared_ptr<UsbDevice> usb = usbInterface();
    if (!usb) return failureCode;
    UsbDevRequest request;
    request.bmRequestType = 0x40;
    request.bRequest = 0x02;
    request.wValue = value;
    request.wIndex = index;
    if (IOReturn s = usb->deviceRequest(request)) return VT810failed(s, failureCode);
    return 0;
}

OperationQueue& MouseClass::setupQueue() {
    std::lock_guard lock(g_queueMutex);
    if (!g_queue) g_queue = makeSerialQueue("setupQueue");
    return *g_queue;
}

size_t MouseClass::setupQueueOperationCount() {
    std::lock_guard lock(g_queueMutex);
    return g_queue ? g_queue->operationCount() : 0;
}

void MouseClass::cancelSetupQueue() {
    std::lock_guard lock(g_queueMutex);
    if (g_queue) g_queue->cancelAllOperations();
}

void MouseClass::shutdownSetupQueue() {
    std::unique_ptr<OperationQueue> queue;
    {
        std::lock_guard lock(g_queueMutex);
        queue = std::move(g_queue);
    }
    if (!queue) return;
    queue->cancelAllOperations();
    queue.reset();  // waits for the running sequence
}

void MouseClass::queueSetupSequence(std::atomic<int32_t>* counter, std::atomic<uint32_t>* savedBits, uint32_t bits,
                                    int failureCode, std::function<int(MouseClass& mouse, uint32_t bits)> send) {
    if (counter) counter->fetch_add(1);
    // Merged, so that a full setup queued earlier is not lost behind a later
    // request of the same burst.
    if (savedBits) savedBits->fetch_or(bits);
    setupQueue().addOperation([weak = weak_from_this(), counter, savedBits, bits, failureCode, send = std::move(send)] {
        std::shared_ptr<MouseClass> self = weak.lock();
        if (!self) return;
        // Only the last of a burst sends.
        if (counter && counter->fetch_sub(1) > 1) return;
        const uint32_t pending = savedBits ? savedBits->exchange(0) : bits;
        const int r = send(*self, pending);
        if (r < 0) {
            push(r);
            self->addDeviceStatus(pending);
        } else if (r > 0) {
            mainLoop().post([r, failureCode] { fatal(r, failureCode); });
        }
        // The device object belongs to the main thread: should this be its
        // last reference, it ends there.
        mainLoop().post([last = std::move(self)] {});
    });
}

bool MouseClass::runOnMain(const std::function<void()>& work) { return mainLoop().runSync(work); }
