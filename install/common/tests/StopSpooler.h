// Stops the Spooler service of the image in use, as a user who stops it
// does: the spooler's calls then fail until it is started again.
#pragma once

#include "win32.h"

namespace testutil {

inline bool StopSpooler() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE spooler = manager ? OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS) : nullptr;
    SERVICE_STATUS status = {};
    const bool stopped = spooler && ControlService(spooler, SERVICE_CONTROL_STOP, &status);
    if (spooler) CloseServiceHandle(spooler);
    if (manager) CloseServiceHandle(manager);
    return stopped;
}

}  // namespace testutil
