#pragma once
// The DPI level table of a gaming mouse: numbers its levels, keeps exactly
// one level marked as default when the user marks one, and restores the
// device definition's levels after asking. Typed values pass the device's
// range before they are stored. Main thread only.

#include <QAbstractTableModel>
#include <QObject>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class QV200EditorPane;
class VT802DeviceClass;

// The levels with the default mark on the selected one only; none when
// nothing would change (no selection, fewer than two levels, or the marks
// already so).
std::optional<platform::Array> QV228levelsWithDefault(const platform::Array& levels, std::size_t selected);

class QV228DPITableDelegate : public QObject {
    Q_OBJECT
public:
    explicit QV228DPITableDelegate(QV200EditorPane& prefPane, QObject* parent = nullptr);

    // The "level" column's text of a row.
    static std::string levelText(std::size_t row);
    // The table's typed value ended: everything bound to the levels hears of it.
    void controlTextDidEndEditing();
    void changeDPISlider();
    // The default mark of the selected row.
    void changeDPIDefault(std::optional<std::size_t> selectedRow);
    // Asks whether to restore the definition's levels.
    void initializeButton();

private:
    QV200EditorPane& prefPane_;
};

// The levels of the pane's current device for a table view: "level",
// "value" (editable) and "default" (a check that behaves like a radio).
class QV228DPITableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Level, Value, Default, ColumnCount };
    QV228DPITableModel(QV200EditorPane& prefPane, QV228DPITableDelegate& delegate, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // The device's levels changed elsewhere.
    void reload();

private:
    platform::Array levels() const;

    QV200EditorPane& prefPane_;
    QV228DPITableDelegate& delegate_;
};
