#pragma once
// The settings store: the folder shared with the sibling product, the store
// file in it, the contexts on that file, saving, the compatibility test, and
// the inserts and fetches of the five entities. Main thread only.
//
// A status is 0 or an error code; "pushed" codes go onto the error stack.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/hid/registry.h"
#include "platform/store/context.h"

namespace platform {
class Bundle;
class ServiceClient;
}  // namespace platform

class VT802DeviceClass;
class VT803AppClass;
class VT804ActionClass;
class VT805CursorSpeedClass;
class VT809UserInfoClass;

using VT814Context = platform::store::Context;

inline constexpr char kVT814sharedFolderName[] = "Quorvel & Driftel";
inline constexpr char kVT814siblingFolderName[] = "Driftel";
inline constexpr char kVT814storeExtension[] = "qvsetting";
inline constexpr char kVT814siblingStoreExtension[] = "drsetting";
inline constexpr char kVT814defaultStoreName[] = "Device.qvsetting";
inline constexpr char kQV714incompatibleMessage[] =
    "The settings file format has been changed. You need to upgrade Quorvel to the latest version to read it.";

// The shared folder (shared) or the sibling's older folder; not created here.
std::optional<std::filesystem::path> VT814prefsFolderURL(bool shared, bool* exists = nullptr);
// The store file (creating the shared folder, and copying the sibling's store
// in on the run that creates it); none after a pushed failure.
std::optional<std::filesystem::path> VT814prefsFileURL(bool* exists = nullptr);

// Copies source to destination through a temporary name in the
// destination's folder, linked into place without replacing. True when the
// destination holds a store afterwards: the copy, or a file another process
// put there first (which is kept as it is).
bool VT814copyStoreNoReplace(const std::filesystem::path& source, const std::filesystem::path& destination);

// A context on the store file with the model of the bundle (the main bundle
// when none is given). A missing file opens as an empty store.
[[nodiscard]] int VT814createMOC(const std::optional<std::filesystem::path>& storeURL,
                                 const platform::Bundle* modelBundle, bool readOnly, std::unique_ptr<VT814Context>* moc,
                                 platform::Error* error = nullptr);
[[nodiscard]] int VT814openMOC(const platform::Bundle* modelBundle, bool readOnly, std::unique_ptr<VT814Context>* moc,
                               platform::Error* error = nullptr);
[[nodiscard]] int VT814saveMOC(VT814Context* moc, platform::Error* error = nullptr);
std::optional<std::filesystem::path> VT814urlForMOC(const VT814Context* moc);

bool VT814isPrefsFileCompatible(const std::filesystem::path& storeURL, const platform::Bundle* modelBundle);
// None when compatible, else the message key kQV714incompatibleMessage.
std::optional<std::string> QV714prefsFileCompatibleError(const std::filesystem::path& storeURL,
                                                         const platform::Bundle* modelBundle);

VT802DeviceClass* VT814insertDevice(VT814Context* moc);
VT802DeviceClass* VT814insertDeviceWithInfo(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                            const std::string& transport, platform::IOObject registry,
                                            VT814Context* moc);
VT803AppClass* VT814insertApplication(VT814Context* moc);
VT804ActionClass* VT814insertAction(VT814Context* moc);
VT805CursorSpeedClass* VT814insertCursorSpeed(VT814Context* moc);
VT809UserInfoClass* VT814insertUserInfo(VT814Context* moc);

// Every Device, in the store's order (saved records in insertion order, then
// unsaved inserts); empty without a context.
std::vector<VT802DeviceClass*> VT814allDevices(const VT814Context* moc);
VT802DeviceClass* VT814fetchDevice(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                   const std::string& transport, const VT814Context* moc);
VT802DeviceClass* VT814fetchDeviceForLocationID(platform::IOObject registry, const VT814Context* moc);
VT802DeviceClass* VT814fetchDeviceForRegistry(platform::IOObject registry, const VT814Context* moc);
VT802DeviceClass* VT814fetchDeviceForClient(const platform::ServiceClient* client, const VT814Context* moc);
std::vector<VT804ActionClass*> VT814allActions(const VT814Context* moc);
VT809UserInfoClass* VT814fetchUserInfo(const VT814Context* moc);
