/*
 * Carries simulated input and posted events through an ordered list of event taps to a list of
 * received events. Callers put events into one queue, and a drain posted on the run loop
 * dispatches them in order. Each event meets the matching taps one after another; a tap may change
 * it, drop it or insert others, and what survives goes past the hot keys into the received list.
 * Held keys and buttons are kept twice, as the hardware side sees them before the taps and as the
 * session sees them at the end. One non-recursive mutex guards the shared state and is released
 * before tap callbacks run.
 */
#include "sim/event_stream.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/hid/hid_system.h"
#include "platform/platform.h"

#include "sim/cursor.h"
#include "sim/hot_keys.h"

namespace sim {

using platform::Event;
using platform::TapLocation;

namespace {

// The modifier flags of the held modifier keys.
uint64_t heldFlags(const std::set<uint16_t>& keys) {
    // ORs the flags of each held key, so an empty set gives 0 and two keys sharing a flag give it
    // once.
    uint64_t flags = 0;
    for (uint16_t k : keys) flags |= platform::modifierKeyFlags(k);
    return flags;
}

// Records a key event of a modifier key in a set of held keys.
void trackModifier(std::set<uint16_t>& keys, const Event& e) {
    // A key without modifier flags leaves the set alone, so any key event can be passed in.
    const uint64_t f = platform::modifierKeyFlags(e.keyCode);
    if (!f) return;
    // Key-down and key-up types say the direction themselves. A flags-changed event does not, so
    // the key counts as down when the event's flags share a bit with the key's own flags; the low
    // 16 bits are masked out of that test.
    bool down = false;
    if (e.type == platform::kCGEventKeyDown)
        down = true;
    else if (e.type == platform::kCGEventFlagsChanged)
        down = (e.flags & f & ~uint64_t{0xFFFF}) != 0;
    else if (e.type != platform::kCGEventKeyUp)
        return;
    if (down)
        keys.insert(e.keyCode);
    else
        keys.erase(e.keyCode);
}

// Records a mouse press or release in a set of held buttons.
void trackButton(uint32_t& buttons, const Event& e) {
    // The set is a 32-bit mask, so button 2 is bit value 4. Numbers outside 0 to 31 are ignored
    // because shifting by them would be undefined.
    if (e.buttonNumber < 0 || e.buttonNumber >= 32) return;
    const uint32_t bit = uint32_t{1} << e.buttonNumber;
    if (platform::isMouseDownType(e.type)) buttons |= bit;
    if (platform::isMouseUpType(e.type)) buttons &= ~bit;
}

}  // namespace

// Shared ownership lets closures on the run loop and SimTap handles keep weak references, which do
// nothing once the stream is gone. The run loop, clock, workspace, cursor and hot keys are plain
// references and must outlive the core.
struct EventStream::Core : std::enable_shared_from_this<Core> {
    Core(platform::RunLoop& l, platform::Clock& c, platform::Workspace& w, Cursor& cu, HotKeys& h)
        : loop(l), clock(c), workspace(w), cursor(cu), hotKeys(h) {}

    struct Tap {
        uint64_t id = 0;
        TapLocation location = TapLocation::Session;
        platform::TapOptions options = platform::TapOptions::Default;
        uint64_t mask = 0;
        // Shared so that the copies of a Tap handed out by findTap and nextTapFor use the same
        // callable, and so that it stays alive when the tap is destroyed while its own callback
        // runs.
        std::shared_ptr<platform::TapCallback> callback;
        bool enabled = true;
        // A new tap is enabled but not scheduled, and nextTapFor passes it over until schedule is
        // called.
        bool scheduled = false;
    };
    struct Pending {
        Event event;
        Route route = Route::Input;
        TapLocation enter = TapLocation::Hid;
        uint64_t afterTap = 0;  // ThroughTap: the tap it was posted after
        uint32_t notice = 0;    // a tap-disabled notice for afterTap, not an event
    };
    // A callback running on the main thread, with what it posted through its
    // own proxy (those go on before the event it handles).
    struct Frame {
        // Lets postThroughTap find the running callback that a proxy belongs to.
        uint64_t tap;
        std::vector<Event> inserted;
    };

    platform::RunLoop& loop;
    platform::Clock& clock;
    platform::Workspace& workspace;
    Cursor& cursor;
    HotKeys& hotKeys;

    // Not recursive: methods that take it, such as enqueue, flags and findTap, must not be called
    // while it is held.
    mutable std::mutex m;
    std::vector<Tap> taps;  // in stream order
    uint64_t nextTap = 1;
    std::deque<Pending> queue;
    // True from the first enqueue until the drain takes the queue, so at most one drain is
    // waiting.
    bool drainPosted = false;
    std::vector<Received> received;
    // Points at Frame objects on the stack of dispatch and notify, so an entry is valid only
    // between its push and its pop.
    std::vector<Frame*> frames;  // main thread only

    uint64_t keyboardFlags = 0;
    // The hardware set changes before the taps see an event. The session set changes when a posted
    // event arrives, or at once in postKeyboardEvent.
    std::set<uint16_t> hidKeys, sessionKeys;
    // A press that a tap drops is therefore held in hidButtons but not in sessionButtons.
    uint32_t hidButtons = 0, sessionButtons = 0;
    bool secureInput = false;
    bool failTaps = false;
    bool failSources = false;
    double suppression = 0.25;

    // The window server's numbering of the hardware's clicks.
    struct Press {
        int64_t number = 0;
        int64_t clickState = 0;
        double time = 0;
        platform::Point at;
    };
    // Starts at 1 because an event number of 0 means that none was given.
    int64_t nextNumber = 1;
    // Entries stay after the release, since the next press is compared with the previous one to
    // find a double click.
    std::map<int64_t, Press> presses;  // by button number
    std::optional<int64_t> lastButton;

    // Under the lock; answers whether the caller must post a drain.
    bool enqueueLocked(Pending p) {
        // Three events queued before the loop runs answer true, false, false, and the single drain
        // takes all three.
        queue.push_back(std::move(p));
        if (drainPosted) return false;
        drainPosted = true;
        return true;
    }
    void enqueue(Pending p) {
        bool post;
        {
            std::lock_guard lock(m);
            post = enqueueLocked(std::move(p));
        }
        // Posted after the lock is released, so the run loop's code does not run under the mutex.
        if (post) postDrain();
    }
    void postDrain() {
        loop.post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->drain();
        });
    }

    void drain() {
        // The queue is swapped out and the flag cleared under one lock. Events that callbacks
        // enqueue during the batch land in the new queue and post a drain of their own, so the
        // batch does not change while it is walked.
        std::deque<Pending> batch;
        {
            std::lock_guard lock(m);
            drainPosted = false;
            batch.swap(queue);
        }
        // Notices share the queue with events, so a tap is disabled at its place in the order,
        // after the events queued before it.
        for (auto& p : batch) {
            if (p.notice)
                notify(p.afterTap, p.notice);
            else
                dispatch(p.event, p.route, p.enter, p.afterTap);
        }
    }

    std::optional<Tap> findTap(uint64_t id) {
        // Answers a copy, so the caller can run the callback without the lock.
        std::lock_guard lock(m);
        for (auto& t : taps)
            if (t.id == id) return t;
        return std::nullopt;
    }

    // The next tap that sees the type, after the tap `after` (0: from the
    // head of `enter`). A tap that went meanwhile leaves its place to the
    // next location.
    std::optional<Tap> nextTapFor(uint32_t type, TapLocation enter, uint64_t after) {
        // The list is searched afresh at each step because callbacks may create or destroy taps
        // between two steps.
        std::lock_guard lock(m);
        size_t i = 0;
        auto here = std::find_if(taps.begin(), taps.end(), [&](const Tap& t) { return after && t.id == after; });
        if (here != taps.end()) {
            // While the previous tap still exists, the search goes on right behind it and enter
            // plays no part. If it is gone, the loop below skips its whole location; with after 0
            // it skips only the locations before enter.
            i = static_cast<size_t>(here - taps.begin()) + 1;
        } else {
            while (i < taps.size() && (after ? taps[i].location <= enter : taps[i].location < enter)) ++i;
        }
        for (; i < taps.size(); ++i) {
            const Tap& t = taps[i];
            if (t.enabled && t.scheduled && (t.mask & platform::eventMaskBit(type))) return t;
        }
        return std::nullopt;
    }

    void dispatch(Event e, Route route, TapLocation enter, uint64_t after) {
        // The cursor moves before any tap runs, so it follows the event even when a tap drops it,
        // and a location changed by a tap does not move it again.
        if (platform::isMouseType(e.type)) cursor.moveTo(e.location);
        // Only hardware input gets click numbers and changes the hardware state, and it does so
        // before the taps, which therefore see the numbered event. The double-click time is read
        // before locking, to keep the HID system call outside the mutex.
        if (route == Route::Input) {
            const double doubleClick = doubleClickTime();
            std::lock_guard lock(m);
            numberClick(e, doubleClick);
            trackButton(hidButtons, e);
            trackModifier(hidKeys, e);
        }
        while (auto tap = nextTapFor(e.type, enter, after)) {
            Frame frame{tap->id, {}};
            frames.push_back(&frame);
            // The callback works on a copy, so changes by a listen-only tap can be thrown away.
            Event changed = e;
            bool keep = (*tap->callback)(platform::TapProxy{tap->id}, e.type, changed);
            frames.pop_back();
            const bool listenOnly = tap->options == platform::TapOptions::ListenOnly;
            // Inserted events start behind this tap and run to their end before the handled event
            // goes on. They go on even when the tap drops the handled event.
            for (auto& inserted : frame.inserted) dispatch(inserted, Route::ThroughTap, tap->location, tap->id);
            if (listenOnly) keep = true;
            // A dropped event does not reach arrive, so it is neither recorded nor counted in the
            // session state.
            if (!keep) return;
            if (!listenOnly) e = changed;
            // Kept together with the tap's id, so nextTapFor can move on to the next location if
            // this tap was destroyed meanwhile.
            enter = tap->location;
            after = tap->id;
        }
        arrive(e, route);
    }

    static double doubleClickTime() {
        // Half a second applies when no HID system is installed. Otherwise a handle is opened for
        // this one question and closed again.
        if (!platform::installed().hidSystem) return 0.5;
        auto& hid = platform::hidSystem();
        const platform::HidSystemHandle h = hid.open();
        const double t = hid.clickTime(h);
        if (h) hid.close(h);
        return t;
    }

    // Under the lock. A press of the hardware gets the next event number and
    // counts as the next click of a series when it follows a press of the
    // same button within the double-click time, within 3 pixels; its drags
    // and its release carry the press's number and click state. Numbers and
    // states the test gave stay.
    void numberClick(Event& e, double doubleClick) {
        const bool drag = e.type == platform::kCGEventLeftMouseDragged ||
                          e.type == platform::kCGEventRightMouseDragged ||
                          e.type == platform::kCGEventOtherMouseDragged;
        if (!platform::isMouseDownType(e.type) && !platform::isMouseUpType(e.type) && !drag) return;
        const double now = clock.uptime();
        if (platform::isMouseDownType(e.type)) {
            Press p;
            // A number given by the test is kept and does not use up one from the counter.
            p.number = e.eventNumber ? e.eventNumber : nextNumber++;
            p.clickState = 1;
            auto previous = presses.find(e.buttonNumber);
            // With a double-click time of 0.5, presses at 1.0, 1.3 and 1.6 on one spot get click
            // states 1, 2 and 3, as each is compared with the press just before it. A press of
            // another button in between breaks the series, because lastButton no longer matches.
            if (previous != presses.end() && lastButton == e.buttonNumber &&
                now - previous->second.time < doubleClick && std::abs(e.location.x - previous->second.at.x) <= 3 &&
                std::abs(e.location.y - previous->second.at.y) <= 3)
                p.clickState = previous->second.clickState + 1;
            // Only states above 1 count as given; 0 and 1 are replaced by the computed state.
            if (e.clickState > 1) p.clickState = e.clickState;
            p.time = now;
            p.at = e.location;
            presses[e.buttonNumber] = p;
            lastButton = e.buttonNumber;
            e.eventNumber = p.number;
            e.clickState = p.clickState;
            return;
        }
        // A drag or release without a recorded press of its button stays as it came.
        auto press = presses.find(e.buttonNumber);
        if (press == presses.end()) return;
        if (!e.eventNumber) e.eventNumber = press->second.number;
        if (e.clickState <= 1) e.clickState = press->second.clickState;
    }

    // The window server's end of the stream.
    void arrive(const Event& e, Route route) {
        const double now = clock.uptime();
        // Asked before locking. A consumed event ends here and changes neither the session state
        // nor the received list.
        if (hotKeys.consume(e, now)) return;
        auto front = workspace.frontmostApplication();
        std::lock_guard lock(m);
        trackButton(sessionButtons, e);
        // Modifiers of hardware input are already in hidKeys, which flags merges into the combined
        // state.
        if (route != Route::Input) trackModifier(sessionKeys, e);
        // The process id is 0 when no application is frontmost.
        received.push_back({e, route, front ? front->pid : 0, now});
    }

    // Disables the tap first and then calls it, so the callback can enable itself again. The
    // notice goes to this tap alone and the callback's answer is ignored, but events it posts
    // through its proxy travel on from its place.
    void notify(uint64_t tapId, uint32_t notice) {
        {
            std::lock_guard lock(m);
            for (auto& t : taps)
                if (t.id == tapId) t.enabled = false;
        }
        auto tap = findTap(tapId);
        if (!tap) return;
        Event e;
        e.type = notice;
        e.timestamp = clock.machineTime();
        Frame frame{tap->id, {}};
        frames.push_back(&frame);
        (*tap->callback)(platform::TapProxy{tap->id}, notice, e);
        frames.pop_back();
        for (auto& inserted : frame.inserted) dispatch(inserted, Route::ThroughTap, tap->location, tap->id);
    }

    uint64_t flags(platform::SourceState state) {
        // Takes the lock itself, so callers must have released it.
        std::lock_guard lock(m);
        switch (state) {
            case platform::SourceState::Private: return 0;
            case platform::SourceState::HidSystem: return keyboardFlags | heldFlags(hidKeys);
            case platform::SourceState::CombinedSession:
                return keyboardFlags | heldFlags(hidKeys) | heldFlags(sessionKeys);
        }
        return 0;
    }
};

namespace {

// The product's handle on a tap, tied to it by id. Once the stream is gone its calls have no
// effect and isEnabled answers false.
class SimTap final : public platform::EventTap {
public:
    SimTap(std::weak_ptr<EventStream::Core> core, uint64_t id) : core_(std::move(core)), id_(id) {}
    // Destroying the handle removes the tap from the stream, which is allowed inside the tap's own
    // callback because the lock is not held there.
    ~SimTap() override {
        if (auto c = core_.lock()) {
            std::lock_guard lock(c->m);
            std::erase_if(c->taps, [&](const auto& t) { return t.id == id_; });
        }
    }
    void schedule() override {
        set([](auto& t) { t.scheduled = true; });
    }
    void unschedule() override {
        set([](auto& t) { t.scheduled = false; });
    }
    void setEnabled(bool enabled) override {
        set([&](auto& t) { t.enabled = enabled; });
    }
    bool isEnabled() override {
        bool on = false;
        set([&](auto& t) { on = t.enabled; });
        return on;
    }
    platform::TapProxy proxy() override { return {id_}; }

private:
    // Runs the function under the lock, so it may only touch the tap's fields.
    template <class F>
    void set(F&& f) {
        if (auto c = core_.lock()) {
            std::lock_guard lock(c->m);
            for (auto& t : c->taps)
                if (t.id == id_) f(t);
        }
    }
    std::weak_ptr<EventStream::Core> core_;
    uint64_t id_;
};

}  // namespace

EventStream::EventStream(platform::RunLoop& loop, platform::Clock& clock, platform::Workspace& workspace,
                         Cursor& cursor, HotKeys& hotKeys)
    : core_(std::make_shared<Core>(loop, clock, workspace, cursor, hotKeys)) {}

EventStream::~EventStream() = default;

std::unique_ptr<platform::EventTap> EventStream::createTap(TapLocation location, platform::TapPlacement placement,
                                                           platform::TapOptions options, uint64_t mask,
                                                           platform::TapCallback callback) {
    std::lock_guard lock(core_->m);
    // An empty callback is refused like a forced failure, since dispatch calls it unchecked.
    if (core_->failTaps || !callback) return nullptr;
    Core::Tap t;
    t.id = core_->nextTap++;
    t.location = location;
    t.options = options;
    t.mask = mask;
    t.callback = std::make_shared<platform::TapCallback>(std::move(callback));
    auto& taps = core_->taps;
    // Head insertion goes before the location's taps, tail after them.
    auto at = placement == platform::TapPlacement::HeadInsert
                  ? std::find_if(taps.begin(), taps.end(), [&](const Core::Tap& x) { return x.location >= location; })
                  : std::find_if(taps.begin(), taps.end(), [&](const Core::Tap& x) { return x.location > location; });
    // With taps at locations 0, 1, 1, a new one at 1 goes to index 1 for head insertion and to
    // index 3 for tail. This keeps the list sorted by location, which nextTapFor relies on.
    taps.insert(at, t);
    return std::make_unique<SimTap>(core_, t.id);
}

std::unique_ptr<platform::EventSource> EventStream::createSource(platform::SourceState state) {
    std::lock_guard lock(core_->m);
    if (core_->failSources) return nullptr;
    return std::make_unique<platform::EventSource>(state);
}

void EventStream::post(TapLocation location, const Event& event) {
    // The event enters at the given location and passes over taps at earlier ones. Every location
    // other than Hid is recorded with the Session route.
    core_->enqueue({event, location == TapLocation::Hid ? Route::Hid : Route::Session, location, 0, 0});
}

void EventStream::postThroughTap(platform::TapProxy proxy, const Event& event) {
    if (!proxy) return;
    // frames is read without the lock, so only the main thread may look at it. The search runs
    // from the newest entry, so the innermost running callback of the tap receives the event.
    if (core_->loop.isMainThread()) {
        for (auto it = core_->frames.rbegin(); it != core_->frames.rend(); ++it) {
            if ((*it)->tap == proxy.tap) {
                (*it)->inserted.push_back(event);
                return;
            }
        }
    }
    bool postDrain = false;
    {
        std::lock_guard lock(core_->m);
        auto t = std::find_if(core_->taps.begin(), core_->taps.end(),
                              [&](const Core::Tap& x) { return x.id == proxy.tap; });
        // An event for a tap that no longer exists is dropped.
        if (t == core_->taps.end()) return;
        // The lock is already held here, so enqueue would deadlock; the drain is posted after the
        // block instead.
        postDrain = core_->enqueueLocked({event, Route::ThroughTap, t->location, proxy.tap, 0});
    }
    if (postDrain) core_->postDrain();
}

int EventStream::postKeyboardEvent(uint16_t, uint16_t keyCode, bool keyDown) {
    Event e = platform::makeKeyboardEvent(keyCode, keyDown);
    {
        // The global call changes the session's state at once, so the next
        // call's flags already include this key.
        std::lock_guard lock(core_->m);
        if (platform::modifierKeyFlags(keyCode)) {
            if (keyDown)
                core_->sessionKeys.insert(keyCode);
            else
                core_->sessionKeys.erase(keyCode);
            e.type = platform::kCGEventFlagsChanged;
        }
    }
    // Read after the block above, because flags locks the mutex again. After a Shift press, the
    // next letter's event carries the Shift flag. The modifier's own event needs these flags too,
    // since trackModifier reads its direction from them on arrival.
    e.flags |= core_->flags(platform::SourceState::CombinedSession);
    core_->enqueue({e, Route::Keyboard, TapLocation::Hid, 0, 0});
    return platform::kCGErrorSuccess;
}

uint64_t EventStream::flagsState(platform::SourceState state) { return core_->flags(state); }

bool EventStream::buttonState(platform::SourceState state, uint32_t button) {
    // Keeps the shift below within 32 bits.
    if (button >= 32) return false;
    std::lock_guard lock(core_->m);
    const uint32_t bit = uint32_t{1} << button;
    switch (state) {
        case platform::SourceState::Private: return false;
        case platform::SourceState::HidSystem: return core_->hidButtons & bit;
        case platform::SourceState::CombinedSession: return core_->sessionButtons & bit;
    }
    return false;
}

void EventStream::setLocalEventsSuppressionInterval(double seconds) {
    std::lock_guard lock(core_->m);
    core_->suppression = seconds;
}

bool EventStream::secureEventInputEnabled() {
    std::lock_guard lock(core_->m);
    return core_->secureInput;
}

void EventStream::inject(Event event, std::optional<uint64_t> timestamp) {
    // Without a given time stamp the event carries the time of this call, not of its later
    // delivery.
    event.timestamp = timestamp ? *timestamp : core_->clock.machineTime();
    core_->enqueue({event, Route::Input, TapLocation::Hid, 0, 0});
}

void EventStream::injectAfter(double delay, Event event, std::optional<uint64_t> timestamp) {
    // The default time stamp is taken when the timer fires, not when the event was scheduled. If
    // the stream is gone by then, nothing happens.
    core_->loop.addTimerAfter(delay, [weak = std::weak_ptr<Core>(core_), event, timestamp] {
        auto c = weak.lock();
        if (!c) return;
        Event e = event;
        e.timestamp = timestamp ? *timestamp : c->clock.machineTime();
        c->enqueue({e, Route::Input, TapLocation::Hid, 0, 0});
    });
}

void EventStream::injectWithReport(double delay, std::function<void()> sendReport, Event event) {
    injectWithReport(delay, std::move(sendReport), [event] { return std::vector<Event>{event}; });
}

void EventStream::injectWithReport(double delay, std::function<void()> sendReport,
                                   std::function<std::vector<Event>()> makeEvents) {
    core_->loop.addTimerAfter(delay, [weak = std::weak_ptr<Core>(core_), sendReport, makeEvents] {
        auto c = weak.lock();
        if (!c) return;
        // The report goes first, so makeEvents can build its events from whatever the report has
        // changed. Either function may be empty.
        if (sendReport) sendReport();
        std::vector<Event> made = makeEvents ? makeEvents() : std::vector<Event>{};
        // All events made for one report share a single time stamp.
        const uint64_t now = c->clock.machineTime();
        for (auto& e : made) e.timestamp = now;
        // The report's callbacks were handed to the main loop just now; the
        // events join the stream after them.
        c->loop.post([weak, made = std::move(made)] {
            if (auto c2 = weak.lock())
                for (const auto& e : made) c2->enqueue({e, Route::Input, TapLocation::Hid, 0, 0});
        });
    });
}

std::vector<Received> EventStream::received() const {
    std::lock_guard lock(core_->m);
    return core_->received;
}

void EventStream::clearReceived() {
    std::lock_guard lock(core_->m);
    core_->received.clear();
}

void EventStream::disableTap(platform::TapProxy tap, uint32_t notice) {
    bool postDrain = false;
    {
        std::lock_guard lock(core_->m);
        auto t = std::find_if(core_->taps.begin(), core_->taps.end(),
                              [&](const Core::Tap& x) { return x.id == tap.tap; });
        if (t == core_->taps.end()) return;
        // Only queued here: the tap stays enabled until the drain reaches the notice, so events
        // queued earlier still reach it. The notice must not be 0, which drain takes for an
        // ordinary event.
        postDrain = core_->enqueueLocked({Event{}, Route::Input, t->location, tap.tap, notice});
    }
    if (postDrain) core_->postDrain();
}

void EventStream::reenableTap(platform::TapProxy tap) {
    // Takes effect at once, unlike disableTap, so a notice still in the queue disables the tap
    // again.
    std::lock_guard lock(core_->m);
    for (auto& t : core_->taps)
        if (t.id == tap.tap) t.enabled = true;
}

size_t EventStream::taps() const {
    std::lock_guard lock(core_->m);
    // Counts disabled and unscheduled taps too.
    return core_->taps.size();
}

void EventStream::setSecureEventInput(bool on) {
    std::lock_guard lock(core_->m);
    core_->secureInput = on;
}

void EventStream::setKeyboardFlags(uint64_t flags) {
    std::lock_guard lock(core_->m);
    // Replaces the earlier value; flags adds the held keys to it for the hardware and combined
    // states.
    core_->keyboardFlags = flags;
}

void EventStream::failTapCreation(bool fail) {
    std::lock_guard lock(core_->m);
    // Affects later createTap calls only; existing taps keep working.
    core_->failTaps = fail;
}

void EventStream::failSourceCreation(bool fail) {
    std::lock_guard lock(core_->m);
    core_->failSources = fail;
}

double EventStream::localEventsSuppressionInterval() const {
    std::lock_guard lock(core_->m);
    return core_->suppression;
}

}  // namespace sim
