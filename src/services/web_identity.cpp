/*
 * Maps a device's reported ids to the ones its totals are counted under, and makes the identifier
 * of the uploading machine. The device overload copies the ids and transport into a VT836DeviceID,
 * the value overload picks a rewrite by vendor, and an identity that no rule matches comes back
 * unchanged. A built-in trackpad needs a look at the registry for its keyboard's layout; the other
 * rules are constants and a table.
 */
#include "services/web_identity.h"

#include "platform/foundation/text.h"
#include "platform/hid/registry.h"
#include "platform/keyboard/keyboard_layouts.h"
#include "platform/platform.h"
#include "platform/system/facts.h"
#include "services/device_notify.h"
#include "services/utilities.h"
#include "settings/device.h"

namespace {

constexpr uint32_t kVendorApple = 0x05AC;
constexpr uint32_t kVendorAppleBluetooth = 0x004C;
constexpr uint32_t kVendorLogitech = 0x046D;
constexpr uint32_t kVendorKensington = 0x047D;
constexpr uint32_t kMagicTrackpad = 0x0265;
constexpr uint32_t kUnifyingReceiver = 0xC52B;

// A Logitech mouse's Bluetooth product id and the receiver's product id and
// wireless model id under which the same mouse is counted over a receiver.
struct ReceiverIdentity {
    uint32_t bluetoothProduct;
    uint32_t product;
    uint32_t model;
    bool overUsb;  // counted with the receiver's transport
};

// Searched from the top, and the first row whose bluetoothProduct matches is used. Two rows may
// lead to one identity: 0xB012 and 0xB017 both become product 0xC52B, model 0x4041, so their
// totals add up together.
constexpr ReceiverIdentity kLogitechRows[] = {
    {0xB012, kUnifyingReceiver, 0x4041, true}, {0xB017, kUnifyingReceiver, 0x4041, true},
    {0xB013, kUnifyingReceiver, 0x404A, true}, {0xB019, kUnifyingReceiver, 0x4069, true},
    {0xB01A, kUnifyingReceiver, 0x406A, true}, {0xB01D, kUnifyingReceiver, 0x406F, true},
    {0xC07C, 0xC531, 0x102A, false},           {0xC081, 0xC539, 0x4053, false},
};

void rewriteLogitech(VT836DeviceID& id) {
    if (id.transport == "Unifying") {
        // The device is counted as it is behind the receiver, where its model
        // id is its own wireless product id.
        id.modelID = id.productID;
        // Has to follow the line above: the other way round the device's own product id would be
        // lost.
        id.productID = kUnifyingReceiver;
        id.transport = "USB";
    }
    // No row has the receiver's id in its first column, so a device rewritten above passes through
    // the loop unchanged and reaches the last test.
    for (const ReceiverIdentity& row : kLogitechRows) {
        if (id.productID != row.bluetoothProduct) continue;
        id.productID = row.product;
        id.modelID = row.model;
        if (row.overUsb) id.transport = "USB";
        return;
    }
    // Merges one more model: product 0x4060 with transport "Unifying" becomes model 0x4060 behind
    // 0xC52B above and is counted here as model 0x4041.
    if (id.productID == kUnifyingReceiver && id.modelID == 0x4060) id.modelID = 0x4041;
}

}  // namespace

VT836DeviceID VT836deviceIDForWebTotaling(VT836DeviceID id) {
    switch (id.vendorID) {
        case kVendorApple:
        case kVendorAppleBluetooth:
            if (VT822isAppleInternalTrackpad(id.vendorID, id.productID)) {
                id.productID = VT836pidForAppleInternalTrackpad(id.productID);
            } else if (id.productID == kMagicTrackpad) {
                id.vendorID = kVendorAppleBluetooth;
                id.transport = "Bluetooth";
            }
            break;
        case kVendorLogitech: rewriteLogitech(id); break;
        case kVendorKensington:
            if (id.productID == 0x8019) {
                id.productID = 0x8018;
                id.transport = "USB";
            }
            break;
        default: break;
    }
    return id;
}

void VT836deviceIDForWebTotaling(const VT802DeviceClass& device, uint32_t* vendorID, uint32_t* productID,
                                 uint32_t* modelID, std::string* transport) {
    VT836DeviceID id = VT836deviceIDForWebTotaling({device.vid(), device.pid(), device.mid(), device.transport()});
    if (vendorID) *vendorID = id.vendorID;
    if (productID) *productID = id.productID;
    if (modelID) *modelID = id.modelID;
    if (transport) *transport = std::move(id.transport);
}

uint32_t VT836pidForAppleInternalTrackpad(uint32_t productID) {
    auto& r = platform::registry();
    platform::IOObject it = 0;
    if (r.getMatchingServices(platform::serviceMatching("AppleEmbeddedKeyboard"), &it) != platform::kIOReturnSuccess ||
        !it)
        return productID;
    std::optional<int64_t> keyboardType;
    // Each object the iterator hands out is released in the loop, matching or not. A later match
    // replaces an earlier one, even with nothing when it has no "alt_handler_id".
    while (platform::IOObject keyboard = r.iteratorNext(it)) {
        const std::optional<platform::Value> product = r.property(keyboard, "ProductID");
        if (product && product->integer() == int64_t(productID)) {
            const std::optional<platform::Value> type = r.property(keyboard, "alt_handler_id");
            keyboardType = type ? type->integer() : std::nullopt;
        }
        r.release(keyboard);
    }
    r.release(it);
    // The range is checked before narrowing; a negative or larger number would otherwise wrap to
    // some other keyboard type.
    if (!keyboardType || *keyboardType < 0 || *keyboardType > UINT32_MAX) return productID;
    switch (platform::keyboardKind(uint32_t(*keyboardType))) {
        case platform::KeyboardKind::ISO: return productID - 1;
        case platform::KeyboardKind::JIS: return productID - 2;
        default: return productID;
    }
}

uint32_t VT836pidForAppleInternalTrackpad(const VT802DeviceClass& device) {
    return VT836pidForAppleInternalTrackpad(device.pid());
}

std::string VT836machineIDFrom(const std::optional<std::string>& serialNumber, std::string_view userName,
                               uint32_t groupID, uint32_t userID) {
    std::string text = serialNumber ? *serialNumber : "_noMachineID:" + std::string(userName);
    // Group 20 and user 501 add ":0014:01F5", and escaping then turns each colon into "%3A". An id
    // of 65537 reads "0001".
    text += platform::formatC(":%04hX:%04hX", static_cast<unsigned short>(groupID),
                              static_cast<unsigned short>(userID));
    return VT812addingPercentEscapes(text);
}

const std::string& VT836machineID() {
    // A function-local static, so the first call does the work, even with several threads calling
    // at once.
    static const std::string id = [] {
        const platform::SystemFacts& facts = platform::facts();
        return VT836machineIDFrom(VT812GetMachineID(), facts.userName(), facts.groupID(), facts.userID());
    }();
    return id;
}
