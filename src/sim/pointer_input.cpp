/*
 * Turns pointer reports into mouse events: button changes first, then motion, then scrolling. A
 * step queues both the report and the making of its events on the stream, so the events use the
 * cursor and flags of the moment the step runs. The buttons each device holds are carried from one
 * step to the next.
 */
#include "sim/pointer_input.h"

#include "platform/events/event_stream.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"

namespace sim {

using namespace platform;

namespace {

uint32_t pressType(int button) {
    return button == 0 ? kCGEventLeftMouseDown : button == 1 ? kCGEventRightMouseDown : kCGEventOtherMouseDown;
}
uint32_t releaseType(int button) {
    return button == 0 ? kCGEventLeftMouseUp : button == 1 ? kCGEventRightMouseUp : kCGEventOtherMouseUp;
}
uint32_t dragType(int button) {
    return button == 0 ? kCGEventLeftMouseDragged : button == 1 ? kCGEventRightMouseDragged : kCGEventOtherMouseDragged;
}

}  // namespace

PointerInput::PointerInput(EventStream& stream, Cursor& cursor) : stream_(stream), cursor_(cursor) {}

std::vector<Event> PointerInput::eventsFor(uint32_t previousButtons, const PointerReport& report, Point cursor,
                                           uint64_t flags) {
    std::vector<Event> out;
    auto add = [&](Event e) {
        e.flags = flags;
        out.push_back(e);
    };
    for (int b = 0; b < 32; ++b) {
        const uint32_t bit = uint32_t{1} << b;
        // The XOR leaves the bits that differ: going from buttons 1 to buttons 2 gives a left
        // release, then a right press.
        if ((previousButtons ^ report.buttons) & bit)
            add(makeMouseEvent(report.buttons & bit ? pressType(b) : releaseType(b), cursor, b));
    }
    if (report.dx || report.dy) {
        const Point to{cursor.x + report.dx, cursor.y + report.dy};
        Event e = makeMouseEvent(kCGEventMouseMoved, to, 0);
        for (int b = 0; b < 32; ++b) {
            if (report.buttons & (uint32_t{1} << b)) {
                e = makeMouseEvent(dragType(b), to, b);
                break;
            }
        }
        // Set after the loop, because a drag replaces the whole event. With buttons 6 the loop
        // stops at bit 1 and makes one right drag.
        e.deltaX = report.dx;
        e.deltaY = report.dy;
        add(e);
    }
    if (report.wheel || report.pan) add(makeScrollWheelEvent(ScrollUnit::Line, 2, report.wheel, -report.pan));
    return out;
}

void PointerInput::after(double delay, const PluggedDevice& device, const PointerReport& report) {
    // The step captures these two references instead of this, so it does not need the PointerInput
    // any more, but the stream and cursor must still exist when it runs.
    EventStream& stream = stream_;
    Cursor& cursor = cursor_;
    stream_.injectWithReport(
        delay, [device, report] { device.sendPointer(report); },
        [&stream, &cursor, buttons = buttons_, id = device.locationID, report] {
            // A device seen for the first time starts at 0, with no button held.
            uint32_t& held = (*buttons)[id];
            auto events = eventsFor(held, report, cursor.position(), stream.flagsState(SourceState::CombinedSession));
            // Stored only after eventsFor has compared the report with the old state.
            held = report.buttons;
            return events;
        });
}

}  // namespace sim
