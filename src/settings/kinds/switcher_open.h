#pragma once
// The Application Switcher and Open kinds: both refer to things outside the
// store. The switcher's specific application is kept three ways at once
// (matching key, file bookmark, bundle identifier) so that it is still found
// after it moved or was renamed; Open keeps a list of bookmarks of files,
// folders and web addresses.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/workspace/bookmarks.h"
#include "platform/workspace/workspace.h"
#include "settings/application.h"
#include "settings/kinds/dispatch.h"

class VT804ActionClass;

// ---- Application Switcher (VT804ActionClass(vantorelQV760))
const std::vector<std::string>& QV760switcherOpList();
std::string QV760switcherOp(const VT804ActionClass& action);
void QV760setSwitcherOp(VT804ActionClass& action, std::string_view op);
std::string QV760initialSwitcherOp(std::string_view scroll);
std::string QV760initialSwitcherOp(const VT804ActionClass& action);
std::size_t QV760switcherOpIX(const VT804ActionClass& action);
bool QV760isSpecificOp(const VT804ActionClass& action);
std::vector<std::string> QV760switcherOpItems(const VT804ActionClass& action);
std::vector<std::string> QV760switcherOpMenu(const VT804ActionClass& action);
std::size_t QV760switcherOpMenuIX(const VT804ActionClass& action);
void QV760setSwitcherOpMenuIX(VT804ActionClass& action, std::size_t index);
bool QV760switcherOpHidden(const VT804ActionClass& action);
bool QV760switcherSwitchReverseHidden(const VT804ActionClass& action);

std::string QV760switcherMatchingKey(const VT804ActionClass& action);
void QV760setSwitcherMatchingKey(VT804ActionClass& action, std::string_view key);
// None when absent or not data.
std::optional<platform::Data> QV760switcherBookmark(const VT804ActionClass& action);
void QV760setSwitcherBookmark(VT804ActionClass& action, const std::optional<platform::Data>& bookmark);
void QV760setSwitcherBookmarkWithURL(VT804ActionClass& action, const std::filesystem::path& url);
std::string QV760switcherBundleID(const VT804ActionClass& action);
void QV760setSwitcherBundleID(VT804ActionClass& action, std::string_view bundleID);
bool QV760switcherSwitchReverse(const VT804ActionClass& action);
void QV760setSwitcherSwitchReverse(VT804ActionClass& action, bool on);

void QV760setSwitcherWithURL(VT804ActionClass& action, const std::filesystem::path& url);
void QV760setSwitcherWithProc(VT804ActionClass& action, const platform::RunningApplication& proc);
// A file or a running application as dropped on the editor; anything else
// is ignored.
void QV760setSwitcherWithObject(VT804ActionClass& action, const VT803AppObject& object);

// Where the target application is: the bookmark's item, else the running
// application with the bundle identifier. With refresh, a stale bookmark or a
// location found by bundle identifier is stored as a fresh bookmark.
std::optional<std::filesystem::path> QV760switcherURLAndUpdateBookmark(VT804ActionClass& action, bool refresh);
std::optional<std::filesystem::path> QV760switcherURL(const VT804ActionClass& action);
// The target's display name; "???" when the bookmark names nothing that can
// be found; "" without a bookmark.
std::string QV760switcherName(const VT804ActionClass& action);

std::string QV760displaySwitcherFuncName(const VT804ActionClass& action);
bool QV760isEqualToSwitcherFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV760switcherKeys();
std::vector<platform::Dictionary> QV760switcherActDicsForTwoWayScroll(const VT804ActionClass& action);
// Renews a stale bookmark first (the action is written).
std::optional<std::string> QV760validateSwitcher(VT804ActionClass& action);
void QV760switcherSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// ---- Open (VT804ActionClass(vantorelQV769))
inline constexpr std::size_t kQV769maxOpenList = 50;

// The data items of "Open List", in order; other values are not items.
std::vector<platform::Data> QV769openList(const VT804ActionClass& action);
void QV769setOpenList(VT804ActionClass& action, const std::vector<platform::Data>& list);
// Replaces stale items by fresh bookmarks (unresolvable ones stay); stores
// the list only when one changed; answers whether one did.
bool QV769updateOpenList(VT804ActionClass& action);
// The index used, kVT804notFound for no data.
std::size_t QV769insertBookmark(VT804ActionClass& action, const std::optional<platform::Data>& bookmark,
                                std::size_t index);
std::size_t QV769insertURL(VT804ActionClass& action, const platform::Url& url, std::size_t index);
// Takes the items at the indexes as a block to the target index (less the
// taken indexes below it). Indexes beyond the list are ignored, the target is
// limited to the list. Stores only when the order changed.
void QV769moveBookmarkAtIndexes(VT804ActionClass& action, const std::vector<std::size_t>& indexes, std::size_t toIndex);

std::string QV769displayOpenFuncName(const VT804ActionClass& action);
bool QV769isEqualToOpenFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV769openKeys();
// Runs the list update first (the action is written).
std::optional<std::string> QV769validateOpen(VT804ActionClass& action);
void QV769openSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// ---- bookmark data (NSData(vantorelQV769))
std::optional<platform::Data> QV769bookmarkWithURL(const platform::Url& url);
std::optional<platform::Url> QV769bookmarkURL(const platform::Data& bookmark, bool* isStale = nullptr);
// An address's text, a file's display path, an unresolvable bookmark's
// recorded name ("" when it has none).
std::string QV769bookmarkPath(const platform::Data& bookmark);
