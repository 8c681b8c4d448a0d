#pragma once
// The simulated HID event system: clients that follow event services, their
// service clients, and the system's own properties.

#include <memory>
#include <string>

#include "platform/hid/event_system.h"
#include "sim/device_world.h"

namespace sim {

std::unique_ptr<platform::EventSystem> createEventSystem(std::shared_ptr<World> w);

// Sets one of the event system's own properties; every client's callback for
// the key runs at the next pass of the main loop.
void setEventSystemProperty(World& w, const std::string& key, const platform::Value& value);

}  // namespace sim
