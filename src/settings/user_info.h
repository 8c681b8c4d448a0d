#pragma once
// The UserInfo entity: the single record of the pane's per-user state
// (qvDeviceSelectedIndex, drDeviceSelectedIndex, expansionData).

#include "platform/store/object.h"

namespace platform {
class Bundle;
}

class VT809UserInfoClass : public platform::store::Object {
public:
    static void initClassVariablesWithController(const platform::Bundle*) {}
};
