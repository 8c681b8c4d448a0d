/*
 * Finds an icon for a settings record by one of two routes. Action kinds go by name through
 * paneImageNamed, which tries the bundle, the icon theme and finally a badge drawn here;
 * applications, switcher targets and bookmarks are first resolved to a location, whose file icon
 * is then used. Where nothing resolves, some callers get a null icon and others the caution image.
 * Pixmaps and styles are used throughout, so the application object must exist first.
 */
#include "prefpane/pane/pane_icons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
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

// Stand-ins for the kinds' images where the bundle has none of its own: the
// icon theme's picture, else a badge with the kind's initial drawn here.
struct KindImage {
    const char* theme;
    QColor colour;
};

// The map never changes after its first use, so the returned pointer stays valid between calls.
// std::less<> lets find take the string_view without building a string. Names match exactly,
// including case, and an unknown one gives null.
const KindImage* kindImage(std::string_view name) {
    static const std::map<std::string, KindImage, std::less<>> images = {
        {"Noaction", {"action-unavailable", QColor(0x9e, 0x9e, 0x9e)}},
        {"Click", {"input-mouse", QColor(0x1e, 0x88, 0xe5)}},
        {"Scroll", {"view-sort-descending", QColor(0x43, 0xa0, 0x47)}},
        {"Shortcut", {"input-keyboard", QColor(0x8e, 0x24, 0xaa)}},
        {"System", {"preferences-system", QColor(0x54, 0x6e, 0x7a)}},
        {"Switcher", {"preferences-system-windows", QColor(0xfb, 0x8c, 0x00)}},
        {"Music", {"audio-x-generic", QColor(0xe5, 0x39, 0x35)}},
        {"Mission", {"video-display", QColor(0x39, 0x49, 0xab)}},
        {"Snapping", {"preferences-desktop-peripherals", QColor(0x00, 0x89, 0x7b)}},
        {"Open", {"document-open", QColor(0x6d, 0x4c, 0x41)}},
        {"Device", {"input-mouse", QColor(0x75, 0x75, 0x75)}},
    };
    auto it = images.find(name);
    return it == images.end() ? nullptr : &it->second;
}

// The name must not be empty, since front() reads its first character; paneImageNamed turns empty
// names away before this. Scroll, Shortcut, System, Switcher and Snapping all draw an S, so only
// the colour tells their badges apart.
QIcon drawnBadge(std::string_view name, const QColor& colour) {
    constexpr int kSize = 32;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // Starting at 1 with a side of 30 leaves a one-pixel margin in the 32-pixel square, so the
    // smoothed edges are not cut off.
    painter.drawRoundedRect(QRectF(1, 1, kSize - 2, kSize - 2), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(kSize / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString(QChar::fromLatin1(name.front())));
    return QIcon(pixmap);
}

// QIcon::pixmap may return a smaller pixmap than asked for, so the wanted size is passed on to the
// helper as well. A null icon has no pixmap to resize and is returned unchanged.
QIcon atSize(const QIcon& icon, int size) {
    if (icon.isNull()) return icon;
    QPixmap pixmap = icon.pixmap(size, size);
    return QIcon(VT812setImageSize(&pixmap, size));
}

}  // namespace

QIcon paneFileIcon(const std::filesystem::path& path) {
    if (path.empty()) return {};
    static auto& provider = *new QFileIconProvider;  // as the drawn images
    return provider.icon(QFileInfo(qtPath(path)));
}

QIcon paneImageNamed(std::string_view name) {
    if (name.empty()) return {};
    // The action bundle comes first, then the process's main bundle. A file found there wins even
    // for a name missing from the kinds table, which is why the table is consulted only
    // afterwards.
    const platform::Bundle* bundle = VT804ActionClass::VT804mainBundle();
    if (!bundle) bundle = platform::mainBundle();
    if (bundle) {
        if (auto file = bundle->resource(name, "png")) return QIcon(qtPath(*file));
    }
    const KindImage* image = kindImage(name);
    if (!image) return {};
    // The theme is asked on each call and its icon is not cached here; only drawn badges are kept.
    if (QIcon themed = QIcon::fromTheme(image->theme); !themed.isNull()) return themed;
    // Kept to the end of the process: images must not outlive the
    // application object in static destructors.
    static auto& drawn = *new std::map<std::string, QIcon, std::less<>>;
    auto it = drawn.find(name);
    // The badge is drawn only on a miss; calling emplace without the find would draw it again each
    // time.
    if (it == drawn.end()) it = drawn.emplace(std::string(name), drawnBadge(name, image->colour)).first;
    return it->second;
}

QIcon paneCautionIcon() {
    if (QIcon themed = QIcon::fromTheme("dialog-warning"); !themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

// An application without a location gets a null icon, not the caution image that the switcher and
// bookmarks fall back to.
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
    // The caution image covers both a target without a location and a file icon that came back
    // null, and it is brought to the same 64-point size.
    return atSize(icon.isNull() ? paneCautionIcon() : icon, kPaneSwitcherIconSize);
}

QIcon QV769bookmarkIcon(const platform::Data& bookmark) {
    const std::optional<platform::Url> url = QV769bookmarkURL(bookmark);
    // The order matters: an unresolved bookmark has no URL to inspect, and only a file URL has a
    // path the file icon provider can use. Any other address gets a general web or network icon,
    // without contacting it.
    if (!url) return paneCautionIcon();
    if (url->isFileURL()) return paneFileIcon(url->path());
    if (QIcon themed = QIcon::fromTheme("text-html"); !themed.isNull()) return themed;
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}
