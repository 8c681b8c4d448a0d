#pragma once
// The vendors' command sets, as the device object dispatches to them by
// vendor id: the setup of the pending bits. Logitech's setup and device
// operations are called directly (agent/device/logitech.h). The vendor
// modules fill the table; an empty slot answers 0 and, for a
// setup, clears the pending bits (a device nobody knows needs nothing).
//
// A setup handler serves the pending bits it knows (mouse.deviceStatus),
// sends what it needs and then sets deviceStatus: to 0, to
// kVT400setupParseAll, or leaves it to be retried on the next report. It
// answers 0, a system status unchanged when device I/O failed (the device
// object pushes it, clears the pending bits and carries on), or an own code
// for a fault of its own (which ends the agent). Main thread only.

#include <string_view>

class MouseClass;

using MouseSetupHandler = int (*)(MouseClass& mouse);

struct MouseVendorCommands {
    MouseSetupHandler setupDeviceMisc = nullptr;        // any other vendor
};

// The process-wide table.
MouseVendorCommands& mouseVendorCommands();
