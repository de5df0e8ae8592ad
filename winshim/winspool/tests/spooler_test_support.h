// Helpers of the spooler's tests: the journal of the image in use and the
// Spooler service started or stopped.
#pragma once

#include <string>

#include "FileUtil.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"

namespace spoolertest {

inline std::string Journal() { return testsupport::ReadFileBytes(winshim::JournalPath()); }

// SERVICE_CONTROL_STOP stops the service; any other value starts it.
inline bool SetSpooler(DWORD control) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    const BOOL ok = control == SERVICE_CONTROL_STOP ? ControlService(spooler, control, &status)
                                                     : StartServiceA(spooler, 0, nullptr);
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    return ok != FALSE;
}

}  // namespace spoolertest
