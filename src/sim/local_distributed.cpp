/*
 * Carries notifications and queries between the parts of one process. A post is recorded and
 * handed to inject, which queues the delivery on the main loop; a query calls the served handler
 * directly on the caller's thread and returns its answer. The mutex guards the services, the uid,
 * the failure switches and the records. It is released before a handler runs, so a handler may
 * itself post, query or stop serving.
 */
#include "sim/local_distributed.h"

namespace sim {

LocalDistributedCenter::LocalDistributedCenter(platform::RunLoop& mainLoop, platform::Clock& clock)
    : loop_(mainLoop), clock_(clock) {}

LocalDistributedCenter::ObserverId LocalDistributedCenter::addObserver(std::string name,
                                                                       std::optional<std::string> object,
                                                                       Handler handler) {
    return observers_.add(platform::DistributedFilter{std::move(name), std::move(object)}, std::move(handler));
}

void LocalDistributedCenter::removeObserver(ObserverId id) { observers_.remove(id); }

bool LocalDistributedCenter::post(const std::string& name, const std::string& object,
                                  const platform::Dictionary& userInfo, bool allSessions) {
    uint32_t uid;
    {
        std::lock_guard lock(mutex_);
        // A failing post is neither recorded nor delivered.
        if (postFails_) return false;
        posts_.push_back(Posted{name, object, userInfo, allSessions});
        // Taken together with the record, so a setUid before the delivery does not change this
        // notification's sender.
        uid = uid_;
    }
    inject(name, object, userInfo, uid);
    return true;
}

void LocalDistributedCenter::inject(const std::string& name, const std::string& object,
                                    const platform::Dictionary& userInfo, uint32_t senderUid) {
    platform::DistributedNotification n{name, object, userInfo, senderUid};
    // The task owns its copy of the notification, since the caller's arguments may be gone when it
    // runs. It also holds this, so the centre must outlive the tasks it has queued.
    loop_.post([this, n = std::move(n)] { observers_.deliver(n); });
}

bool LocalDistributedCenter::serveQueries(const std::string& service, QueryHandler handler) {
    std::lock_guard lock(mutex_);
    // A name has one handler at a time; a second registration fails until stopServing frees the
    // name.
    if (service.empty() || services_.count(service)) return false;
    services_[service] = std::make_shared<QueryHandler>(std::move(handler));
    return true;
}

void LocalDistributedCenter::stopServing(const std::string& service) {
    std::lock_guard lock(mutex_);
    // An unresponsive mark stays, so the name is still hung if it is served again.
    services_.erase(service);
}

platform::QueryResult LocalDistributedCenter::query(const std::string& service, const std::string& request,
                                                    double timeout) {
    std::shared_ptr<QueryHandler> handler;
    bool hung;
    uint32_t uid;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so queries() also lists requests to names nobody serves.
        queries_.push_back(Query{service, request, timeout});
        auto it = services_.find(service);
        if (it == services_.end()) return {platform::QueryStatus::NoService, false, 0};
        // The shared copy keeps the handler alive if stopServing erases the service during the
        // call.
        handler = it->second;
        hung = unresponsive_.count(service) > 0;
        uid = uid_;
    }
    if (hung) {
        // Sleeps without the lock, which would otherwise block the other calls for the whole
        // time-out. The handler is not called.
        clock_.sleepFor(timeout);
        return {platform::QueryStatus::TimedOut, false, 0};
    }
    std::optional<bool> answer = (*handler)(request, uid);
    // No answer differs from the answer false, which comes back as Answered.
    if (!answer) return {platform::QueryStatus::NoAnswer, false, 0};
    return {platform::QueryStatus::Answered, *answer, 0};
}

void LocalDistributedCenter::setUid(uint32_t uid) {
    std::lock_guard lock(mutex_);
    uid_ = uid;
}

uint32_t LocalDistributedCenter::uid() {
    std::lock_guard lock(mutex_);
    return uid_;
}

void LocalDistributedCenter::setUnresponsive(const std::string& service, bool unresponsive) {
    std::lock_guard lock(mutex_);
    if (unresponsive)
        unresponsive_.insert(service);
    else
        unresponsive_.erase(service);
}

void LocalDistributedCenter::setPostFails(bool fails) {
    std::lock_guard lock(mutex_);
    postFails_ = fails;
}

std::vector<LocalDistributedCenter::Posted> LocalDistributedCenter::posts() {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<LocalDistributedCenter::Query> LocalDistributedCenter::queries() {
    std::lock_guard lock(mutex_);
    return queries_;
}

void LocalDistributedCenter::clearRecords() {
    std::lock_guard lock(mutex_);
    posts_.clear();
    queries_.clear();
}

}  // namespace sim
