// The state of a service of the test's image as the service control manager
// reports it (SERVICE_RUNNING ...), or 0 when it cannot be asked.
#pragma once

#include "win32.h"

namespace testsupport {

DWORD ServiceStateOf(const char* name);

}  // namespace testsupport
