#pragma once
// One batch of pointing-device arrivals and departures, taken from the two
// iterators of a notify info without a device list: an entry that arrives and
// leaves in the same batch cancels out.
//
// Every listed entry holds a reference of the batch's own, released when it
// leaves the batch or the batch ends. Entries compare with isEqualTo. Main
// thread only.

#include <memory>
#include <vector>

#include "platform/hid/registry.h"
#include "services/device_notify.h"

class VT822pendingRegistryList {
public:
    // Drains the first-match iterator as arrivals, then the termination
    // iterator as departures, releasing the iterators' own reference of each
    // entry. None on a failure (its code and 8221471 or 8221494 pushed).
    static std::unique_ptr<VT822pendingRegistryList> createWithAttached(platform::IOObject attachedIterator,
                                                                        platform::IOObject detachedIterator);
    static std::unique_ptr<VT822pendingRegistryList> createWithNotifyInfo(const VT822NotifyInfoRef& info);

    VT822pendingRegistryList() = default;
    ~VT822pendingRegistryList();
    VT822pendingRegistryList(const VT822pendingRegistryList&) = delete;
    VT822pendingRegistryList& operator=(const VT822pendingRegistryList&) = delete;

    // 8221527 for entry 0; the entry is retained (failure pushed, 8221532).
    [[nodiscard]] int addRegistry(platform::IOObject entry, bool attached);
    // The listed entries equal to the entry (every one for 0), departures
    // first; a failed release is pushed and answered as 8221558 (departures)
    // or 8221574 (arrivals).
    [[nodiscard]] int removeRegistry(platform::IOObject entry);
    // A departure when there is one, else an arrival; 0 and false when the
    // batch is empty. The batch keeps its reference.
    void registry(platform::IOObject* entry, bool* attached) const;
    bool hasRegistry(platform::IOObject entry) const;

    const std::vector<platform::IOObject>& attachedEntries() const { return add_list_; }
    const std::vector<platform::IOObject>& detachedEntries() const { return del_list_; }

private:
    [[nodiscard]] static int removeFrom(std::vector<platform::IOObject>& set, platform::IOObject entry);
    std::vector<platform::IOObject> add_list_;
    std::vector<platform::IOObject> del_list_;
};
