#pragma once
// The pane's main loop: the platform's run loop carried by Qt's event loop,
// so that the pane's timers, delayed performs, descriptor sources and work
// from other threads run between the window system's events.
//
// The bookkeeping is the shared loop agenda; one precise Qt timer wakes the
// loop for the next date, a queued call wakes it for new work, and a socket
// notifier per source watches descriptors. Prepare hooks run before Qt's
// loop blocks, as a connection with buffered input (the bus) needs.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/loop_agenda.h"
#include "platform/runtime/run_loop.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;

class QtRunLoop final : public platform::HookedRunLoop {
public:
    // The constructing thread is the main thread; a QCoreApplication must
    // exist already.
    explicit QtRunLoop(platform::Clock& clock);
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    platform::TimerId addTimer(std::optional<double> fireDate, std::optional<double> interval,
                               std::function<void()> fire) override;
    void setFireDate(platform::TimerId timer, std::optional<double> date) override;
    std::optional<double> fireDate(platform::TimerId timer) override;
    void invalidate(platform::TimerId timer) override;
    bool isValid(platform::TimerId timer) override;

    void performAfter(double delay, platform::PerformKey key, std::function<void()> work) override;
    void cancelPerform(const platform::PerformKey& key) override;
    void cancelPerforms(const void* target) override;
    bool hasPendingPerform(const platform::PerformKey& key) override;

    platform::SourceId addSource(int fd, short events, std::function<void(short revents)> ready) override;
    void setSourceEvents(platform::SourceId source, short events) override;
    void removeSource(platform::SourceId source) override;

    void post(std::function<void()> work) override;
    bool runSync(std::function<void()> work) override;
    bool isMainThread() override;

    void run() override;
    void runUntil(double date) override;
    void stop() override;
    bool stopped() override { return stopped_; }

    // Runs before Qt's loop waits.
    uint64_t addPrepareHook(PrepareHook hook) override;
    void removePrepareHook(uint64_t id) override;

private:
    // Asks for a pass on the main thread; coalesced until it runs.
    void wake();
    void pass();
    void beforeWait();
    // Arms the wake-up timer for the agenda's next date (or the hooks').
    void rearm(std::optional<int64_t> hookDate);
    // Makes the socket notifiers match the agenda's sources.
    void syncSources();
    void dispatch(platform::SourceId id, int fd, short revents);
    void runLoop(std::optional<int64_t> deadline);
    int64_t now();

    platform::Clock& clock_;
    std::thread::id main_;
    std::mutex mutex_;
    std::condition_variable syncDone_;
    platform::LoopAgenda agenda_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> passQueued_{false};
    // Receives the queued wake-ups; gone with the loop, so a late wake-up
    // from another thread is dropped by Qt.
    std::unique_ptr<QObject> context_;
    QTimer* timer_ = nullptr;  // owned by context_
    struct Watch {
        int fd = -1;
        short events = 0;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    std::map<platform::SourceId, Watch> watches_;
    std::map<uint64_t, std::shared_ptr<PrepareHook>> hooks_;
    uint64_t nextHook_ = 1;
    std::optional<int64_t> hookDate_;
    std::vector<QPointer<QEventLoop>> running_;
    QMetaObject::Connection aboutToBlock_;
};
