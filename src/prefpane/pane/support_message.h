#pragma once
// The message the pane composes for the support address: the device, the
// machine, the version and where it is installed, the conflicting software
// found and the diagnosis; and the "mailto:" address that opens it in the
// user's mail program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prefpane/pane/diagnosis.h"

// The support address is a setting (kSupportAddressKey in the agent's
// defaults, which the pane shares); this one stands where it is not set.
inline constexpr char kSupportAddress[] = "support@quorvel.example";
inline constexpr char kSupportAddressKey[] = "SupportMailAddress";
inline constexpr char kSupportSubject[] = "[Quorvel 5]";
inline constexpr char kPaneShortVersion[] = "5.2.1";
inline constexpr char kOwnDriverID[] = "vantorel.driver.Quorvel";
inline constexpr char kKarabinerDriverID[] = "org.pqrs.driver.Karabiner";
inline constexpr char kSmoothMouseDriverID[] = "com.cyberic.SmoothMouse";

struct SupportFacts {
    std::string deviceName;
    bool actionsDisabled = false;
    int64_t buttonCount = 0;
    std::string hScrollOp;
    std::string deviceInfo;
    std::string modelName;
    std::string systemVersion;
    bool paneInHome = false;
    std::optional<std::filesystem::path> ownDriver;
    std::optional<std::filesystem::path> karabinerDriver;
    bool karabinerRuns = false;
    std::optional<std::filesystem::path> microsoftDriver;
    std::optional<std::filesystem::path> smoothMouseDriver;
    std::vector<ConflictingApp> conflictingTaps;
    std::optional<std::string> diagnosis;
};

std::string supportMessage(const SupportFacts& facts);
// "mailto:" + address + "?subject=<subject>%20&body=<body>", both escaped.
// The support address: the setting, else kSupportAddress.
std::string supportAddress();
std::string supportMailURL(std::string_view address, std::string_view subject, std::string_view body);
// Whether the path lies inside the folder, both taken in their normal form.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
