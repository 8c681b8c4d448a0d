#pragma once
// The Device entity: the stored settings of one pointing device, identified
// by vendor, product and model id and transport, with the non-stored links to
// the hardware seen in this process (registry entries, service clients, the
// serving driver, the location id, the applied definition).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/hid/registry.h"
#include "platform/store/object.h"
#include "settings/application.h"

namespace platform {
class Bundle;
class ServiceClient;
}  // namespace platform

class VT805CursorSpeedClass;
class VT834DeviceDefinition;  // device definitions

class VT802DeviceClass : public platform::store::Object {
public:
    ~VT802DeviceClass() override;

    static void initClassVariablesWithController(const platform::Bundle* bundle);
    static const platform::Bundle* VT802mainBundle();

    // --- creation and import
    // From registry facts; none (8020136 pushed) for vendor 0, an empty
    // transport or no entry.
    VT802DeviceClass* initWithVID(uint32_t vendorID, uint32_t productID, uint32_t modelID, const std::string& transport,
                                  platform::IOObject registry);
    void initWithDevDic(const platform::Dictionary& devDic);
    void importFromDevDic(const platform::Dictionary& devDic);
    static const std::set<std::string>& excludeDeviceKeysForImport();
    void initRelationshipsWithDevDic(const platform::Dictionary& devDic);
    void removeAllApplications();
    void removeAllCursorSpeeds();
    platform::Dictionary devDic() const;

    // --- hardware links
    [[nodiscard]] int addRegistry(platform::IOObject entry);
    void removeRegistry(platform::IOObject entry);
    void removeAllRegistries();
    // The held entry that denotes the same registry object, or 0.
    platform::IOObject containsRegistry(platform::IOObject entry) const;
    [[nodiscard]] int addClient(const std::shared_ptr<platform::ServiceClient>& client);
    void removeClient(const platform::ServiceClient* client);
    void removeAllClients();
    bool containsClient(const platform::ServiceClient* client) const;
    [[nodiscard]] int updateDriverInfoWithRegistry(platform::IOObject entry);
    // Releases every held entry, empties both lists, clears the location id
    // and the driver id.
    void clearDriverInfo();
    static double searchPointerResolution(platform::IOObject entry);
    const std::vector<platform::IOObject>& registryList() const { return registryList_; }
    const std::vector<std::shared_ptr<platform::ServiceClient>>& clientList() const { return clientList_; }
    const std::optional<uint32_t>& locationID() const { return locationID_; }
    void setLocationID(std::optional<uint32_t> id) { locationID_ = id; }
    const std::string& driverManufacture() const { return driverManufacture_; }
    void setDriverManufacture(std::string id) { driverManufacture_ = std::move(id); }
    const std::shared_ptr<const VT834DeviceDefinition>& deviceDefinition() const { return deviceDefinition_; }
    void setDeviceDefinition(std::shared_ptr<const VT834DeviceDefinition> d) { deviceDefinition_ = std::move(d); }

    // --- identity: "%x-%x-%x-%@"
    static std::string indexWithVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                    std::string_view transport);
    std::string index() const;
    static bool compareIndex(std::string_view a, std::string_view b) { return a == b; }
    bool isEqualToIndex(std::string_view other) const { return index() == other; }
    uint32_t vid() const;
    uint32_t pid() const;
    uint32_t mid() const;
    std::string transport() const;

    // --- names
    // The applied definition's name; set by the definitions module, which
    // owns the definition type.
    std::string ddefName() const { return ddefName_; }
    void setDdefName(std::string name) { ddefName_ = std::move(name); }
    std::string displayName() const;
    void setDisplayName(std::string_view text);

    // --- drivers and Apple devices
    bool isAppleDriver() const;
    bool isQuorvelDriver() const;
    bool isOtherDriver() const;
    bool isAppleInternalTrackpad() const;
    bool isAppleTrackpad() const;
    bool isAppleGestureDevice() const;

    // --- settings
    // The applied definition's raw value for the key; none without one.
    const platform::Value* deviceDefinitionValueForKey(std::string_view key) const;
    const platform::Value* expansionDataForKey(std::string_view key) const;
    void setExpansionData(const platform::Value& value, const std::string& key);
    // The debug views' one-line texts (settings/debug_text.h); a setter
    // refuses a text that is not a dictionary.
    std::string expantionDataDebug() const;
    bool setExpantionDataDebug(std::string_view text);
    std::string partNameDebug() const;
    bool setPartNameDebug(std::string_view text);
    VT803AppClass* insertApplicationWithObject(const VT803AppObject& object);
    std::vector<VT803AppClass*> applications() const;
    VT803AppClass* defApplication() const;
    VT803AppClass* insertDefApplication();
    VT802DeviceClass* insert5CursorSpeedsWithSens(double sensitivity, double acceleration);
    VT802DeviceClass* insertCursorSpeedWithCSDic(const platform::Dictionary& csDic);
    // The favourites in index order.
    std::vector<VT805CursorSpeedClass*> cursorSpeeds() const;
    VT805CursorSpeedClass* selectedCursorSpeed() const;
    // Stamps cursorSpeedDate silently (saved, not announced) when a speed
    // setting of the device or one of its favourites is pending.
    void updateCursorSpeedDate();

protected:
    void awakeFromInsert() override { resetLinks(); }
    void awakeFromFetch() override { resetLinks(); }
    void willTurnIntoFault() override { clearDriverInfo(); }
    // The derived keys of the device options (status, DPI levels, ...).
    std::vector<std::string> keysAffecting(std::string_view key) const override;

private:
    void resetLinks();

    std::vector<platform::IOObject> registryList_;  // retained entries
    std::vector<std::shared_ptr<platform::ServiceClient>> clientList_;
    std::optional<uint32_t> locationID_;
    std::string driverManufacture_;
    std::shared_ptr<const VT834DeviceDefinition> deviceDefinition_;
    std::string ddefName_;
};

// The read side of device dictionaries.
namespace VT802 {
uint32_t vid(const platform::Dictionary& devDic);
uint32_t pid(const platform::Dictionary& devDic);
uint32_t mid(const platform::Dictionary& devDic);
std::string transport(const platform::Dictionary& devDic);
std::string deviceName(const platform::Dictionary& devDic);
double pointerResolution(const platform::Dictionary& devDic);
double viewScaleX(const platform::Dictionary& devDic);
double viewScaleY(const platform::Dictionary& devDic);
int64_t buttonCount(const platform::Dictionary& devDic);
const platform::Array* applications(const platform::Dictionary& devDic);
const platform::Array* cursorSpeeds(const platform::Dictionary& devDic);
std::string deviceIndex(const platform::Dictionary& devDic);
bool deviceValidate(const platform::Dictionary& devDic);
void setApplications(platform::Dictionary& devDic, platform::Array applications);
void setCursorSpeeds(platform::Dictionary& devDic, platform::Array cursorSpeeds);
}  // namespace VT802
