#include "platform/runtime/dbus_center.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/foundation/plist.h"

namespace platform {
namespace {

constexpr const char* kSignalPath = "/vantorel/Distributed";
constexpr const char* kSignalInterface = "vantorel.Distributed";
constexpr const char* kSignalMember = "Notification";
constexpr const char* kQueryPath = "/vantorel/Query";
constexpr const char* kQueryInterface = "vantorel.Query";
constexpr const char* kQueryMember = "Ask";

constexpr const char* kBusDriver = "org.freedesktop.DBus";

struct MessageRef {
    sd_bus_message* m = nullptr;
    ~MessageRef() { sd_bus_message_unref(m); }
};

struct BusRef {
    sd_bus* bus = nullptr;
    ~BusRef() { sd_bus_flush_close_unref(bus); }
};

struct SlotRef {
    sd_bus_slot* slot = nullptr;
    ~SlotRef() { sd_bus_slot_unref(slot); }
};

// The reply a query waits for: to its call, from the process the call went
// to, or an error from the bus itself (which no other sender can claim to be).
struct AwaitedReply {
    uint64_t cookie = 0;
    std::string from;
    MessageRef reply;
};

int takeAwaitedReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* awaited = static_cast<AwaitedReply*>(userdata);
    uint8_t type = 0;
    uint64_t cookie = 0;
    if (sd_bus_message_get_type(m, &type) < 0 ||
        (type != SD_BUS_MESSAGE_METHOD_RETURN && type != SD_BUS_MESSAGE_METHOD_ERROR))
        return 0;
    if (sd_bus_message_get_reply_cookie(m, &cookie) < 0 || cookie != awaited->cookie) return 0;
    const char* sender = sd_bus_message_get_sender(m);
    const bool fromCallee = sender && awaited->from == sender;
    const bool fromBus = sender && type == SD_BUS_MESSAGE_METHOD_ERROR && std::strcmp(sender, kBusDriver) == 0;
    if ((fromCallee || fromBus) && !awaited->reply.m) awaited->reply.m = sd_bus_message_ref(m);
    return 1;
}

using Deadline = std::chrono::steady_clock::time_point;

QueryStatus statusOfError(const sd_bus_error* error) {
    if (sd_bus_error_has_name(error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        sd_bus_error_has_name(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER))
        return QueryStatus::NoService;
    if (sd_bus_error_has_name(error, SD_BUS_ERROR_NO_REPLY) || sd_bus_error_has_name(error, SD_BUS_ERROR_TIMEOUT))
        return QueryStatus::TimedOut;
    return QueryStatus::Failed;
}

// Sends the call and turns the connection until the reply of `from` comes
// (into reply) or the deadline passes. sd-bus takes the first reply that
// carries its call's number, whoever sent it, so its own calls would take a
// forged one; here every other reply is dropped, and a flood of them does not
// hold the caller past the deadline. Answers nothing when the reply came, and
// the failure otherwise (an error reply is one).
std::optional<QueryResult> exchange(sd_bus* bus, sd_bus_message* call, const std::string& from, Deadline deadline,
                                    MessageRef& reply) {
    AwaitedReply awaited;
    awaited.from = from;
    SlotRef filter;
    int r = sd_bus_add_filter(bus, &filter.slot, &takeAwaitedReply, &awaited);
    if (r >= 0) r = sd_bus_send(bus, call, &awaited.cookie);
    while (r >= 0 && !awaited.reply.m) {
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return QueryResult{QueryStatus::TimedOut, false, -ETIMEDOUT};
        r = sd_bus_process(bus, nullptr);
        if (r == 0) r = sd_bus_wait(bus, static_cast<uint64_t>(left.count()));
        if (r == -EINTR) r = 0;
    }
    if (r < 0) return QueryResult{QueryStatus::Failed, false, r};
    if (sd_bus_message_is_method_error(awaited.reply.m, nullptr)) {
        r = -sd_bus_message_get_errno(awaited.reply.m);
        return QueryResult{statusOfError(sd_bus_message_get_error(awaited.reply.m)), false, r < 0 ? r : -EIO};
    }
    std::swap(reply.m, awaited.reply.m);
    return std::nullopt;
}

// A call of the bus's own methods.
int newBusCall(sd_bus* bus, MessageRef& call, const char* member, const std::string& name) {
    int r = sd_bus_message_new_method_call(bus, &call.m, kBusDriver, "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           member);
    return r < 0 ? r : sd_bus_message_append(call.m, "s", name.c_str());
}

}  // namespace

DbusDistributedCenter::DbusDistributedCenter(HookedRunLoop& mainLoop) : loop_(mainLoop) {
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    std::string rule = std::string("type='signal',interface='") + kSignalInterface + "',member='" + kSignalMember + "'";
    if (sd_bus_add_match(bus_, &match_, rule.c_str(), &DbusDistributedCenter::onSignal, this) < 0 ||
        sd_bus_add_object(bus_, &object_, kQueryPath, &DbusDistributedCenter::onQuery, this) < 0) {
        sd_bus_slot_unref(match_);
        match_ = nullptr;
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
        return;
    }
    source_ = loop_.addSource(sd_bus_get_fd(bus_), POLLIN, [this](short) { process(); });
    hook_ = loop_.addPrepareHook([this] { return prepare(); });
}

DbusDistributedCenter::~DbusDistributedCenter() {
    if (!bus_) return;
    loop_.removePrepareHook(hook_);
    loop_.removeSource(source_);
    sd_bus_slot_unref(object_);
    sd_bus_slot_unref(match_);
    sd_bus_flush_close_unref(bus_);
}

void DbusDistributedCenter::process() {
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
}

std::optional<double> DbusDistributedCenter::prepare() {
    // A blocking call (a query) may have read messages that now wait in the
    // connection's queue with nothing left on the socket to wake us.
    process();
    int events = sd_bus_get_events(bus_);
    if (events >= 0) loop_.setSourceEvents(source_, static_cast<short>(events));
    uint64_t usec = 0;
    if (sd_bus_get_timeout(bus_, &usec) >= 0 && usec != UINT64_MAX)
        return static_cast<double>(usec) / 1e6;  // CLOCK_MONOTONIC, the uptime scale
    return std::nullopt;
}

std::optional<uint32_t> DbusDistributedCenter::senderUid(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    if (!sender) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        auto it = uidCache_.find(sender);
        if (it != uidCache_.end()) return it->second;
    }
    sd_bus_creds* creds = nullptr;
    if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID, &creds) < 0) return std::nullopt;
    uid_t uid = 0;
    int r = sd_bus_creds_get_euid(creds, &uid);
    sd_bus_creds_unref(creds);
    if (r < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Unique names are never reused, but a long-lived agent sees many.
    if (uidCache_.size() > 256) uidCache_.clear();
    uidCache_[sender] = static_cast<uint32_t>(uid);
    return static_cast<uint32_t>(uid);
}

int DbusDistributedCenter::onSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<DbusDistributedCenter*>(userdata);
    const char* name = nullptr;
    const char* object = nullptr;
    const void* bytes = nullptr;
    size_t size = 0;
    if (sd_bus_message_read(m, "ss", &name, &object) < 0) return 0;
    if (sd_bus_message_read_array(m, 'y', &bytes, &size) < 0) return 0;
    if (size > kMaxUserInfoBytes) {
        // The sender's unique name is the bus's own text; the name and the
        // object are the sender's, so they stay out of the log.
        const char* sender = sd_bus_message_get_sender(m);
        std::fprintf(stderr, "distributed: dropped a notification from %s: its user info of %zu bytes is over %zu\n",
                     sender ? sender : "an unknown sender", size, kMaxUserInfoBytes);
        return 0;
    }
    DistributedNotification n;
    n.name = name;
    n.object = object;
    if (size > 0) {
        auto value = parsePlist(std::string_view(static_cast<const char*>(bytes), size));
        if (!value || !value->dictionary()) return 0;  // malformed: dropped
        n.userInfo = *value->dictionary();
    }
    auto uid = self->senderUid(m);
    if (!uid) return 0;
    n.senderUid = *uid;

    self->observers_.deliver(n);
    return 0;
}

int DbusDistributedCenter::onQuery(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<DbusDistributedCenter*>(userdata);
    if (!sd_bus_message_is_method_call(m, kQueryInterface, kQueryMember)) return 0;
    const char* service = nullptr;
    const char* request = nullptr;
    if (sd_bus_message_read(m, "ss", &service, &request) < 0)
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "service and request texts expected");
    std::shared_ptr<QueryHandler> handler;
    {
        std::lock_guard lock(self->mutex_);
        auto it = self->services_.find(service);
        if (it != self->services_.end()) handler = it->second;
    }
    if (!handler) return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such service");
    auto uid = self->senderUid(m);
    if (!uid) return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED, "unknown sender");
    std::optional<bool> answer = (*handler)(request, *uid);
    return sd_bus_reply_method_return(m, "bb", answer.has_value() ? 1 : 0, answer.value_or(false) ? 1 : 0);
}

DistributedCenter::ObserverId DbusDistributedCenter::addObserver(std::string name, std::optional<std::string> object,
                                                                 Handler handler) {
    return observers_.add(DistributedFilter{std::move(name), std::move(object)}, std::move(handler));
}

void DbusDistributedCenter::removeObserver(ObserverId id) { observers_.remove(id); }

bool DbusDistributedCenter::post(const std::string& name, const std::string& object, const Dictionary& userInfo, bool) {
    // One session bus: "all sessions" reaches no further than the user's own.
    if (!bus_) return false;
    auto bytes = serializePlist(Value(userInfo), PlistFormat::Binary);
    if (!bytes || bytes->size() > kMaxUserInfoBytes) return false;
    MessageRef msg;
    if (sd_bus_message_new_signal(bus_, &msg.m, kSignalPath, kSignalInterface, kSignalMember) < 0) return false;
    if (sd_bus_message_append(msg.m, "ss", name.c_str(), object.c_str()) < 0) return false;
    if (sd_bus_message_append_array(msg.m, 'y', bytes->data(), bytes->size()) < 0) return false;
    if (sd_bus_send(bus_, msg.m, nullptr) < 0) return false;
    // Fire and forget, yet written before a short-lived sender exits.
    return sd_bus_flush(bus_) >= 0;
}

bool DbusDistributedCenter::serveQueries(const std::string& service, QueryHandler handler) {
    if (!bus_) return false;
    {
        std::lock_guard lock(mutex_);
        if (services_.count(service)) return false;
    }
    if (sd_bus_request_name(bus_, service.c_str(), 0) < 0) return false;
    std::lock_guard lock(mutex_);
    services_[service] = std::make_shared<QueryHandler>(std::move(handler));
    return true;
}

void DbusDistributedCenter::stopServing(const std::string& service) {
    {
        std::lock_guard lock(mutex_);
        if (!services_.erase(service)) return;
    }
    if (bus_) sd_bus_release_name(bus_, service.c_str());
}

QueryResult DbusDistributedCenter::query(const std::string& service, const std::string& request, double timeout) {
    if (!bus_) return {QueryStatus::Failed, false, -ENOTCONN};
    {
        // Our own service: a blocking call to ourselves could never be answered.
        std::shared_ptr<QueryHandler> own;
        {
            std::lock_guard lock(mutex_);
            auto it = services_.find(service);
            if (it != services_.end()) own = it->second;
        }
        if (own) {
            auto answer = (*own)(request, static_cast<uint32_t>(geteuid()));
            return answer ? QueryResult{QueryStatus::Answered, *answer, 0}
                          : QueryResult{QueryStatus::NoAnswer, false, 0};
        }
    }
    uint64_t usec = timeout > 0 ? static_cast<uint64_t>(std::ceil(timeout * 1e6)) : 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(usec);

    // A connection of the query's own: the centre's connection is not turned
    // while the caller waits, so no observer runs inside a query.
    BusRef q;
    int r = sd_bus_open_user(&q.bus);
    if (r < 0) {
        q.bus = nullptr;
        return {QueryStatus::Failed, false, r};
    }

    // Whoever owns the name first gets it, so the owner is asked only when
    // the bus says it runs as this user; another user's process is not this
    // user's agent, and it is sent nothing.
    {
        // sd-bus refuses a destination that is not a bus name; the bus itself
        // would only say that nobody owns it.
        MessageRef probe;
        r = sd_bus_message_new_method_call(q.bus, &probe.m, service.c_str(), kQueryPath, kQueryInterface, kQueryMember);
        if (r < 0) return {QueryStatus::Failed, false, r};
    }
    MessageRef ownerCall, ownerReply, uidCall, uidReply;
    if ((r = newBusCall(q.bus, ownerCall, "GetNameOwner", service)) < 0) return {QueryStatus::Failed, false, r};
    if (auto failed = exchange(q.bus, ownerCall.m, kBusDriver, deadline, ownerReply)) return *failed;
    const char* unique = nullptr;
    if ((r = sd_bus_message_read(ownerReply.m, "s", &unique)) < 0) return {QueryStatus::Failed, false, r};
    const std::string owner = unique;
    if ((r = newBusCall(q.bus, uidCall, "GetConnectionUnixUser", owner)) < 0) return {QueryStatus::Failed, false, r};
    if (auto failed = exchange(q.bus, uidCall.m, kBusDriver, deadline, uidReply)) return *failed;
    uint32_t ownerUid = 0;
    if ((r = sd_bus_message_read(uidReply.m, "u", &ownerUid)) < 0) return {QueryStatus::Failed, false, r};
    if (ownerUid != geteuid()) return {QueryStatus::NoService, false, 0};

    // The question goes to that process by its unique name.
    MessageRef call, reply;
    r = sd_bus_message_new_method_call(q.bus, &call.m, owner.c_str(), kQueryPath, kQueryInterface, kQueryMember);
    if (r < 0) return {QueryStatus::Failed, false, r};
    if ((r = sd_bus_message_append(call.m, "ss", service.c_str(), request.c_str())) < 0)
        return {QueryStatus::Failed, false, r};
    if (auto failed = exchange(q.bus, call.m, owner, deadline, reply)) return *failed;
    int answered = 0, answer = 0;
    if ((r = sd_bus_message_read(reply.m, "bb", &answered, &answer)) < 0) return {QueryStatus::Failed, false, r};
    if (!answered) return {QueryStatus::NoAnswer, false, 0};
    return {QueryStatus::Answered, answer != 0, 0};
}

}  // namespace platform
