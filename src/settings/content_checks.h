#pragma once
// The list checks of setting-file content that the device dictionary's
// validity builds on: application lists and cursor-speed lists.

#include "platform/foundation/value.h"

// Not empty; every entry a dictionary; with defaultRequired at least one
// default application (no matching key); matching keys pairwise different,
// entries without one counting as one value.
bool VT813validateAppDics(const platform::Array& list, bool defaultRequired);
// Exactly five entries; each a dictionary that passes csValidate; "index"
// values pairwise different (a missing index counts as one value).
bool VT813validateCSDics(const platform::Array& list);
