#include "sim/responder_gaming.h"

#include <map>
#include <mutex>
#include <vector>

namespace sim {

using namespace platform;

namespace {

constexpr uint8_t kValueDescriptor[] = {
    0x06, 0x80, 0xFF,  // Usage Page (Vendor 0xFF80)
    0x09, 0x80,        // Usage (0x80)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x80,        //   Report ID (0x80)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x05,        //   Report Count (5)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x09, 0x80,        //   Usage (0x80)
    0x81, 0x00,        //   Input (Data, Array)
    0xC0,              // End Collection
};

constexpr size_t kShort = 7, kLong = 20;

// The resolution a HID++ write carries, 0 when it carries none.
int32_t resolutionOf(const std::vector<uint8_t>& b) {
    if (b.size() == kShort && b[0] == 0x10 && b[4] == 0x00 &&
        ((b[2] == 0x0A && b[3] == 0x3E) || (b[2] == 0x0C && b[3] == 0x3A)))
        return int32_t(b[5]) << 8 | b[6];
    if (b.size() == kLong && b[0] == 0x11 && b[2] == 0x0D && b[3] == 0x3F && b[4] == 0x01)
        return int32_t(b[5]) << 8 | b[6];
    // The G700 profile: the resolution in steps of 50.
    if (b.size() == kLong && b[0] == 0x11 && b[2] == 0x92 && b[10] == 0x4A) return int32_t(b[13]) * 50;
    return 0;
}

}  // namespace

HidResponder gamingMouseResponder(std::shared_ptr<GamingMouseModel> model) {
    struct Features {
        std::mutex m;
        std::map<int64_t, std::vector<uint8_t>> stored;
    };
    auto features = std::make_shared<Features>();
    return [model, features](HidInterface& hid, const HidRequest& r, std::vector<uint8_t>& answer) -> IOReturn {
        if (r.kind == HidRequest::Kind::GetReport) {
            std::lock_guard lock(features->m);
            auto it = features->stored.find(r.reportID);
            if (r.type != kIOHIDReportTypeFeature || it == features->stored.end()) return kIOReturnUnsupported;
            answer = it->second;
            return kIOReturnSuccess;
        }
        const size_t n = ++model->writes;
        if (const size_t from = model->failFrom; from && n >= from) return model->failWith;
        const std::vector<uint8_t>& b = r.bytes;
        if (b.empty()) return kIOReturnBadArgument;
        if (r.type == kIOHIDReportTypeFeature) {
            std::lock_guard lock(features->m);
            features->stored[b[0]] = b;
            if (b.size() == 2 && b[0] == 0xF2 && b[1] >= 0x1D) model->dpi = ((b[1] - 0x1D) / 16) * 250 + 50;
            if (b.size() == 5 && b[0] == 0xF2 && b[1] == 0x03 && b[2] == 0x07) model->dpi = b[3] * 50;
            return kIOReturnSuccess;
        }
        if (r.type != kIOHIDReportTypeOutput) return kIOReturnUnsupported;
        // Anything but a HID++ message is an older command set: taken, not answered.
        const bool hidpp = (b[0] == 0x10 && b.size() == kShort) || (b[0] == 0x11 && b.size() == kLong);
        if (!hidpp) return kIOReturnSuccess;
        if (const int32_t dpi = resolutionOf(b)) model->dpi = dpi;
        if (model->silent) return kIOReturnSuccess;
        if (b[0] == 0x10 && b[2] == 0x04 && b[3] == 0x1A) {
            // The battery: the charge and the next level, discharging.
            std::vector<uint8_t> level(kLong, 0);
            level[0] = 0x11, level[1] = b[1], level[2] = 0x04, level[3] = 0x1A;
            level[4] = model->batteryPercent;
            hid.sendInputReport(level);
            return kIOReturnSuccess;
        }
        hid.sendInputReport(b);
        return kIOReturnSuccess;
    };
}

std::span<const uint8_t> gamingVendorValueDescriptor() { return kValueDescriptor; }

}  // namespace sim
