#pragma once
// The System Control, Music Control and Mission Control kinds: one op from a
// fixed table whose index the agent acts on. On a scroll the op has a
// direction; on a two-way scroll one op stands for a pair, split into its
// halves when lists are built.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/kinds/dispatch.h"

class VT804ActionClass;

// The op sentinel of an action moved where its op is not offered.
inline constexpr char kQV756lostOp[] = "???";

// ---- System Control (VT804ActionClass(vantorelQV756))
const std::vector<std::string>& QV756systemOpList();
std::string QV756systemOp(const VT804ActionClass& action);
void QV756setSystemOp(VT804ActionClass& action, std::string_view op);
std::string QV756initialSystemOp(std::string_view scroll);
std::string QV756initialSystemOp(const VT804ActionClass& action);
std::size_t QV756systemOpIX(const VT804ActionClass& action);
std::vector<std::string> QV756systemOpItems(const VT804ActionClass& action);
std::vector<std::string> QV756systemOpMenu(const VT804ActionClass& action);
std::size_t QV756systemOpMenuIX(const VT804ActionClass& action);
// Also refreshes the action's warning mark.
void QV756setSystemOpMenuIX(VT804ActionClass& action, std::size_t index);
bool QV756systemZoomReverse(const VT804ActionClass& action);
void QV756setSystemZoomReverse(VT804ActionClass& action, bool on);
bool QV756systemOpHidden(const VT804ActionClass& action);
bool QV756systemZoomReverseHidden(const VT804ActionClass& action);
platform::Dictionary QV756funcWithSystemOp(std::string_view op);
std::string QV756displaySystemFuncName(const VT804ActionClass& action);
std::string QV756displaySystemSelector(const VT804ActionClass& action);
bool QV756isEqualToSystemFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV756systemKeys();
std::vector<platform::Dictionary> QV756systemActDicsForTwoWayScroll(const VT804ActionClass& action);
void QV756systemSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);
// The zoom warning for an actual action with a zoom op while the system has
// neither zoom by scroll wheel nor by keyboard switched on; else the repeat
// warning.
bool QV756systemWarning(VT804ActionClass& action, const VT804ActionClass& actual, QV704Window* window);

// ---- Music Control (VT804ActionClass(vantorelQV762))
const std::vector<std::string>& QV762musicOpList();
std::string QV762musicOp(const VT804ActionClass& action);
void QV762setMusicOp(VT804ActionClass& action, std::string_view op);
std::string QV762initialMusicOp(std::string_view scroll);
std::string QV762initialMusicOp(const VT804ActionClass& action);
std::size_t QV762musicOpIX(const VT804ActionClass& action);
std::vector<std::string> QV762musicOpItems(const VT804ActionClass& action);
std::vector<std::string> QV762musicOpMenu(const VT804ActionClass& action);
std::size_t QV762musicOpMenuIX(const VT804ActionClass& action);
void QV762setMusicOpMenuIX(VT804ActionClass& action, std::size_t index);
bool QV762musicOpReverse(const VT804ActionClass& action);
void QV762setMusicOpReverse(VT804ActionClass& action, bool on);
bool QV762musicFinetuneVol(const VT804ActionClass& action);
void QV762setMusicFinetuneVol(VT804ActionClass& action, bool on);
bool QV762musicOpReverseShown(const VT804ActionClass& action);
bool QV762musicFinetuneVolShown(const VT804ActionClass& action);
platform::Dictionary QV762funcWithMusicOp(std::string_view op);
std::string QV762displayMusicFuncName(const VT804ActionClass& action);
bool QV762isEqualToMusicFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV762musicKeys();
std::vector<platform::Dictionary> QV762musicActDicsForTwoWayScroll(const VT804ActionClass& action);
void QV762musicSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// ---- Mission Control (VT804ActionClass(vantorelQV764))
const std::vector<std::string>& QV764missionOpList();
std::string QV764missionOp(const VT804ActionClass& action);
void QV764setMissionOp(VT804ActionClass& action, std::string_view op);
std::string QV764initialMissionOp(std::string_view scroll);
std::string QV764initialMissionOp(const VT804ActionClass& action);
std::size_t QV764missionOpIX(const VT804ActionClass& action);
std::size_t QV764missionOpIX(std::string_view op);
std::vector<std::string> QV764missionOpItems(const VT804ActionClass& action);
std::vector<std::string> QV764missionOpMenu(const VT804ActionClass& action);
std::size_t QV764missionOpMenuIX(const VT804ActionClass& action);
void QV764setMissionOpMenuIX(VT804ActionClass& action, std::size_t index);
bool QV764missionOpReverse(const VT804ActionClass& action);
void QV764setMissionOpReverse(VT804ActionClass& action, bool on);
platform::Dictionary QV764funcWithMissionOp(std::string_view op);
std::string QV764displayMissionFuncName(const VT804ActionClass& action);
std::string QV764displayMissionSelector(const VT804ActionClass& action);
bool QV764isEqualToMissionFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::vector<std::string> QV764missionKeys();
std::vector<platform::Dictionary> QV764missionActDicsForTwoWayScroll(const VT804ActionClass& action);
void QV764missionSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// ---- helpers shared by the kinds of this folder

// Where an action sits, as the op menus see it.
enum class QV756Position { button, oneWayRoll, twoWay };
QV756Position QV756positionOfScroll(std::string_view scroll);
QV756Position QV756position(const VT804ActionClass& action);
// Index of a name in a table; kVT804notFound when absent.
std::size_t QV756indexIn(const std::vector<std::string>& table, std::string_view name);
// A kind's YES-or-absent flag (wrong-typed values read as NO).
bool QV756flag(const VT804ActionClass& action, const std::string& key);
void QV756setFlag(VT804ActionClass& action, const std::string& key, bool on);
// A kind's op key: the stored text when it is a non-empty string, else the
// initial op.
std::string QV756opValue(const VT804ActionClass& action, const std::string& key, const std::string& initial);
// Stores the op, removing the key for the initial op and an empty name.
void QV756setOpValue(VT804ActionClass& action, const std::string& key, std::string_view op, const std::string& initial);
// The halves of a two-way action with the op key set per half (removed where
// it equals that half's initial op); other keys copied as they are.
std::vector<platform::Dictionary> QV756splitHalves(const VT804ActionClass& action, const std::string& opKey,
                                                   const std::string& firstOp, const std::string& secondOp,
                                                   std::string (*initialOp)(std::string_view scroll));
// The move of the kinds that keep their op where the new menu offers it.
void QV756moveKeepingOp(VT804ActionClass& action, uint64_t button, std::string_view scroll,
                        std::string (*op)(const VT804ActionClass&), void (*setOp)(VT804ActionClass&, std::string_view),
                        std::vector<std::string> (*items)(const VT804ActionClass&));
// The move of the kinds offered on buttons and tilts only: on a two-way
// scroll or a one-way roll the action becomes "Undefined" (a chord) or
// "No Action".
void QV756moveToButtonsOnly(VT804ActionClass& action, uint64_t button, std::string_view scroll);
// Localized titles of menu items ("-" looked up like any item).
std::vector<std::string> QV756localizedItems(const std::vector<std::string>& items, std::string_view table);
