#pragma once
// The wireless receiver query: which device is paired with a receiver (its
// index and wireless product id), asked with two HID++ 1.0 register writes to
// the receiver's vendor interface, the answers read from an element queue.
// Runs on the calling (main) thread and blocks it on the platform clock: up
// to 0.3 s for the interface search and about 0.4 s per attempt.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/hid/hid_device.h"

// A new HID device for the "IOHIDDevice" at the location id with the usage
// page and usage (and, with a key, the first whose property equals the
// value); none without a location id or a match.
std::shared_ptr<platform::HidDevice> VT822createHIDDevice(std::optional<uint32_t> locationID, uint32_t usagePage,
                                                          uint32_t usage, const char* key = nullptr,
                                                          const platform::Value* value = nullptr);
// One exchange with an opened receiver interface.
[[nodiscard]] int32_t VT822logitechUnifyingInfo(platform::HidDevice* device, uint32_t* index,
                                                uint32_t* wirelessProductID);
// The whole query for the device at the location id. device (optional)
// receives the closed receiver interface when the last attempt succeeded.
[[nodiscard]] int32_t VT822registryLogitechID(std::optional<uint32_t> locationID, uint32_t* index,
                                              uint32_t* wirelessProductID,
                                              std::shared_ptr<platform::HidDevice>* device);
