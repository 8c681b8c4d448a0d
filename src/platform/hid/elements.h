#pragma once
// The element table of a HID interface, built from its report descriptor as
// the HID system builds it: one element per variable field, one per array,
// none for constant padding. Also the bit-level reading and writing of an
// element's fields in a report, shared by the simulated devices and by a
// future backend over real devices.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/hid/hid_device.h"

namespace platform {

// Every element of the descriptor in descriptor order, cookies from 1; none
// when the descriptor runs past its end or declares a report longer than
// 16 KiB.
std::optional<std::vector<HidElement>> buildElements(std::span<const uint8_t> descriptor);

// Bytes of the longest report of that id and kind (without the id byte).
size_t reportLength(const std::vector<HidElement>& elements, uint32_t reportID, uint32_t type);

// Reads the element's whole extent from a report payload (the bytes after the
// id); bits past the payload's end read as 0.
HidValue readElement(const HidElementRef& element, std::span<const uint8_t> payload, uint64_t timeStamp);
// Writes one field (index below reportCount) of the element; bits past the
// payload's end are dropped.
void writeField(const HidElement& element, std::span<uint8_t> payload, uint32_t index, int64_t value);

// The element's report kind: input, output or feature report type.
uint32_t reportTypeOf(const HidElement& element);

}  // namespace platform
