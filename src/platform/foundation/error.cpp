#include "platform/foundation/error.h"
