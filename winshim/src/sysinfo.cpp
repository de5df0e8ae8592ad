// Facts about the machine and the running process, read from the image, and
// the modules that the layer itself provides.
#include "winshim/sysinfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel.h"
#include "winshim/nls.h"
#include "winshim/testing.h"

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

// Built-in modules: a name and the entry points that GetProcAddress finds.
struct Export {
    const char* name;
    FARPROC proc;
};

struct Module {
    const char* name;  // without ".dll"; empty: the program itself
    std::vector<Export> exports;
};

// Entry points are kept under one pointer type; void (*)() converts to and
// from any function pointer type.
template <typename R, typename... A>
FARPROC Entry(R (*f)(A...)) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

const std::vector<Module>& Modules() {
    static const std::vector<Module> modules = {
        {"", {}},
        {"kernel32",
         {
             {"FormatMessageA", Entry(&FormatMessageA)},
             {"GetACP", Entry(&GetACP)},
             {"GetCurrentProcess", Entry(&GetCurrentProcess)},
             {"GetLastError", Entry(&GetLastError)},
             {"GetModuleHandleA", Entry(&GetModuleHandleA)},
             {"GetNativeSystemInfo", Entry(&GetNativeSystemInfo)},
             {"GetProcAddress", Entry(&GetProcAddress)},
             {"GetSystemDefaultLCID", Entry(&GetSystemDefaultLCID)},
             {"GetSystemDefaultLangID", Entry(&GetSystemDefaultLangID)},
             {"GetSystemInfo", Entry(&GetSystemInfo)},
             {"GetUserDefaultLCID", Entry(&GetUserDefaultLCID)},
             {"GetUserDefaultLangID", Entry(&GetUserDefaultLangID)},
             {"IsDBCSLeadByte", Entry(&IsDBCSLeadByte)},
             {"IsDBCSLeadByteEx", Entry(&IsDBCSLeadByteEx)},
             {"IsWow64Process", Entry(&IsWow64Process)},
             {"LocalAlloc", Entry(&LocalAlloc)},
             {"LocalFree", Entry(&LocalFree)},
             {"MultiByteToWideChar", Entry(&MultiByteToWideChar)},
             {"SetLastError", Entry(&SetLastError)},
             {"WideCharToMultiByte", Entry(&WideCharToMultiByte)},
         }},
    };
    return modules;
}

HMODULE HandleOf(const Module& m) { return reinterpret_cast<HMODULE>(const_cast<Module*>(&m)); }

// "KERNEL32.DLL", "kernel32.dll" and "kernel32" all name kernel32.
std::string ModuleKey(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".dll") == 0) key.erase(key.size() - 4);
    return key;
}

std::mutex g_missingMutex;
std::set<std::string> g_missing;  // "module|entry point"

bool EntryPointMissing(const Module& m, const char* name) {
    std::lock_guard<std::mutex> lock(g_missingMutex);
    return g_missing.count(std::string(m.name) + "|" + name) != 0;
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
    *Wow64Process = winshim::Machine().x64 ? TRUE : FALSE;
    return TRUE;
}

extern "C" void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }

extern "C" void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }

extern "C" LANGID WINAPI GetUserDefaultLangID(void) { return winshim::Machine().userLangId; }

extern "C" LANGID WINAPI GetSystemDefaultLangID(void) { return winshim::Machine().systemLangId; }

// A locale is its language with the default sort order (0).
extern "C" LCID WINAPI GetUserDefaultLCID(void) { return GetUserDefaultLangID(); }

extern "C" LCID WINAPI GetSystemDefaultLCID(void) { return GetSystemDefaultLangID(); }

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    const std::vector<Module>& modules = Modules();
    if (!lpModuleName) return HandleOf(modules.front());
    const std::string key = ModuleKey(lpModuleName);
    for (const Module& m : modules)
        if (*m.name && key == m.name) return HandleOf(m);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    const std::vector<Module>& modules = Modules();
    const Module* module = hModule ? nullptr : &modules.front();
    for (const Module& m : modules)
        if (HandleOf(m) == hModule) module = &m;
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A value below 0x10000 is an ordinal; the built-in modules export by name only.
    if (reinterpret_cast<uintptr_t>(lpProcName) > 0xFFFF && !EntryPointMissing(*module, lpProcName)) {
        for (const Export& e : module->exports)
            if (std::strcmp(e.name, lpProcName) == 0) return e.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

namespace winshim::testing {

void SetEntryPointMissing(const char* module, const char* name, bool missing) {
    std::string key = ModuleKey(module) + "|" + name;
    std::lock_guard<std::mutex> lock(g_missingMutex);
    if (missing)
        g_missing.insert(key);
    else
        g_missing.erase(key);
}

}  // namespace winshim::testing
