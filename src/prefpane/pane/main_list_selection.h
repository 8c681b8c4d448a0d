#pragma once
// The main window's application list and what follows a new selection in
// either list. A new device cancels the sheets on the window, becomes the
// current device, re-filters the applications and resets the selectors
// above the action table; a new application rebuilds the action table and
// tells the agent which application is edited. Either empties the undo
// stacks unless a sheet is still attached.
//
// The application list shows the current device's applications on the
// device tabs and the cursor-snapping records on the snapping tab, in the
// application order; each mode keeps its own selected row while the other
// is shown.
//
// Main thread only.

#include <cstdint>
#include <optional>

#include "prefpane/pane/app_list_filter.h"
#include "prefpane/pane/arranged_list.h"
#include "settings/store.h"

class PaneListsHost;
class VT802DeviceClass;
class VT803AppClass;

class MainListSelection {
public:
    // None is owned; all outlive this object.
    MainListSelection(PaneListsHost& host, VT814Context* moc, ArrangedList<VT802DeviceClass>& deviceList);
    ~MainListSelection();
    MainListSelection(const MainListSelection&) = delete;
    MainListSelection& operator=(const MainListSelection&) = delete;

    // --- Selection observers: each handler runs once at registration.
    [[nodiscard]] int registerBindingObserver();
    void removeBindingObserver();
    void deviceObserver();
    void appObserver();

    // --- The application list.
    [[nodiscard]] int setupAppList();
    void updateAppListFilter();
    bool isAppListFilterSnapping() const { return filter_.isSnapping(); }

    VT802DeviceClass* currentDevice() const { return currentDevice_; }
    ArrangedList<VT803AppClass>& appList() { return appList_; }
    const ArrangedList<VT803AppClass>& appList() const { return appList_; }
    const AppListFilter& appListFilter() const { return filter_; }
    const AppListFilterState& filterState() const { return filterState_; }

    // Fetches the applications again now, rather than at the end of the pass.
    void refetchAppList();

private:
    PaneListsHost& host_;
    VT814Context* moc_;
    ArrangedList<VT802DeviceClass>& deviceList_;
    ArrangedList<VT803AppClass> appList_;
    AppListFilter filter_;
    AppListFilterState filterState_;
    VT802DeviceClass* currentDevice_ = nullptr;
    std::optional<uint64_t> deviceObservation_;
    std::optional<uint64_t> appObservation_;
    std::optional<int> storeObserver_;
};
