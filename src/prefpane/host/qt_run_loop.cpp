/*
 * Runs the agenda's timers, performs, posted work and descriptor sources inside Qt's event loop. A
 * change that may bring work forward calls wake, which queues one pass on the main thread; pass
 * runs what is due, then matches the notifiers to the sources and arms the single timer, whose
 * timeout starts another pass. Just before Qt blocks, beforeWait asks the hooks and does the same
 * matching and arming. mutex_ guards the agenda, the hooks and the removal of context_, while
 * watches_ and hookDate_ are used without it on the main thread.
 */
#include "prefpane/host/qt_run_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <climits>

using platform::nanosToSeconds;
using platform::secondsToNanos;

QtRunLoop::QtRunLoop(platform::Clock& clock)
    : clock_(clock), main_(std::this_thread::get_id()), context_(std::make_unique<QObject>()) {
    timer_ = new QTimer(context_.get());
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { pass(); });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(),
                                         [this] { beforeWait(); });
}

QtRunLoop::~QtRunLoop() {
    stop();
    QObject::disconnect(aboutToBlock_);
    watches_.clear();
    std::lock_guard lock(mutex_);
    // Destroying the receiver also discards the calls still queued for it, whose lambdas hold this
    // object's address.
    context_.reset();
}

int64_t QtRunLoop::now() { return secondsToNanos(clock_.uptime()); }

void QtRunLoop::wake() {
    // One queued pass serves every caller until it starts. Callers must not hold mutex_, which is
    // not recursive and is locked below.
    if (passQueued_.exchange(true)) return;
    // Under the lock: the destructor drops the context under it too.
    std::lock_guard lock(mutex_);
    if (!context_) return;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            // Cleared before the pass, so work arriving while it runs queues another pass instead
            // of being missed.
            passQueued_ = false;
            pass();
        },
        Qt::QueuedConnection);
}

platform::TimerId QtRunLoop::addTimer(std::optional<double> fireDate, std::optional<double> interval,
                                      std::function<void()> fire) {
    std::optional<int64_t> date, step;
    if (fireDate) date = secondsToNanos(*fireDate);
    // An interval that is zero, negative or kNever becomes a step of 0, which stays distinct from
    // no interval at all.
    if (interval) step = (*interval > 0 && *interval != platform::kNever) ? secondsToNanos(*interval) : 0;
    platform::TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = agenda_.addTimer(date, step, std::move(fire));
    }
    wake();
    return id;
}

void QtRunLoop::setFireDate(platform::TimerId timer, std::optional<double> date) {
    {
        std::lock_guard lock(mutex_);
        agenda_.setFireDate(timer, date ? std::optional(secondsToNanos(*date)) : std::nullopt);
    }
    wake();
}

std::optional<double> QtRunLoop::fireDate(platform::TimerId timer) {
    std::lock_guard lock(mutex_);
    auto d = agenda_.fireDate(timer);
    return d ? std::optional(nanosToSeconds(*d)) : std::nullopt;
}

void QtRunLoop::invalidate(platform::TimerId timer) {
    // No wake is needed: at worst the Qt timer still fires for the old date, and that pass arms
    // the next one.
    std::lock_guard lock(mutex_);
    agenda_.invalidate(timer);
}

bool QtRunLoop::isValid(platform::TimerId timer) {
    std::lock_guard lock(mutex_);
    return agenda_.isValid(timer);
}

void QtRunLoop::performAfter(double delay, platform::PerformKey key, std::function<void()> work) {
    const int64_t date = now() + secondsToNanos(delay > 0 ? delay : 0);
    {
        std::lock_guard lock(mutex_);
        agenda_.performAt(date, std::move(key), std::move(work));
    }
    wake();
}

void QtRunLoop::cancelPerform(const platform::PerformKey& key) {
    std::lock_guard lock(mutex_);
    agenda_.cancelPerform(key);
}

void QtRunLoop::cancelPerforms(const void* target) {
    std::lock_guard lock(mutex_);
    agenda_.cancelPerforms(target);
}

bool QtRunLoop::hasPendingPerform(const platform::PerformKey& key) {
    std::lock_guard lock(mutex_);
    return agenda_.hasPendingPerform(key);
}

platform::SourceId QtRunLoop::addSource(int fd, short events, std::function<void(short revents)> ready) {
    platform::SourceId id;
    {
        std::lock_guard lock(mutex_);
        id = agenda_.addSource(fd, events, std::move(ready));
    }
    wake();
    return id;
}

void QtRunLoop::setSourceEvents(platform::SourceId source, short events) {
    {
        std::lock_guard lock(mutex_);
        agenda_.setSourceEvents(source, events);
    }
    // Qt notifiers may be touched only on their own thread, so another thread asks for a pass,
    // which syncs them.
    if (isMainThread())
        syncSources();
    else
        wake();
}

void QtRunLoop::removeSource(platform::SourceId source) {
    {
        std::lock_guard lock(mutex_);
        agenda_.removeSource(source);
    }
    // On the main thread the notifiers are already off when this returns, before the caller can
    // close the descriptor.
    if (isMainThread())
        syncSources();
    else
        wake();
}

void QtRunLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock under which stop sets it, so no work can slip in after stop
        // has taken the posted work out.
        if (stopped_) return;
        agenda_.post(std::move(work));
    }
    wake();
}

bool QtRunLoop::runSync(std::function<void()> work) {
    // Waiting here on the main thread would block the very thread that has to do the work.
    if (isMainThread()) {
        work();
        return true;
    }
    return platform::runSyncOnLoop(
        agenda_, mutex_, syncDone_, stopped_, [this] { wake(); }, work);
}

bool QtRunLoop::isMainThread() { return std::this_thread::get_id() == main_; }

void QtRunLoop::pass() {
    if (stopped_) return;
    {
        // The agenda is given the lock itself so that it can be released around callbacks, which
        // may call methods here that take mutex_.
        std::unique_lock lock(mutex_);
        agenda_.runPass(
            lock, [this] { return now(); }, stopped_);
    }
    // A callback may have stopped the loop; the timer must then not be armed again.
    if (stopped_) return;
    syncSources();
    rearm(hookDate_);
}

void QtRunLoop::beforeWait() {
    if (stopped_) return;
    std::vector<std::shared_ptr<PrepareHook>> hooks;
    {
        std::lock_guard lock(mutex_);
        // Copied pointers let the hooks run without the lock, so a hook may add or remove hooks;
        // one removed meanwhile stays alive for this round.
        for (auto& [id, h] : hooks_) hooks.push_back(h);
    }
    std::optional<int64_t> wakeAt;
    for (auto& h : hooks) {
        if (auto d = (*h)()) {
            const int64_t n = secondsToNanos(*d);
            if (!wakeAt || n < *wakeAt) wakeAt = n;
        }
    }
    // Kept for pass, which re-arms without asking the hooks again and would otherwise lose their
    // date.
    hookDate_ = wakeAt;
    syncSources();
    rearm(hookDate_);
}

void QtRunLoop::rearm(std::optional<int64_t> hookDate) {
    std::optional<int64_t> next;
    bool posted;
    {
        std::lock_guard lock(mutex_);
        next = agenda_.nextDate();
        posted = agenda_.hasPosted();
    }
    // Posted work has no date for the timer to wait for, so it gets a pass of its own.
    if (posted) wake();
    if (hookDate && (!next || *hookDate < *next)) next = hookDate;
    if (!next || !timer_) {
        if (timer_) timer_->stop();
        return;
    }
    // A wait of 1,200,000 ns gives 2,199,999 / 1,000,000 = 2 ms, and an overdue date gives 0. A
    // wait beyond INT_MAX ms is cut short; the pass it wakes simply arms again.
    const int64_t wait = *next - now();
    // Rounded up, so a timer is never found not yet due when Qt wakes us.
    const int ms = wait <= 0 ? 0 : static_cast<int>(std::min<int64_t>((wait + 999999) / 1000000, INT_MAX));
    timer_->start(ms);
}

void QtRunLoop::syncSources() {
    std::vector<platform::SourceId> ids;
    std::vector<pollfd> entries;
    {
        std::lock_guard lock(mutex_);
        entries = agenda_.pollEntries(ids);
    }
    // A notifier may be the sender whose signal is being delivered: it goes
    // later, never here.
    auto retire = [](std::unique_ptr<QSocketNotifier>& n) {
        if (!n) return;
        n->setEnabled(false);
        n.release()->deleteLater();
    };
    // Watches still wanted move from watches_ to kept, so what remains in watches_ has lost its
    // source or changed descriptor and is retired.
    std::map<platform::SourceId, Watch> kept;
    for (size_t i = 0; i < ids.size(); ++i) {
        const platform::SourceId id = ids[i];
        const int fd = entries[i].fd;
        Watch w;
        // The descriptor must match too, because an existing notifier watches the old one and its
        // lambda has captured it.
        if (auto it = watches_.find(id); it != watches_.end() && it->second.fd == fd) {
            w = std::move(it->second);
            watches_.erase(it);
        }
        w.fd = fd;
        w.events = entries[i].events;
        auto ensure = [&](std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type, short revents, bool on) {
            if (!on) {
                if (n) n->setEnabled(false);
                return;
            }
            if (!n) {
                n = std::make_unique<QSocketNotifier>(fd, type);
                QObject::connect(n.get(), &QSocketNotifier::activated, context_.get(),
                                 [this, id, fd, revents] { dispatch(id, fd, revents); });
            }
            n->setEnabled(true);
        };
        ensure(w.read, QSocketNotifier::Read, POLLIN, (w.events & POLLIN) != 0);
        ensure(w.write, QSocketNotifier::Write, POLLOUT, (w.events & POLLOUT) != 0);
        kept.emplace(id, std::move(w));
    }
    for (auto& [id, w] : watches_) {
        retire(w.read);
        retire(w.write);
    }
    watches_ = std::move(kept);
}

void QtRunLoop::dispatch(platform::SourceId id, int fd, short revents) {
    if (stopped_) return;
    {
        std::unique_lock lock(mutex_);
        std::vector<platform::SourceId> ids{id};
        // Presents the notifier's signal as a poll result of one entry; a readable descriptor
        // arrives as POLLIN alone.
        std::vector<pollfd> entries{pollfd{fd, revents, revents}};
        agenda_.dispatchSources(lock, ids, entries);
    }
    // What the callback armed or posted, and its changes to the sources.
    wake();
}

void QtRunLoop::runLoop(std::optional<int64_t> deadline) {
    if (stopped_) return;
    QEventLoop loop;
    running_.push_back(&loop);
    QTimer end;
    if (deadline) {
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&end, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
        const int64_t wait = *deadline - now();
        if (wait <= 0) {
            running_.pop_back();
            return;
        }
        end.start(static_cast<int>(std::min<int64_t>((wait + 999999) / 1000000, INT_MAX)));
    }
    wake();
    loop.exec();
    std::erase(running_, QPointer<QEventLoop>(&loop));
}

void QtRunLoop::run() { runLoop(std::nullopt); }

void QtRunLoop::runUntil(double date) { runLoop(secondsToNanos(date)); }

void QtRunLoop::stop() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Taken under the lock but destroyed after it is released, since the work's captures may
        // call back into this loop as they die.
        dropped = agenda_.takePosted();
        syncDone_.notify_all();
        // Another thread must not touch the timer or the loops directly. The queued call also
        // reaches a loop that has not yet entered exec, where a direct quit would have no effect.
        if (context_)
            QMetaObject::invokeMethod(
                context_.get(),
                [this] {
                    if (timer_) timer_->stop();
                    for (auto& loop : running_)
                        if (loop) loop->quit();
                },
                Qt::QueuedConnection);
    }
    if (isMainThread()) {
        if (timer_) timer_->stop();
        for (auto& loop : running_)
            if (loop) loop->quit();
    }
}

uint64_t QtRunLoop::addPrepareHook(PrepareHook hook) {
    std::lock_guard lock(mutex_);
    const uint64_t id = nextHook_++;
    hooks_[id] = std::make_shared<PrepareHook>(std::move(hook));
    return id;
}

void QtRunLoop::removePrepareHook(uint64_t id) {
    // A round of hooks already under way holds its own copies, so the hook may still run once
    // after this.
    std::lock_guard lock(mutex_);
    hooks_.erase(id);
}
