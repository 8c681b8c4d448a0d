/*
 * Shows and edits the DPI levels of the pane's current device as a three-column table. The model
 * keeps no levels of its own: it fetches them from the device for each request, and an accepted
 * edit stores the full array, calls the delegate and then resets the views. The delegate does what
 * surrounds an edit: it announces the change, clears surplus default marks and, after a question,
 * empties the stored levels.
 */
#include "prefpane/sheets/dpi_table.h"

#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/editor_pane.h"
#include "settings/device.h"
#include "settings/device_settings.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// A level that is no dictionary, has no "default" entry or holds something other than true there
// counts as unmarked, so erasing the key is enough to clear a mark.
bool isDefault(const Value& level) {
    const Dictionary* d = level.dictionary();
    if (!d) return false;
    auto it = d->find("default");
    return it != d->end() && it->second.boolean().value_or(false);
}

}  // namespace

// Marks are only taken away here, never given. With levels 2 and 3 marked and index 2 selected,
// level 2 loses its mark and level 3 keeps it; if level 3 had none, no level would be marked
// afterwards.
std::optional<Array> QV228levelsWithDefault(const Array& levels, std::size_t selected) {
    if (selected >= levels.size() || levels.size() < 2) return std::nullopt;
    Array out = levels;
    // The selected level stays as the user left it; the others lose the mark.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == selected) continue;
        if (Dictionary* d = out[i].dictionary()) d->erase("default");
    }
    // Equal arrays mean no other level carried a mark, and the caller then skips a needless store.
    if (out == levels) return std::nullopt;
    return out;
}

// ---- the delegate

QV228DPITableDelegate::QV228DPITableDelegate(QV200EditorPane& prefPane, QObject* parent)
    : QObject(parent), prefPane_(prefPane) {}

std::string QV228DPITableDelegate::levelText(std::size_t row) { return platform::formatC("%d", int(row + 1)); }

void QV228DPITableDelegate::controlTextDidEndEditing() { changeDPISlider(); }

// Stores nothing itself: it only announces "expansionData", so the new value must be in the device
// before this is called, as setData() does.
void QV228DPITableDelegate::changeDPISlider() {
    if (VT802DeviceClass* device = prefPane_.currentDevice()) device->didChangeValueForKey("expansionData");
}

// Works on the levels as the device holds them now, so a mark just set must be stored first.
void QV228DPITableDelegate::changeDPIDefault(std::optional<std::size_t> selectedRow) {
    VT802DeviceClass* device = prefPane_.currentDevice();
    if (!device || !selectedRow) return;
    if (auto levels = QV228levelsWithDefault(QV702dpiValues(*device), *selectedRow))
        setQV702dpiValues(*device, *levels);
}

void QV228DPITableDelegate::initializeButton() {
    platform::Alert alert;
    alert.message = paneText("Are you sure you want to restore all DPI values?").toStdString();
    alert.buttons = {paneText("OK").toStdString(), paneText("Cancel").toStdString()};
    platform::alerts().beep();
    VT802DeviceClass* asked = prefPane_.currentDevice();
    // Button 0 is OK, the first in the list above. The pointer is compared with the current device
    // before it is used.
    platform::alerts().runSheet(alert, [this, asked](platform::AlertButton button) {
        // The answer is for the device asked about, if it is still shown.
        if (button != 0 || !asked || prefPane_.currentDevice() != asked) return;
        setQV702dpiValues(*asked, Array{});
    });
}

// ---- the model

QV228DPITableModel::QV228DPITableModel(QV200EditorPane& prefPane, QV228DPITableDelegate& delegate, QObject* parent)
    : QAbstractTableModel(parent), prefPane_(prefPane), delegate_(delegate) {}

// The array is a copy; a change to it takes effect only through setQV702dpiValues().
Array QV228DPITableModel::levels() const {
    VT802DeviceClass* device = prefPane_.currentDevice();
    return device ? QV702dpiValues(*device) : Array{};
}

int QV228DPITableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(levels().size());
}

int QV228DPITableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The levels may have shrunk since the view got its index, so the row is checked against the fresh
// array.
QVariant QV228DPITableModel::data(const QModelIndex& index, int role) const {
    const Array all = levels();
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= all.size()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (index.column() == Level && role == Qt::DisplayRole)
        return QString::fromStdString(QV228DPITableDelegate::levelText(row));
    if (index.column() == Value && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        VT802DeviceClass* device = prefPane_.currentDevice();
        return QVariant::fromValue<qulonglong>(device ? QV702dpiValueAtIndex(*device, row) : 0);
    }
    if (index.column() == Default && role == Qt::CheckStateRole)
        return isDefault(all[row]) ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant QV228DPITableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Level: return paneText("Level");
        case Value: return paneText("DPI");
        case Default: return paneText("Default");
        default: return {};
    }
}

Qt::ItemFlags QV228DPITableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Value) f |= Qt::ItemIsEditable;
    if (index.column() == Default) f |= Qt::ItemIsUserCheckable;
    return f;
}

// Edits a copy of all levels and stores it whole; each false return comes before the store and
// leaves the device as it was.
bool QV228DPITableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    VT802DeviceClass* device = prefPane_.currentDevice();
    Array all = levels();
    if (!device || !index.isValid() || static_cast<std::size_t>(index.row()) >= all.size()) return false;
    const auto row = static_cast<std::size_t>(index.row());
    // Points into the local array, so what is written through it is part of what gets stored
    // below.
    Dictionary* level = all[row].dictionary();
    if (!level) return false;
    if (index.column() == Value && role == Qt::EditRole) {
        // The value reaches the device's vendor commands: it must lie within
        // what the device accepts.
        bool ok = false;
        const qulonglong dpi = value.toString().trimmed().toULongLong(&ok);
        // A device that reports no limits gets 1 and kQV702maxDPIValue, so 0 is refused even then.
        const uint64_t lowest = QV702dpiMinValue(*device).value_or(1);
        const uint64_t highest = QV702dpiMaxValue(*device).value_or(kQV702maxDPIValue);
        if (!ok || dpi < lowest || dpi > highest) return false;
        (*level)["value"] = platform::Value(static_cast<int64_t>(dpi));
        setQV702dpiValues(*device, all);
        delegate_.controlTextDidEndEditing();
    } else if (index.column() == Default && role == Qt::CheckStateRole) {
        if (value.toInt() == Qt::Checked)
            (*level)["default"] = platform::Value(true);
        else
            level->erase("default");
        // This store must precede the delegate's call, which reads the levels back. If level 1 is
        // marked and the user checks level 3, both are marked after this line, and the call then
        // clears level 1. Unchecking the sole default leaves none.
        setQV702dpiValues(*device, all);
        delegate_.changeDPIDefault(row);
    } else {
        return false;
    }
    reload();
    return true;
}

// A full reset, because checking one row can also change the mark of another.
void QV228DPITableModel::reload() {
    beginResetModel();
    endResetModel();
}
