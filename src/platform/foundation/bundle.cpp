#include "platform/foundation/bundle.h"

namespace platform {
struct Bundle::Cache {};
std::optional<Bundle> Bundle::open(const std::filesystem::path&) { return std::nullopt; }
std::string Bundle::identifier() const { return {}; }
std::string Bundle::executableName() const { return {}; }
std::string Bundle::version() const { return {}; }
std::string Bundle::shortVersion() const { return {}; }
uint32_t Bundle::versionNumber() const { return 0; }
std::optional<std::filesystem::path> Bundle::executablePath() const { return std::nullopt; }
std::optional<std::filesystem::path> Bundle::resource(std::string_view, std::string_view, std::string_view) const { return std::nullopt; }
std::vector<std::filesystem::path> Bundle::resources(std::string_view, std::string_view) const { return {}; }
std::string Bundle::localizedString(std::string_view key, std::string_view) const { return std::string(key); }
std::vector<std::string> Bundle::localizations() const { return {}; }
std::vector<std::string> Bundle::languageOrder() const { return {}; }
uint32_t packVersionString(std::string_view) { return 0; }
const Bundle* mainBundle() { return nullptr; }
void setMainBundle(std::optional<Bundle>) {}
std::vector<std::string> preferredLanguages() { return {"en"}; }
}  // namespace platform
