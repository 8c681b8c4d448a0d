/*
 * Serves control requests on a simulated USB entry: the node's responder supplies status and
 * answer, and the node keeps a log of the requests. The world's mutex guards the node's state but
 * is released while the responder runs. The device owns its node but holds the world weakly, so a
 * request made after the world is gone answers kIOReturnNoDevice.
 */
#include "sim/usb_devices.h"

#include <algorithm>
#include <thread>

namespace sim {

using namespace platform;

namespace {

class UsbDeviceImpl final : public UsbDevice {
public:
    UsbDeviceImpl(std::shared_ptr<World> w, std::shared_ptr<Node> n, IOObject service)
        : world_(w), node_(std::move(n)), service_(service) {}
    // Gives back the handle's reference under the world's lock; once the world is gone there is no
    // count left to adjust.
    ~UsbDeviceImpl() override {
        if (auto w = world_.lock()) {
            std::lock_guard lock(w->m);
            w->dropHandleRef(service_);
        }
    }
    IOObject service() override { return service_; }
    IOReturn deviceRequest(UsbDevRequest& request) override {
        auto w = world_.lock();
        if (!w) return kIOReturnNoDevice;
        UsbRequest r;
        r.bmRequestType = request.bmRequestType;
        r.bRequest = request.bRequest;
        r.wValue = request.wValue;
        r.wIndex = request.wIndex;
        r.wLength = request.wLength;
        // Bit 7 is the direction: 0xA1 reads from the device, 0x21 writes to it.
        const bool in = request.bmRequestType & 0x80;
        if (!in && request.pData && request.wLength)
            r.data.assign(static_cast<uint8_t*>(request.pData), static_cast<uint8_t*>(request.pData) + request.wLength);
        UsbResponder responder;
        {
            // The responder is copied out so that it runs unlocked and may itself use the world.
            std::lock_guard lock(w->m);
            if (!node_->active) return kIOReturnNoDevice;
            responder = node_->usbResponder;
        }
        r.time = uptimeNow();
        r.thread = std::this_thread::get_id();
        std::vector<uint8_t> answer;
        // Without a responder a request succeeds with an empty answer: a read reports 0 bytes, a
        // write its full wLength.
        const IOReturn status = responder ? responder(r, answer) : kIOReturnSuccess;
        request.wLenDone = 0;
        if (status == kIOReturnSuccess) {
            if (in && request.pData) {
                // An 18-byte answer to a wLength of 8 is cut to 8, so the caller's buffer is not
                // overrun.
                const size_t n = std::min<size_t>(answer.size(), request.wLength);
                std::copy_n(answer.begin(), n, static_cast<uint8_t*>(request.pData));
                request.wLenDone = uint32_t(n);
            } else if (!in) {
                request.wLenDone = request.wLength;
            }
        }
        // Logged whatever the status, in order of completion; a request refused above for an
        // inactive node leaves no entry.
        std::lock_guard lock(w->m);
        node_->usbRequests.push_back(std::move(r));
        return status;
    }

private:
    std::weak_ptr<World> world_;
    std::shared_ptr<Node> node_;
    IOObject service_;
};

}  // namespace

std::shared_ptr<UsbDevice> createUsbDevice(const std::shared_ptr<World>& w, const std::shared_ptr<Node>& n,
                                           IOObject service) {
    return std::make_shared<UsbDeviceImpl>(w, n, service);
}

}  // namespace sim
