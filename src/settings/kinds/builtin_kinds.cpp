/*
 * Fills the table of functions through which the dispatch reaches each action kind, and registers
 * it under that kind's constant. Click, Scroll and Keyboard Shortcut are registered by functions
 * of their own; the other kinds have their tables built here, one block each. A slot takes a
 * kind's function directly where the signatures fit, and a small lambda where arguments must be
 * dropped, made writable or computed. Slots a kind does not need stay unset.
 */
#include "settings/kinds/builtin_kinds.h"

#include "settings/action.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/kinds/snapping_device_compound.h"
#include "settings/kinds/switcher_open.h"
#include "settings/kinds/system_music_mission.h"

namespace {

// The lambda keeps the pointer, not a copy of the text, so the name must outlive the registered
// table. The string literals passed below do, as they last for the whole run.
std::function<std::optional<std::string>()> image(const char* name) {
    return [name] { return std::optional<std::string>(name); };
}

// Validation of these two kinds renews stale bookmarks in the function, as
// the editor and the list checks expect; the actions handed in are never
// truly constant objects.
VT804ActionClass& writable(const VT804ActionClass& action) { return const_cast<VT804ActionClass&>(action); }

}  // namespace

// Each block starts with a fresh QV704KindOps, so a slot set for one kind cannot carry over to the
// next. The table is moved into QV704registerKind, so all slots must be set before that call.
void QV704registerBuiltinKinds() {
    QV750registerClickKind();
    QV752registerScrollKind();
    QV754registerShortcutKind();
    {
        QV704KindOps k;
        k.displayFuncName = &QV756displaySystemFuncName;
        k.isEqualToFuncOfAction = &QV756isEqualToSystemFuncOfAction;
        k.funcKeys = &QV756systemKeys;
        k.actDicsForTwoWayScroll = &QV756systemActDicsForTwoWayScroll;
        k.iconName = image("System");
        k.setButton = &QV756systemSetButton;
        k.warning = &QV756systemWarning;
        k.selectorMenuTitle = &QV756displaySystemSelector;
        k.initialOp = [](const VT804ActionClass& a) { return QV756initialSystemOp(a); };
        k.opItems = &QV756systemOpItems;
        QV704registerKind(kQV704system, std::move(k));
    }
    {
        QV704KindOps k;
        k.displayFuncName = &QV760displaySwitcherFuncName;
        k.isEqualToFuncOfAction = &QV760isEqualToSwitcherFuncOfAction;
        k.funcKeys = &QV760switcherKeys;
        k.actDicsForTwoWayScroll = &QV760switcherActDicsForTwoWayScroll;
        // The slot hands over a const action but this validator takes a writable one, so a
        // validation can change the action it is given. Open does the same below.
        k.validate = [](const VT804ActionClass& a) { return QV760validateSwitcher(writable(a)); };
        k.iconName = image("Switcher");
        k.setButton = &QV760switcherSetButton;
        k.initialOp = [](const VT804ActionClass& a) { return QV760initialSwitcherOp(a); };
        k.opItems = &QV760switcherOpItems;
        QV704registerKind(kQV704switcher, std::move(k));
    }
    {
        QV704KindOps k;
        k.displayFuncName = &QV762displayMusicFuncName;
        k.isEqualToFuncOfAction = &QV762isEqualToMusicFuncOfAction;
        k.funcKeys = &QV762musicKeys;
        k.actDicsForTwoWayScroll = &QV762musicActDicsForTwoWayScroll;
        k.iconName = image("Music");
        k.setButton = &QV762musicSetButton;
        k.initialOp = [](const VT804ActionClass& a) { return QV762initialMusicOp(a); };
        k.opItems = &QV762musicOpItems;
        QV704registerKind(kQV704music, std::move(k));
    }
    {
        QV704KindOps k;
        k.displayFuncName = &QV764displayMissionFuncName;
        k.isEqualToFuncOfAction = &QV764isEqualToMissionFuncOfAction;
        k.funcKeys = &QV764missionKeys;
        k.actDicsForTwoWayScroll = &QV764missionActDicsForTwoWayScroll;
        k.iconName = image("Mission");
        k.setButton = &QV764missionSetButton;
        k.selectorMenuTitle = &QV764displayMissionSelector;
        k.initialOp = [](const VT804ActionClass& a) { return QV764initialMissionOp(a); };
        k.opItems = &QV764missionOpItems;
        QV704registerKind(kQV704mission, std::move(k));
    }
    {
        QV704KindOps k;
        k.displayFuncName = &QV768displaySnappingFuncName;
        k.isEqualToFuncOfAction = &QV768isEqualToSnappingFuncOfAction;
        k.funcKeys = &QV768snappingKeys;
        k.iconName = image("Snapping");
        k.setButton = &QV768snappingSetButton;
        // The slot passes two actions, the one to warn on and the actual one. The snapping warning
        // works without the second, so the lambda drops it.
        k.warning = [](VT804ActionClass& a, const VT804ActionClass&, QV704Window* w) {
            return QV768snappingWarning(a, w);
        };
        // The initial op is the same whatever triggers the action, and the op list below does not
        // depend on the action either.
        k.initialOp = [](const VT804ActionClass&) { return std::string("Default Button"); };
        k.opItems = [](const VT804ActionClass&) { return QV768snappingOpItems(); };
        QV704registerKind(kQV704snapping, std::move(k));
    }
    {
        // Open sets neither initialOp nor opItems, unlike the other kinds with tables built here
        // except Compound.
        QV704KindOps k;
        k.displayFuncName = &QV769displayOpenFuncName;
        k.isEqualToFuncOfAction = &QV769isEqualToOpenFuncOfAction;
        k.funcKeys = &QV769openKeys;
        k.validate = [](const VT804ActionClass& a) { return QV769validateOpen(writable(a)); };
        k.iconName = image("Open");
        k.setButton = &QV769openSetButton;
        QV704registerKind(kQV704open, std::move(k));
    }
    {
        QV704KindOps k;
        k.displayFuncName = &QV766displayDeviceFuncName;
        k.isEqualToFuncOfAction = &QV766isEqualToDeviceFuncOfAction;
        k.funcKeys = &QV766deviceKeys;
        k.iconName = image("Device");
        k.setButton = &QV766deviceSetButton;
        // The ops depend on the device the action belongs to. The first one is the initial op,
        // which keeps it equal to the first entry of the list that opItems answers; a device
        // without ops gives an empty string.
        k.initialOp = [](const VT804ActionClass& a) {
            auto ops = QV702deviceOps(a.device());
            return ops.empty() ? std::string() : ops.front();
        };
        k.opItems = [](const VT804ActionClass& a) { return QV702deviceOps(a.device()); };
        QV704registerKind(kQV704deviceControl, std::move(k));
    }
    {
        // Compound keeps the generic split, validation, icon, move and warning.
        QV704KindOps k;
        // Only the name, the comparison and the key list are particular to Compound.
        k.displayFuncName = &QV758displayCompoundFuncName;
        k.isEqualToFuncOfAction = &QV758isEqualToCompoundFuncOfAction;
        k.funcKeys = &QV758compoundKeys;
        QV704registerKind(kQV704compound, std::move(k));
    }
}
