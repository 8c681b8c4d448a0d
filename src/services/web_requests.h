#pragma once
// Requests to the product's web service: the upload of a device's chosen
// cursor speed, which the service totals per device model to recommend
// settings, and the newest published version of the product.
//
// The services' base URLs are settings ("WebUploadBaseURL" and
// "WebUpdateBaseURL" in the agent's defaults domain, which the pane reads as
// well); a missing or empty one means the product's own service.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class VT802DeviceClass;

inline constexpr char kVT836uploadBaseURLKey[] = "WebUploadBaseURL";
inline constexpr char kVT836updateBaseURLKey[] = "WebUpdateBaseURL";
inline constexpr char kVT836defaultBaseURL[] = "https://www.vantorel.com";

inline constexpr double kVT836uploadTimeout = 3.0;
inline constexpr double kVT812hostVersionTimeout = 1.0;

// Longest device name and application code sent, in UTF-16 units.
inline constexpr size_t kVT836maxDeviceName = 100;
inline constexpr size_t kVT836maxApplicationCode = 20;

// The base URL under the key, without a trailing "/".
std::string VT836baseURL(std::string_view key);

// Starts the upload of the device's selected cursor speed (none selected:
// both figures 0) and returns at once; nothing of the answer is looked at.
// The application code is ours and goes in unescaped.
void VT836uploadCursorSpeedFromApp(const VT802DeviceClass& device, std::string_view applicationCode);

// The newest published version (packed, as VT812versionNumberFromString
// reads it) of the application, counting pre-releases only when asked; 0
// when the service does not answer within a second, answers anything but an
// array of file names, or lists no readable one. Blocks the caller meanwhile.
uint32_t VT812getHostVersion(std::string_view applicationName, bool includePrereleases);
