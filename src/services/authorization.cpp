/*
 * Obtains an authorization holding the administrator right, then runs a tool with it; the first
 * function must have succeeded before its result is passed to the second.
 */
#include "services/authorization.h"

#include <string>
#include <vector>

#include "platform/platform.h"
#include "services/errors.h"

int VT818createAuthorization(std::unique_ptr<platform::Authorization>* out) {
    if (!out) return 8180020;
    // Frees whatever the caller still held before a new authorization is made.
    out->reset();
    platform::AdminRights& rights = platform::adminRights();
    if (int status = rights.create(*out)) return VT810failed(status, 8180026);
    // Creating the authorization does not yet grant the right; this second step asks for it.
    if (int status = rights.copyAdminRight(**out)) {
        out->reset();
        // The user's own refusal is no failure: the caller stops quietly, and
        // an entry left here would surface in the next, unrelated alert.
        if (status != platform::kErrAuthorizationDenied && status != platform::kErrAuthorizationCanceled)
            VT810stackError(nullptr, 8180042);
        return status;
    }
    return 0;
}

int VT818plivilegeCommand(platform::Authorization* authorization, const char* toolPath, const char* argument1,
                          const char* argument2, const char* argument3, const char* argument4) {
    if (!authorization || !toolPath) return 8180055;
    std::vector<std::string> arguments;
    // The first null ends the list, so an argument after a gap is dropped.
    for (const char* a : {argument1, argument2, argument3, argument4}) {
        if (!a) break;
        arguments.emplace_back(a);
    }
    if (int status = platform::adminRights().execute(*authorization, toolPath, arguments))
        return VT810failed(status, 8180063);
    return 0;
}
