// The spooler's folders for printer drivers and print processors of the
// local computer.
#include <cstring>
#include <string>

#include "inifile.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/module_folders.h"
#include "winshim/modules.h"

namespace {

using winshim::detail::IsLocalComputerName;
using winshim::detail::PrintEnvironmentInfo;

// Both calls: the folder of one kind ("drivers", "prtprocs") for an
// environment, in the caller's buffer as level 1 gives it.
BOOL SpoolFolder(const char* kind, LPSTR pName, LPSTR pEnvironment, DWORD level, LPBYTE buffer, DWORD cbBuf,
                 LPDWORD pcbNeeded) {
    // The byte count is checked before everything else because each later failure, including a
    // too-small buffer, reports through it; a null pointer fails with no other argument looked at.
    if (!pcbNeeded) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    // A null buffer passes only with cbBuf 0, which is the size query: it runs through to the size
    // check, sets *pcbNeeded and fails with ERROR_INSUFFICIENT_BUFFER.
    if (!buffer && cbBuf != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // No environment means the machine's own. Names match regardless of ASCII case, and if two
    // entries matched, the later one would win.
    const std::string environment = pEnvironment ? pEnvironment : winshim::detail::NativePrintEnvironment(winshim::Machine());
    const PrintEnvironmentInfo* found = nullptr;
    for (const PrintEnvironmentInfo& e : winshim::detail::PrintEnvironments())
        if (winshim::detail::EqualsNoCaseAscii(environment, e.name)) found = &e;
    if (!found) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    // Windows 95, 98 and Me keep drivers and print processors with the
    // system files.
    std::string folder = winshim::detail::SystemFolder();
    // For example, with kind "drivers" and an environment folder "w32x86", "C:\WINDOWS\system32"
    // becomes "C:\WINDOWS\system32\spool\drivers\w32x86".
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
