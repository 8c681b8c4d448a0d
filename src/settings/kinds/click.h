#pragma once
// The Click kind: a button, tilt or chord clicks one of 32 buttons, locks the
// primary button, or double or triple clicks, optionally with modifier flags
// and one extra key. The functions take the action they work on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/kinds/dispatch.h"

class VT804ActionClass;

// The 35 ops; the index is what the agent acts on (0 to 31 click that
// button, 32 Click Lock, 33 Double Click, 34 Triple Click).
std::vector<std::string> QV750clickOps();
// The kind's func keys, in order.
std::vector<std::string> QV752clickKeys();

std::string QV750initialClickOp(const VT804ActionClass& action);
std::string QV750clickOp(const VT804ActionClass& action);
void setQV750clickOp(VT804ActionClass& action, std::string_view op);
std::size_t QV750clickOpIX(const VT804ActionClass& action);

uint64_t QV750clickModkeys(const VT804ActionClass& action);
void setQV750clickModkeys(VT804ActionClass& action, uint64_t flags);
std::vector<std::string> QV750selectedClickModkeys(const VT804ActionClass& action);
void setQV750selectedClickModkeys(VT804ActionClass& action, const std::vector<std::string>& names);

std::string QV750clickKBLayout(const VT804ActionClass& action);
void setQV750clickKBLayout(VT804ActionClass& action, std::string_view layout);
uint32_t QV750clickKBType(const VT804ActionClass& action);
void setQV750clickKBType(VT804ActionClass& action, uint32_t type);
std::string QV750clickCharacter(const VT804ActionClass& action);
void setQV750clickCharacter(VT804ActionClass& action, std::string_view character);
uint16_t QV750clickKeycode(const VT804ActionClass& action);
void setQV750clickKeycode(VT804ActionClass& action, uint16_t keycode);
std::string QV750clickKeyname(const VT804ActionClass& action);
void setQV750clickKeyname(VT804ActionClass& action, std::string_view name);

// The editor's op menu: the standard items, after the initial op and a
// separator when the initial op is not among them.
std::vector<std::string> QV750clickOpItems(const VT804ActionClass& action);
std::vector<std::string> QV750clickOpMenu(const VT804ActionClass& action);
std::size_t QV750clickOpMenuIX(const VT804ActionClass& action);
void setQV750clickOpMenuIX(VT804ActionClass& action, std::size_t index);

// A function of the kind storing only the values that are not defaults.
platform::Dictionary QV750funcWithClickOp(std::string_view op, uint64_t modkeys, std::string_view kbLayout,
                                          uint32_t kbType, std::string_view character, uint16_t keycode,
                                          std::string_view keyname);
std::string QV750displayClickFuncName(const VT804ActionClass& action);
bool QV750isEqualToClickFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::string QV750clickHelpText(const VT804ActionClass& action);
bool QV750clickWarning(VT804ActionClass& action, const VT804ActionClass& actual, QV704Window* window);
std::optional<std::string> QV750validateClick(const VT804ActionClass& action);
bool QV750isPrimaryClick(const VT804ActionClass& action);
bool QV750isPurePrimaryClick(const VT804ActionClass& action);
std::string QV750clickIcon();
void QV750clickSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);
// Key capture of the editor's key field; answers the key name it shows.
std::string QV750changeKey(VT804ActionClass& action, const QV704KeyEvent& event);

void QV750registerClickKind();
