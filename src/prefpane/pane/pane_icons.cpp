#include "prefpane/pane/pane_icons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>
#include <QStyle>

#include <map>
#include <string>

#include "platform/foundation/bundle.h"
#include "prefpane/host/window_helpers.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/switcher_open.h"

namespace {

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Icon-theme names standing in for the kinds' images where the bundle has
// none of its own.
const char* themeNameFor(std::string_view name) {
    static const std::map<std::string, const char*, std::less<>> names = {
        {"Noaction", "action-unavailable"},
        {"Click", "input-mouse"},
        {"Scroll", "view-sort-descending"},
        {"Shortcut", "input-keyboard"},
        {"System", "preferences-system"},
        {"Switcher", "preferences-system-windows"},
        {"Music", "audio-x-generic"},
        {"Mission", "video-display"},
        {"Snapping", "preferences-desktop-peripherals"},
        {"Open", "document-open"},
        {"Device", "input-mouse"},
    };
    auto it = names.find(name);
    return it == names.end() ? nullptr : it->second;
}

QIcon atSize(const QIcon& icon, int size) {
    if (icon.isNull()) return icon;
    QPixmap pixmap = icon.pixmap(size, size);
    return QIcon(VT812setImageSize(&pixmap, size));
}

}  // namespace

QIcon paneFileIcon(const std::filesystem::path& path) {
    if (path.empty()) return {};
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(qtPath(path)));
}

QIcon paneImageNamed(std::string_view name) {
    if (name.empty()) return {};
    const platform::Bundle* bundle = VT804ActionClass::VT804mainBundle();
    if (!bundle) bundle = platform::mainBundle();
    if (bundle) {
        if (auto file = bundle->resource(name, "png")) return QIcon(qtPath(*file));
    }
    const char* theme = themeNameFor(name);
    return theme ? QIcon::fromTheme(theme) : QIcon();
}

QIcon paneCautionIcon() {
    if (QIcon themed = QIcon::fromTheme("dialog-warning"); !themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

QIcon VT803icon(VT803AppClass& application) {
    if (application.isDefault()) return {};
    const std::optional<std::filesystem::path> location = application.url();
    return location ? paneFileIcon(*location) : QIcon();
}

QIcon QV704iconImage(const VT804ActionClass& action) {
    const std::optional<std::string> name = QV704icon(action);
    return name ? paneImageNamed(*name) : QIcon();
}

QIcon QV760switcherIcon(const VT804ActionClass& action) {
    const std::optional<std::filesystem::path> location = QV760switcherURL(action);
    QIcon icon = location ? paneFileIcon(*location) : QIcon();
    return atSize(icon.isNull() ? paneCautionIcon() : icon, kPaneSwitcherIconSize);
}

QIcon QV769bookmarkIcon(const platform::Data& bookmark) {
    const std::optional<platform::Url> url = QV769bookmarkURL(bookmark);
    if (!url) return paneCautionIcon();
    if (url->isFileURL()) return paneFileIcon(url->path());
    if (QIcon themed = QIcon::fromTheme("text-html"); !themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}
