/*
 * Finds the settings file, opens a store context on it, saves that context, and inserts and looks
 * up records in it. VT814openMOC runs the main path: VT814prefsFileURL picks the file, then
 * VT814createMOC loads the model, registers the entity classes and opens the context. Failures
 * come back either as a numeric status, with details in an optional platform::Error, or as a null
 * or empty result with a code pushed through VT810stackError. The functions keep no state of their
 * own, so the context passed in decides which store is used.
 */
#include "settings/store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/files.h"
#include "platform/foundation/text.h"
#include "services/device_notify.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/model.h"
#include "settings/user_info.h"

namespace fs = std::filesystem;
using platform::store::Context;
using platform::store::FetchRequest;
using platform::store::Predicate;
using platform::store::Status;

namespace {

constexpr char kStoreErrorDomain[] = "QuorvelStoreErrorDomain";

// The code stored is the store's own status, not the 8140xxx value the caller returns, so both
// stay available. An empty message is replaced by the status name.
void fillError(platform::Error* error, Status status, const std::string& message) {
    if (!error) return;
    *error = platform::Error{};
    error->domain = kStoreErrorDomain;
    error->code = static_cast<int64_t>(status);
    error->description = message.empty() ? std::string(platform::store::statusName(status)) : message;
}

}  // namespace

bool VT814copyStoreNoReplace(const fs::path& source, const fs::path& destination) {
    auto temporary = platform::copyToNewFile(source, destination.parent_path(),
                                             ".~" + destination.filename().string() + ".");
    if (!temporary) return false;
    // link() makes the destination name in one step and fails with EEXIST when it is taken, where
    // rename() would overwrite the file. The temporary is made in the destination's folder because
    // a hard link cannot cross file systems.
    int rc = ::link(temporary->c_str(), destination.c_str());
    // Saved at once, since the removal below can change errno.
    int err = errno;
    std::error_code ec;
    // After a successful link the data lives on under the destination name; after a failed one
    // this discards the copy. A failed removal is ignored and does not change the answer.
    fs::remove(*temporary, ec);
    return rc == 0 || (err == EEXIST && platform::isReachable(destination));
}

// A returned path does not mean that the folder is there; that is what exists tells. It is cleared
// first, so it is false when the support folder cannot be found either.
std::optional<fs::path> VT814prefsFolderURL(bool shared, bool* exists) {
    if (exists) *exists = false;
    auto support = platform::folder(platform::Folder::ApplicationSupport, platform::Domain::User);
    if (!support) return std::nullopt;
    fs::path url = *support / (shared ? kVT814sharedFolderName : kVT814siblingFolderName);
    if (exists) *exists = platform::isReachable(url);
    return url;
}

std::optional<fs::path> VT814prefsFileURL(bool* exists) {
    if (exists) *exists = false;
    bool sharedExists = false;
    auto sharedFolder = VT814prefsFolderURL(true, &sharedExists);
    if (!sharedFolder) {
        VT810stackError(nullptr, 8140051);
        return std::nullopt;
    }
    // The sibling's folder is scanned only on the run that finds no shared folder and creates it.
    // Once the shared folder exists, its content alone decides.
    fs::path scan = *sharedFolder;
    if (!sharedExists) {
        if (!platform::createFolder(*sharedFolder)) {
            VT810stackError(nullptr, 8140051);
            return std::nullopt;
        }
        bool siblingExists = false;
        auto sibling = VT814prefsFolderURL(false, &siblingExists);
        if (sibling && siblingExists) scan = *sibling;
    }
    const bool scanningShared = scan == *sharedFolder;
    // path::extension() includes the dot, so the wanted text needs it too: ".qvsetting" in the
    // shared folder, ".drsetting" in the sibling's.
    const std::string wanted = std::string(".") + (scanningShared ? kVT814storeExtension : kVT814siblingStoreExtension);

    // A folder that cannot be listed counts as empty, which leads to the default name below.
    std::vector<fs::path> list = VT812contentsOfDirectory(scan).value_or(std::vector<fs::path>{});
    // Directory order is unspecified, so sorting makes the choice repeatable. Names that compare
    // equal without case are ordered by their bytes: of "a.qvsetting" and "A.qvsetting", the
    // second comes first.
    std::stable_sort(list.begin(), list.end(), [](const fs::path& a, const fs::path& b) {
        const std::string an = a.filename().string(), bn = b.filename().string();
        int c = platform::compareLocalized(an, bn, platform::CompareOptions::CaseInsensitive);
        return c != 0 ? c < 0 : an < bn;
    });

    // Used when nothing matches, and also the target of the sibling copy:
    // "Driftel/Mouse.drsetting" becomes "Device.qvsetting" in the shared folder, so the next run
    // finds it by its extension.
    fs::path result = *sharedFolder / kVT814defaultStoreName;
    for (const fs::path& item : list) {
        const std::string name = item.filename().string();
        if (name.empty() || name.front() == '~') continue;
        if (item.extension().string() != wanted) continue;
        if (scanningShared) {
            result = item;
        } else if (!VT814copyStoreNoReplace(item, result)) {
            VT810stackError(nullptr, 8140095);
            return std::nullopt;
        }
        break;
    }
    // Tested last, so that a store just copied in is reported as existing.
    if (exists) *exists = platform::isReachable(result);
    return result;
}

// The output context is assigned only on success, so a context the caller already holds there
// survives a failure. Bad arguments, a missing model and a failed open have separate codes; only
// the failed open fills in the error.
int VT814createMOC(const std::optional<fs::path>& storeURL, const platform::Bundle* modelBundle, bool readOnly,
                   std::unique_ptr<Context>* moc, platform::Error* error) {
    if (error) *error = platform::Error{};
    if (!storeURL || storeURL->empty() || !moc) return 8140121;
    auto model = VT814loadModel(modelBundle);
    if (!model) return 8140130;
    // insertEntity calls this again before each insert, so repeated registration has to stay
    // harmless.
    VT814registerEntityClasses();
    auto opened = Context::open(*storeURL, model,
                                readOnly ? platform::store::Mode::ReadOnly : platform::store::Mode::ReadWrite);
    if (opened.status != Status::Ok || !opened.context) {
        fillError(error, opened.status, opened.message);
        return 8140153;
    }
    *moc = std::move(opened.context);
    return 0;
}

int VT814openMOC(const platform::Bundle* modelBundle, bool readOnly, std::unique_ptr<Context>* moc,
                 platform::Error* error) {
    // A missing file path is not tested here: VT814createMOC answers 8140121 for it, and it then
    // takes the same way out as any other failure.
    int status = VT814createMOC(VT814prefsFileURL(), modelBundle, readOnly, moc, error);
    if (status == 0) return 0;
    return VT810failed(status, 8140177);
}

int VT814saveMOC(Context* moc, platform::Error* error) {
    if (!moc) return 8140341;
    if (error) *error = platform::Error{};
    // Runs before hasChanges so that edits still pending are counted and the save is not skipped.
    moc->processPendingChanges();
    if (!moc->hasChanges()) return 0;
    std::string message;
    Status status = moc->save(&message);
    if (status == Status::Ok) return 0;
    fillError(error, status, message);
    return 8140349;
}

std::optional<fs::path> VT814urlForMOC(const Context* moc) {
    if (!moc) return std::nullopt;
    return moc->path();
}

bool VT814isPrefsFileCompatible(const fs::path& storeURL, const platform::Bundle* modelBundle) {
    auto model = VT814loadModel(modelBundle);
    // Without a model there is nothing to compare with, so only a path with no file behind it
    // passes.
    if (!model) return !platform::isReachable(storeURL);
    platform::store::StoreInfo info = platform::store::probeStore(storeURL, *model);
    switch (info.status) {
        case Status::Ok:
        case Status::Missing:
        case Status::NotAStore:
        case Status::Unreadable:
        case Status::Damaged:
            // No readable metadata: the open that follows reports the failure.
            return true;
        // Any status not listed above counts as incompatible, including one added to the enum
        // later.
        default: return false;
    }
}

std::optional<std::string> QV714prefsFileCompatibleError(const fs::path& storeURL,
                                                         const platform::Bundle* modelBundle) {
    if (VT814isPrefsFileCompatible(storeURL, modelBundle)) return std::nullopt;
    return std::string(kQV714incompatibleMessage);
}

namespace {

// Shared body of the typed inserts. T must be the class registered for the entity name, and the
// two codes tell a missing context from a failed insert.
template <class T>
T* insertEntity(Context* moc, const char* entity, int64_t noContext, int64_t failed) {
    if (!moc) {
        VT810stackError(nullptr, noContext);
        return nullptr;
    }
    VT814registerEntityClasses();
    T* object = moc->insertAs<T>(entity);
    if (!object) VT810stackError(nullptr, failed);
    return object;
}

}  // namespace

VT802DeviceClass* VT814insertDevice(Context* moc) {
    return insertEntity<VT802DeviceClass>(moc, "Device", 8140441, 8140445);
}

VT802DeviceClass* VT814insertDeviceWithInfo(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                            const std::string& transport, platform::IOObject registry, Context* moc) {
    VT802DeviceClass* device = VT814insertDevice(moc);
    if (!device) {
        // Pushed after the code of the inner insert: without a context the stack gets 8140441 and
        // then 8140460.
        VT810stackError(nullptr, 8140460);
        return nullptr;
    }
    if (!device->initWithVID(vendorID, productID, modelID, transport, registry)) {
        // Deleted so that a record without its identity is not left in the context for the next
        // save.
        moc->deleteObject(device);
        VT810stackError(nullptr, 8140460);
        return nullptr;
    }
    return device;
}

VT803AppClass* VT814insertApplication(Context* moc) {
    return insertEntity<VT803AppClass>(moc, "Application", 8140652, 8140655);
}

VT804ActionClass* VT814insertAction(Context* moc) {
    return insertEntity<VT804ActionClass>(moc, "Action", 8140667, 8140670);
}

VT805CursorSpeedClass* VT814insertCursorSpeed(Context* moc) {
    return insertEntity<VT805CursorSpeedClass>(moc, "CursorSpeed", 8140694, 8140697);
}

VT809UserInfoClass* VT814insertUserInfo(Context* moc) {
    return insertEntity<VT809UserInfoClass>(moc, "UserInfo", 8140708, 8140712);
}

std::vector<VT802DeviceClass*> VT814allDevices(const Context* moc) {
    if (!moc) return {};
    return moc->fetchAs<VT802DeviceClass>(FetchRequest("Device"));
}

VT802DeviceClass* VT814fetchDevice(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                   const std::string& transport, const Context* moc) {
    if (!moc) {
        VT810stackError(nullptr, 8140504);
        return nullptr;
    }
    FetchRequest request("Device", Predicate::equal("vid", vendorID) && Predicate::equal("pid", productID) &&
                                       Predicate::equal("mid", modelID) && Predicate::equal("transport", transport));
    auto found = moc->fetchAs<VT802DeviceClass>(request);
    // When several records match, the last in fetch order wins; the scans by location, registry
    // and client below return the first instead.
    return found.empty() ? nullptr : found.back();
}

VT802DeviceClass* VT814fetchDeviceForLocationID(platform::IOObject registry, const Context* moc) {
    if (!registry || !moc) {
        VT810stackError(nullptr, 8140562);
        return nullptr;
    }
    // A registry entry without a location gives null and pushes no code, just like a location no
    // device has; only missing arguments are pushed as errors.
    auto location = VT822searchLocationID(registry);
    if (!location) return nullptr;
    // A device with no location of its own is passed over, since the optional is tested before it
    // is read.
    for (VT802DeviceClass* device : VT814allDevices(moc))
        if (device->locationID() && *device->locationID() == *location) return device;
    return nullptr;
}

VT802DeviceClass* VT814fetchDeviceForRegistry(platform::IOObject registry, const Context* moc) {
    if (!registry || !moc) {
        VT810stackError(nullptr, 8140582);
        return nullptr;
    }
    // The match is left to each device's containsRegistry, so this walks the records instead of
    // using a predicate.
    for (VT802DeviceClass* device : VT814allDevices(moc))
        if (device->containsRegistry(registry)) return device;
    return nullptr;
}

VT802DeviceClass* VT814fetchDeviceForClient(const platform::ServiceClient* client, const Context* moc) {
    if (!client || !moc) {
        VT810stackError(nullptr, 8140596);
        return nullptr;
    }
    for (VT802DeviceClass* device : VT814allDevices(moc))
        if (device->containsClient(client)) return device;
    return nullptr;
}

std::vector<VT804ActionClass*> VT814allActions(const Context* moc) {
    if (!moc) return {};
    return moc->fetchAs<VT804ActionClass>(FetchRequest("Action"));
}

VT809UserInfoClass* VT814fetchUserInfo(const Context* moc) {
    if (!moc) {
        VT810stackError(nullptr, 8140720);
        return nullptr;
    }
    // An empty store gives null without a pushed code, so a caller can tell it from a missing
    // context by the error stack. If there are several records, the last one is used.
    auto found = moc->fetchAs<VT809UserInfoClass>(FetchRequest("UserInfo"));
    return found.empty() ? nullptr : found.back();
}
