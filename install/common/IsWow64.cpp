#include "OSInfo.h"

namespace {

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE process, PBOOL wow64);

}  // namespace

// Looked up at run time: older systems lack the entry point.
bool IsWow64() {
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (!kernel) return false;
    FARPROC entry = GetProcAddress(kernel, "IsWow64Process");
    if (!entry) return false;
    // Through the generic function pointer type, which converts to any other.
    IsWow64ProcessFunction isWow64Process =
        reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void (*)()>(entry));
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64)) return false;
    return wow64 != FALSE;
}
