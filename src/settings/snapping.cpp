/*
 * Manages the title-bar target that an application record stores as text under "snapping", and
 * offers it as a menu. Having such a text is what makes a record a snapping application. A record
 * may defer to the default record of its context, which actualSnapping resolves. The menu
 * functions all build on snappingItems, so a position means the same in each of them only for the
 * same toolkit version and the same isDefault answer.
 */
#include "settings/snapping.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/platform.h"
#include "platform/store/context.h"
#include "platform/system/facts.h"
#include "services/errors.h"
#include "settings/store.h"

using platform::Value;

namespace VT803snapping {

namespace {

// Toolkit versions at which the offered title-bar controls change.
constexpr double kWithoutGrowControl = 1138;
constexpr double kWithFullscreen = 1343;

}  // namespace

// The order defines what snappingIX returns, for example 1 for kNone and 9 for kDock. These
// indexes are not menu positions: the menu has separators and leaves some targets out.
const std::vector<std::string>& snappingList() {
    static const std::vector<std::string> list = {
        kSameAsDefault,  kNone,       kDefaultButton,    kCancelButton, kCloseButton,
        kMinimizeButton, kZoomButton, kFullscreenButton, kGrowControl,  kDock};
    return list;
}

std::string localizedSnapping(std::string_view target) {
    // Without a bundle the target's own name is shown.
    const platform::Bundle* bundle = VT803AppClass::VT803mainBundle();
    return bundle ? bundle->localizedString(target, kStringTable) : std::string(target);
}

std::optional<std::size_t> snappingIX(std::string_view target) {
    const auto& list = snappingList();
    auto it = std::find(list.begin(), list.end(), target);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

std::optional<std::size_t> snappingIX(const VT803AppClass& app) {
    auto target = tmpSnapping(app);
    return target ? snappingIX(*target) : std::nullopt;
}

std::optional<std::string> tmpSnapping(const VT803AppClass& app) {
    // A value that is missing or not text answers none. An empty text does count, so such a record
    // is still a snapping application.
    const std::string* s = app.value("snapping").string();
    if (!s) return std::nullopt;
    return *s;
}

bool isSnappingApp(const VT803AppClass& app) { return tmpSnapping(app).has_value(); }
bool isStandardApp(const VT803AppClass& app) { return !isSnappingApp(app); }
bool snappingAppFilterPredicate(const VT803AppClass& app) { return tmpSnapping(app).has_value(); }

std::string initialSnapping(const VT803AppClass& app) { return app.isDefault() ? kNone : kSameAsDefault; }

// The default record answers with its own target. Another record asks the default one in its
// context and gets kNone when there is none.
std::string snappingForDefault(const VT803AppClass& app) {
    if (app.isDefault()) return tmpSnapping(app).value_or(std::string());
    const VT803AppClass* def = fetchDefSnappingApp(app.context());
    if (!def) return kNone;
    return tmpSnapping(*def).value_or(std::string(kNone));
}

std::string actualSnapping(const VT803AppClass& app) {
    std::string own = tmpSnapping(app).value_or(std::string());
    // Follows the reference once: a record with kSameAsDefault whose default holds kCloseButton
    // gives kCloseButton. The default record is excluded, having nothing further to defer to.
    if (own == kSameAsDefault && !app.isDefault()) return snappingForDefault(app);
    return own;
}

VT803AppClass* initSnappingAppWithObject(VT803AppClass& app, const VT803AppObject& object) {
    if (!app.initWithObject(object)) return nullptr;
    // Fills in a target only where initWithObject left none, so an existing choice is kept.
    if (!isSnappingApp(app)) app.setValue("snapping", initialSnapping(app));
    return &app;
}

VT803AppClass* insertSnappingAppWithObject(const VT803AppObject& object, platform::store::Context* moc) {
    if (!moc) return nullptr;
    VT803AppClass* app = VT814insertApplication(moc);
    if (!app) return nullptr;
    if (!initSnappingAppWithObject(*app, object)) {
        // A record that could not be made is not left behind to be saved.
        moc->deleteObject(app);
        return nullptr;
    }
    return app;
}

// None means there was no context, and that is recorded as an error; an empty list means the
// context holds no snapping application.
std::optional<std::vector<VT803AppClass*>> fetchAllSnappingApps(const platform::store::Context* moc) {
    if (!moc) {
        VT810stackError(static_cast<const char*>(nullptr), kNoContextError);
        return std::nullopt;
    }
    std::vector<VT803AppClass*> out;
    for (VT803AppClass* app : moc->fetchAs<VT803AppClass>(platform::store::FetchRequest("Application")))
        if (snappingAppFilterPredicate(*app)) out.push_back(app);
    return out;
}

VT803AppClass* fetchDefSnappingApp(const platform::store::Context* moc) {
    if (!moc) return nullptr;
    // Returns the first match in fetch order. A default application without a snapping text is
    // passed over.
    for (VT803AppClass* app : moc->fetchAs<VT803AppClass>(platform::store::FetchRequest("Application")))
        if (snappingAppFilterPredicate(*app) && app->isDefault()) return app;
    return nullptr;
}

std::vector<std::string> snappingItems(const VT803AppClass& app) {
    const double appKit = platform::facts().appKitVersionNumber();
    std::vector<std::string> items = {kSameAsDefault, kSeparator,   kDefaultButton, kCancelButton,
                                      kSeparator,     kCloseButton, kMinimizeButton};
    // Below 1138 the menu has zoom and grow, from 1138 up to but not including 1343 zoom only, and
    // from 1343 fullscreen in place of zoom.
    if (appKit < kWithoutGrowControl) {
        items.insert(items.end(), {kZoomButton, kGrowControl});
    } else if (appKit < kWithFullscreen) {
        items.push_back(kZoomButton);
    } else {
        items.push_back(kFullscreenButton);
    }
    items.insert(items.end(), {kSeparator, kNone});
    // Drops kSameAsDefault and the separator after it, so these two must stay in front. Every
    // later item moves up by two: kCloseButton is at 5 for other records and at 3 for the default
    // one.
    if (app.isDefault()) items.erase(items.begin(), items.begin() + 2);
    return items;
}

std::vector<std::string> snappingMenu(const VT803AppClass& app) {
    std::vector<std::string> menu;
    for (const std::string& item : snappingItems(app)) menu.push_back(localizedSnapping(item));
    return menu;
}

std::size_t snappingMenuIX(const VT803AppClass& app) {
    const std::vector<std::string> items = snappingItems(app);
    auto offered = [&](std::string_view t) { return std::find(items.begin(), items.end(), t) != items.end(); };
    std::string target = tmpSnapping(app).value_or(std::string());
    // Zoom and fullscreen stand in for each other when the running toolkit offers just one. At
    // 1343 a stored kZoomButton selects the fullscreen item, at 7 for a record that is not the
    // default; the stored text stays unchanged.
    if (target == kZoomButton && !offered(kZoomButton))
        target = kFullscreenButton;
    else if (target == kFullscreenButton && !offered(kFullscreenButton))
        target = kZoomButton;
    // A target the menu lacks, such as kDock, selects the initial one. Separators need their own
    // test because they are among the items. The initial target is in the menu for both kinds of
    // record, so the search below finds it.
    if (!offered(target) || target == kSeparator) target = initialSnapping(app);
    return static_cast<std::size_t>(std::find(items.begin(), items.end(), target) - items.begin());
}

bool setSnappingMenuIX(VT803AppClass& app, std::size_t position) {
    const std::vector<std::string> items = snappingItems(app);
    // Storing a separator (or reading past the menu) would leave a record
    // whose target is no target at all.
    if (position >= items.size() || items[position] == kSeparator) return false;
    return app.setValue("snapping", items[position]);
}

// Looks at the record's own choice: kSameAsDefault gives false even when the default names a
// button. The warning below goes by the resolved target instead.
bool snappingOptionEnabled(const VT803AppClass& app) {
    const std::string target = tmpSnapping(app).value_or(std::string());
    return target != kSameAsDefault && target != kNone;
}

bool snappingWarningButtonHidden(const VT803AppClass& app) { return actualSnapping(app) == kNone; }

// Names direct dependencies only, so a caller has to follow the chain: snappingWarningButtonHidden
// leads to actualSnapping, and that to snapping and snappingForDefault. An unlisted key gives an
// empty list.
std::vector<std::string> keysAffecting(std::string_view derivedKey) {
    if (derivedKey == "snappingIX" || derivedKey == "snappingForDefault" || derivedKey == "snappingMenuIX")
        return {"snapping"};
    if (derivedKey == "actualSnapping") return {"snapping", "snappingForDefault"};
    if (derivedKey == "snappingWarningButtonHidden") return {"actualSnapping"};
    if (derivedKey == "snappingOptionEnabled") return {"snappingMenuIX"};
    return {};
}

}  // namespace VT803snapping
