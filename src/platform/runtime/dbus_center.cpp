#include "platform/runtime/dbus_center.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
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

struct MessageRef {
    sd_bus_message* m = nullptr;
    ~MessageRef() { sd_bus_message_unref(m); }
};

}  // namespace

DbusDistributedCenter::DbusDistributedCenter(PollRunLoop& mainLoop) : loop_(mainLoop) {
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    std::string rule = std::string("type='signal',interface='") + kSignalInterface + "',member='" + kSignalMember + "'";
    if (sd_bus_add_match(bus_, &match_, rule.c_str(), &DbusDistributedCenter::onSignal, this) < 0 ||
        sd_bus_add_object(bus_, &object_, kQueryPath,
                          &DbusDistributedCenter::onQuery, this) < 0) {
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
    const char* destination = sd_bus_message_get_destination(m);
    std::shared_ptr<QueryHandler> handler;
    {
        std::lock_guard lock(self->mutex_);
        auto it = destination ? self->services_.find(destination) : self->services_.end();
        if (it != self->services_.end()) handler = it->second;
    }
    if (!handler)
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_OBJECT, "no such service");
    const char* request = nullptr;
    if (sd_bus_message_read(m, "s", &request) < 0)
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "request text expected");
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

bool DbusDistributedCenter::post(const std::string& name, const std::string& object, const Dictionary& userInfo,
                                 bool) {
    // One session bus: "all sessions" reaches no further than the user's own.
    if (!bus_) return false;
    auto bytes = serializePlist(Value(userInfo), PlistFormat::Binary);
    if (!bytes) return false;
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
            return answer ? QueryResult{QueryStatus::Answered, *answer, 0} : QueryResult{QueryStatus::NoAnswer, false, 0};
        }
    }
    MessageRef call, reply;
    int r = sd_bus_message_new_method_call(bus_, &call.m, service.c_str(), kQueryPath, kQueryInterface, kQueryMember);
    if (r < 0) return {QueryStatus::Failed, false, r};
    if ((r = sd_bus_message_append(call.m, "s", request.c_str())) < 0) return {QueryStatus::Failed, false, r};
    uint64_t usec = timeout > 0 ? static_cast<uint64_t>(std::ceil(timeout * 1e6)) : 1;
    sd_bus_error error = {nullptr, nullptr, 0};  // SD_BUS_ERROR_NULL is a C compound literal
    r = sd_bus_call(bus_, call.m, usec, &error, &reply.m);
    if (r < 0) {
        QueryStatus status = QueryStatus::Failed;
        if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
            sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER))
            status = QueryStatus::NoService;
        else if (r == -ETIMEDOUT || sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY) ||
                 sd_bus_error_has_name(&error, SD_BUS_ERROR_TIMEOUT))
            status = QueryStatus::TimedOut;
        sd_bus_error_free(&error);
        return {status, false, r};
    }
    sd_bus_error_free(&error);
    int answered = 0, answer = 0;
    if ((r = sd_bus_message_read(reply.m, "bb", &answered, &answer)) < 0) return {QueryStatus::Failed, false, r};
    if (!answered) return {QueryStatus::NoAnswer, false, 0};
    return {QueryStatus::Answered, answer != 0, 0};
}

}  // namespace platform
