/*
 * Carries input reports from the test's side of a HID interface to the devices opened on it, and
 * the devices' own report requests back to the test's responder. An input report is stored as the
 * latest for its ID, then offered to each open device, which fills its queues at once and posts
 * its callbacks to the main loop. Devices on one interface share its state, which holds the
 * elements, last reports, responder and recorded requests, all guarded by the world's lock. To
 * receive callbacks a device must be opened, scheduled and have a callback registered before the
 * report arrives; queues need only an open device and a start.
 */
#include "sim/hid_devices.h"

#include <algorithm>
#include <deque>
#include <thread>

#include "platform/hid/elements.h"

namespace sim {

using namespace platform;

// A bounded first-in, first-out list of element values. Stopping only ends the intake: values
// already queued can still be read, and removing an element does not withdraw its queued values.
class HidQueueImpl final : public HidQueue {
public:
    HidQueueImpl(std::weak_ptr<World> w, size_t depth) : world_(std::move(w)), depth_(depth) {}
    size_t depth() override { return depth_; }
    void addElement(const HidElementRef& e) override {
        auto w = world_.lock();
        if (!w || !e) return;
        std::lock_guard lock(w->m);
        // The cookie identifies an element, so adding it twice does not queue its value twice.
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
            // With depth 2 and three matching elements, a report queues the values of the first
            // two added and drops the third; later reports add nothing until copyNextValue makes
            // room.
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

// One opened reference to a HID interface. It keeps the shared state alive but the world and the
// node only weakly, so after a removal its calls fail with a status or an empty answer.
class HidDeviceImpl final : public HidDevice, public std::enable_shared_from_this<HidDeviceImpl> {
public:
    HidDeviceImpl(std::shared_ptr<World> w, std::shared_ptr<HidState> s, IOObject service)
        : world_(w), state_(std::move(s)), service_(service) {}
    ~HidDeviceImpl() override {
        if (auto w = world_.lock()) {
            std::lock_guard lock(w->m);
            // Gives back the reference on the service handle that came with construction.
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

    // The order of the checks decides the status: a removed device comes before exclusive holding,
    // and that before the result the test has set. A failed open leaves this device's own flags as
    // they were.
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
            // Plain opens can share the interface. A seizing open fails if another device is open
            // at all, and a plain one fails if another has seized it. This device itself is
            // skipped, so opening it again can change its mode.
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
    // The buffer stays the caller's: only the pointer is kept, and it is written when a report is
    // delivered on the main loop, so it must stay valid while registered. With a null buffer the
    // callback sees the job's own copy of the report.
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
    // On entry *length is the room in the buffer, on success the bytes written: an answer of 8
    // bytes with room for 4 copies 4 and sets 4. On failure it becomes 0.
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
        // No value means the interface has no parsed descriptor; an empty list means that no
        // element matched.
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
        // As the system does, a value carries the time of the report it came in (0 before any).
        auto it = state_->lastReports.find(element->reportID);
        static const Data none;
        const auto time = state_->lastReportTimes.find(element->reportID);
        *value = readElement(element, it == state_->lastReports.end() ? none : it->second,
                             time == state_->lastReportTimes.end() ? 0 : time->second);
        return kIOReturnSuccess;
    }
    std::shared_ptr<HidQueue> createQueue(size_t depth) override {
        auto w = world_.lock();
        // A queue of depth 0 is refused. The device keeps only a weak reference, so the caller's
        // reference decides how long the queue lives.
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
        // Queues are filled right here, scheduled or not, and those their owners have dropped are
        // erased on the way.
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
            // The report is copied whole, ID byte included, because the span's memory may be gone
            // when the job runs. Values further down are read from the payload without the ID.
            postToMain([weak = weak_from_this(), wk = std::weak_ptr<World>(w),
                        bytes = Data(report.begin(), report.end()), reportID, ts] {
                auto self = weak.lock();
                auto world = wk.lock();
                if (!self || !world) return;
                InputReportCallback cb;
                uint8_t* buffer = nullptr;
                size_t n = 0;
                {
                    std::lock_guard lock(world->m);
                    // Checked again, as the device may have been closed, unscheduled or given
                    // another callback since the report came in.
                    if (!self->open_ || !self->scheduled_ || !self->reportCallback_) return;
                    cb = self->reportCallback_;
                    buffer = self->buffer_;
                    n = std::min(self->bufferSize_, bytes.size());
                    // Filled only now, just before the callback: two reports waiting for the same
                    // pass would otherwise overwrite each other in the one buffer. A report longer
                    // than the buffer is cut to its size.
                    if (buffer) std::copy_n(bytes.begin(), n, buffer);
                }
                // Called without the lock, so the callback can use the device, whose methods take
                // it; self keeps the device alive meanwhile.
                cb(kIOReturnSuccess, *self, kIOHIDReportTypeInput, reportID, buffer ? buffer : bytes.data(),
                   buffer ? n : bytes.size(), ts);
            });
        }
        if (valueCallback_) {
            for (auto& e : state_->elements) {
                if (e->reportID != reportID || reportTypeOf(*e) != kIOHIDReportTypeInput) continue;
                HidValue v = readElement(e, payload, ts);
                // An absolute element is reported when its value differs from the previous report
                // with the same ID, and without exception on the first one. A relative element is
                // reported when it is not zero, so two reports of +3 in a row give two callbacks,
                // while a 0 gives none.
                bool changed = true;
                if (previous && !e->isRelative)
                    changed = readElement(e, *previous, ts).bytes != v.bytes;
                else if (e->isRelative)
                    changed = v.integerValue != 0;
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
    // Shared path of setReport and getReport. A request refused by the checks is not recorded; one
    // that gets past them is, even if the responder fails it.
    IOReturn call(HidRequest& r, std::vector<uint8_t>& answer) {
        auto w = world_.lock();
        if (!w) return kIOReturnNoDevice;
        HidResponder responder;
        {
            std::lock_guard lock(w->m);
            if (state_->gone) return kIOReturnNoDevice;
            if (state_->heldExclusively) return kIOReturnExclusiveAccess;
            if (!open_) return kIOReturnNotOpen;
            // The responder is copied and run outside the lock, because it is given the
            // HidInterface, whose methods take the lock. It runs on the caller's thread.
            responder = state_->responder;
        }
        r.time = uptimeNow();
        r.thread = std::this_thread::get_id();
        // The status when no responder is set: writes succeed, reads are unsupported.
        IOReturn status = r.kind == HidRequest::Kind::GetReport ? kIOReturnUnsupported : kIOReturnSuccess;
        HidInterface hid = w->interfaceOf(state_);
        if (responder) status = responder(hid, r, answer);
        std::lock_guard lock(w->m);
        // The record keeps the full answer, even where getReport then copies only part of it.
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
    // Weak; deliver prunes the expired ones.
    std::vector<std::weak_ptr<HidQueueImpl>> queues_;
};

// The node must have a HID state. Entering the device in that state's list is what lets input
// reach it and lets open() see its rivals.
std::shared_ptr<HidDevice> createHidDevice(const std::shared_ptr<World>& w, const std::shared_ptr<Node>& n,
                                           IOObject service) {
    auto d = std::make_shared<HidDeviceImpl>(w, n->hid, service);
    n->hid->devices.push_back(d);
    return d;
}

// Stores the report even if no device is open, then hands it to the devices under the same lock.
void World::sendInput(const std::shared_ptr<HidState>& s, std::span<const uint8_t> report, uint64_t ts) {
    std::lock_guard lock(m);
    if (s->gone) return;
    uint32_t id = 0;
    std::span<const uint8_t> payload = report;
    // If the descriptor uses report IDs the first byte is the ID: 02 10 00 becomes ID 2 with
    // payload 10 00. Without IDs the whole report is the payload, filed under 0.
    if (s->usesReportIDs() && !report.empty()) {
        id = report[0];
        payload = report.subspan(1);
    }
    // Copied before the new payload replaces it, since deliver compares the two to find changed
    // values.
    std::optional<Data> previous;
    if (auto it = s->lastReports.find(id); it != s->lastReports.end()) previous = it->second;
    s->lastReports[id] = Data(payload.begin(), payload.end());
    s->lastReportTimes[id] = ts;
    auto self = shared_from_this();
    for (auto& weak : s->devices)
        if (auto d = weak.lock()) d->deliver(self, id, report, payload, previous ? &*previous : nullptr, ts);
}

EntryId HidInterface::entry() const {
    std::lock_guard lock(world_->m);
    auto n = state_->node.lock();
    return n ? n->id : 0;
}

// Replaces the elements with new objects; queues go on holding the old ones they were given. If
// the descriptor cannot be parsed the list is left empty and marked as missing, yet the property
// still gets the raw bytes.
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

// Does not close anything: a device already open still gets input, but its setReport and getReport
// now answer kIOReturnExclusiveAccess.
void HidInterface::setHeldExclusively(bool held) {
    std::lock_guard lock(world_->m);
    state_->heldExclusively = held;
}

void HidInterface::sendInputReport(std::span<const uint8_t> report, std::optional<uint64_t> timeStamp) {
    // The time is tested for presence, so an explicit 0 is used as given.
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

// Counts device objects still referenced, open or not.
int HidInterface::liveDevices() const {
    std::lock_guard lock(world_->m);
    int n = 0;
    for (auto& weak : state_->devices)
        if (!weak.expired()) ++n;
    return n;
}

}  // namespace sim
