#pragma once
// Distributed notifications and queries within one process, for the
// simulated session: what this process posts reaches its own observers on the
// next pass of the main loop, and a test can deliver a notification as if
// another process, of any uid, had posted it.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/distributed.h"
#include "platform/runtime/observer_list.h"
#include "platform/runtime/run_loop.h"

namespace sim {

class LocalDistributedCenter final : public platform::DistributedCenter {
public:
    struct Posted {
        std::string name;
        std::string object;
        platform::Dictionary userInfo;
        bool allSessions = false;
    };
    struct Query {
        std::string service;
        std::string request;
        double timeout = 0;
    };

    LocalDistributedCenter(platform::RunLoop& mainLoop, platform::Clock& clock);

    ObserverId addObserver(std::string name, std::optional<std::string> object, Handler handler) override;
    void removeObserver(ObserverId id) override;
    bool post(const std::string& name, const std::string& object, const platform::Dictionary& userInfo,
              bool allSessions = false) override;
    bool serveQueries(const std::string& service, QueryHandler handler) override;
    void stopServing(const std::string& service) override;
    // Answers at once from this process's handler; an unresponsive service
    // lets the whole time-out pass on the virtual clock first.
    platform::QueryResult query(const std::string& service, const std::string& request, double timeout) override;

    // The uid of this process, reported to observers of its own posts.
    void setUid(uint32_t uid);
    uint32_t uid();
    // Delivers (on the next pass) as if a process of senderUid had posted it;
    // not recorded among posts().
    void inject(const std::string& name, const std::string& object, const platform::Dictionary& userInfo,
                uint32_t senderUid);
    // Makes a served name stop answering (the process hangs) or answer again.
    void setUnresponsive(const std::string& service, bool unresponsive);
    // Makes post() fail, as when the bus is gone.
    void setPostFails(bool fails);

    std::vector<Posted> posts();
    std::vector<Query> queries();
    void clearRecords();

private:
    platform::RunLoop& loop_;
    platform::Clock& clock_;
    platform::ObserverList<platform::DistributedNotification, platform::DistributedFilter> observers_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<QueryHandler>> services_;
    std::set<std::string> unresponsive_;
    uint32_t uid_ = 501;
    bool postFails_ = false;
    std::vector<Posted> posts_;
    std::vector<Query> queries_;
};

}  // namespace sim
