#pragma once
// What a device object needs of the agent's controller. The controller
// implements it; the device object holds it without owning it. Main thread
// only.

#include <cstdint>
#include <filesystem>
#include <optional>

class MouseClass;

class MouseController {
public:
    virtual ~MouseController() = default;

    // The device whose pointer interface reported last (the one the event tap
    // attributes events to); none when none.
    virtual MouseClass* lastMouse() = 0;
    virtual void setLastMouse(MouseClass* mouse) = 0;
    // The hold bits of the device list (kVT823holdLoggedOut, kVT823holdLocked
    // as bit numbers); 0 while nothing holds it.
    virtual uint32_t ioResourceListStatus() = 0;
    // Machine ticks in seconds, with the timebase read at start-up.
    virtual double machToSec(uint64_t ticks) = 0;

    // Event posting. A proxy of none posts to the session with timestamp 0,
    // so that the event tap attributes the event to the last reporting device.
    // The tilt-release marker ends the tilt of that device.
    virtual void postTiltReleaseEvent(const void* proxy) = 0;
    // A synthetic click of a button index (2 to 21 for a device's extra
    // buttons).
    virtual void postClickEvent(uint64_t buttonIX, bool pressed, const void* proxy) = 0;

    // The previous major version's preferences file, none when there is none.
    virtual std::optional<std::filesystem::path> qv4PrefsFile() = 0;
};
