#pragma once
// Which applications the main window's application list shows, and which
// row it selects when that changes. On the device tabs the list shows the
// current device's applications; on the cursor-snapping tab the snapping
// records. Each of the two modes remembers its selected row while the other
// is shown; choosing another device starts the device mode at its first
// application (the default one).
//
// The state machine is plain data: the pane feeds it the tab, the current
// device and the list's selected row, and applies what it answers.

#include <cstddef>
#include <optional>

class VT802DeviceClass;
class VT803AppClass;

inline constexpr int kPaneSnappingTab = 3;

// The list's filter. Two device filters are equal when they name the same
// device; the device filter without a device matches nothing.
struct AppListFilter {
    enum class Kind { Device, Snapping };
    Kind kind = Kind::Device;
    const VT802DeviceClass* device = nullptr;

    static AppListFilter snapping() { return {Kind::Snapping, nullptr}; }
    static AppListFilter forDevice(const VT802DeviceClass* device) { return {Kind::Device, device}; }
    bool isSnapping() const { return kind == Kind::Snapping; }
    bool matches(const VT803AppClass& application) const;
    friend bool operator==(const AppListFilter&, const AppListFilter&) = default;
};

class AppListFilterState {
public:
    struct Update {
        AppListFilter filter;  // the filter to show
        bool changed = false;  // whether it differs from the present one
        std::size_t target = 0;
    };

    // The filter for the tab and the current device, and the row to select
    // (the list's present row when the filter stays). present is the list's
    // filter now, selection its selected row (0 when none).
    Update updateAppListFilter(int tab, const VT802DeviceClass* currentDevice, const AppListFilter& present,
                               std::size_t selection);

    std::size_t selectedAppIndex() const { return selectedAppIndex_; }
    std::size_t selectedSnappingAppIndex() const { return selectedSnappingAppIndex_; }

private:
    std::size_t selectedAppIndex_ = 0;
    std::size_t selectedSnappingAppIndex_ = 0;
};
