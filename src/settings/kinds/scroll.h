#pragma once
// The Scroll kind: on a wheel it rewrites a roll into another direction with
// its own speed, or into lines per notch; on a button or tilt it scrolls
// lines while held, or starts automatic scrolling. Numbers stored as text are
// written and read in the C locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "settings/kinds/dispatch.h"

class VT804ActionClass;

std::vector<std::string> QV752scrollKeys();
// 0 "Up", 1 "Down", 2 "Left", 3 "Right", 4 "Vertical", 5 "Horizontal", 6 "Auto".
std::vector<std::string> QV752scrollDirs();

// The direction of an action that stores none, by the operation's scroll
// index ("Auto" for no scroll).
std::string QV752initialScrollDir(std::size_t scrollIX);
std::string QV752initialScrollDir(const VT804ActionClass& action);
std::string QV752scrollDir(const VT804ActionClass& action);
void setQV752scrollDir(VT804ActionClass& action, std::string_view direction);
std::size_t QV752scrollDirIX(const VT804ActionClass& action);
bool QV752isAutoScrollDir(const VT804ActionClass& action);

std::string QV752scrollAutoMode(const VT804ActionClass& action);
void setQV752scrollAutoMode(VT804ActionClass& action, std::string_view mode);
std::size_t QV752scrollAutoModeIX(const VT804ActionClass& action);
void setQV752scrollAutoModeIX(VT804ActionClass& action, std::size_t index);

bool QV752scrollReverse(const VT804ActionClass& action);
void setQV752scrollReverse(VT804ActionClass& action, bool on);
bool QV752scrollReverseHidden(const VT804ActionClass& action);

double QV752scrollAutoInterval(const VT804ActionClass& action);
void setQV752scrollAutoInterval(VT804ActionClass& action, double seconds);

uint64_t QV752scrollModkeys(const VT804ActionClass& action);
void setQV752scrollModkeys(VT804ActionClass& action, uint64_t flags);
std::vector<std::string> QV752selectedScrollModkeys(const VT804ActionClass& action);
void setQV752selectedScrollModkeys(VT804ActionClass& action, const std::vector<std::string>& names);

// Stored, or implied by an operation that is not a roll.
bool QV752scrollLinearMode(const VT804ActionClass& action);
void setQV752scrollLinearMode(VT804ActionClass& action, bool on);
std::size_t QV752scrollModeMenuIX(const VT804ActionClass& action);
void setQV752scrollModeMenuIX(VT804ActionClass& action, std::size_t index);

// "+0", or the value with an explicit sign ("%+g" for stored text, "%+.2g"
// below 1 in magnitude, "%+.3g" otherwise).
std::string QV752scrollSensFactor(const VT804ActionClass& action);
// Stores a number or numeric text as given; a value of 0 removes the key.
void setQV752scrollSensFactor(VT804ActionClass& action, const platform::Value& value);

std::string QV752scrollAcceleration(const VT804ActionClass& action);
void setQV752scrollAcceleration(VT804ActionClass& action, std::string_view text);

bool QV752scrollDisableAcclSupported();
bool QV752scrollDisableAccl(const VT804ActionClass& action);
void setQV752scrollDisableAccl(VT804ActionClass& action, bool on);

std::string QV752scrollInterval(const VT804ActionClass& action);
void setQV752scrollInterval(VT804ActionClass& action, std::string_view text);
std::string QV752scrollIntervalMS(const VT804ActionClass& action);
// Text gives its number, a number its integer part; milliseconds.
void setQV752scrollIntervalMS(VT804ActionClass& action, const platform::Value& milliseconds);

std::string QV752scrollLines(const VT804ActionClass& action);
void setQV752scrollLines(VT804ActionClass& action, std::string_view text);

// 2 for Auto, else the mode index.
std::size_t QV752scrollOptionTabIX(const VT804ActionClass& action);

// Range checks; false with the out-of-range error filled in.
bool validateQV752scrollSensFactor(double value, platform::Error* error);
bool validateQV752scrollAcceleration(double value, platform::Error* error);
bool validateQV752scrollAutoInterval(double value, platform::Error* error);
bool validateQV752scrollIntervalMS(double value, platform::Error* error);
bool validateQV752scrollLines(double value, platform::Error* error);
// The readings the agent takes, with their fallbacks when out of range.
double QV752validatedScrollAutoInterval(const VT804ActionClass& action);
double QV752validatedScrollInterval(const VT804ActionClass& action);
double QV752validatedScrollLines(const VT804ActionClass& action);

std::vector<std::string> QV752scrollDirItems(const VT804ActionClass& action);
std::vector<std::string> QV752scrollDirMenu(const VT804ActionClass& action);
std::size_t QV752scrollDirMenuIX(const VT804ActionClass& action);
void setQV752scrollDirMenuIX(VT804ActionClass& action, std::size_t index);

platform::Dictionary QV752funcWithScrollDir(std::string_view direction, bool reverse, uint64_t modkeys, bool linearMode,
                                            std::string_view sensFactor, std::string_view acceleration,
                                            bool disableAccl, double interval, std::string_view lines);
std::string QV752displayScrollFuncName(const VT804ActionClass& action);
bool QV752isEqualToScrollFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::string QV752scrollHelpText(const VT804ActionClass& action);
// The halves of a two-way Scroll with direction Vertical or Horizontal, in
// the order of the scroll's halves; empty for any other direction.
std::vector<platform::Dictionary> QV752scrollActDicsForTwoWayScroll(const VT804ActionClass& action);
std::optional<std::string> QV752validateScroll(const VT804ActionClass& action);
std::string QV752scrollIcon();
void QV752scrollSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);

// The system's scroll speed (trackpad or mouse, by the action's device),
// rounded to 4 decimals; whether the action uses it together with the
// sensitivity smooth scrolling implies; restoring both.
double QV752systemScrollSpeed(const VT804ActionClass& action);
bool QV752isSystemScrollSpeed(const VT804ActionClass& action);
void QV752restoreScrollSpeed(VT804ActionClass& action);
void QV752showScrollHelp(QV704Window* window);

void QV752registerScrollKind();
