#pragma once
// The user session's event stream: input enters at the head, passes every
// event tap in order and reaches the frontmost application, unless a tap drops
// it. A tap's callback may keep, rewrite or drop each event it sees.
//
// Posting rules the agent relies on:
// - post() puts a copy into the stream at the tap location's head, later (on
//   the main run loop); every tap there sees it again, the poster's own tap
//   included. The timestamp stays as the poster set it, 0 included.
// - postThroughTap() inserts a copy right after the tap the proxy names;
//   that tap does not see it again. Called from the tap's callback, the copy
//   goes on before the event the callback is handling.
// - Events and their copies are values: the poster may change its event
//   right after posting.
//
// Taps and their callbacks live on the main thread; posting and the state
// queries are safe from any thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/events/event.h"

namespace platform {

// Window-server status values (CGError).
inline constexpr int kCGErrorSuccess = 0;
inline constexpr int kCGErrorFailure = 1000;
inline constexpr int kCGErrorIllegalArgument = 1001;
inline constexpr int kCGErrorCannotComplete = 1004;

// Where a tap sits, or where a post enters: the HID level comes before the
// session level, which comes before the annotated session.
enum class TapLocation { Hid, Session, AnnotatedSession };
enum class TapPlacement { HeadInsert, TailAppend };
// A listen-only tap sees events but cannot change or drop them.
enum class TapOptions { Default, ListenOnly };

// Names the tap a callback runs for; false for none.
struct TapProxy {
    uint64_t tap = 0;
    explicit operator bool() const { return tap != 0; }
    friend bool operator==(const TapProxy&, const TapProxy&) = default;
};

// Answers true to let the event on (as the callback left it), false to drop
// it. For the two tap-disabled notices the answer and the event are ignored.
using TapCallback = std::function<bool(TapProxy proxy, uint32_t type, Event& event)>;

// One tap; destroying it removes it from the stream.
class EventTap {
public:
    virtual ~EventTap() = default;
    // A new tap is enabled, but it sees events only while it is scheduled on
    // the main run loop.
    virtual void schedule() = 0;
    virtual void unschedule() = 0;
    // The system disables a tap whose callback keeps it waiting (notice
    // kCGEventTapDisabledByTimeout) or when the user's secure input asks it
    // to (kCGEventTapDisabledByUserInput); events pass it while disabled.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
    virtual TapProxy proxy() = 0;
};

// Which state a source keeps, or which state a query reads: the HID system's
// (the hardware's), the session's (everything posted included), or a private
// one of the source alone.
enum class SourceState : int32_t { Private = -1, CombinedSession = 0, HidSystem = 1 };

// An event source: the origin that synthetic events are made from.
class EventSource {
public:
    explicit EventSource(SourceState state) : state_(state) {}

    SourceState state() const { return state_; }
    // 0: the system's current keyboard type.
    void setKeyboardType(uint32_t type) { keyboardType_ = type; }
    uint32_t keyboardType() const { return keyboardType_; }
    // Seconds during which hardware input is held back after a post of this
    // source (the system's default is 0.25).
    void setLocalEventsSuppressionInterval(double seconds) { suppression_ = seconds; }
    double localEventsSuppressionInterval() const { return suppression_; }

    // Events made from this source: as the makers of event.h, key events
    // carrying this source's keyboard type.
    Event keyboardEvent(uint16_t keyCode, bool keyDown) const {
        return makeKeyboardEvent(keyCode, keyDown, keyboardType_);
    }
    Event mouseEvent(uint32_t type, Point location, int64_t button) const {
        return makeMouseEvent(type, location, button);
    }
    Event scrollWheelEvent(ScrollUnit unit, int wheelCount, int32_t wheel1, int32_t wheel2 = 0,
                           int32_t wheel3 = 0) const {
        return makeScrollWheelEvent(unit, wheelCount, wheel1, wheel2, wheel3);
    }

private:
    SourceState state_;
    uint32_t keyboardType_ = 0;
    double suppression_ = 0.25;
};

class EventStream {
public:
    virtual ~EventStream() = default;

    // A tap for the event types of the mask (eventMaskBit); none when the
    // session refuses it (the process may not watch input).
    virtual std::unique_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                                uint64_t mask, TapCallback callback) = 0;
    // A source of the state; none when it cannot be made.
    virtual std::unique_ptr<EventSource> createSource(SourceState state) = 0;

    virtual void post(TapLocation location, const Event& event) = 0;
    // A proxy of no tap (or of a removed one) posts nothing.
    virtual void postThroughTap(TapProxy proxy, const Event& event) = 0;
    // The system's global keyboard call: a key event of the key code as if
    // typed, entering at the HID level. A CGError.
    [[nodiscard]] virtual int postKeyboardEvent(uint16_t charCode, uint16_t keyCode, bool keyDown) = 0;

    // The modifier flags held in a state (device-independent masks with
    // their device-dependent bits), and whether a mouse button is down in it.
    virtual uint64_t flagsState(SourceState state) = 0;
    virtual bool buttonState(SourceState state, uint32_t button) = 0;

    // The session's own local-events suppression interval.
    virtual void setLocalEventsSuppressionInterval(double seconds) = 0;
    // Secure keyboard entry: while an application has it on, keyboard input
    // goes to that application alone.
    virtual bool secureEventInputEnabled() = 0;
};

}  // namespace platform
