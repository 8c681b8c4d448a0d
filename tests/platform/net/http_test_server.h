#pragma once
// HTTP servers on 127.0.0.1 inside the test's own process, for the tests of
// HTTP clients: one that records every request and answers it (at once, or
// late: only once the test opens the gate), one that accepts connections and
// never answers, and a port where nothing listens.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// A socket bound to a free port of 127.0.0.1; with listening, connections
// wait in its backlog unanswered, without it they are refused.
class BoundPort {
public:
    explicit BoundPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || (listening && ::listen(fd_, 16) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
    }
    ~BoundPort() { ::close(fd_); }
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

class HttpTestServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        // Answered only once the test opens the gate (or the test ends).
        bool late = false;
    };

    HttpTestServer() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            targets_.push_back(request.target);
            const Reply reply = reply_;
            // A bound on the wait, so a client that never gives up fails its
            // test instead of hanging it.
            if (reply.late) gateCv_.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen_; });
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) std::abort();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    ~HttpTestServer() {
        openGate();
        // stop() only reaches a server whose loop has begun.
        while (!server_.is_running()) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void answer(Reply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    void openGate() {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
        gateCv_.notify_all();
    }
    // The target (path and query, as sent) of every request so far, in order.
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable gateCv_;
    bool gateOpen_ = false;
    Reply reply_;
    std::vector<std::string> targets_;
};

}  // namespace qvtest
