#pragma once
// An action table over a store with one device, its default application and
// one other application, with the pane's side recorded.

#include <memory>
#include <string>
#include <vector>

#include "prefpane/pane/action_table.h"
#include "settings/lists_fixture.h"

namespace qvtest {

class ActionTableTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        if (HasFatalFailure()) return;
        ActionTable::Pane pane;
        pane.moc = [this] { return moc.get(); };
        pane.selectedApplication = [this] { return selected; };
        pane.currentDevice = [this] { return device; };
        pane.updateAppListFilter = [this] { calls.push_back("updateAppListFilter"); };
        pane.removeAllUndoActions = [this] { calls.push_back("removeAllUndoActions"); };
        pane.setCommonControlsHidden = [this](bool hidden) { calls.push_back(hidden ? "hide" : "show"); };
        pane.buttonTableActive = [this] { return active; };
        table = std::make_unique<ActionTable>(std::move(pane));
        selected = def;
    }

    void setButtonCount(int64_t count) {
        device->setValue("buttonCount", count);
        table->enableButtonSelector();
    }

    // The operations of the rows shown, in order.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const VT804ActionClass* a : table->actionList().arrangedObjects()) out.push_back(a->operation());
        return out;
    }

    std::unique_ptr<ActionTable> table;
    VT803AppClass* selected = nullptr;
    bool active = true;
    std::vector<std::string> calls;
};

}  // namespace qvtest
