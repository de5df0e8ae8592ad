/*
 * Answers questions about the machine and restarts it. A few helpers read raw data (WMI, the
 * processor's registry key, the token's groups) and the exported functions turn it into plain
 * values. Memory and processor clock are cached in file-level globals, where -1 means "not read
 * yet"; free disk space and the administrator test are worked out again on every call.
 * GetCpuSpeedMHz runs its own COM initialise/uninitialise around the WMI query, so callers need
 * not set up COM first.
 */
#include "SystemFacts.h"

#include <vector>

#include "OSInfo.h"
#include "win32.h"

namespace {

// -1 is the "not read" marker. GetPhysicalMemoryMB always replaces it, so memory is read once. The
// clock keeps -1 when WMI cannot be reached, so the next call tries again. A 0 from both WMI and
// the registry is cached like any other value.
int g_physicalMemoryMB = -1;
int g_cpuSpeedMHz = -1;

const char kProcessorKey[] = "Hardware\\Description\\System\\CentralProcessor\\0";

// Asks WMI for the clock of the first processor; the cache is left alone when
// any step fails.
void ReadCpuSpeedFromWmi() {
    // Each COM object is released only when it was obtained, and inner objects before outer ones.
    // A failure at any step leaves g_cpuSpeedMHz as it was.
    IWbemLocator* locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<LPVOID*>(&locator))))
        return;
    IWbemServices* services = nullptr;
    BSTR space = SysAllocString(u"root\\cimv2");
    const HRESULT connected = locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    SysFreeString(space);
    if (SUCCEEDED(connected)) {
        IWbemClassObject* processor = nullptr;
        BSTR path = SysAllocString(u"Win32_Processor=\"cpu0\"");
        const HRESULT found = services->GetObject(path, 0, nullptr, &processor, nullptr);
        SysFreeString(path);
        if (SUCCEEDED(found)) {
            VARIANT value;
            VariantInit(&value);
            // The property is taken as a 32-bit integer and stored as the MHz figure.
            if (SUCCEEDED(processor->Get(u"MaxClockSpeed", 0, &value, nullptr, nullptr)))
                g_cpuSpeedMHz = static_cast<int>(value.lVal);
            VariantClear(&value);
            processor->Release();
        }
        services->Release();
    }
    locator->Release();
}

void ReadCpuSpeedFromRegistry() {
    HKEY key = nullptr;
    // The cache is overwritten only when "~MHz" is a REG_DWORD of exactly four bytes; any other
    // type or size keeps the 0 that WMI gave.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD mhz = 0;
    DWORD type = 0;
    DWORD size = sizeof(mhz);
    if (RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(mhz))
        g_cpuSpeedMHz = static_cast<int>(mhz);
    RegCloseKey(key);
}

// The groups of the thread's token, else of the process's; empty on failure.
bool ReadTokenGroups(std::vector<BYTE>& groups) {
    HANDLE token = nullptr;
    // OpenAsSelf is TRUE, so access is checked against the process rather than an impersonated
    // client. ERROR_NO_TOKEN only means the thread is not impersonating, which is the one case
    // that falls back to the process token.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN) return false;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    }
    DWORD size = 0;
    // The first call sizes the buffer. It must fail with ERROR_INSUFFICIENT_BUFFER and report a
    // non-zero size, or the groups are not read at all.
    bool ok = !GetTokenInformation(token, TokenGroups, nullptr, 0, &size) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0;
    if (ok) {
        groups.assign(size, 0);
        ok = GetTokenInformation(token, TokenGroups, groups.data(), size, &size) != FALSE;
    }
    CloseHandle(token);
    return ok;
}

}  // namespace

int GetPhysicalMemoryMB() {
    if (g_physicalMemoryMB == -1) {
        MEMORYSTATUS status;
        status.dwLength = sizeof(status);
        GlobalMemoryStatus(&status);
        // Shifting by 20 divides bytes by 1 048 576 and drops the fraction, e.g. 536 870 912 bytes
        // gives 512.
        g_physicalMemoryMB = static_cast<int>(status.dwTotalPhys >> 20);
    }
    return g_physicalMemoryMB;
}

int GetFreeDiskSpaceMB(const char* path) {
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (!GetDiskFreeSpaceExA(path, &available, &total, &free)) return 0;
    // Uses the bytes available to this caller, which can be fewer than the drive's free bytes when
    // quotas apply. For example, 3 221 225 472 bytes gives 3072.
    return static_cast<int>(available.QuadPart / 1048576);
}

int GetCpuSpeedMHz() {
    if (g_cpuSpeedMHz != -1) return g_cpuSpeedMHz;
    // A thread whose COM is already set up gets S_FALSE, which still counts as success, so the
    // uninitialise below keeps the count balanced. A mode clash fails, and then nothing is
    // uninitialised. The security call's result is ignored: it fails when security was already
    // set, and WMI is tried anyway.
    const HRESULT initialized = CoInitialize(nullptr);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
    ReadCpuSpeedFromWmi();
    if (SUCCEEDED(initialized)) CoUninitialize();
    // The registry is tried only when WMI answered 0, not when it left -1.
    if (g_cpuSpeedMHz == 0) ReadCpuSpeedFromRegistry();
    return g_cpuSpeedMHz;
}

bool IsAdministrator() {
    // The Windows 9x family has no tokens, so every user is treated as an administrator.
    if (OSInfo().isWin9x()) return true;
    std::vector<BYTE> buffer;
    if (!ReadTokenGroups(buffer)) return false;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Builds the well-known SID of the built-in Administrators alias, which is freed below after
    // the scan.
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators))
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(groups->Groups[i].Sid, administrators);
    FreeSid(administrators);
    return found;
}

void RebootSystem() {
    if (OSInfo().isNT()) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            // One privilege, enabled. Failures of the lookup or the adjustment are not checked;
            // ExitWindowsEx then simply gets refused.
            TOKEN_PRIVILEGES privileges{};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
            CloseHandle(token);
        }
    } else {
        // Waits 2000 ms before asking for the restart on systems outside the NT family.
        Sleep(2000);
    }
    ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0);
}
