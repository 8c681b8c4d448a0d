#include "prefpane/pane/main_list_selection.h"

#include "prefpane/pane/lists_host.h"
#include "settings/application.h"

namespace {

bool touchesApplications(const platform::store::ChangeNotification& n) {
    for (const auto* list : {&n.inserted, &n.updated, &n.deleted})
        for (const platform::store::Object* o : *list)
            if (o->entityName() == "Application") return true;
    return false;
}

}  // namespace

MainListSelection::MainListSelection(PaneListsHost& host, VT814Context* moc, ArrangedList<VT802DeviceClass>& deviceList)
    : host_(host), moc_(moc), deviceList_(deviceList) {
    appList_.setFilter([this](const VT803AppClass& app) { return filter_.matches(app); });
}

MainListSelection::~MainListSelection() {
    removeBindingObserver();
    if (storeObserver_ && moc_) moc_->removeObserver(*storeObserver_);
}

// ---------------------------------------------------------------- observers

int MainListSelection::registerBindingObserver() {
    if (!moc_) return 1100071;
    if (!deviceObservation_) {
        deviceObservation_ = deviceList_.addObserver([this](ArrangedChange change) {
            if (change == ArrangedChange::Selection) deviceObserver();
        });
    }
    deviceObserver();
    if (!appObservation_) {
        appObservation_ = appList_.addObserver([this](ArrangedChange change) {
            if (change == ArrangedChange::Selection) appObserver();
        });
    }
    appObserver();
    return 0;
}

void MainListSelection::removeBindingObserver() {
    if (!moc_) return;
    if (deviceObservation_) deviceList_.removeObserver(*deviceObservation_);
    if (appObservation_) appList_.removeObserver(*appObservation_);
    deviceObservation_.reset();
    appObservation_.reset();
}

void MainListSelection::deviceObserver() {
    VT802DeviceClass* selected = deviceList_.selectedObject();
    if (selected == currentDevice_) return;
    host_.cancelAttachedSheet();
    if (!host_.hasAttachedSheet()) host_.removeAllUndoActions();
    currentDevice_ = selected;
    host_.setCurrentDevice(selected);
    // The application list's selection changes inside this call, so the
    // action table is first rebuilt for the new application and then again
    // for the reset selectors.
    updateAppListFilter();
    host_.setModkeySelectorValue(0);
    host_.enableButtonSelector();
    host_.selectButtonSelector(0);
}

void MainListSelection::appObserver() {
    host_.updateActionList();
    host_.changeSettingApplication();
    if (!host_.hasAttachedSheet()) host_.removeAllUndoActions();
}

// ---------------------------------------------------------------- the application list

int MainListSelection::setupAppList() {
    appList_.setSortOrder([](const VT803AppClass& a, const VT803AppClass& b) { return VT803AppClass::appLess(a, b); });
    if (!storeObserver_ && moc_) {
        // Applications added, removed or renamed by the sheets show at the
        // end of the pass that changed them.
        storeObserver_ = moc_->addObserver([this](const platform::store::ChangeNotification& n) {
            if (touchesApplications(n)) refetchAppList();
        });
    }
    updateAppListFilter();
    return 0;
}

void MainListSelection::refetchAppList() {
    appList_.setContent(moc_ ? moc_->fetchAs<VT803AppClass>(platform::store::FetchRequest("Application"))
                             : std::vector<VT803AppClass*>{});
}

void MainListSelection::updateAppListFilter() {
    const std::size_t row = appList_.selectionIndex().value_or(0);
    const AppListFilterState::Update update = filterState_.updateAppListFilter(host_.mainTabSelectedIndex(),
                                                                               currentDevice_, filter_, row);
    // One change of the list: the selection handler runs once, for the
    // target row, not also for the emptied selection in between.
    appList_.batch([&] {
        if (update.changed) {
            filter_ = update.filter;
            refetchAppList();
        }
        // A remembered row beyond a list that has since shrunk selects its
        // last application rather than none.
        std::size_t target = update.target;
        if (appList_.size() > 0 && target >= appList_.size()) target = appList_.size() - 1;
        if (appList_.selectionIndex() != target) appList_.setSelectionIndex(target);
    });
}
