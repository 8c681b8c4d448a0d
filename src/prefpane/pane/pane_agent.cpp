/*
 * Answers what the agent's commands and control ask by reading the pane's current fields, and
 * turns pointer movement into command calls and label visibility. The host owns both objects and
 * hands itself to them as their way back to the pane. addTrackingAreas installs the host as event
 * filter on the pane's views, eventFilter then reacts to enter and leave, and the destructor takes
 * the filter off the views that still exist.
 */
#include "prefpane/pane/pane_agent.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QWidget>

#include "platform/foundation/bundle.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/sheets/host_defaults.h"

namespace {

std::filesystem::path bundlePath(const platform::Bundle* bundle) { return bundle ? bundle->path() : ""; }

// Both a null bundle and one with an empty identifier fall back to the pane's constant, so the
// result is never empty.
std::string identifier(const platform::Bundle* bundle) {
    const std::string id = bundle ? bundle->identifier() : "";
    return id.empty() ? kPaneBundleIdentifier : id;
}

}  // namespace

// Members are built in declaration order: commands first, since control takes a reference to it,
// and pane_ last. Neither constructor may therefore call back into a host method that reads pane_.
vantorel_Quorvel_prefpane::AgentHost::AgentHost(vantorel_Quorvel_prefpane& pane)
    : commands(*this, identifier(pane.paneBundle())),
      control(*this, commands, bundlePath(pane.paneBundle()), kPaneHostDefaultsDomain, identifier(pane.paneBundle())),
      pane_(pane) {}

// A view destroyed earlier has turned its QPointer null and is skipped.
vantorel_Quorvel_prefpane::AgentHost::~AgentHost() {
    for (const QPointer<QWidget>& view : tracked_)
        if (view) view->removeEventFilter(this);
}

bool vantorel_Quorvel_prefpane::AgentHost::isAppListFilterSnapping() const {
    return pane_.mainListSelection_ && pane_.mainListSelection_->isAppListFilterSnapping();
}

VT803AppClass* vantorel_Quorvel_prefpane::AgentHost::selectedApplication() const {
    return pane_.mainListSelection_ ? pane_.mainListSelection_->appList().selectedObject() : nullptr;
}

// A range of 0 to 0 makes Qt show a moving busy bar; 0 to 1 ends that state when the restart is
// over.
void vantorel_Quorvel_prefpane::AgentHost::setRestarting(bool restarting) {
    if (!pane_.restartingTARN) return;
    // A busy indicator: no range.
    pane_.restartingTARN->setRange(0, restarting ? 0 : 1);
    pane_.restartingTARN->setVisible(restarting);
}

void vantorel_Quorvel_prefpane::AgentHost::addTrackingAreas() {
    for (QWidget* view : {pane_.buttonTable ? static_cast<QWidget*>(pane_.buttonTable) : nullptr, pane_.mouseImageView,
                          pane_.modkeySelectorOnButton, pane_.modkeySelectorOnWheel, pane_.modkeySelectorOnChording}) {
        // Calling this again is harmless: known views are skipped and outlets filled since the
        // last call are added.
        if (!view || std::find(tracked_.begin(), tracked_.end(), view) != tracked_.end()) continue;
        view->installEventFilter(this);
        tracked_.push_back(view);
    }
}

void vantorel_Quorvel_prefpane::AgentHost::modkeyLabelsVisible(bool visible) {
    for (QWidget* label : {pane_.modkeyLabelOnButton, pane_.modkeyLabelOnWheel, pane_.modkeyLabelOnChording})
        if (label) label->setVisible(visible);
}

bool vantorel_Quorvel_prefpane::AgentHost::eventFilter(QObject* watched, QEvent* event) {
    const bool entered = event->type() == QEvent::Enter;
    if (!entered && event->type() != QEvent::Leave) return false;
    if (watched == pane_.buttonTable) {
        if (pane_.buttonTableHelp) pane_.buttonTableHelp->setVisible(entered && pane_.buttonTable->isEnabled());
    } else if (watched == pane_.mouseImageView) {
        if (entered)
            commands.mouseEnteredDevicePicture();
        else
            commands.mouseExitedDevicePicture();
    } else {
        // Any other tracked view is one of the three modifier-key selectors. The button tab's
        // selector decides for all of them, and the three labels show or hide together.
        modkeyLabelsVisible(entered && pane_.modkeySelectorOnButton && pane_.modkeySelectorOnButton->isEnabled());
    }
    // False lets the view handle the event itself as well.
    return false;
}
