/*
 * Queues registry entries and service clients as they come and go and hands them to one observer.
 * Each kind has an add, a delete and a retry set; the queuing calls edit these and then try a
 * hand-over, which does nothing while a status bit is set or after stop(). The notify loops take
 * an item out of its set, call the observer, and by its answer drop the item, move it to the retry
 * set or put it back in front. The timer, or the lifting of the last status bit, drives the retry
 * set.
 */
#include "services/device_list.h"

#include <algorithm>

#include "platform/hid/io_return.h"
#include "platform/platform.h"
#include "services/errors.h"

using platform::IOObject;
using platform::kIOReturnExclusiveAccess;
using platform::ServiceClientRef;

namespace {

bool listsClient(const VT823IOResourceListClass::ClientSet& set, const ServiceClientRef& client) {
    return std::find(set.begin(), set.end(), client) != set.end();
}

void eraseClient(VT823IOResourceListClass::ClientSet& set, const ServiceClientRef& client) { std::erase(set, client); }

}  // namespace

std::unique_ptr<VT823IOResourceListClass> VT823IOResourceListClass::ioResourceList(
    VT823IOResourceListObserver* observer) {
    if (!observer) {
        VT810stackError(nullptr, 8230040);
        return nullptr;
    }
    return std::unique_ptr<VT823IOResourceListClass>(new VT823IOResourceListClass(observer));
}

// The timer callback keeps a bare `this`, so the timer must be invalidated before the list goes;
// the destructor does that through stop().
VT823IOResourceListClass::VT823IOResourceListClass(VT823IOResourceListObserver* observer) : observer_(observer) {
    add_rg_list_.reserve(4);
    del_rg_list_.reserve(4);
    try_rg_list_.reserve(4);
    // Parked from the start: it runs only while something waits for a retry.
    retryTimer_ = platform::mainLoop().addTimer(std::nullopt, kVT823retryInterval, [this] { retryTimerCallback(); });
}

VT823IOResourceListClass::~VT823IOResourceListClass() { stop(); }

// A second call does nothing, so the destructor may follow an explicit stop(). The flag is set
// before anything is released because a notify loop further up the call stack reads it once the
// observer returns, and because queuing calls made during the teardown must find it set.
void VT823IOResourceListClass::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (retryTimer_) platform::mainLoop().invalidate(retryTimer_);
    retryTimer_ = 0;
    // A release that failed is on the error stack and leaves its set as it
    // was; the list is done with the entries either way.
    (void)removeAllPendingRegistries();
    add_rg_list_.clear();
    del_rg_list_.clear();
    try_rg_list_.clear();
    removeAllPendingClients();
    io_list_.clear();
}

// ---------------------------------------------------------------- device objects

void VT823IOResourceListClass::addIOResource(const Device& device) {
    if (!device) return;
    if (std::find(io_list_.begin(), io_list_.end(), device) == io_list_.end()) io_list_.push_back(device);
}

void VT823IOResourceListClass::removeIOResource(const MouseClass* device) {
    if (!device) return;
    std::erase_if(io_list_, [&](const Device& d) { return d.get() == device; });
}

// ---------------------------------------------------------------- holds

void VT823IOResourceListClass::addStatus(uint32_t bit) {
    // Holds are bits, not counts: setting bit 1 twice is undone by one removal. Numbers of 32 and
    // up are ignored, since shifting a 32-bit value that far is undefined.
    if (bit < 32) status_ |= 1u << bit;
}

int VT823IOResourceListClass::removeStatus(uint32_t bit) {
    if (status_ == 0) return 0;
    if (bit < 32) status_ &= ~(1u << bit);
    // From status_ 3, lifting bit 0 leaves 2 and stops here; lifting bit 1 then gives 0 and goes
    // on to the replay. The bits stay clear if the replay fails, so a later queuing call can still
    // hand over the add and delete sets.
    if (status_ != 0) return 0;
    if (int s = retryPendingTargets()) return VT810failed(s, 8230161);
    if (int s = processPendingTargets()) return VT810failed(s, 8230164);
    return 0;
}

// ---------------------------------------------------------------- queuing

int VT823IOResourceListClass::addPendingRegistry(IOObject entry, bool attached) {
    if (entry == platform::kIOObjectNull) return 8230249;
    if (stopped_) return 0;
    if (attached) {
        // An entry waiting for a retry is attached by the retry.
        if (!containsPendingRegistry(entry, VT823Pending::Try)) {
            if (int s = addPendingRegistry(entry, VT823Pending::Add)) return VT810failed(s, 8230258);
        }
    } else if (auto listed = containsPendingRegistry(entry, VT823Pending::Add)) {
        // Its arrival was never handed over, so neither is its departure.
        if (int s = removePendingRegistryOBJ(*listed, VT823Pending::Add)) return VT810failed(s, 8230273);
    } else if (auto retried = containsPendingRegistry(entry, VT823Pending::Try)) {
        if (int s = removePendingRegistryOBJ(*retried, VT823Pending::Try)) return VT810failed(s, 8230283);
        updateRetryTimerSchedule();
    } else {
        if (int s = addPendingRegistry(entry, VT823Pending::Del)) return VT810failed(s, 8230292);
    }
    // Codes nest on the way out: an observer failure for an arrival becomes 8230451 in the loop,
    // 8230110 in processPendingTargets and 8230300 here.
    if (int s = processPendingTargets()) return VT810failed(s, 8230300);
    return 0;
}

int VT823IOResourceListClass::addPendingClient(const ServiceClientRef& client, bool attached) {
    if (!client) return 8230470;
    if (stopped_) return 0;
    if (attached) {
        if (!listsClient(add_cl_list_, client) && !listsClient(try_cl_list_, client)) add_cl_list_.push_back(client);
    } else {
        // An arrival not yet handed over is withdrawn first; left in place, it would be handed
        // over after the departure, because the client add set is processed last.
        eraseClient(add_cl_list_, client);
        if (listsClient(try_cl_list_, client)) {
            eraseClient(try_cl_list_, client);
            updateRetryTimerSchedule();
        }
        // Unlike an entry, a client's departure is handed over even when its
        // arrival never was.
        if (!listsClient(del_cl_list_, client)) del_cl_list_.push_back(client);
    }
    if (int s = processPendingTargets()) return VT810failed(s, 8230519);
    return 0;
}

// ---------------------------------------------------------------- processing

int VT823IOResourceListClass::processPendingTargets() {
    if (status_ != 0 || stopped_) return 0;
    // Departures go before arrivals, so an entry queued in both sets is detached and then
    // attached. The first failure ends the pass, and the later sets keep their items for the next
    // call.
    if (int s = notifyPendingRegistries(VT823Pending::Del, false)) return VT810failed(s, 8230107);
    if (int s = notifyPendingRegistries(VT823Pending::Add, true)) return VT810failed(s, 8230110);
    if (int s = notifyPendingClients(VT823Pending::Del, false)) return VT810failed(s, 8230114);
    if (int s = notifyPendingClients(VT823Pending::Add, true)) return VT810failed(s, 8230117);
    return 0;
}

int VT823IOResourceListClass::retryPendingTargets() {
    if (status_ != 0 || stopped_) return 0;
    if (int s = notifyPendingRegistries(VT823Pending::Try, true)) return VT810failed(s, 8230133);
    if (int s = notifyPendingClients(VT823Pending::Try, true)) return VT810failed(s, 8230136);
    return 0;
}

int VT823IOResourceListClass::notifyPendingRegistries(VT823Pending which, bool attached) {
    auto& registry = platform::registry();
    // The loop walks a copy because the observer may change the set during the call. The copy also
    // bounds the pass: an item that goes back into the retry set is not met again until the next
    // one.
    const RegistrySet snapshot = rg(which);
    for (IOObject item : snapshot) {
        if (stopped_) return 0;
        // Only while it is still listed: a nested hand-over may have taken it.
        RegistrySet& set = rg(which);
        auto it = std::find(set.begin(), set.end(), item);
        if (it == set.end()) continue;
        set.erase(it);  // the list's reference travels with the call

        const int answer = observer_->updateIOResourceList(*this, item, attached);
        if (stopped_) {
            // The item was out of its set when stop() released the others, so its reference is
            // given back here.
            registry.release(item);
            return 0;
        }
        if (answer == 0) {
            if (int s = registry.release(item)) return VT810failed(s, 8230447);
        } else if (answer == kIOReturnExclusiveAccess) {
            // Listed either way; a duplicate reference that could not be
            // released is on the error stack, and the hand-over goes on.
            (void)adoptRegistry(item, VT823Pending::Try, false);
            // Moving into the retry set starts the 3 s wait; an item retried
            // from the retry set itself waits for the repeating timer.
            if (which != VT823Pending::Try) armRetryTimer();
        } else {
            // This item and the unvisited ones stay for the next call. The
            // observer's answer is what the caller hears; a failed release of
            // a duplicate reference is on the error stack already.
            (void)adoptRegistry(item, which, true);
            return VT810failed(answer, 8230451);
        }
    }
    return 0;
}

// Same steps as notifyPendingRegistries, but this class keeps no registry reference for a client,
// so a stop() during the call leaves nothing to release.
int VT823IOResourceListClass::notifyPendingClients(VT823Pending which, bool attached) {
    const ClientSet snapshot = cl(which);
    for (const ServiceClientRef& item : snapshot) {
        if (stopped_) return 0;
        ClientSet& set = cl(which);
        auto it = std::find(set.begin(), set.end(), item);
        if (it == set.end()) continue;
        set.erase(it);

        const int answer = observer_->updateIOResourceList(*this, item, attached);
        if (stopped_) return 0;
        if (answer == 0) continue;
        if (answer == kIOReturnExclusiveAccess) {
            adoptClient(item, VT823Pending::Try, false);
            if (which != VT823Pending::Try) armRetryTimer();
        } else {
            adoptClient(item, which, true);
            return VT810failed(answer, 8230607);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- retry timer

void VT823IOResourceListClass::retryTimerCallback() {
    // While a hold is set the call returns 0 at once and the items stay listed, so the timer keeps
    // repeating. A failure goes to the observer because the run loop has no use for a status.
    if (int s = retryPendingTargets()) observer_->ioResourceClassRetryError(s);
    updateRetryTimerSchedule();
}

void VT823IOResourceListClass::updateRetryTimerSchedule() {
    if (!retryTimer_) return;
    // Only parks the timer; starting it is left to armRetryTimer. While either retry set has an
    // item, the schedule is left alone.
    if (try_rg_list_.empty() && try_cl_list_.empty()) platform::mainLoop().setFireDate(retryTimer_, std::nullopt);
}

void VT823IOResourceListClass::armRetryTimer() {
    // Counts 3 s from now for the whole retry set: an item that joins 2 s into the wait moves the
    // next try to 5 s after the first one joined.
    if (retryTimer_) platform::mainLoop().setFireIn(retryTimer_, kVT823retryInterval);
}

// ---------------------------------------------------------------- registry sets

VT823IOResourceListClass::RegistrySet& VT823IOResourceListClass::rg(VT823Pending set) {
    switch (set) {
        case VT823Pending::Add: return add_rg_list_;
        case VT823Pending::Del: return del_rg_list_;
        case VT823Pending::Try: break;
    }
    return try_rg_list_;
}

VT823IOResourceListClass::ClientSet& VT823IOResourceListClass::cl(VT823Pending set) {
    switch (set) {
        case VT823Pending::Add: return add_cl_list_;
        case VT823Pending::Del: return del_cl_list_;
        case VT823Pending::Try: break;
    }
    return try_cl_list_;
}

const VT823IOResourceListClass::RegistrySet& VT823IOResourceListClass::registries(VT823Pending set) const {
    return const_cast<VT823IOResourceListClass*>(this)->rg(set);
}

const VT823IOResourceListClass::ClientSet& VT823IOResourceListClass::clients(VT823Pending set) const {
    return const_cast<VT823IOResourceListClass*>(this)->cl(set);
}

int VT823IOResourceListClass::addPendingRegistry(IOObject entry, VT823Pending set) {
    if (stopped_) return 0;
    if (containsPendingRegistry(entry, set)) return 0;
    // Retained before it is listed, so a failure leaves the set as it was, with no entry lacking a
    // reference. An entry already listed takes no second reference.
    if (int s = platform::registry().retain(entry)) return VT810failed(s, 8230238);
    rg(set).push_back(entry);
    return 0;
}

// Answers with the list's own handle, since that is the one holding the reference. If handle 7 is
// listed and 9 denotes the same entry, asking for 9 gives 7, and 7 is what has to be released and
// erased.
std::optional<IOObject> VT823IOResourceListClass::containsPendingRegistry(IOObject entry, VT823Pending set) const {
    auto& registry = platform::registry();
    for (IOObject listed : registries(set))
        if (listed == entry || registry.isEqualTo(listed, entry)) return listed;
    return std::nullopt;
}

int VT823IOResourceListClass::removePendingRegistryOBJ(IOObject listed, VT823Pending set) {
    RegistrySet& s = rg(set);
    auto it = std::find(s.begin(), s.end(), listed);
    if (it == s.end()) return 0;
    // Released before it is erased, so a failed release leaves the handle listed.
    if (int status = platform::registry().release(listed)) return VT810failed(status, 8230311);
    s.erase(it);
    return 0;
}

int VT823IOResourceListClass::removePendingRegistry(IOObject entry, VT823Pending set) {
    if (auto listed = containsPendingRegistry(entry, set)) {
        if (int s = removePendingRegistryOBJ(*listed, set)) return VT810failed(s, 8230330);
    }
    return 0;
}

int VT823IOResourceListClass::removeAllPendingRegistriesFromList(VT823Pending set) {
    auto& registry = platform::registry();
    RegistrySet& s = rg(set);
    // Released from the back, so a failure leaves exactly the entries that
    // still hold the list's reference.
    while (!s.empty()) {
        if (int status = registry.release(s.back())) return VT810failed(status, 8230361);
        s.pop_back();
    }
    return 0;
}

// Stops at the first set that fails and leaves the later ones as they are.
int VT823IOResourceListClass::removeAllPendingRegistries() {
    if (int s = removeAllPendingRegistriesFromList(VT823Pending::Add)) return VT810failed(s, 8230374);
    if (int s = removeAllPendingRegistriesFromList(VT823Pending::Del)) return VT810failed(s, 8230377);
    if (int s = removeAllPendingRegistriesFromList(VT823Pending::Try)) return VT810failed(s, 8230380);
    return 0;
}

void VT823IOResourceListClass::removeAllPendingClients() {
    add_cl_list_.clear();
    del_cl_list_.clear();
    try_cl_list_.clear();
}

// Takes over the caller's reference, so the caller must not release the handle afterwards. With
// `front`, a failed item regains its place: from A, B, C, A is handled, B fails while the set
// holds only C, and the set becomes B, C again.
int VT823IOResourceListClass::adoptRegistry(IOObject listed, VT823Pending set, bool front) {
    if (containsPendingRegistry(listed, set)) {
        if (int s = platform::registry().release(listed)) return VT810failed(s, 8230311);
        return 0;
    }
    RegistrySet& s = rg(set);
    if (front)
        s.insert(s.begin(), listed);
    else
        s.push_back(listed);
    return 0;
}

// A client already in the set keeps its place there, even with `front`.
void VT823IOResourceListClass::adoptClient(const ServiceClientRef& client, VT823Pending set, bool front) {
    ClientSet& s = cl(set);
    if (listsClient(s, client)) return;
    if (front)
        s.insert(s.begin(), client);
    else
        s.push_back(client);
}
