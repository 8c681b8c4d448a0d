#pragma once
// Administrator rights for the product's own operations: obtaining the right
// from the user and running one tool with it, with the module's status codes
// and the error stack. Neither function shows anything; the caller alerts.

#include <memory>

#include "platform/system/admin_rights.h"

// 0 with out holding an authorization that has the administrator right; the
// caller frees it (by resetting out) when done. 8180020 without out; 8180026
// when creating the authorization fails (the system's status pushed). When
// the right is not granted, out is freed and the system's status is answered
// unchanged; a denial or cancellation (platform::kErrAuthorizationDenied,
// ...Canceled) is the user's answer and leaves the error stack as it was, any
// other refusal pushes 8180042 first.
[[nodiscard]] int VT818createAuthorization(std::unique_ptr<platform::Authorization>* out);

// Runs the tool with administrator rights and the arguments given up to the
// first missing (null) one, and waits for it. 0 when it ran and ended with
// exit status 0; 8180055 without an authorization or a tool path, before
// anything is asked; otherwise the system's status (or the tool's exit
// status) is pushed and 8180063 answered.
[[nodiscard]] int VT818plivilegeCommand(platform::Authorization* authorization, const char* toolPath,
                                        const char* argument1 = nullptr, const char* argument2 = nullptr,
                                        const char* argument3 = nullptr, const char* argument4 = nullptr);
