#pragma once
// The identities the web service counts by: a device model's identity for
// totals, which is the same whether the device is connected directly or
// through a receiver, and the identifier of the machine that uploads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class VT802DeviceClass;

struct VT836DeviceID {
    uint32_t vendorID = 0;
    uint32_t productID = 0;
    uint32_t modelID = 0;
    std::string transport;
    friend bool operator==(const VT836DeviceID&, const VT836DeviceID&) = default;
};

// The device's identity (vendor, product and model id, transport) rewritten
// for totals. Every output may be null.
void VT836deviceIDForWebTotaling(const VT802DeviceClass& device, uint32_t* vendorID, uint32_t* productID,
                                 uint32_t* modelID, std::string* transport);
// The same for an identity as a device reports it.
VT836DeviceID VT836deviceIDForWebTotaling(VT836DeviceID reported);

// A built-in trackpad's product id as counted: one less under an ISO built-in
// keyboard, two less under a JIS one (the registry's "AppleEmbeddedKeyboard"
// services of the same "ProductID" tell its keyboard type; the last one
// decides), else unchanged.
uint32_t VT836pidForAppleInternalTrackpad(const VT802DeviceClass& device);
uint32_t VT836pidForAppleInternalTrackpad(uint32_t productID);

// The machine identifier sent with every upload: made on first use and kept
// for the life of the process.
const std::string& VT836machineID();
// What it is made of: the serial number, or "_noMachineID:" and the user's
// short name without one; then ":", the group id and the user id, each as
// four upper-case hex digits of its low 16 bits; all of it percent-escaped.
std::string VT836machineIDFrom(const std::optional<std::string>& serialNumber, std::string_view userName,
                               uint32_t groupID, uint32_t userID);
