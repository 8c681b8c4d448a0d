#pragma once
// Distributed notifications and the query over the D-Bus session bus
// (sd-bus), processed on the main loop.
//
// Notification: signal vantorel.Distributed.Notification on the path
// /vantorel/Distributed, arguments (s name, s object, ay user info as a
// binary property list). Query: method vantorel.Query.Ask (s service,
// s request) -> (b answered, b answer) on the path /vantorel/Query, sent to
// the unique name that owns the service's well-known name. The sender's uid is
// asked of the bus for the sender's unique name; a sender the bus cannot
// vouch for is not delivered.
//
// Anyone on the bus may send a signal, own a name first or send replies, so
// a user info over kMaxUserInfoBytes is dropped unread, and a query goes to
// the unique name that owns the service's name only when the bus says that
// process runs as this user; the one reply taken is that process's.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <systemd/sd-bus.h>

#include "platform/runtime/distributed.h"
#include "platform/runtime/observer_list.h"
#include "platform/runtime/run_loop.h"

namespace platform {

// The largest user info, as its binary property list, that a notification
// may carry. The largest command of the pane is well under 5 KB (a full path
// as an application's matching key included); this leaves room and still
// keeps what a receiver reads small.
inline constexpr size_t kMaxUserInfoBytes = 64 * 1024;

class DbusDistributedCenter final : public DistributedCenter {
public:
    // Connects to the session bus; without one the centre posts nothing
    // (false) and every query fails. post() refuses a user info that
    // receivers would drop.
    explicit DbusDistributedCenter(HookedRunLoop& mainLoop);
    ~DbusDistributedCenter() override;
    DbusDistributedCenter(const DbusDistributedCenter&) = delete;
    DbusDistributedCenter& operator=(const DbusDistributedCenter&) = delete;

    bool connected() const { return bus_ != nullptr; }

    ObserverId addObserver(std::string name, std::optional<std::string> object, Handler handler) override;
    void removeObserver(ObserverId id) override;
    bool post(const std::string& name, const std::string& object, const Dictionary& userInfo,
              bool allSessions = false) override;
    bool serveQueries(const std::string& service, QueryHandler handler) override;
    void stopServing(const std::string& service) override;
    QueryResult query(const std::string& service, const std::string& request, double timeout) override;

private:
    static int onSignal(sd_bus_message* m, void* self, sd_bus_error* error);
    static int onQuery(sd_bus_message* m, void* self, sd_bus_error* error);
    std::optional<uint32_t> senderUid(sd_bus_message* m);
    std::optional<double> prepare();
    void process();

    HookedRunLoop& loop_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    SourceId source_ = 0;
    uint64_t hook_ = 0;

    ObserverList<DistributedNotification, DistributedFilter> observers_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<QueryHandler>> services_;
    std::map<std::string, uint32_t> uidCache_;
};

}  // namespace platform
