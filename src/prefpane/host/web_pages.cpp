/*
 * Builds the addresses of two web pages from a configurable base and a fixed ending, looks each up
 * as a key in the pane's string table and has the workspace open the outcome.
 */
#include "prefpane/host/web_pages.h"

#include "platform/platform.h"
#include "platform/workspace/bookmarks.h"
#include "platform/workspace/workspace.h"
#include "prefpane/host/pane_text.h"
#include "services/web_requests.h"

std::string makerHomePageAddress() { return VT836baseURL(kWebHomePageKey) + "/"; }

std::string downloadPageAddress() { return VT836baseURL(kWebSiteBaseKey) + kDownloadPagePath; }

void showWebSite(std::string_view key) {
    const std::string address = paneText(key).toStdString();
    if (std::optional<platform::Url> url = platform::Url::parse(address)) platform::workspace().openURL(*url);
}

void jumpToHP() { showWebSite(makerHomePageAddress()); }

void jumpToDLPage() { showWebSite(downloadPageAddress()); }
