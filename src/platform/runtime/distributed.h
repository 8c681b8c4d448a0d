#pragma once
// Notifications between the processes of the user's session, and the pane's
// request/reply query of the agent. Observers and query handlers run on the
// main thread and are told the sender's uid as the transport reports it
// (never as the message says), so a receiver can refuse other users.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

struct DistributedNotification {
    std::string name;
    std::string object;
    Dictionary userInfo;
    uint32_t senderUid = 0;
};

// Which notifications an observer receives: an empty name observes every
// name; a nullopt object every object.
struct DistributedFilter {
    std::string name;
    std::optional<std::string> object;
    bool matches(const DistributedNotification& n) const {
        return (name.empty() || name == n.name) && (!object || *object == n.object);
    }
};

enum class QueryStatus {
    Answered,   // the service replied with an answer
    NoAnswer,   // the service replied without an answer
    NoService,  // nobody serves the name
    TimedOut,   // nobody replied within the time-out
    Failed,     // transport failure, or a reply that could not be read
};

struct QueryResult {
    QueryStatus status = QueryStatus::Failed;
    bool answer = false;   // meaningful when Answered
    int systemStatus = 0;  // the transport's error (a negative errno), when it failed
};

class DistributedCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const DistributedNotification&)>;
    // Answers a request (nullopt: a reply without an answer).
    using QueryHandler = std::function<std::optional<bool>(const std::string& request, uint32_t senderUid)>;

    virtual ~DistributedCenter() = default;

    // An empty name observes every name; a nullopt object every object.
    virtual ObserverId addObserver(std::string name, std::optional<std::string> object, Handler handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    // Fire and forget; false when it could not be sent. Observers of this
    // process receive it too. allSessions asks for delivery beyond the user's
    // session where the transport can do that.
    virtual bool post(const std::string& name, const std::string& object, const Dictionary& userInfo,
                      bool allSessions = false) = 0;

    // Serves queries addressed to the service name (the agent's bundle
    // identifier); false when the name cannot be taken.
    virtual bool serveQueries(const std::string& service, QueryHandler handler) = 0;
    virtual void stopServing(const std::string& service) = 0;
    // Sends the request and waits at most timeout seconds for the reply.
    virtual QueryResult query(const std::string& service, const std::string& request, double timeout) = 0;
};

}  // namespace platform
