#include "prefpane/pane/app_list_filter.h"

#include "settings/application.h"
#include "settings/snapping.h"

bool AppListFilter::matches(const VT803AppClass& application) const {
    if (kind == Kind::Snapping) return VT803snapping::snappingAppFilterPredicate(application);
    return device && application.device() == device;
}

AppListFilterState::Update AppListFilterState::updateAppListFilter(int tab, const VT802DeviceClass* currentDevice,
                                                                   const AppListFilter& present,
                                                                   std::size_t selection) {
    const bool snappingTab = tab == kPaneSnappingTab;
    Update update;
    update.filter = snappingTab ? AppListFilter::snapping() : AppListFilter::forDevice(currentDevice);
    if (update.filter == present) {
        // The device changed while the snapping tab is shown: the device
        // tabs start again at its first application.
        if (snappingTab) selectedAppIndex_ = 0;
        update.target = selection;
        return update;
    }
    update.changed = true;
    if (snappingTab) {  // from a device tab
        selectedAppIndex_ = selection;
        update.target = selectedSnappingAppIndex_;
    } else if (present.isSnapping()) {  // back to the device tabs
        selectedSnappingAppIndex_ = selection;
        update.target = selectedAppIndex_;
    } else {  // another device
        selectedAppIndex_ = 0;
        update.target = 0;
    }
    return update;
}
