// GetVersionExA from the image's facts.
#include "winshim/kernel32/osversion.h"

#include <cstring>

#include "winshim/errors.h"
#include "winshim/image.h"

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    // Only the two structure sizes are accepted; a null pointer or any other size fails with
    // ERROR_INSUFFICIENT_BUFFER.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const winshim::MachineFacts& facts = winshim::Machine();
    info->dwMajorVersion = facts.major;
    info->dwMinorVersion = facts.minor;
    info->dwPlatformId = facts.nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    // On the non-NT platform, major sits in the top byte and minor in the next, with the build in
    // the low 16 bits: 4.10 build 2222 gives 0x040A08AE.
    info->dwBuildNumber = facts.nt ? facts.build : (facts.major << 24) | (facts.minor << 16) | (facts.build & 0xFFFF);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // Zeroing the field first and copying one byte short of its size keeps the text NUL-terminated
    // even when it is cut off.
    std::strncpy(info->szCSDVersion, facts.csdVersion.c_str(), sizeof info->szCSDVersion - 1);
    // The extended fields are written only when the caller's size shows the larger structure is
    // present.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        ex->wServicePackMajor = static_cast<WORD>(facts.nt ? facts.servicePack : 0);
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        // Windows Server 2003 is the one server of the images (5.2 without x64).
        const bool server = facts.nt && facts.major == 5 && facts.minor == 2 && !facts.x64;
        ex->wProductType = server ? VER_NT_SERVER : VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}
