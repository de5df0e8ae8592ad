// Facts about the machine and the running process, read from the image.
#include "winshim/sysinfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "winshim/errors.h"
#include "winshim/image.h"

namespace {

// What Windows gives as the handle of the calling process.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// One bit per processor in the affinity mask: whatever machine.ini says, the
// count stays within what the mask can show.
DWORD ProcessorCount() { return std::clamp<DWORD>(winshim::Machine().processors, 1, 32); }

// The image's native processor, for both calls: on an x64 image the
// programs choose the x64 INF decorations, as they would as 64-bit programs.
void FillSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    const bool x64 = winshim::Machine().x64;
    const DWORD processors = ProcessorCount();
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = x64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<uintptr_t>(x64 ? 0x000007FFFFFEFFFFull : 0x7FFEFFFFull));
    info->dwActiveProcessorMask = (DWORD_PTR{1} << processors) - 1;
    info->dwNumberOfProcessors = processors;
    info->dwProcessorType = x64 ? PROCESSOR_AMD_X8664 : PROCESSOR_INTEL_PENTIUM;
    info->dwAllocationGranularity = 65536;
    // Family 6, model 15, stepping 11: the processor that the image's
    // registry describes.
    info->wProcessorLevel = 6;
    info->wProcessorRevision = 0x0F0B;
}

}  // namespace

extern "C" HANDLE WINAPI GetCurrentProcess(void) { return kCurrentProcess; }

extern "C" BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
    if (hProcess != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!Wow64Process) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    *Wow64Process = winshim::ProcessIsWow64() ? TRUE : FALSE;
    return TRUE;
}

extern "C" void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }

extern "C" void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }

extern "C" LANGID WINAPI GetUserDefaultLangID(void) { return winshim::Machine().userLangId; }

extern "C" LANGID WINAPI GetSystemDefaultLangID(void) { return winshim::Machine().systemLangId; }

// A locale is its language with the default sort order (0).
extern "C" LCID WINAPI GetUserDefaultLCID(void) { return GetUserDefaultLangID(); }

extern "C" LCID WINAPI GetSystemDefaultLCID(void) { return GetSystemDefaultLangID(); }

// A NetBIOS name has at most 15 characters, whatever machine.ini holds.
extern "C" BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (!nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = winshim::Machine().computerName.substr(0, MAX_COMPUTERNAME_LENGTH);
    const DWORD length = static_cast<DWORD>(name.size());
    if (!lpBuffer || *nSize <= length) {
        *nSize = length + 1;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), length + 1);
    *nSize = length;
    return TRUE;
}

extern "C" BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string& name = winshim::Machine().userName;
    const DWORD needed = static_cast<DWORD>(name.size()) + 1;
    if (!lpBuffer || *pcbBuffer < needed) {
        *pcbBuffer = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    *pcbBuffer = needed;
    return TRUE;
}

extern "C" void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    if (!lpBuffer) return;
    // A 32-bit program that is not large-address aware sees at most 2 GB.
    static constexpr uint64_t kLimit = uint64_t{1} << 31;
    const uint64_t total = uint64_t{winshim::Machine().memoryMB} << 20;
    auto capped = [](uint64_t bytes) { return static_cast<SIZE_T>(std::min(bytes, kLimit)); };
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    lpBuffer->dwMemoryLoad = total ? 50 : 0;
    lpBuffer->dwTotalPhys = capped(total);
    lpBuffer->dwAvailPhys = capped(total / 2);
    lpBuffer->dwTotalPageFile = capped(total + total / 2);
    lpBuffer->dwAvailPageFile = capped(total);
    lpBuffer->dwTotalVirtual = 0x7FFE0000;
    lpBuffer->dwAvailVirtual = 0x7FFE0000 - 0x01000000;
}
