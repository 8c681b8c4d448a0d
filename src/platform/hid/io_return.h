#pragma once
// System statuses of device I/O, with the system's own values: the Parts act
// on them (an exclusive-access answer is retried, other failures are pushed on
// the error stack as plain decimals), so nothing here is renumbered.

#include <cstdint>

namespace platform {

using IOReturn = int32_t;

constexpr IOReturn ioReturn(uint32_t bits) { return static_cast<IOReturn>(bits); }

inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = ioReturn(0xE00002BC);
inline constexpr IOReturn kIOReturnNoMemory = ioReturn(0xE00002BD);
inline constexpr IOReturn kIOReturnNoResources = ioReturn(0xE00002BE);
inline constexpr IOReturn kIOReturnNoDevice = ioReturn(0xE00002C0);
inline constexpr IOReturn kIOReturnNotPrivileged = ioReturn(0xE00002C1);
inline constexpr IOReturn kIOReturnBadArgument = ioReturn(0xE00002C2);
inline constexpr IOReturn kIOReturnExclusiveAccess = ioReturn(0xE00002C5);
inline constexpr IOReturn kIOReturnUnsupported = ioReturn(0xE00002C7);
inline constexpr IOReturn kIOReturnNotOpen = ioReturn(0xE00002CD);
inline constexpr IOReturn kIOReturnNotReady = ioReturn(0xE00002D8);
inline constexpr IOReturn kIOReturnNotAttached = ioReturn(0xE00002D9);
inline constexpr IOReturn kIOReturnTimeout = ioReturn(0xE00002D6);
inline constexpr IOReturn kIOReturnNotPermitted = ioReturn(0xE00002E2);
inline constexpr IOReturn kIOReturnNotResponding = ioReturn(0xE00002ED);
inline constexpr IOReturn kIOReturnNotFound = ioReturn(0xE00002F0);
inline constexpr IOReturn kIOReturnInvalid = ioReturn(0xE0000001);

}  // namespace platform
