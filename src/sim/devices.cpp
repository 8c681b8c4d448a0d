#include "sim/devices.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/foundation/fixed.h"
#include "platform/hid/elements.h"
#include "platform/hid/empty.h"
#include "platform/hid/event_system.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace sim {

using namespace platform;

namespace {

uint64_t machineNow() { return platform::installed().clock ? platform::clock().machineTime() : 0; }
double uptimeNow() { return platform::installed().clock ? platform::clock().uptime() : 0; }

void postToMain(std::function<void()> work) {
    if (platform::installed().mainLoop) platform::mainLoop().post(std::move(work));
}

}  // namespace

struct Node {
    uint64_t id = 0;
    std::string cls;
    Dictionary props;
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;
    bool active = true;
    IOReturn writeFailure = kIOReturnSuccess;
    std::shared_ptr<HidState> hid;
    bool usb = false;
    UsbResponder usbResponder;
    std::vector<UsbRequest> usbRequests;

    std::optional<Value> property(std::string_view key) const {
        auto it = props.find(key);
        if (it == props.end()) return std::nullopt;
        return it->second;
    }
    // Whether a client's property write is taken now.
    bool writable() const { return active && writeFailure == kIOReturnSuccess; }
};

class HidDeviceImpl;
class HidQueueImpl;

struct HidState {
    std::weak_ptr<Node> node;
    bool gone = false;
    std::vector<HidElementRef> elements;
    bool hasElements = false;
    HidResponder responder;
    IOReturn openResult = kIOReturnSuccess;
    bool heldExclusively = false;
    std::vector<HidRequest> requests;
    std::map<uint32_t, Data> lastReports;  // payload by report id
    std::vector<std::weak_ptr<HidDeviceImpl>> devices;
    bool usesReportIDs() const {
        return std::any_of(elements.begin(), elements.end(), [](const HidElementRef& e) { return e->reportID != 0; });
    }
};

struct Iter {
    std::deque<std::shared_ptr<Node>> items;
    std::vector<std::shared_ptr<Node>> all;  // a static iterator's list, for reset
    bool notification = false;
    bool armed = false;
    NotificationPort port = 0;
    std::string type;
    Dictionary matching;
    ServiceNotification callback;
};

struct Handle {
    int refs = 1;
    std::shared_ptr<Node> node;
    std::shared_ptr<Iter> iter;
};

struct Port {
    bool scheduled = false;
    std::vector<IOObject> notifications;
    std::vector<IOObject> waiting;  // fired while unscheduled
};

class ClientImpl;

struct World : std::enable_shared_from_this<World> {
    mutable std::recursive_mutex m;
    std::map<std::string, std::string> classes;  // name -> superclass
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::map<uint64_t, std::shared_ptr<Node>> nodes;  // published entries, in publication order
    uint64_t nextID = 0x100000500;
    std::map<IOObject, Handle> handles;
    IOObject nextHandle = 0x2a03;
    std::map<NotificationPort, Port> ports;
    NotificationPort nextPort = 0x7f0000001000;
    IOReturn iteratorFailure = kIOReturnSuccess;
    std::vector<std::weak_ptr<ClientImpl>> clients;
    Dictionary esProperties;
    // HID system.
    std::map<std::string, Fixed, std::less<>> accelerations;
    std::map<std::string, IOReturn, std::less<>> accelerationFailures;
    double clickTime = 0.5, repeatThreshold = 0.5, repeatInterval = 1.0 / 12.0;
    bool hidSystemOpenFails = false;
    HidSystemHandle nextHidSystem = 0x3303;
    std::vector<HidSystemEvent> posted;

    World() {
        root->id = 0x100000100;
        root->cls = "IORegistryEntry";
        const char* known[][2] = {
            {"IOService", "IORegistryEntry"},
            {"IOHIDDevice", "IOService"},
            {"IOUSBHostHIDDevice", "IOHIDDevice"},
            {"IOHIDUserDevice", "IOHIDDevice"},
            {"IOHIDDeviceShim", "IOHIDDevice"},
            {"IOBluetoothHIDDriver", "IOHIDDevice"},
            {"AppleDeviceManagementHIDEventService", "IOHIDEventService"},
            {"IOHIDEventService", "IOService"},
            {"IOHIDEventDriver", "IOHIDEventService"},
            {"AppleMultitouchDevice", "IOHIDEventService"},
            {"IOHIDSystem", "IOService"},
            {"IOHIDevice", "IOService"},
            {"IOHIPointing", "IOHIDevice"},
            {"IOHIDPointing", "IOHIPointing"},
            {"AppleMultitouchPointing", "IOHIPointing"},
            {"IOHIKeyboard", "IOHIDevice"},
            {"IOHIDKeyboard", "IOHIKeyboard"},
            {"IOHIDConsumer", "IOHIKeyboard"},
            {"IOUSBDevice", "IOService"},
            {"IOUSBHostDevice", "IOUSBDevice"},
            {"IOUSBInterface", "IOService"},
            {"IOUSBHostInterface", "IOUSBInterface"},
            {"IOBluetoothDevice", "IOService"},
            {"IOPCIDevice", "IOService"},
            {"vantorel_driver_Quorvel", "IOHIPointing"},
            {"vantorel_driver_QuorvelPT", "IOHIPointing"},
        };
        for (auto& [name, super] : known) classes[name] = super;
    }

    bool conforms(const std::string& cls, std::string_view want) const {
        std::string c = cls;
        for (int depth = 0; depth < 64 && !c.empty(); ++depth) {
            if (c == want) return true;
            auto it = classes.find(c);
            if (it == classes.end()) return false;
            c = it->second;
        }
        return false;
    }

    IOObject newHandle(std::shared_ptr<Node> node, std::shared_ptr<Iter> iter = nullptr) {
        const IOObject h = nextHandle;
        nextHandle += 4;
        handles[h] = Handle{1, std::move(node), std::move(iter)};
        return h;
    }
    std::shared_ptr<Node> nodeOf(IOObject h) const {
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : it->second.node;
    }
    std::shared_ptr<Iter> iterOf(IOObject h) const {
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : it->second.iter;
    }
    std::shared_ptr<Node> find(EntryId id) const {
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : it->second;
    }

    static std::vector<std::pair<uint32_t, uint32_t>> usagePairs(const Node& n) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        if (const Array* a = arrayAt(n.props, "DeviceUsagePairs")) {
            for (const Value& v : *a) {
                const Dictionary* d = v.dictionary();
                if (!d) continue;
                auto page = integerAt(*d, "DeviceUsagePage");
                auto usage = integerAt(*d, "DeviceUsage");
                if (page && usage) pairs.emplace_back(uint32_t(*page), uint32_t(*usage));
            }
        }
        return pairs;
    }

    static bool conformsTo(const Node& n, uint32_t page, uint32_t usage) {
        for (auto& [p, u] : usagePairs(n))
            if (p == page && u == usage) return true;
        return false;
    }

    static bool propertiesMatch(const Node& n, const Dictionary& want) {
        for (const auto& [k, v] : want) {
            auto it = n.props.find(k);
            if (it == n.props.end() || !(it->second == v)) return false;
        }
        return true;
    }

    bool matches(const Node& n, const Dictionary& matching) const {
        const Value* page = matching.find("DeviceUsagePage") != matching.end() ? &matching.at("DeviceUsagePage") : nullptr;
        const Value* usage = matching.find("DeviceUsage") != matching.end() ? &matching.at("DeviceUsage") : nullptr;
        for (const auto& [key, want] : matching) {
            if (key == kIOProviderClassKey) {
                const std::string* c = want.string();
                if (!c || !conforms(n.cls, *c)) return false;
            } else if (key == kIORegistryEntryIDKey) {
                auto id = want.integer();
                if (!id || uint64_t(*id) != n.id) return false;
            } else if (key == kIOPropertyMatchKey) {
                if (const Dictionary* d = want.dictionary()) {
                    if (!propertiesMatch(n, *d)) return false;
                } else if (const Array* a = want.array()) {
                    bool any = false;
                    for (const Value& v : *a)
                        if (const Dictionary* dd = v.dictionary(); dd && propertiesMatch(n, *dd)) any = true;
                    if (!any) return false;
                } else {
                    return false;
                }
            } else if (key == "DeviceUsagePage" || key == "DeviceUsage") {
                continue;  // below, as a pair
            } else {
                auto it = n.props.find(key);
                if (it == n.props.end() || !(it->second == want)) return false;
            }
        }
        if (page || usage) {
            auto pairs = usagePairs(n);
            auto p = page ? page->integer() : std::nullopt;
            auto u = usage ? usage->integer() : std::nullopt;
            if ((page && !p) || (usage && !u)) return false;
            bool found = false;
            for (auto& [pp, uu] : pairs)
                if ((!p || int64_t(pp) == *p) && (!u || int64_t(uu) == *u)) found = true;
            if (!found && pairs.empty()) {
                // An entry without pairs matches on its own properties.
                Dictionary plain;
                if (page) plain["DeviceUsagePage"] = *page;
                if (usage) plain["DeviceUsage"] = *usage;
                found = propertiesMatch(n, plain);
            }
            if (!found) return false;
        }
        return true;
    }

    // Queues an entry on every notification of the type and fires those that
    // are armed.
    void notify(const std::shared_ptr<Node>& node, std::string_view type) {
        for (auto& [h, handle] : handles) {
            auto& it = handle.iter;
            if (!it || !it->notification || it->type != type || !matches(*node, it->matching)) continue;
            it->items.push_back(node);
            if (it->armed) {
                it->armed = false;
                fire(h, it->port);
            }
        }
    }

    void fire(IOObject iterator, NotificationPort port) {
        auto p = ports.find(port);
        if (p == ports.end()) return;
        if (!p->second.scheduled) {
            p->second.waiting.push_back(iterator);
            return;
        }
        postToMain([w = weak_from_this(), iterator, port] {
            auto self = w.lock();
            if (!self) return;
            ServiceNotification cb;
            {
                std::lock_guard lock(self->m);
                auto p2 = self->ports.find(port);
                auto it = self->iterOf(iterator);
                if (p2 == self->ports.end() || !p2->second.scheduled || !it || !it->notification) return;
                cb = it->callback;
            }
            if (cb) cb(iterator);
        });
    }

    void dropHandle(IOObject h) {
        auto it = handles.find(h);
        if (it == handles.end()) return;
        if (it->second.iter && it->second.iter->notification) {
            auto p = ports.find(it->second.iter->port);
            if (p != ports.end()) {
                auto& v = p->second.notifications;
                v.erase(std::remove(v.begin(), v.end(), h), v.end());
            }
        }
        handles.erase(it);
    }

    HidInterface interfaceOf(const std::shared_ptr<HidState>& s) {
        HidInterface h;
        h.world_ = shared_from_this();
        h.state_ = s;
        return h;
    }

    IOReturn dropHandleRef(IOObject h) {
        auto it = handles.find(h);
        if (it == handles.end()) return kIOReturnBadArgument;
        if (--it->second.refs == 0) dropHandle(h);
        return kIOReturnSuccess;
    }

    void publishToClients(const std::shared_ptr<Node>& node);
    void removeFromClients(const std::shared_ptr<Node>& node);
    void sendInput(const std::shared_ptr<HidState>& s, std::span<const uint8_t> report, uint64_t ts);
};

// ---------------------------------------------------------------- HID devices

class HidQueueImpl final : public HidQueue {
public:
    HidQueueImpl(std::weak_ptr<World> w, size_t depth) : world_(std::move(w)), depth_(depth) {}
    size_t depth() override { return depth_; }
    void addElement(const HidElementRef& e) override {
        auto w = world_.lock();
        if (!w || !e) return;
        std::lock_guard lock(w->m);
        for (auto& x : elements_)
            if (x->cookie == e->cookie) return;
        elements_.push_back(e);
    }
    void removeElement(const HidElementRef& e) override {
        auto w = world_.lock();
        if (!w || !e) return;
        std::lock_guard lock(w->m);
        elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                       [&](const HidElementRef& x) { return x->cookie == e->cookie; }),
                        elements_.end());
    }
    void start() override { set(true); }
    void stop() override { set(false); }
    std::optional<HidValue> copyNextValue() override {
        auto w = world_.lock();
        if (!w) return std::nullopt;
        std::lock_guard lock(w->m);
        if (values_.empty()) return std::nullopt;
        HidValue v = std::move(values_.front());
        values_.pop_front();
        return v;
    }

    // Under the world's lock.
    void offer(uint32_t reportID, std::span<const uint8_t> payload, uint64_t ts) {
        if (!started_) return;
        for (auto& e : elements_) {
            if (e->reportID != reportID || reportTypeOf(*e) != kIOHIDReportTypeInput) continue;
            if (values_.size() >= depth_) return;  // full: the oldest stay
            values_.push_back(readElement(e, payload, ts));
        }
    }

private:
    void set(bool on) {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        started_ = on;
    }
    std::weak_ptr<World> world_;
    size_t depth_;
    bool started_ = false;
    std::vector<HidElementRef> elements_;
    std::deque<HidValue> values_;
};

class HidDeviceImpl final : public HidDevice, public std::enable_shared_from_this<HidDeviceImpl> {
public:
    HidDeviceImpl(std::shared_ptr<World> w, std::shared_ptr<HidState> s, IOObject service)
        : world_(w), state_(std::move(s)), service_(service) {}
    ~HidDeviceImpl() override {
        if (auto w = world_.lock()) {
            std::lock_guard lock(w->m);
            w->dropHandleRef(service_);
        }
    }

    IOObject service() override { return service_; }
    std::optional<Value> property(std::string_view key) override {
        auto w = world_.lock();
        if (!w) return std::nullopt;
        std::lock_guard lock(w->m);
        auto n = state_->node.lock();
        if (!n) return std::nullopt;
        return n->property(key);
    }
    bool setProperty(std::string_view key, const Value& value) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        auto n = state_->node.lock();
        if (!n || !n->writable()) return false;
        n->props[std::string(key)] = value;
        return true;
    }
    bool conformsTo(uint32_t page, uint32_t usage) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        auto n = state_->node.lock();
        return n && World::conformsTo(*n, page, usage);
    }

    IOReturn open(uint32_t options) override {
        auto w = world_.lock();
        if (!w) return kIOReturnNoDevice;
        std::lock_guard lock(w->m);
        if (state_->gone) return kIOReturnNoDevice;
        if (state_->heldExclusively) return kIOReturnExclusiveAccess;
        if (state_->openResult != kIOReturnSuccess) return state_->openResult;
        for (auto& weak : state_->devices) {
            auto other = weak.lock();
            if (!other || other.get() == this || !other->open_) continue;
            if (other->seized_ || (options & kIOHIDOptionsTypeSeizeDevice)) return kIOReturnExclusiveAccess;
        }
        open_ = true;
        seized_ = options & kIOHIDOptionsTypeSeizeDevice;
        return kIOReturnSuccess;
    }
    IOReturn close(uint32_t) override {
        auto w = world_.lock();
        if (!w) return kIOReturnSuccess;
        std::lock_guard lock(w->m);
        open_ = seized_ = false;
        return kIOReturnSuccess;
    }
    void scheduleWithRunLoop() override { setScheduled(true); }
    void unscheduleFromRunLoop() override { setScheduled(false); }
    void registerInputReportCallback(uint8_t* buffer, size_t size, InputReportCallback cb) override {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        buffer_ = buffer;
        bufferSize_ = size;
        reportCallback_ = std::move(cb);
    }
    void registerInputValueCallback(InputValueCallback cb) override {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        valueCallback_ = std::move(cb);
    }

    IOReturn setReport(uint32_t type, uint32_t reportID, const uint8_t* report, size_t length) override {
        HidRequest r;
        r.kind = HidRequest::Kind::SetReport;
        r.type = type;
        r.reportID = reportID;
        if (report) r.bytes.assign(report, report + length);
        std::vector<uint8_t> answer;
        return call(r, answer);
    }
    IOReturn getReport(uint32_t type, int64_t reportID, uint8_t* report, size_t* length) override {
        HidRequest r;
        r.kind = HidRequest::Kind::GetReport;
        r.type = type;
        r.reportID = reportID;
        std::vector<uint8_t> answer;
        const IOReturn status = call(r, answer);
        if (status == kIOReturnSuccess && report && length) {
            const size_t n = std::min(*length, answer.size());
            std::copy_n(answer.begin(), n, report);
            *length = n;
        } else if (length && status != kIOReturnSuccess) {
            *length = 0;
        }
        return status;
    }

    std::optional<std::vector<HidElementRef>> copyMatchingElements(const Dictionary* matching) override {
        auto w = world_.lock();
        if (!w) return std::nullopt;
        std::lock_guard lock(w->m);
        if (!state_->hasElements) return std::nullopt;
        std::vector<HidElementRef> out;
        for (auto& e : state_->elements)
            if (!matching || e->matches(*matching)) out.push_back(e);
        return out;
    }
    IOReturn getValue(const HidElementRef& element, HidValue* value) override {
        if (!element || !value) return kIOReturnBadArgument;
        auto w = world_.lock();
        if (!w) return kIOReturnNoDevice;
        std::lock_guard lock(w->m);
        if (state_->gone) return kIOReturnNoDevice;
        auto it = state_->lastReports.find(element->reportID);
        static const Data none;
        *value = readElement(element, it == state_->lastReports.end() ? none : it->second, machineNow());
        return kIOReturnSuccess;
    }
    std::shared_ptr<HidQueue> createQueue(size_t depth) override {
        auto w = world_.lock();
        if (!w || depth == 0) return nullptr;
        auto q = std::make_shared<HidQueueImpl>(w, depth);
        std::lock_guard lock(w->m);
        queues_.push_back(q);
        return q;
    }

    // Under the world's lock.
    void deliver(const std::shared_ptr<World>& w, uint32_t reportID, std::span<const uint8_t> report,
                 std::span<const uint8_t> payload, const Data* previous, uint64_t ts) {
        if (!open_) return;
        for (auto it = queues_.begin(); it != queues_.end();) {
            if (auto q = it->lock()) {
                q->offer(reportID, payload, ts);
                ++it;
            } else {
                it = queues_.erase(it);
            }
        }
        if (!scheduled_) return;
        if (reportCallback_) {
            postToMain([weak = weak_from_this(), wk = std::weak_ptr<World>(w), bytes = Data(report.begin(), report.end()),
                        reportID, ts] {
                auto self = weak.lock();
                auto world = wk.lock();
                if (!self || !world) return;
                InputReportCallback cb;
                uint8_t* buffer = nullptr;
                size_t n = 0;
                {
                    std::lock_guard lock(world->m);
                    if (!self->open_ || !self->scheduled_ || !self->reportCallback_) return;
                    cb = self->reportCallback_;
                    buffer = self->buffer_;
                    n = std::min(self->bufferSize_, bytes.size());
                    if (buffer) std::copy_n(bytes.begin(), n, buffer);
                }
                cb(kIOReturnSuccess, *self, kIOHIDReportTypeInput, reportID, buffer ? buffer : bytes.data(),
                   buffer ? n : bytes.size(), ts);
            });
        }
        if (valueCallback_) {
            for (auto& e : state_->elements) {
                if (e->reportID != reportID || reportTypeOf(*e) != kIOHIDReportTypeInput) continue;
                HidValue v = readElement(e, payload, ts);
                bool changed = true;
                if (previous && !e->isRelative) changed = readElement(e, *previous, ts).bytes != v.bytes;
                else if (e->isRelative) changed = v.integerValue != 0;
                if (!changed) continue;
                postToMain([weak = weak_from_this(), wk = std::weak_ptr<World>(w), v] {
                    auto self = weak.lock();
                    auto world = wk.lock();
                    if (!self || !world) return;
                    InputValueCallback cb;
                    {
                        std::lock_guard lock(world->m);
                        if (!self->open_ || !self->scheduled_ || !self->valueCallback_) return;
                        cb = self->valueCallback_;
                    }
                    cb(kIOReturnSuccess, *self, v);
                });
            }
        }
    }
    bool isOpen() const { return open_; }

private:
    void setScheduled(bool on) {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        scheduled_ = on;
    }
    IOReturn call(HidRequest& r, std::vector<uint8_t>& answer) {
        auto w = world_.lock();
        if (!w) return kIOReturnNoDevice;
        HidResponder responder;
        {
            std::lock_guard lock(w->m);
            if (state_->gone) return kIOReturnNoDevice;
            if (state_->heldExclusively) return kIOReturnExclusiveAccess;
            if (!open_) return kIOReturnNotOpen;
            responder = state_->responder;
        }
        r.time = uptimeNow();
        IOReturn status = r.kind == HidRequest::Kind::GetReport ? kIOReturnUnsupported : kIOReturnSuccess;
        HidInterface hid = w->interfaceOf(state_);
        if (responder) status = responder(hid, r, answer);
        std::lock_guard lock(w->m);
        if (r.kind == HidRequest::Kind::GetReport && status == kIOReturnSuccess) r.bytes = answer;
        state_->requests.push_back(r);
        return status;
    }

    std::weak_ptr<World> world_;
    std::shared_ptr<HidState> state_;
    IOObject service_;
    bool open_ = false, seized_ = false, scheduled_ = false;
    uint8_t* buffer_ = nullptr;
    size_t bufferSize_ = 0;
    InputReportCallback reportCallback_;
    InputValueCallback valueCallback_;
    std::vector<std::weak_ptr<HidQueueImpl>> queues_;
};

// ---------------------------------------------------------------- USB devices

class UsbDeviceImpl final : public UsbDevice {
public:
    UsbDeviceImpl(std::shared_ptr<World> w, std::shared_ptr<Node> n, IOObject service)
        : world_(w), node_(std::move(n)), service_(service) {}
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
        const bool in = request.bmRequestType & 0x80;
        if (!in && request.pData && request.wLength)
            r.data.assign(static_cast<uint8_t*>(request.pData), static_cast<uint8_t*>(request.pData) + request.wLength);
        UsbResponder responder;
        {
            std::lock_guard lock(w->m);
            if (!node_->active) return kIOReturnNoDevice;
            responder = node_->usbResponder;
        }
        r.time = uptimeNow();
        std::vector<uint8_t> answer;
        const IOReturn status = responder ? responder(r, answer) : kIOReturnSuccess;
        request.wLenDone = 0;
        if (status == kIOReturnSuccess) {
            if (in && request.pData) {
                const size_t n = std::min<size_t>(answer.size(), request.wLength);
                std::copy_n(answer.begin(), n, static_cast<uint8_t*>(request.pData));
                request.wLenDone = uint32_t(n);
            } else if (!in) {
                request.wLenDone = request.wLength;
            }
        }
        std::lock_guard lock(w->m);
        node_->usbRequests.push_back(std::move(r));
        return status;
    }

private:
    std::weak_ptr<World> world_;
    std::shared_ptr<Node> node_;
    IOObject service_;
};

// ---------------------------------------------------------------- event system

class ServiceClientImpl final : public ServiceClient {
public:
    ServiceClientImpl(std::weak_ptr<World> w, std::shared_ptr<Node> n) : node_(std::move(n)), world_(std::move(w)) {}
    uint64_t registryID() override { return node_->id; }
    std::optional<Value> copyProperty(std::string_view key) override {
        auto w = world_.lock();
        if (!w) return std::nullopt;
        std::lock_guard lock(w->m);
        return node_->property(key);
    }
    bool setProperty(std::string_view key, const Value& value) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        if (!node_->writable()) return false;
        node_->props[std::string(key)] = value;
        return true;
    }
    bool conformsTo(uint32_t page, uint32_t usage) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        return World::conformsTo(*node_, page, usage);
    }
    void registerRemovalCallback(ServiceCallback cb) override {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        removal_ = std::move(cb);
    }

    std::shared_ptr<Node> node_;
    ServiceCallback removal_;
    bool removalFired = false;

private:
    std::weak_ptr<World> world_;
};

class ClientImpl final : public EventSystemClient, public std::enable_shared_from_this<ClientImpl> {
public:
    explicit ClientImpl(std::weak_ptr<World> w) : world_(std::move(w)) {}

    void setMatching(const Array& matchings) override {
        with([&](World&) {
            matching_ = matchings;
            hasMatching_ = true;
        });
    }
    void scheduleWithRunLoop() override { with([&](World&) { scheduled_ = true; }); }
    void unscheduleFromRunLoop() override { with([&](World&) { scheduled_ = false; }); }
    void registerDeviceMatchingCallback(ServiceCallback cb) override {
        with([&](World&) { matchingCallback_ = std::move(cb); });
    }
    void unregisterDeviceMatchingCallback() override { with([&](World&) { matchingCallback_ = nullptr; }); }
    std::vector<ServiceClientRef> copyServices() override {
        std::vector<ServiceClientRef> out;
        with([&](World& w) {
            for (auto& [id, node] : w.nodes)
                if (follows(w, *node)) out.push_back(serviceFor(node));
        });
        return out;
    }
    std::optional<Value> copyProperty(std::string_view key) override {
        std::optional<Value> v;
        with([&](World& w) {
            if (auto it = w.esProperties.find(key); it != w.esProperties.end()) v = it->second;
        });
        return v;
    }
    bool setProperty(std::string_view key, const Value& value) override {
        auto w = world_.lock();
        if (!w) return false;
        setSystemProperty(*w, std::string(key), value);
        return true;
    }
    void registerPropertyChangedCallback(std::string_view key, PropertyChangedCallback cb) override {
        with([&](World&) { propertyCallbacks_[std::string(key)] = std::move(cb); });
    }
    void unregisterPropertyChangedCallback(std::string_view key) override {
        with([&](World&) { propertyCallbacks_.erase(std::string(key)); });
    }

    // Under the world's lock.
    bool follows(const World& w, const Node& n) const {
        if (!n.active || !w.conforms(n.cls, "IOHIDEventService")) return false;
        if (!hasMatching_) return true;
        for (const Value& v : matching_)
            if (const Dictionary* d = v.dictionary(); d && w.matches(n, *d)) return true;
        return false;
    }
    std::shared_ptr<ServiceClientImpl> serviceFor(const std::shared_ptr<Node>& node) {
        auto& sc = services_[node->id];
        if (!sc) sc = std::make_shared<ServiceClientImpl>(world_, node);
        return sc;
    }
    std::shared_ptr<ServiceClientImpl> existing(uint64_t id) {
        auto it = services_.find(id);
        return it == services_.end() ? nullptr : it->second;
    }
    void published(World& w, const std::shared_ptr<Node>& node) {
        if (!matchingCallback_ || !follows(w, *node)) return;
        auto sc = serviceFor(node);
        postToMain([weak = weak_from_this(), wk = world_, sc] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            ServiceCallback cb;
            {
                std::lock_guard lock(world->m);
                if (!self->scheduled_ || !self->matchingCallback_) return;
                cb = self->matchingCallback_;
            }
            cb(sc);
        });
    }
    void removed(const std::shared_ptr<Node>& node) {
        auto sc = existing(node->id);
        if (!sc) return;
        postToMain([weak = weak_from_this(), wk = world_, sc] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            ServiceCallback cb;
            {
                std::lock_guard lock(world->m);
                if (!self->scheduled_ || !sc->removal_ || sc->removalFired) return;
                sc->removalFired = true;
                cb = sc->removal_;
            }
            cb(sc);
        });
    }
    void propertyChanged(const std::string& key, const Value& value) {
        if (!propertyCallbacks_.count(key)) return;
        postToMain([weak = weak_from_this(), wk = world_, key, value] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            PropertyChangedCallback cb;
            {
                std::lock_guard lock(world->m);
                auto it = self->propertyCallbacks_.find(key);
                if (!self->scheduled_ || it == self->propertyCallbacks_.end()) return;
                cb = it->second;
            }
            cb(key, value);
        });
    }

    static void setSystemProperty(World& w, const std::string& key, const Value& value) {
        std::lock_guard lock(w.m);
        w.esProperties[key] = value;
        for (auto& weak : w.clients)
            if (auto c = weak.lock()) c->propertyChanged(key, value);
    }

private:
    template <class F>
    void with(F&& f) {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        f(*w);
    }

    std::weak_ptr<World> world_;
    Array matching_;
    bool hasMatching_ = false;
    bool scheduled_ = false;
    ServiceCallback matchingCallback_;
    std::map<uint64_t, std::shared_ptr<ServiceClientImpl>> services_;
    std::map<std::string, PropertyChangedCallback> propertyCallbacks_;
};

void World::publishToClients(const std::shared_ptr<Node>& node) {
    for (auto& weak : clients)
        if (auto c = weak.lock()) c->published(*this, node);
}

void World::removeFromClients(const std::shared_ptr<Node>& node) {
    for (auto& weak : clients)
        if (auto c = weak.lock()) c->removed(node);
}

void World::sendInput(const std::shared_ptr<HidState>& s, std::span<const uint8_t> report, uint64_t ts) {
    std::lock_guard lock(m);
    if (s->gone) return;
    uint32_t id = 0;
    std::span<const uint8_t> payload = report;
    if (s->usesReportIDs() && !report.empty()) {
        id = report[0];
        payload = report.subspan(1);
    }
    std::optional<Data> previous;
    if (auto it = s->lastReports.find(id); it != s->lastReports.end()) previous = it->second;
    s->lastReports[id] = Data(payload.begin(), payload.end());
    auto self = shared_from_this();
    for (auto& weak : s->devices)
        if (auto d = weak.lock()) d->deliver(self, id, report, payload, previous ? &*previous : nullptr, ts);
}

// ---------------------------------------------------------------- facades

namespace {

class RegistryFacade final : public Registry {
public:
    explicit RegistryFacade(std::shared_ptr<World> w) : w_(std::move(w)) {}

    IOReturn retain(IOObject object) override {
        std::lock_guard lock(w_->m);
        auto it = w_->handles.find(object);
        if (it == w_->handles.end()) return kIOReturnBadArgument;
        ++it->second.refs;
        return kIOReturnSuccess;
    }
    IOReturn release(IOObject object) override {
        std::lock_guard lock(w_->m);
        return w_->dropHandleRef(object);
    }
    bool isEqualTo(IOObject a, IOObject b) override {
        std::lock_guard lock(w_->m);
        auto ha = w_->handles.find(a), hb = w_->handles.find(b);
        if (ha == w_->handles.end() || hb == w_->handles.end()) return false;
        if (ha->second.node) return ha->second.node == hb->second.node;
        return ha->second.iter && ha->second.iter == hb->second.iter;
    }
    bool conformsTo(IOObject object, std::string_view cls) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(object);
        return n && w_->conforms(n->cls, cls);
    }
    std::optional<std::string> className(IOObject object) override {
        std::lock_guard lock(w_->m);
        if (auto n = w_->nodeOf(object)) return n->cls;
        if (w_->iterOf(object)) return std::string("IOUserIterator");
        return std::nullopt;
    }
    IOReturn entryID(IOObject entry, uint64_t* id) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (id) *id = n ? n->id : 0;
        return n ? kIOReturnSuccess : kIOReturnBadArgument;
    }
    std::optional<Value> property(IOObject entry, std::string_view key) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return std::nullopt;
        return n->property(key);
    }
    std::optional<Value> searchProperty(IOObject entry, std::string_view key, uint32_t options) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return std::nullopt;
        if (auto it = n->props.find(key); it != n->props.end()) return it->second;
        for (auto& other : walk(n, options))
            if (auto it = other->props.find(key); it != other->props.end()) return it->second;
        return std::nullopt;
    }
    IOReturn properties(IOObject entry, Dictionary* out) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n || !out) return kIOReturnBadArgument;
        *out = n->props;
        return kIOReturnSuccess;
    }
    IOReturn setProperty(IOObject entry, std::string_view key, const Value& value) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return kIOReturnBadArgument;
        if (!n->active) return kIOReturnNoDevice;
        if (n->writeFailure != kIOReturnSuccess) return n->writeFailure;
        n->props[std::string(key)] = value;
        return kIOReturnSuccess;
    }
    IOReturn parentEntry(IOObject entry, IOObject* parent) override {
        std::lock_guard lock(w_->m);
        if (parent) *parent = 0;
        auto n = w_->nodeOf(entry);
        if (!n || !parent) return kIOReturnBadArgument;
        auto p = n->parent.lock();
        if (!p || p == w_->root) return kIOReturnNoDevice;
        *parent = w_->newHandle(p);
        return kIOReturnSuccess;
    }
    IOReturn createIterator(IOObject entry, uint32_t options, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (iterator) *iterator = 0;
        auto n = w_->nodeOf(entry);
        if (!n || !iterator) return kIOReturnBadArgument;
        if (w_->iteratorFailure != kIOReturnSuccess) return w_->iteratorFailure;
        *iterator = staticIterator(walk(n, options));
        return kIOReturnSuccess;
    }
    IOObject iteratorNext(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        auto it = w_->iterOf(iterator);
        if (!it) return 0;
        if (it->items.empty()) {
            if (it->notification) it->armed = true;
            return 0;
        }
        auto n = it->items.front();
        it->items.pop_front();
        return w_->newHandle(n);
    }
    void iteratorReset(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        if (auto it = w_->iterOf(iterator); it && !it->notification)
            it->items.assign(it->all.begin(), it->all.end());
    }
    bool iteratorIsValid(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        return w_->iterOf(iterator) != nullptr;
    }
    IOObject getMatchingService(const Dictionary& matching) override {
        std::lock_guard lock(w_->m);
        for (auto& [id, n] : w_->nodes)
            if (w_->matches(*n, matching)) return w_->newHandle(n);
        return 0;
    }
    IOReturn getMatchingServices(const Dictionary& matching, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (!iterator) return kIOReturnBadArgument;
        std::vector<std::shared_ptr<Node>> found;
        for (auto& [id, n] : w_->nodes)
            if (w_->matches(*n, matching)) found.push_back(n);
        *iterator = staticIterator(std::move(found));
        return kIOReturnSuccess;
    }
    NotificationPort createNotificationPort() override {
        std::lock_guard lock(w_->m);
        const NotificationPort p = w_->nextPort;
        w_->nextPort += 0x40;
        w_->ports[p];
        return p;
    }
    IOReturn scheduleNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        auto p = w_->ports.find(port);
        if (p == w_->ports.end()) return kIOReturnBadArgument;
        p->second.scheduled = true;
        auto waiting = std::move(p->second.waiting);
        p->second.waiting.clear();
        for (IOObject it : waiting) w_->fire(it, port);
        return kIOReturnSuccess;
    }
    void unscheduleNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        if (auto p = w_->ports.find(port); p != w_->ports.end()) p->second.scheduled = false;
    }
    void destroyNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        auto p = w_->ports.find(port);
        if (p == w_->ports.end()) return;
        // Notifications still registered stop; their iterators stay handles
        // for the caller to release.
        for (IOObject h : p->second.notifications)
            if (auto it = w_->iterOf(h)) {
                it->notification = false;
                it->callback = nullptr;
            }
        w_->ports.erase(p);
    }
    IOReturn addMatchingNotification(NotificationPort port, std::string_view type, const Dictionary& matching,
                                     ServiceNotification callback, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (iterator) *iterator = 0;
        auto p = w_->ports.find(port);
        if (p == w_->ports.end() || !iterator) return kIOReturnBadArgument;
        if (type != kIOFirstMatchNotification && type != kIOPublishNotification && type != kIOTerminatedNotification)
            return kIOReturnUnsupported;
        auto it = std::make_shared<Iter>();
        it->notification = true;
        it->port = port;
        it->type = std::string(type == kIOPublishNotification ? kIOFirstMatchNotification : type);
        it->matching = matching;
        it->callback = std::move(callback);
        if (type != kIOTerminatedNotification)
            for (auto& [id, n] : w_->nodes)
                if (w_->matches(*n, matching)) it->items.push_back(n);
        *iterator = w_->newHandle(nullptr, it);
        p->second.notifications.push_back(*iterator);
        return kIOReturnSuccess;
    }
    std::shared_ptr<HidDevice> createHidDevice(IOObject service) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(service);
        if (!n || !n->hid || !n->active) return nullptr;
        auto d = std::make_shared<HidDeviceImpl>(w_, n->hid, w_->newHandle(n));
        n->hid->devices.push_back(d);
        return d;
    }
    std::shared_ptr<UsbDevice> createUsbDevice(IOObject service) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(service);
        if (!n || !n->usb || !n->active) return nullptr;
        return std::make_shared<UsbDeviceImpl>(w_, n, w_->newHandle(n));
    }

private:
    // Under the lock: ancestors nearest first, or descendants depth first.
    std::vector<std::shared_ptr<Node>> walk(const std::shared_ptr<Node>& n, uint32_t options) {
        std::vector<std::shared_ptr<Node>> out;
        const bool recursive = options & kIORegistryIterateRecursively;
        if (options & kIORegistryIterateParents) {
            for (auto p = n->parent.lock(); p && p != w_->root; p = p->parent.lock()) {
                out.push_back(p);
                if (!recursive) break;
            }
            return out;
        }
        std::function<void(const std::shared_ptr<Node>&)> down = [&](const std::shared_ptr<Node>& x) {
            for (auto& c : x->children) {
                out.push_back(c);
                if (recursive) down(c);
            }
        };
        down(n);
        return out;
    }
    IOObject staticIterator(std::vector<std::shared_ptr<Node>> list) {
        auto it = std::make_shared<Iter>();
        it->all = std::move(list);
        it->items.assign(it->all.begin(), it->all.end());
        return w_->newHandle(nullptr, it);
    }

    std::shared_ptr<World> w_;
};

class EventSystemFacade final : public EventSystem {
public:
    explicit EventSystemFacade(std::shared_ptr<World> w) : w_(std::move(w)) {}
    std::shared_ptr<EventSystemClient> createClient() override {
        auto c = std::make_shared<ClientImpl>(w_);
        std::lock_guard lock(w_->m);
        w_->clients.push_back(c);
        return c;
    }

private:
    std::shared_ptr<World> w_;
};

class HidSystemFacade final : public HidSystem {
public:
    explicit HidSystemFacade(std::shared_ptr<World> w) : w_(std::move(w)) {
        for (const auto& [key, value] : defaultAccelerations()) w_->accelerations[key] = X2Fix(value);
    }
    HidSystemHandle open() override {
        std::lock_guard lock(w_->m);
        if (w_->hidSystemOpenFails) return 0;
        return w_->nextHidSystem;
    }
    void close(HidSystemHandle) override {}
    IOReturn getAccelerationWithKey(HidSystemHandle h, std::string_view key, double* value) override {
        std::lock_guard lock(w_->m);
        if (!h || !value || key.empty()) return kIOReturnBadArgument;
        if (auto f = w_->accelerationFailures.find(key); f != w_->accelerationFailures.end()) return f->second;
        auto it = w_->accelerations.find(key);
        if (it == w_->accelerations.end()) return kIOReturnNotFound;
        *value = Fix2X(it->second);
        return kIOReturnSuccess;
    }
    IOReturn setAccelerationWithKey(HidSystemHandle h, std::string_view key, double value) override {
        std::lock_guard lock(w_->m);
        if (!h || key.empty()) return kIOReturnBadArgument;
        if (auto f = w_->accelerationFailures.find(key); f != w_->accelerationFailures.end()) return f->second;
        w_->accelerations[std::string(key)] = X2Fix(value);
        return kIOReturnSuccess;
    }
    double clickTime(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->clickTime;
    }
    double keyRepeatThreshold(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->repeatThreshold;
    }
    double keyRepeatInterval(HidSystemHandle) override {
        std::lock_guard lock(w_->m);
        return w_->repeatInterval;
    }
    IOReturn postEvent(HidSystemHandle h, const HidSystemEvent& event) override {
        std::lock_guard lock(w_->m);
        if (!h) return kIOReturnBadArgument;
        w_->posted.push_back(event);
        return kIOReturnSuccess;
    }

private:
    std::shared_ptr<World> w_;
};

}  // namespace

struct Devices::Facades {
    RegistryFacade registry;
    EventSystemFacade eventSystem;
    HidSystemFacade hidSystem;
    explicit Facades(const std::shared_ptr<World>& w) : registry(w), eventSystem(w), hidSystem(w) {}
};

// ---------------------------------------------------------------- HidInterface

EntryId HidInterface::entry() const {
    std::lock_guard lock(world_->m);
    auto n = state_->node.lock();
    return n ? n->id : 0;
}

void HidInterface::setDescriptor(std::span<const uint8_t> descriptor) {
    auto built = buildElements(descriptor);
    std::lock_guard lock(world_->m);
    state_->elements.clear();
    state_->hasElements = built.has_value();
    if (built)
        for (auto& e : *built) state_->elements.push_back(std::make_shared<const HidElement>(e));
    if (auto n = state_->node.lock()) n->props["ReportDescriptor"] = Data(descriptor.begin(), descriptor.end());
}

std::vector<HidElement> HidInterface::elements() const {
    std::lock_guard lock(world_->m);
    std::vector<HidElement> out;
    for (auto& e : state_->elements) out.push_back(*e);
    return out;
}

void HidInterface::setResponder(HidResponder responder) {
    std::lock_guard lock(world_->m);
    state_->responder = std::move(responder);
}

void HidInterface::setOpenResult(IOReturn status) {
    std::lock_guard lock(world_->m);
    state_->openResult = status;
}

void HidInterface::setHeldExclusively(bool held) {
    std::lock_guard lock(world_->m);
    state_->heldExclusively = held;
}

void HidInterface::sendInputReport(std::span<const uint8_t> report, std::optional<uint64_t> timeStamp) {
    world_->sendInput(state_, report, timeStamp ? *timeStamp : machineNow());
}

std::vector<HidRequest> HidInterface::requests() const {
    std::lock_guard lock(world_->m);
    return state_->requests;
}

void HidInterface::clearRequests() {
    std::lock_guard lock(world_->m);
    state_->requests.clear();
}

int HidInterface::openDevices() const {
    std::lock_guard lock(world_->m);
    int n = 0;
    for (auto& weak : state_->devices)
        if (auto d = weak.lock(); d && d->isOpen()) ++n;
    return n;
}

int HidInterface::liveDevices() const {
    std::lock_guard lock(world_->m);
    int n = 0;
    for (auto& weak : state_->devices)
        if (!weak.expired()) ++n;
    return n;
}

// ---------------------------------------------------------------- Devices

Devices::Devices() : world_(std::make_shared<World>()), facades_(std::make_unique<Facades>(world_)) {}

Devices::~Devices() = default;

void Devices::fill(platform::Platform& p) {
    p.registry = &facades_->registry;
    p.eventSystem = &facades_->eventSystem;
    p.hidSystem = &facades_->hidSystem;
}

void Devices::defineClass(const std::string& name, const std::string& superclass) {
    std::lock_guard lock(world_->m);
    world_->classes[name] = superclass;
}

EntryId Devices::addEntry(EntryId parent, const std::string& className, Dictionary properties) {
    std::lock_guard lock(world_->m);
    auto p = parent ? world_->find(parent) : world_->root;
    if (!p) return 0;
    auto n = std::make_shared<Node>();
    n->id = world_->nextID++;
    n->cls = className;
    n->props = std::move(properties);
    n->parent = p;
    if (world_->conforms(className, "IOHIDDevice")) {
        n->hid = std::make_shared<HidState>();
        n->hid->node = n;
    }
    n->usb = world_->conforms(className, "IOUSBDevice");
    p->children.push_back(n);
    world_->nodes[n->id] = n;
    if (n->hid)
        if (const Data* d = dataAt(n->props, "ReportDescriptor")) {
            HidInterface h;
            h.world_ = world_;
            h.state_ = n->hid;
            h.setDescriptor(Data(*d));
        }
    world_->notify(n, kIOFirstMatchNotification);
    world_->publishToClients(n);
    return n->id;
}

void Devices::removeEntry(EntryId entry) {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    if (!n) return;
    std::vector<std::shared_ptr<Node>> order;
    std::function<void(const std::shared_ptr<Node>&)> collect = [&](const std::shared_ptr<Node>& x) {
        for (auto& c : x->children) collect(c);
        order.push_back(x);
    };
    collect(n);
    if (auto p = n->parent.lock()) {
        auto& siblings = p->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
    }
    for (auto& x : order) {
        x->active = false;
        world_->nodes.erase(x->id);
        if (x->hid) x->hid->gone = true;
    }
    for (auto& x : order) {
        world_->notify(x, kIOTerminatedNotification);
        world_->removeFromClients(x);
    }
    for (auto& x : order) {
        x->children.clear();
        x->parent.reset();
    }
}

bool Devices::exists(EntryId entry) const {
    std::lock_guard lock(world_->m);
    return world_->find(entry) != nullptr;
}

EntryId Devices::parent(EntryId entry) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    auto p = n ? n->parent.lock() : nullptr;
    return p && p != world_->root ? p->id : 0;
}

std::vector<EntryId> Devices::children(EntryId entry) const {
    std::lock_guard lock(world_->m);
    std::vector<EntryId> out;
    if (auto n = world_->find(entry))
        for (auto& c : n->children) out.push_back(c->id);
    return out;
}

std::optional<Value> Devices::property(EntryId entry, const std::string& key) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    if (!n) return std::nullopt;
    return n->property(key);
}

void Devices::setProperty(EntryId entry, const std::string& key, Value value) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->props[key] = std::move(value);
}

void Devices::removeProperty(EntryId entry, const std::string& key) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->props.erase(key);
}

void Devices::failPropertyWrites(EntryId entry, IOReturn status) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->writeFailure = status;
}

void Devices::failIterators(IOReturn status) {
    std::lock_guard lock(world_->m);
    world_->iteratorFailure = status;
}

IOObject Devices::handle(EntryId entry) {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    return n ? world_->newHandle(n) : 0;
}

int Devices::references() const {
    std::lock_guard lock(world_->m);
    int total = 0;
    for (auto& [h, handle] : world_->handles) total += handle.refs;
    return total;
}

int Devices::references(EntryId entry) const {
    std::lock_guard lock(world_->m);
    int total = 0;
    for (auto& [h, handle] : world_->handles)
        if (handle.node && handle.node->id == entry) total += handle.refs;
    return total;
}

HidInterface Devices::hid(EntryId entry) {
    std::lock_guard lock(world_->m);
    HidInterface h;
    h.world_ = world_;
    auto n = world_->find(entry);
    h.state_ = n && n->hid ? n->hid : std::make_shared<HidState>();
    return h;
}

void Devices::setUsbResponder(EntryId entry, UsbResponder responder) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->usbResponder = std::move(responder);
}

std::vector<UsbRequest> Devices::usbRequests(EntryId entry) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    return n ? n->usbRequests : std::vector<UsbRequest>{};
}

void Devices::setEventSystemProperty(const std::string& key, Value value) {
    ClientImpl::setSystemProperty(*world_, key, value);
}

int Devices::eventSystemClients() const {
    std::lock_guard lock(world_->m);
    int n = 0;
    for (auto& weak : world_->clients)
        if (!weak.expired()) ++n;
    return n;
}

std::optional<double> Devices::systemAcceleration(const std::string& key) const {
    std::lock_guard lock(world_->m);
    auto it = world_->accelerations.find(key);
    if (it == world_->accelerations.end()) return std::nullopt;
    return Fix2X(it->second);
}

void Devices::setSystemAcceleration(const std::string& key, double value) {
    std::lock_guard lock(world_->m);
    world_->accelerations[key] = X2Fix(value);
}

void Devices::failSystemAcceleration(const std::string& key, IOReturn status) {
    std::lock_guard lock(world_->m);
    if (status == kIOReturnSuccess) world_->accelerationFailures.erase(key);
    else world_->accelerationFailures[key] = status;
}

void Devices::setClickTime(double seconds) {
    std::lock_guard lock(world_->m);
    world_->clickTime = seconds;
}

void Devices::setKeyRepeat(double threshold, double interval) {
    std::lock_guard lock(world_->m);
    world_->repeatThreshold = threshold;
    world_->repeatInterval = interval;
}

void Devices::failHidSystemOpen(bool fail) {
    std::lock_guard lock(world_->m);
    world_->hidSystemOpenFails = fail;
}

std::vector<HidSystemEvent> Devices::postedEvents() const {
    std::lock_guard lock(world_->m);
    return world_->posted;
}

}  // namespace sim
