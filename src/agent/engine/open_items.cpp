// Opening an Open action's files, folders and addresses, each found again
// through its bookmark, on a worker so that a slow opener never holds up
// the event tap.

#include <algorithm>

#include "agent/engine/app_controller.h"
#include "platform/platform.h"
#include "platform/runtime/queues.h"
#include "platform/workspace/workspace.h"
#include "settings/kinds/switcher_open.h"

using namespace platform;

void AppControllerClass::openFileList(const std::vector<Data>& list) {
    if (ioResourceList_ && ioResourceList_->status() != 0) return;
    if (openingRunning_.exchange(true)) return;
    const size_t n = std::min(list.size(), kQV769maxOpenList);
    dispatchWork([this, items = std::vector<Data>(list.begin(), list.begin() + static_cast<ptrdiff_t>(n))] {
        for (const Data& bookmark : items)
            if (const std::optional<Url> url = QV769bookmarkURL(bookmark)) (void)workspace().openURL(*url);
        openingRunning_ = false;
    });
}
