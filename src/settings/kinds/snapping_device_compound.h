#pragma once
// Three small kinds: Cursor Snapping (move the pointer onto a control of the
// front window or onto the Dock), Device Control (one of the operations the
// device's definition offers) and Compound (the editor's form of an
// inherited two-way scroll whose halves differ; memory only).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/kinds/dispatch.h"

class VT804ActionClass;
class VT802DeviceClass;

// ---- snapping targets, by fixed index (the index automatic snapping and the
// agent act on); the stored value is the English name.
const std::vector<std::string>& QV768snappingTargets();
std::size_t QV768snappingTargetIX(std::string_view target);
std::string QV768localizedSnapping(std::string_view target);

// ---- Cursor Snapping (VT804ActionClass(vantorelQV768))
std::string QV768snappingOp(const VT804ActionClass& action);  // "Default Button" when absent
void QV768setSnappingOp(VT804ActionClass& action, std::string_view target);
std::size_t QV768snappingOpIX(const VT804ActionClass& action);
std::vector<std::string> QV768snappingOpItems();
std::vector<std::string> QV768snappingOpMenu();
std::size_t QV768snappingOpMenuIX(const VT804ActionClass& action);
void QV768setSnappingOpMenuIX(VT804ActionClass& action, std::size_t index);
bool QV768snappingClick(const VT804ActionClass& action);
void QV768setSnappingClick(VT804ActionClass& action, bool on);
bool QV768snappingBounce(const VT804ActionClass& action);
void QV768setSnappingBounce(VT804ActionClass& action, bool on);
bool QV768snappingJump(const VT804ActionClass& action);
void QV768setSnappingJump(VT804ActionClass& action, bool on);
std::string QV768displaySnappingFuncName(const VT804ActionClass& action);
bool QV768isEqualToSnappingFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV768snappingKeys();
void QV768snappingSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);
// Snapping needs the agent to be trusted for Accessibility: the pane's
// record of the agent's answer ("tarnAXAPIEnabled") decides; outside the
// pane the warning always applies. With a window, the pane is asked to show
// its Accessibility sheet.
bool QV768snappingWarning(VT804ActionClass& action, QV704Window* window);
// How the pane shows its Accessibility sheet; the pane sets it while it is
// loaded and clears it when it goes.
std::function<void()>& QV768accessibilitySheet();

// ---- device operations of a device's definition (QV702DeviceOps in dispatch.h)
// The applied definition's operations; none without a device or definition.
std::vector<std::string> QV702deviceOps(const VT802DeviceClass* device);
std::vector<std::string> QV702localizedDeviceOps(const VT802DeviceClass* device);

// ---- Device Control (VT804ActionClass(vantorelQV766))
// The stored op, or the device's first operation; "" when neither.
std::string QV766deviceOp(const VT804ActionClass& action);
void QV766setDeviceOp(VT804ActionClass& action, std::string_view op);
std::size_t QV766deviceOpIX(const VT804ActionClass& action);
void QV766setDeviceOpIX(VT804ActionClass& action, std::size_t index);
std::vector<std::string> QV766deviceOpMenu(const VT804ActionClass& action);
std::string QV766displayDeviceFuncName(const VT804ActionClass& action);
bool QV766isEqualToDeviceFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV766deviceKeys();
void QV766deviceSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// ---- Compound (VT804ActionClass(vantorelQV758))
// A function dictionary holds property-list values only, so "Compound List"
// holds tokens of this process that stand for the actions; read back
// anywhere else (a stored or imported function) they stand for nothing.
using QV758ActionList = std::vector<std::shared_ptr<VT804ActionClass>>;
platform::Dictionary QV758funcWithCompoundList(const QV758ActionList& actions);
QV758ActionList QV758compoundList(const VT804ActionClass& action);
void QV758setCompoundList(VT804ActionClass& action, const QV758ActionList& actions);
// In order, each once, without "Same as Default", "Same as No Modifier Keys"
// and "Compound" actions.
QV758ActionList QV758availableActions(const QV758ActionList& actions);
std::string QV758displayCompoundFuncName(const VT804ActionClass& action);
bool QV758isEqualToCompoundFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV758compoundKeys();
