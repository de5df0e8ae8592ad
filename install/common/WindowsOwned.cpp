#include "WindowsOwned.h"

#include <memory>

#include "OSInfo.h"

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
const char kMonitorsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";

typedef BOOL(WINAPI* FileCall)(HANDLE, LPCWSTR);
typedef BOOL(WINAPI* KeyCall)(HKEY, LPCWSTR, REGSAM);
typedef BOOL(WINAPI* ValueCall)(HKEY, LPCWSTR, LPCWSTR, REGSAM);

// The resource protection calls that this Windows has; null where it lacks one.
struct Protection {
    FileCall file = nullptr;
    KeyCall key = nullptr;
    ValueCall value = nullptr;

    Protection() {
        HMODULE module = LoadLibraryA("sfc.dll");
        if (!module) return;
        file = reinterpret_cast<FileCall>(reinterpret_cast<void (*)()>(GetProcAddress(module, "SfcIsFileProtected")));
        key = reinterpret_cast<KeyCall>(reinterpret_cast<void (*)()>(GetProcAddress(module, "SfcIsKeyProtected")));
        value = reinterpret_cast<ValueCall>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "SfcIsValueProtected")));
    }
};

const Protection& Calls() {
    // Kept for the life of the program: the library stays loaded.
    static const Protection protection;
    return protection;
}

// The calls take wide text; an unconvertible one is empty.
std::unique_ptr<WCHAR[]> Wide(const CStdString& text) {
    std::unique_ptr<WCHAR[]> wide(StringToWide(text));
    if (!wide) wide.reset(new WCHAR[1]{0});
    return wide;
}

// A single key name: no separator, not empty.
bool IsKeyName(const CStdString& name) { return !name.empty() && name.Find("\\") < 0; }

}  // namespace

const char WindowsOwned::kFileReason[] = "a file of Windows";
const char WindowsOwned::kKeyReason[] = "a key of Windows";
const char WindowsOwned::kValueReason[] = "a value of Windows";
const char WindowsOwned::kServiceReason[] = "a service of Windows";
const char WindowsOwned::kNoServiceName[] = "not a service name";
const char WindowsOwned::kMonitorReason[] = "a port monitor of Windows";
const char WindowsOwned::kPortReason[] = "a port of Windows";

CStdString WindowsOwned::FileReason(const CStdString& path) {
    if (!Calls().file || path.empty()) return CStdString();
    return Calls().file(nullptr, Wide(path).get()) ? CStdString(kFileReason) : CStdString();
}

CStdString WindowsOwned::KeyReason(HKEY root, const CStdString& subKey) {
    if (!Calls().key || !root) return CStdString();
    return Calls().key(root, Wide(subKey).get(), 0) ? CStdString(kKeyReason) : CStdString();
}

CStdString WindowsOwned::ValueReason(HKEY root, const CStdString& subKey, const CStdString& valueName) {
    if (!Calls().value || !root) return CStdString();
    return Calls().value(root, Wide(subKey).get(), Wide(valueName).get(), 0) ? CStdString(kValueReason)
                                                                               : CStdString();
}

CStdString WindowsOwned::ServiceReason(const CStdString& name) {
    if (!IsKeyName(name)) return CStdString(kNoServiceName);
    return KeyReason(HKEY_LOCAL_MACHINE, kServicesKey + name).empty() ? CStdString() : CStdString(kServiceReason);
}

CStdString WindowsOwned::MonitorReason(const CStdString& name) {
    if (!IsKeyName(name)) return CStdString();
    return KeyReason(HKEY_LOCAL_MACHINE, CStdString(kMonitorsKey) + "\\" + name).empty() ? CStdString()
                                                                                          : CStdString(kMonitorReason);
}

CStdString WindowsOwned::PortReason(const CStdString& port) {
    // Windows' ports have plain names; one with a separator is none of them.
    if (!IsKeyName(port)) return CStdString();
    HKEY monitors = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_READ, &monitors) != ERROR_SUCCESS) return CStdString();
    CStdString reason;
    char name[256];
    for (DWORD i = 0; reason.empty(); ++i) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(monitors, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!KeyReason(monitors, CStdString(name) + "\\Ports\\" + port).empty()) reason = kPortReason;
    }
    RegCloseKey(monitors);
    return reason;
}
