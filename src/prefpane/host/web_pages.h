#pragma once
// The maker's web pages, opened in the desktop's browser. Each address is a
// key of the pane's own string table, so that a language may give its own
// page. The home page and the web host are settings ("WebHomePageURL" and
// "WebSiteBaseURL" in the agent's defaults domain, which the pane shares); a
// missing or empty one means the maker's own.

#include <string>
#include <string_view>

inline constexpr char kWebHomePageKey[] = "WebHomePageURL";
inline constexpr char kWebSiteBaseKey[] = "WebSiteBaseURL";
inline constexpr char kDownloadPagePath[] = "/en/quorvel/download.html";

// The home page's address and the download page's, as keys to localize.
std::string makerHomePageAddress();
std::string downloadPageAddress();

// Opens the address that the key localizes to; an address that does not read
// as one opens nothing.
void showWebSite(std::string_view key);
void jumpToHP();
void jumpToDLPage();
