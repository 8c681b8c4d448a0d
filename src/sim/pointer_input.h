#pragma once
// A plugged pointing device used as the user would: each step sends the
// device's pointer report and, after its callbacks, the mouse events the
// system makes of it.
//
//   sim::PointerInput input(session.windowServer().stream(), session.windowServer().cursor());
//   input.after(0.10, mouse, {.buttons = 1});          // left press
//   input.after(0.15, mouse, {.buttons = 1, .dx = 4});  // left drag
//   input.after(0.20, mouse, {});                       // release
//   session.runtime().advance(0.2);
//
// The events, made at the step's time from the device's previous buttons:
// - a press or release for each button that changed (bit n is button number
//   n: left and right have their own types, the others the other-button
//   types), lowest button first, at the cursor;
// - for motion, a move, or a drag of the lowest held button, at the cursor
//   moved by the deltas, which it carries;
// - for the wheel and the horizontal wheel, one line wheel event of two
//   wheels (axis 2 counts leftwards, so a pan to the right is negative).
// Each carries the session's modifier flags.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/events/event.h"
#include "sim/catalogue.h"

namespace sim {

class EventStream;
class Cursor;

class PointerInput {
public:
    PointerInput(EventStream& stream, Cursor& cursor);

    // Schedules one step delay virtual seconds from now.
    void after(double delay, const PluggedDevice& device, const PointerReport& report);

    // The events of a report, given the buttons the device held before.
    static std::vector<platform::Event> eventsFor(uint32_t previousButtons, const PointerReport& report,
                                                  platform::Point cursor, uint64_t flags);

private:
    EventStream& stream_;
    Cursor& cursor_;
    // The buttons each device holds, by location id (main thread only);
    // shared with the scheduled steps, which may outlive this object.
    std::shared_ptr<std::map<uint32_t, uint32_t>> buttons_ = std::make_shared<std::map<uint32_t, uint32_t>>();
};

}  // namespace sim
