// Facts about the machine and the running process, and the modules of the
// process.
#pragma once

#include "winshim/types.h"

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

#define MAX_COMPUTERNAME_LENGTH 15

typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

extern "C" {
HANDLE WINAPI GetCurrentProcess(void);
// The programs are 32-bit Windows programs: on an x64 image they run under WOW64.
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);
// Reports the image's native processor architecture (AMD64 on x64 images).
void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// The image's memory (MemoryMB) as a 32-bit program sees it: at most 2 GB,
// half of it available; the address space of such a program (2 GB less
// 128 KB).
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
LANGID WINAPI GetUserDefaultLangID(void);
LANGID WINAPI GetSystemDefaultLangID(void);
LCID WINAPI GetUserDefaultLCID(void);
LCID WINAPI GetSystemDefaultLCID(void);
// The machine's NetBIOS name. A buffer of *nSize characters that cannot hold
// it with its NUL fails with ERROR_BUFFER_OVERFLOW and *nSize set to the
// size needed; on success *nSize is the length without the NUL.
BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The user's logon name. A too small buffer fails with
// ERROR_INSUFFICIENT_BUFFER; both outcomes set *pcbBuffer to the size with
// the NUL.
BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
}
