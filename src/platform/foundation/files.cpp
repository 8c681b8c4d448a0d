#include "platform/foundation/files.h"

namespace platform {
std::optional<std::filesystem::path> folder(Folder, Domain, bool) { return std::nullopt; }
std::vector<std::filesystem::path> folders(Folder, DomainMask, bool) { return {}; }
bool isReachable(const std::filesystem::path&) { return false; }
bool createFolder(const std::filesystem::path&) { return false; }
std::optional<std::vector<DirectoryEntry>> listDirectory(const std::filesystem::path&) { return std::nullopt; }
std::optional<FinderInfo> finderInfo(const std::filesystem::path&) { return std::nullopt; }
bool setFinderInfo(const std::filesystem::path&, FinderInfo) { return false; }
std::optional<Data> resourceForkResource(const std::filesystem::path&, uint32_t, int16_t) { return std::nullopt; }
std::optional<Data> findForkResource(const Data&, uint32_t, int16_t) { return std::nullopt; }
Data makeResourceFork(const std::vector<std::tuple<uint32_t, int16_t, Data>>&) { return {}; }
bool setResourceFork(const std::filesystem::path&, const Data&) { return false; }
std::optional<Data> readFileBytes(const std::filesystem::path&, size_t) { return std::nullopt; }
bool writeFileAtomically(const std::filesystem::path&, std::string_view) { return false; }
}  // namespace platform
