/*
 * Checks how a device list hands arriving and departing devices to its observer, and how a batch
 * of registry entries settles arrivals against departures. A Recorder logs the hand-overs and
 * answers from a script, so a test sets the answers, queues items and compares the log. Queued
 * items wait in Add or Del while a hold bit is set; one answered with exclusive access moves to
 * Try, where a timer offers it again. Advancing virtual time fires that timer. Reference counts
 * taken after a test has released its own handles show whether the list let go of its own.
 */
#include "services/device_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hid/io_return.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/pending_registry_list.h"
#include "sim/devices.h"
#include "sim/runtime.h"
#include "sim/session.h"

using platform::IOObject;
using platform::kIOReturnExclusiveAccess;

namespace {

// Records every hand-over as "+name" or "-name" and answers from a script:
// each name's queued answers are used in turn, then 0.
class Recorder final : public VT823IOResourceListObserver {
public:
    std::vector<std::string> calls;
    // Kept apart from the calls because a retry started by the timer has no caller to return its
    // error to.
    std::vector<int> retryErrors;
    std::map<std::string, std::vector<int>> answers;
    // Keyed by entry id, not by handle, because one entry can be reached through several handles.
    std::map<uint64_t, std::string> entryNames;
    std::map<const platform::ServiceClient*, std::string> clientNames;
    std::function<void(const std::string&)> during;  // runs inside a hand-over

    int updateIOResourceList(VT823IOResourceListClass&, IOObject registry, bool attached) override {
        uint64_t id = 0;
        platform::registry().entryID(registry, &id);
        return record(entryNames[id], attached);
    }
    int updateIOResourceList(VT823IOResourceListClass&, const platform::ServiceClientRef& client,
                             bool attached) override {
        return record(clientNames[client.get()], attached);
    }
    void ioResourceClassRetryError(int status) override { retryErrors.push_back(status); }

private:
    // The call is logged before the hook runs, so hand-overs the hook causes appear after the one
    // that caused them. The answer is taken from the script last.
    int record(const std::string& name, bool attached) {
        calls.push_back((attached ? "+" : "-") + name);
        if (during) during(name);
        auto& queue = answers[name];
        if (queue.empty()) return 0;
        // Copied out first, since erasing the element ends the life of what front() refers to.
        const int a = queue.front();
        queue.erase(queue.begin());
        return a;
    }
};

class DeviceList : public ::testing::Test {
protected:
    sim::Session session;
    sim::Devices& devices = session.devices();
    Recorder observer;
    // Declared after the session and the observer because members are destroyed in reverse order:
    // the list goes first, while both are still there.
    std::unique_ptr<VT823IOResourceListClass> list = VT823IOResourceListClass::ioResourceList(&observer);

    void SetUp() override { VT810takeErrorBuf(); }

    // A pointing entry named for the log, and a handle of it for the test.
    IOObject entry(const std::string& name) {
        // The handle returned is the test's own and has to be released by it, or the reference
        // counts checked at the end would not reach zero.
        const sim::EntryId id = devices.addEntry(0, "IOHIPointing", {});
        observer.entryNames[id] = name;
        ids[name] = id;
        return devices.handle(id);
    }
    platform::ServiceClientRef client(const std::string& name) {
        devices.addEntry(0, "IOHIDEventService", {});
        auto es = platform::eventSystem().createClient();
        auto services = es->copyServices();
        // The service just added is taken to be the last one in the copied list. The event system
        // client is kept in the fixture for as long as the test runs.
        auto c = services.back();
        clients.push_back(es);
        observer.clientNames[c.get()] = name;
        return c;
    }
    // Empty means the retry timer is parked, which the tests use as the sign that nothing waits
    // for a retry.
    std::optional<double> timerDate() { return platform::mainLoop().fireDate(list->retryTimer()); }

    std::map<std::string, sim::EntryId> ids;
    std::vector<std::shared_ptr<platform::EventSystemClient>> clients;
};

TEST_F(DeviceList, ExclusiveAccessIsRetriedEvery3SecondsUntilItSucceeds) {
    const IOObject a = entry("A");
    // Two refusals, then the script runs out and answers 0, so the third offer succeeds.
    observer.answers["A"] = {kIOReturnExclusiveAccess, kIOReturnExclusiveAccess};
    EXPECT_FALSE(timerDate());  // parked while nothing waits

    // The list is already a second old when the item arrives, which shows that the wait counts
    // from the move to Try: the offers come at 1, 4 and 7 s.
    session.runtime().advance(1.0);
    // A refusal for exclusive access is not an error to the caller; the item has only changed
    // queues.
    EXPECT_EQ(list->addPendingRegistry(a, true), 0);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+A"}));
    EXPECT_EQ(list->registries(VT823Pending::Try).size(), 1u);
    EXPECT_TRUE(list->registries(VT823Pending::Add).empty());

    session.runtime().advance(2.9);
    EXPECT_EQ(observer.calls.size(), 1u);
    session.runtime().advance(0.1);  // 3 s after the move
    EXPECT_EQ(observer.calls.size(), 2u);
    session.runtime().advance(3.0);  // the repeating timer again; now it succeeds
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+A", "+A", "+A"}));
    EXPECT_TRUE(list->registries(VT823Pending::Try).empty());
    EXPECT_FALSE(timerDate());
    // Ten more intervals without a call show that the timer really stopped.
    session.runtime().advance(30.0);
    EXPECT_EQ(observer.calls.size(), 3u);
    EXPECT_TRUE(observer.retryErrors.empty());

    // The test's handle goes first, so any reference left after the list is gone would be one the
    // list had kept.
    platform::registry().release(a);
    list.reset();
    EXPECT_EQ(devices.references(ids["A"]), 0);
}

TEST_F(DeviceList, NothingIsHandedOverWhileHeldAndTheQueueReplaysInOrderWhenTheLastHoldLifts) {
    // One item waiting for a retry before the hold.
    const IOObject retried = entry("R");
    observer.answers["R"] = {kIOReturnExclusiveAccess};
    ASSERT_EQ(list->addPendingRegistry(retried, true), 0);
    observer.calls.clear();

    // Two separate reasons to hold. Lifting one must not start the hand-over while the other
    // remains.
    list->addStatus(kVT823holdLoggedOut);
    list->addStatus(kVT823holdLocked);
    const IOObject arriving = entry("A"), leaving = entry("D");
    const auto clientIn = client("a"), clientOut = client("d");
    EXPECT_EQ(list->addPendingRegistry(arriving, true), 0);
    EXPECT_EQ(list->addPendingRegistry(leaving, false), 0);
    EXPECT_EQ(list->addPendingClient(clientIn, true), 0);
    EXPECT_EQ(list->addPendingClient(clientOut, false), 0);
    session.runtime().advance(10.0);  // the timer fires and does nothing
    EXPECT_TRUE(observer.calls.empty());

    // The list only holds device objects; any owner will do here.
    auto owner = std::make_shared<int>(0);
    // This shared_ptr shares the count of owner but carries a pointer of another type, which must
    // not be dereferenced.
    list->addIOResource(std::shared_ptr<MouseClass>(owner, reinterpret_cast<MouseClass*>(owner.get())));
    // While held, the list shows itself as unavailable, but the device is still in the complete
    // one.
    EXPECT_EQ(list->list(), nullptr);
    EXPECT_EQ(list->completeList().size(), 1u);

    EXPECT_EQ(list->removeStatus(5), 0);  // a bit that is not set
    EXPECT_EQ(list->removeStatus(kVT823holdLoggedOut), 0);
    EXPECT_TRUE(observer.calls.empty());
    // Order of arrival is not what counts. Items queued as +A, -D, +a, -d come out with the
    // waiting retry first, then entries, then clients, and within both kinds departures go before
    // arrivals.
    EXPECT_EQ(list->removeStatus(kVT823holdLocked), 0);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+R", "-D", "+A", "-d", "+a"}));
    ASSERT_NE(list->list(), nullptr);
    EXPECT_EQ(list->removeStatus(kVT823holdLocked), 0);  // nothing held: nothing happens
    EXPECT_EQ(observer.calls.size(), 5u);

    for (IOObject h : {retried, arriving, leaving}) platform::registry().release(h);
}

TEST_F(DeviceList, ArrivalThenDepartureCancelsForEntriesButNotForClients) {
    list->addStatus(kVT823holdLocked);
    const IOObject a = entry("A");
    const auto c = client("c");
    EXPECT_EQ(list->addPendingRegistry(a, true), 0);
    EXPECT_EQ(list->addPendingRegistry(a, false), 0);
    EXPECT_EQ(list->addPendingClient(c, true), 0);
    EXPECT_EQ(list->addPendingClient(c, false), 0);
    EXPECT_EQ(list->removeStatus(kVT823holdLocked), 0);
    // The entry vanished without a trace, while the client's departure is still reported although
    // its arrival was not.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"-c"}));

    // The same for items unplugged while they wait for a retry.
    observer.calls.clear();
    observer.answers["A"] = {kIOReturnExclusiveAccess};
    observer.answers["c"] = {kIOReturnExclusiveAccess};
    EXPECT_EQ(list->addPendingRegistry(a, true), 0);
    EXPECT_EQ(list->addPendingClient(c, true), 0);
    EXPECT_TRUE(timerDate());
    // Both items leave Try, but only the client causes a call. With Try empty the timer is parked,
    // so the 10 s below bring nothing.
    EXPECT_EQ(list->addPendingRegistry(a, false), 0);
    EXPECT_EQ(list->addPendingClient(c, false), 0);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+A", "+c", "-c"}));
    EXPECT_FALSE(timerDate());
    session.runtime().advance(10.0);
    EXPECT_EQ(observer.calls.size(), 3u);

    platform::registry().release(a);
    list.reset();
    EXPECT_EQ(devices.references(ids["A"]), 0);
}

TEST_F(DeviceList, AFailureStopsTheHandOverAndTheNextQueuingCallResumes) {
    const IOObject a = entry("A"), b = entry("B"), c = entry("C");
    // One scripted failure that is not exclusive access, so the item is not set aside for the
    // timer.
    observer.answers["A"] = {platform::kIOReturnError};
    list->addStatus(kVT823holdLocked);
    EXPECT_EQ(list->addPendingRegistry(a, true), 0);
    EXPECT_EQ(list->addPendingRegistry(b, true), 0);

    // The hold is gone even though the call fails, which is why a later queuing call can hand
    // items over at once.
    EXPECT_EQ(list->removeStatus(kVT823holdLocked), 8230164);
    const auto stack = VT810takeErrorBuf();
    // What each level received, newest first; the answer itself is the caller's to push.
    EXPECT_EQ(stack[0], "823.0110");
    EXPECT_EQ(stack[1], "823.0451");
    EXPECT_EQ(stack[2], std::to_string(platform::kIOReturnError));
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+A"}));
    // The failed item stays queued along with the one behind it, so nothing is lost by stopping.
    EXPECT_EQ(list->registries(VT823Pending::Add).size(), 2u);

    // Adding C starts the whole queue again from A, whose script is now used up, and then reaches
    // B and C.
    EXPECT_EQ(list->addPendingRegistry(c, true), 0);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"+A", "+A", "+B", "+C"}));

    // A failure of a timer-driven retry goes to the observer.
    const IOObject d = entry("D");
    // The first answer parks the item; the second comes when the timer offers it again after 3 s.
    observer.answers["D"] = {kIOReturnExclusiveAccess, platform::kIOReturnNoDevice};
    EXPECT_EQ(list->addPendingRegistry(d, true), 0);
    session.runtime().advance(3.0);
    // The observer is told the list's own code, not the status it had answered with.
    EXPECT_EQ(observer.retryErrors, (std::vector<int>{8230133}));

    for (IOObject h : {a, b, c, d}) platform::registry().release(h);
}

TEST_F(DeviceList, AnObserverQueuingDuringAHandOverSeesEveryItemOnce) {
    const IOObject a = entry("A"), b = entry("B"), c = entry("C"), late = entry("L");
    const auto x = client("x");
    list->addStatus(kVT823holdLocked);
    for (IOObject h : {a, b, c}) EXPECT_EQ(list->addPendingRegistry(h, true), 0);
    // This queues more items while the list is still working through A, B and C, so both the inner
    // calls and the outer one may find items to hand over.
    observer.during = [&](const std::string& name) {
        if (name == "A") {
            EXPECT_EQ(list->addPendingRegistry(late, true), 0);
            EXPECT_EQ(list->addPendingClient(x, true), 0);
        }
    };
    EXPECT_EQ(list->removeStatus(kVT823holdLocked), 0);
    // Counted per call rather than compared in sequence, because what matters is that no item is
    // skipped or offered twice, whichever call delivers it.
    std::map<std::string, int> seen;
    for (const auto& call : observer.calls) ++seen[call];
    EXPECT_EQ(seen, (std::map<std::string, int>{{"+A", 1}, {"+B", 1}, {"+C", 1}, {"+L", 1}, {"+x", 1}}));
    EXPECT_TRUE(list->registries(VT823Pending::Add).empty());

    for (IOObject h : {a, b, c, late}) platform::registry().release(h);
    list.reset();
    for (const char* n : {"A", "B", "C", "L"}) EXPECT_EQ(devices.references(ids[n]), 0) << n;
}

TEST_F(DeviceList, TwoHandlesOfOneEntryAreOneItemAndStopReleasesEverything) {
    const IOObject a = entry("A");
    // The two handles differ in value, so the list can recognise them as one item only by
    // comparing the entries behind them.
    const IOObject again = devices.handle(ids["A"]);
    ASSERT_NE(a, again);
    const IOObject b = entry("B");
    observer.answers["B"] = {kIOReturnExclusiveAccess};
    EXPECT_EQ(list->addPendingRegistry(b, true), 0);  // waits for a retry

    list->addStatus(kVT823holdLocked);
    EXPECT_EQ(list->addPendingRegistry(a, true), 0);
    EXPECT_EQ(list->addPendingRegistry(again, true), 0);
    EXPECT_EQ(list->addPendingRegistry(b, true), 0);  // already waiting for its retry
    // Only A is here, once. B was not added a second time because it already stands in Try.
    EXPECT_EQ(list->registries(VT823Pending::Add).size(), 1u);
    EXPECT_EQ(list->registries(VT823Pending::Try).size(), 1u);
    EXPECT_EQ(list->addPendingRegistry(again, false), 0);  // cancels the arrival listed under the other handle
    EXPECT_TRUE(list->registries(VT823Pending::Add).empty());
    // The earlier departure was used up by cancelling the arrival, so this one finds nothing to
    // cancel and is queued itself.
    EXPECT_EQ(list->addPendingRegistry(a, false), 0);
    EXPECT_EQ(list->registries(VT823Pending::Del).size(), 1u);

    auto owner = std::make_shared<int>(0);
    list->addIOResource(std::shared_ptr<MouseClass>(owner, reinterpret_cast<MouseClass*>(owner.get())));
    // After this the remaining references are the list's: A waits in Del and B in Try, and stop()
    // must release both.
    for (IOObject h : {a, again, b}) platform::registry().release(h);
    list->stop();
    EXPECT_FALSE(platform::mainLoop().isValid(list->retryTimer()));
    EXPECT_TRUE(list->completeList().empty());
    EXPECT_EQ(owner.use_count(), 1);  // the device objects go with the sets
    EXPECT_EQ(devices.references(ids["A"]), 0);
    EXPECT_EQ(devices.references(ids["B"]), 0);
    EXPECT_EQ(list->addPendingRegistry(devices.handle(ids["A"]), true), 0);  // after stop: nothing is kept
    // The one reference left belongs to the handle created for the call. The list neither kept one
    // nor released the caller's.
    EXPECT_EQ(devices.references(ids["A"]), 1);
}

TEST_F(DeviceList, RefusedCallsAnswerTheirCodes) {
    // Without an observer no list is made. A factory has no status to return, so the reason is
    // left on the error stack.
    EXPECT_EQ(VT823IOResourceListClass::ioResourceList(nullptr), nullptr);
    EXPECT_EQ(VT810takeErrorBuf()[0], "823.0040");
    EXPECT_EQ(list->addPendingRegistry(platform::kIOObjectNull, true), 8230249);
    EXPECT_EQ(list->addPendingClient(nullptr, true), 8230470);
    // A handle the registry does not know cannot be retained.
    EXPECT_EQ(list->addPendingRegistry(IOObject{0xDEAD}, true), 8230258);
    const auto stack = VT810takeErrorBuf();
    EXPECT_EQ(stack[0], "823.0238");
    EXPECT_EQ(stack[1], std::to_string(platform::kIOReturnBadArgument));
}

// ---------------------------------------------------------------- one batch

TEST_F(DeviceList, ABatchCancelsAnArrivalAndADepartureOfOneEntry) {
    auto& registry = platform::registry();
    // The properties serve only to build the two matches: a is in the first, c in the second and b
    // in both.
    const sim::EntryId a = devices.addEntry(0, "IOService", {{"InFirst", true}});
    const sim::EntryId b = devices.addEntry(0, "IOService", {{"InFirst", true}, {"InSecond", true}});
    const sim::EntryId c = devices.addEntry(0, "IOService", {{"InSecond", true}});
    IOObject first = 0, second = 0;
    ASSERT_EQ(registry.getMatchingServices({{"IOProviderClass", "IOService"}, {"InFirst", true}}, &first), 0);
    ASSERT_EQ(registry.getMatchingServices({{"IOProviderClass", "IOService"}, {"InSecond", true}}, &second), 0);

    // The first iterator supplies arrivals and the second departures. Found in both, b drops out,
    // and its count of zero shows that the handles taken from both iterators were released.
    auto batch = VT822pendingRegistryList::createWithAttached(first, second);
    ASSERT_TRUE(batch);
    auto idOf = [&](IOObject h) {
        uint64_t id = 0;
        registry.entryID(h, &id);
        return id;
    };
    ASSERT_EQ(batch->attachedEntries().size(), 1u);
    ASSERT_EQ(batch->detachedEntries().size(), 1u);
    EXPECT_EQ(idOf(batch->attachedEntries()[0]), a);
    EXPECT_EQ(idOf(batch->detachedEntries()[0]), c);
    EXPECT_EQ(devices.references(b), 0);

    IOObject next = 0;
    bool attached = true;
    // The handle stays the batch's own: the test does not release it, and the final count is still
    // zero.
    batch->registry(&next, &attached);  // departures first
    EXPECT_EQ(idOf(next), c);
    EXPECT_FALSE(attached);
    // A fresh handle of the same entry must be enough to find and remove it, since the batch
    // compares entries and not handle values.
    const IOObject handleOfA = devices.handle(a);
    EXPECT_TRUE(batch->hasRegistry(handleOfA));
    EXPECT_EQ(batch->removeRegistry(handleOfA), 0);
    EXPECT_FALSE(batch->hasRegistry(handleOfA));
    registry.release(handleOfA);
    EXPECT_EQ(batch->addRegistry(platform::kIOObjectNull, true), 8221527);

    batch.reset();
    // Creating the batch did not take over the iterators, so the test releases them itself before
    // counting.
    registry.release(first);
    registry.release(second);
    EXPECT_EQ(devices.references(), 0);
}

}  // namespace
