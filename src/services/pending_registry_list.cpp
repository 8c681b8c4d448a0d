/*
 * Collects registry entries from two iterators into an arrival list and a departure list, owning
 * one reference for each listed handle. Creation drains the arrivals first, because a departure is
 * cancelled by finding an equal entry that is already listed. Reading only peeks at one entry,
 * taking it out is a separate call, and destruction removes whatever remains through that same
 * removal path. A null batch means a failure, while an empty batch is a valid result.
 */
#include "services/pending_registry_list.h"

#include <algorithm>

#include "platform/platform.h"
#include "services/errors.h"

using platform::IOObject;

namespace {

// Two handles can differ and still name the same registry entry, so the cheap handle comparison is
// backed by isEqualTo.
bool lists(const std::vector<IOObject>& set, IOObject entry) {
    auto& registry = platform::registry();
    return std::any_of(set.begin(), set.end(),
                       [&](IOObject listed) { return listed == entry || registry.isEqualTo(listed, entry); });
}

}  // namespace

std::unique_ptr<VT822pendingRegistryList> VT822pendingRegistryList::createWithAttached(IOObject attachedIterator,
                                                                                       IOObject detachedIterator) {
    auto& registry = platform::registry();
    auto batch = std::make_unique<VT822pendingRegistryList>();
    if (attachedIterator) {
        while (IOObject entry = registry.iteratorNext(attachedIterator)) {
            const int s = batch->addRegistry(entry, true);
            // addRegistry has retained the entry for the batch by now, so the reference from
            // iteratorNext goes back here, before the status is tested, on success and failure
            // alike.
            registry.release(entry);
            if (s) {
                VT810stackError(nullptr, s);
                VT810stackError(nullptr, 8221471);
                // Dropping the batch runs its destructor, which releases the entries listed so
                // far.
                return nullptr;
            }
        }
    }
    if (detachedIterator) {
        while (IOObject entry = registry.iteratorNext(detachedIterator)) {
            // An entry that came in through the first loop and shows up here is taken out again
            // and ends in neither list; one that was not listed becomes a departure.
            const int s = batch->hasRegistry(entry) ? batch->removeRegistry(entry) : batch->addRegistry(entry, false);
            registry.release(entry);
            if (s) {
                VT810stackError(nullptr, s);
                VT810stackError(nullptr, 8221494);
                return nullptr;
            }
        }
    }
    return batch;
}

std::unique_ptr<VT822pendingRegistryList> VT822pendingRegistryList::createWithNotifyInfo(
    const VT822NotifyInfoRef& info) {
    // No info gives an empty batch, not null, since null is kept for failures.
    if (!info) return createWithAttached(0, 0);
    return createWithAttached(info->firstMatch, info->termination);
}

VT822pendingRegistryList::~VT822pendingRegistryList() {
    // Nobody is left to hear of a failed release: it is on the error stack.
    (void)removeRegistry(platform::kIOObjectNull);
}

int VT822pendingRegistryList::addRegistry(IOObject entry, bool attached) {
    if (entry == platform::kIOObjectNull) return 8221527;
    // Retaining comes before the push, so a failed retain leaves both lists as they were.
    if (int s = platform::registry().retain(entry)) return VT810failed(s, 8221532);
    (attached ? add_list_ : del_list_).push_back(entry);
    return 0;
}

int VT822pendingRegistryList::removeFrom(std::vector<IOObject>& set, IOObject entry) {
    auto& registry = platform::registry();
    for (auto it = set.begin(); it != set.end();) {
        // Entry 0 matches everything, which is how the destructor empties both lists. Otherwise
        // every equal handle goes, so an entry listed twice gives back both of its references.
        if (entry != platform::kIOObjectNull && *it != entry && !registry.isEqualTo(*it, entry)) {
            ++it;
            continue;
        }
        // An entry leaves the list only after its release succeeded. On a failure it stays listed,
        // while those already erased stay erased.
        if (int s = registry.release(*it)) return s;
        it = set.erase(it);
    }
    return 0;
}

int VT822pendingRegistryList::removeRegistry(IOObject entry) {
    if (int s = removeFrom(del_list_, entry)) return VT810failed(s, 8221558);
    if (int s = removeFrom(add_list_, entry)) return VT810failed(s, 8221574);
    return 0;
}

// Nothing is removed here: a caller working through the batch must call removeRegistry between two
// calls or it gets the same entry again. Either output may be null.
void VT822pendingRegistryList::registry(IOObject* entry, bool* attached) const {
    IOObject found = 0;
    bool isAttached = false;
    if (!del_list_.empty()) {
        found = del_list_.front();
    } else if (!add_list_.empty()) {
        found = add_list_.front();
        isAttached = true;
    }
    if (entry) *entry = found;
    if (attached) *attached = isAttached;
}

bool VT822pendingRegistryList::hasRegistry(IOObject entry) const {
    return entry != platform::kIOObjectNull && (lists(add_list_, entry) || lists(del_list_, entry));
}
