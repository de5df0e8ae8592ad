#include "ScanAction.h"

#include <cstring>

#include "DebugLog.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "OSInfo.h"

namespace {

// The size of SP_DEVINFO_DATA on this build, which the enumeration checks.
constexpr DWORD kDevInfoDataSize = sizeof(SP_DEVINFO_DATA);

template <typename F>
F Resolve(HMODULE module, const char* name, const char* logName, bool& enabled) {
    F function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (!function) {
        GetDebugLog() << "ScanAction::ctor: no " << logName << " function!" << std::endl;
        enabled = false;
    }
    return function;
}

}  // namespace

bool IsScannerHardwareId(const char* id) { return id && DriversIni::IsScanner(id); }

ScanAction::ScanAction(std::vector<CStdString> arguments)
    : operation(-1),
      enabled(true),
      setupApi(nullptr),
      enumDeviceInfo(nullptr),
      getInfClass(nullptr),
      getClassDevs(nullptr),
      destroyDeviceInfoList(nullptr),
      callClassInstaller(nullptr),
      getDeviceRegistryProperty(nullptr) {
    FitArguments(arguments, 1);
    operation = arguments[0].EqualsNoCase("UNINSTALL") ? 0 : -1;
    setupApi = LoadLibraryA("SetupApi.dll");
    if (!setupApi) {
        enabled = false;
        GetDebugLog() << "ScanAction::ctor: Could not load SetupApi.dll!" << std::endl;
        return;
    }
    // Every missing function is told, not only the first.
    enumDeviceInfo = Resolve<EnumDeviceInfoFn>(setupApi, "SetupDiEnumDeviceInfo", "SetupDiEnumDeviceInfoA", enabled);
    getInfClass = Resolve<GetInfClassFn>(setupApi, "SetupDiGetINFClassA", "SetupDiGetINFClassA", enabled);
    getClassDevs = Resolve<GetClassDevsFn>(setupApi, "SetupDiGetClassDevsA", "SetupDiGetClassDevsA", enabled);
    destroyDeviceInfoList = Resolve<DestroyDeviceInfoListFn>(setupApi, "SetupDiDestroyDeviceInfoList",
                                                             "SetupDiDestroyDeviceInfoListA", enabled);
    callClassInstaller = Resolve<CallClassInstallerFn>(setupApi, "SetupDiCallClassInstaller",
                                                       "SetupDiCallClassInstallerA", enabled);
    getDeviceRegistryProperty = Resolve<GetDeviceRegistryPropertyFn>(
        setupApi, "SetupDiGetDeviceRegistryPropertyA", "SetupDiGetDeviceRegistryPropertyA", enabled);
}

ScanAction::~ScanAction() {
    if (setupApi) FreeLibrary(setupApi);
}

bool ScanAction::Perform() {
    if (operation != 0) {
        GetDebugLog() << "ScanAction::Perform: Unknown action type." << std::endl;
        return false;
    }
    if (!enabled) return false;
    return enumerateDevices(false);
}

bool ScanAction::IsEqual(const Action*) { return true; }

bool ScanAction::IsScannerPresent() { return enabled && enumerateDevices(true); }

bool ScanAction::enumerateDevices(bool detect) {
    HDEVINFO devices = getClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (devices == INVALID_HANDLE_VALUE) {
        GetDebugLog() << "ScanAction::enumerateDevices: SetupDiGetClassDevs failed." << std::endl;
        return false;
    }
    bool found = false;
    SP_DEVINFO_DATA device;
    std::memset(&device, 0, sizeof device);
    device.cbSize = kDevInfoDataSize;
    // Every device is visited, also after the first scanner.
    for (DWORD index = 0; enumDeviceInfo(devices, index, &device); ++index) {
        if (detect ? isScanner(devices, &device) : uninstallCallback(devices, &device)) found = true;
    }
    destroyDeviceInfoList(devices);
    if (!detect && found && OSInfo().isWin9x()) {
        GetDebugLog() << "! Reboot Required: 9X scan install needs reboot. Inside ScanAction::enumerateDevices."
                      << std::endl;
        RebootRequired = true;
    }
    return found;
}

std::vector<BYTE> ScanAction::getHardwareIds(HDEVINFO devices, SP_DEVINFO_DATA* device, DWORD& size) {
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    getDeviceRegistryProperty(devices, device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &needed);
    while (needed > buffer.size()) {
        buffer.assign(needed, 0);
        if (getDeviceRegistryProperty(devices, device, SPDRP_HARDWAREID, nullptr, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &needed)) {
            size = static_cast<DWORD>(buffer.size());
            return buffer;
        }
    }
    size = 0;
    return std::vector<BYTE>();
}

bool ScanAction::isScanner(HDEVINFO devices, SP_DEVINFO_DATA* device) {
    DWORD size = 0;
    const std::vector<BYTE> ids = getHardwareIds(devices, device, size);
    if (size == 0 || ids[0] == 0) return false;
    const char* text = reinterpret_cast<const char*>(ids.data());
    for (size_t at = 0; at < size;) {
        const size_t length = strnlen(text + at, size - at);
        if (length == 0) break;
        // An id cut by the end of the buffer is still asked about, as a text.
        const CStdString id(text + at, length);
        if (IsScannerHardwareId(id.c_str())) return true;
        at += length + 1;
    }
    return false;
}

bool ScanAction::uninstallCallback(HDEVINFO devices, SP_DEVINFO_DATA* device) {
    if (!isScanner(devices, device)) return false;
    if (callClassInstaller(DIF_REMOVE, devices, device))
        GetDebugLog() << "ScanAction::uninstallCallback: Successfully removed device." << std::endl;
    else
        GetDebugLog() << "ScanAction::uninstallCallback: Failed to remove device." << std::endl;
    return true;
}
