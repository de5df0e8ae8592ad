// The spooler's folders for printer drivers and print processors of the
// local computer.
#include <cstring>
#include <string>

#include "inifile.h"
#include "modules_internal.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/modules.h"

namespace {

struct PrintEnvironment {
    const char* name;
    const char* folder;  // below spool\drivers and spool\prtprocs
};

const PrintEnvironment kEnvironments[] = {
    {"Windows NT x86", "w32x86"},
    {"Windows x64", "x64"},
    {"Windows 4.0", "win40"},
};

bool IsLocalComputer(const char* name) {
    if (!name || !*name) return true;
    std::string computer(name);
    if (computer.compare(0, 2, "\\\\") == 0) computer.erase(0, 2);
    return winshim::detail::EqualsNoCaseAscii(computer, winshim::Machine().computerName);
}

// The environment that NULL names: the one of the system's own processor.
const char* NativeEnvironment() {
    const winshim::MachineFacts& machine = winshim::Machine();
    if (!machine.nt) return "Windows 4.0";
    return machine.x64 ? "Windows x64" : "Windows NT x86";
}

// Both calls: the folder of one kind ("drivers", "prtprocs") for an
// environment, in the caller's buffer as level 1 gives it.
BOOL SpoolFolder(const char* kind, LPSTR pName, LPSTR pEnvironment, DWORD level, LPBYTE buffer, DWORD cbBuf,
                 LPDWORD pcbNeeded) {
    if (!pcbNeeded) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    if (!buffer && cbBuf != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!IsLocalComputer(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const std::string environment = pEnvironment ? pEnvironment : NativeEnvironment();
    const PrintEnvironment* found = nullptr;
    for (const PrintEnvironment& e : kEnvironments)
        if (winshim::detail::EqualsNoCaseAscii(environment, e.name)) found = &e;
    if (!found) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    // Windows 95, 98 and Me keep drivers and print processors with the
    // system files.
    std::string folder = winshim::detail::SystemFolder();
    if (winshim::Machine().nt) folder += std::string("\\spool\\") + kind + "\\" + found->folder;
    *pcbNeeded = static_cast<DWORD>(folder.size() + 1);
    if (cbBuf < *pcbNeeded) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                                  LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
    return SpoolFolder("drivers", pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

extern "C" BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                                   LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
    return SpoolFolder("prtprocs", pName, pEnvironment, Level, pPrintProcessorInfo, cbBuf, pcbNeeded);
}
