/*
 * Finds a bundle's model file, loads it through a cache, and registers the classes that stand for
 * its entities. A load first resolves the path, then looks it up in a process-wide map under a
 * mutex that stays held while the file is read, so two threads cannot load the same model twice.
 * An entry counts only while the file keeps its modification time.
 */
#include "settings/model.h"

#include <map>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/store/context.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/device.h"
#include "settings/user_info.h"

std::optional<std::filesystem::path> VT814modelURL(const platform::Bundle* bundle) {
    if (!bundle) bundle = platform::mainBundle();
    if (!bundle) return std::nullopt;
    return bundle->resource(kVT814modelName, kVT814modelType);
}

std::shared_ptr<const platform::store::Model> VT814loadModel(const platform::Bundle* bundle) {
    auto url = VT814modelURL(bundle);
    if (!url) return nullptr;
    static std::mutex lock;
    static std::map<std::filesystem::path,
                    std::pair<std::filesystem::file_time_type, std::shared_ptr<const platform::store::Model>>>
        cache;
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(*url, ec);
    std::lock_guard guard(lock);
    auto it = cache.find(*url);
    // When the time could not be read, ec bars both this hit and the store below. A changed file
    // replaces its entry, while earlier holders keep the old model alive through their shared
    // pointers.
    if (it != cache.end() && !ec && it->second.first == stamp) return it->second.second;
    auto model = platform::store::Model::load(*url);
    if (!model) return nullptr;
    auto shared = std::make_shared<const platform::store::Model>(std::move(*model));
    if (!ec) cache[*url] = {stamp, shared};
    return shared;
}

void VT814registerEntityClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = platform::store::ClassRegistry::shared();
        registry.add<VT802DeviceClass>("Device");
        registry.add<VT803AppClass>("Application");
        registry.add<VT804ActionClass>("Action");
        registry.add<VT805CursorSpeedClass>("CursorSpeed");
        registry.add<VT809UserInfoClass>("UserInfo");
    });
}
