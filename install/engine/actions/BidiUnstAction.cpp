#include "BidiUnstAction.h"

#include <cstdint>

#include "DebugLog.h"
#include "OSInfo.h"
#include "RemovalHolds.h"
#include "ServiceControl.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {
// SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | SC_MANAGER_MODIFY_BOOT_CONFIG
constexpr DWORD kManagerAccess = 0x34;

// The library's entry points: stdcall, 32-bit integers.
typedef int32_t(WINAPI* RegisterAppFn)(int32_t);
typedef int32_t(WINAPI* UninstallFn)(int32_t, int32_t, int32_t);
typedef int32_t(WINAPI* UnregisterAppFn)(int32_t);

template <typename F>
F EntryPoint(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
}  // namespace

BidiUnstAction::BidiUnstAction(std::vector<CStdString> arguments) : failed(false) {
    FitArguments(arguments, 1);
    libraryPath.SetPath(arguments[0]);
    weight = 20;
}

bool BidiUnstAction::fail() {
    failed = true;
    return false;
}

CStdString BidiUnstAction::findUsbPrinter() {
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return CStdString();
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return CStdString();
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        CStdString port = printers[i].pPortName ? printers[i].pPortName : "";
        port.MakeUpper();
        if (port.Left(3) == "USB") return CStdString(printers[i].pPrinterName ? printers[i].pPrinterName : "");
    }
    return CStdString();
}

bool BidiUnstAction::Perform() {
    if (OSInfo().isWin9x()) {
        const CStdString printer = findUsbPrinter();
        if (!printer.empty()) {
            GetDebugLog() << "BidiUnstAction::Perform: cannot uninstall Bidi becuase of USB printer: " << printer
                          << std::endl;
            return fail();
        }
    }
    const CStdString path = libraryPath.GetFullPath();
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        const DWORD error = GetLastError();
        // The component's lines all ran in an earlier run of this removal,
        // whose record-driven part then took the library: this line is done.
        // A library missing otherwise (the user took it) still fails.
        const CStdString component = GlobalUninstallLog().GetCurrentComponent();
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && !component.empty() &&
            RemovalHolds::LinesRan(component)) {
            GetDebugLog() << "BidiUnstAction::Perform: " << path << " went with an earlier run of this removal, after "
                          << "the uninstall lines of " << component << " ran; nothing is left to uninstall." << std::endl;
            return true;
        }
        GetDebugLog() << "BidiUnstAction::Perform: Failed to find QXR DLL." << std::endl;
        GetDebugLog() << "\tDLL Path: " << path << std::endl;
        GetDebugLog() << "\tLoadLibraryEx error: " << error << std::endl;
        return fail();
    }
    int32_t code = -1;
    if (auto registerApp = EntryPoint<RegisterAppFn>(library, "QxrRegisterApp")) {
        const int32_t handle = registerApp(-1);
        if (auto uninstall = EntryPoint<UninstallFn>(library, "QxrUninstallLCS")) code = uninstall(handle, 0, 0);
        if (auto unregisterApp = EntryPoint<UnregisterAppFn>(library, "QxrUnregisterApp")) unregisterApp(handle);
    }
    FreeLibrary(library);
    if (code != 0) {
        GetDebugLog() << "BidiUnstAction::Perform: QxrUninstall returned code " << code << std::endl;
        return fail();
    }
    Sleep(1000);
    ServiceControl service("tavqxrs", "", kManagerAccess);
    service.stop(false);
    Sleep(2000);
    return true;
}

bool BidiUnstAction::StopOnFailure() { return failed; }

bool BidiUnstAction::IsEqual(const Action*) { return true; }
