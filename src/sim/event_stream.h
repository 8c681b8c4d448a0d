#pragma once
// The simulated session's event stream: the system's input and every post go
// through the taps in order (HID level, session level, annotated session)
// and then to the window server, which performs symbolic hot keys and hands
// everything else to the frontmost application. The applications' side is a
// record: what arrived, in order, how it was posted, and who received it.
//
//   stream.injectAfter(1.0, platform::makeMouseEvent(kCGEventLeftMouseDown, {10, 10}, 0));
//   session.runtime().advance(1.0);
//   stream.received()   // [{left down, Route::Input, pid of the front app, uptime}]
//
// Events are handled on the main run loop, one pass after they entered, so a
// post from a tap's callback never re-enters the stream inside the callback.
// A mouse event moves the cursor to its location when it enters. The
// system's input gets the window server's click numbering: each press the
// next event number and its click state (double and triple clicks within
// the HID system's click time), its drags and release the same.
//
// States the queries report: the HID system state is the hardware's (the
// keys the test holds, the buttons and keys of injected input); the combined
// session state is what the session saw after the taps: the buttons and
// modifier keys of every event that reached the window server, with the
// hardware's keyboard flags; a private state holds nothing.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/events/event_stream.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/workspace/workspace.h"

namespace sim {

class Cursor;
class HotKeys;

// How an event entered the stream.
enum class Route {
    Input,       // the system's own input (a device's)
    Session,     // posted at the session or the annotated-session level
    Hid,         // posted at the HID level
    ThroughTap,  // posted through a tap's proxy
    Keyboard,    // the global keyboard call
};

struct Received {
    platform::Event event;
    Route route = Route::Input;
    pid_t pid = 0;    // the frontmost application then; 0 for none
    double time = 0;  // virtual uptime
};

class EventStream final : public platform::EventStream {
public:
    EventStream(platform::RunLoop& loop, platform::Clock& clock, platform::Workspace& workspace, Cursor& cursor,
                HotKeys& hotKeys);
    ~EventStream() override;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    std::unique_ptr<platform::EventTap> createTap(platform::TapLocation location, platform::TapPlacement placement,
                                                  platform::TapOptions options, uint64_t mask,
                                                  platform::TapCallback callback) override;
    std::unique_ptr<platform::EventSource> createSource(platform::SourceState state) override;
    void post(platform::TapLocation location, const platform::Event& event) override;
    void postThroughTap(platform::TapProxy proxy, const platform::Event& event) override;
    int postKeyboardEvent(uint16_t charCode, uint16_t keyCode, bool keyDown) override;
    uint64_t flagsState(platform::SourceState state) override;
    bool buttonState(platform::SourceState state, uint32_t button) override;
    void setLocalEventsSuppressionInterval(double seconds) override;
    bool secureEventInputEnabled() override;

    // --- Test side.
    // The system's input: the event enters at the head of the stream, stamped
    // with the machine time unless a timestamp is given.
    void inject(platform::Event event, std::optional<uint64_t> timestamp = {});
    // The same after a delay of virtual seconds (stamped then).
    void injectAfter(double delay, platform::Event event, std::optional<uint64_t> timestamp = {});
    // A device's report and the event that the system makes of it: after the
    // delay sendReport runs (it sends the report through the simulated HID
    // interface, whose callbacks run on the next pass), and the event enters
    // the stream after those callbacks, stamped with the same machine time.
    void injectWithReport(double delay, std::function<void()> sendReport, platform::Event event);
    // The same for the events makeEvents answers, made right after the
    // report was sent (so they see the cursor and flags of that moment).
    void injectWithReport(double delay, std::function<void()> sendReport,
                          std::function<std::vector<platform::Event>()> makeEvents);

    // What the applications received, in order.
    std::vector<Received> received() const;
    void clearReceived();

    // The system disables the tap and sends its callback the notice
    // (kCGEventTapDisabledByTimeout or kCGEventTapDisabledByUserInput), both
    // in their turn after the events already in the stream.
    void disableTap(platform::TapProxy tap, uint32_t notice);
    // The system enables a tap again by itself, as it does for one it
    // disabled for the user's input once that input is over (no notice).
    void reenableTap(platform::TapProxy tap);
    // Taps alive, enabled or not.
    size_t taps() const;

    void setSecureEventInput(bool on);
    // The modifier flags the user holds on the keyboard (masks and
    // device-dependent bits).
    void setKeyboardFlags(uint64_t flags);
    // createTap / createSource answer none while set.
    void failTapCreation(bool fail);
    void failSourceCreation(bool fail);
    // The session's interval as the product last set it (0.25 at first).
    double localEventsSuppressionInterval() const;

    // The stream's state, shared with its taps, which may outlive it.
    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace sim
