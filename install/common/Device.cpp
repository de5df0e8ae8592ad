/*
 * Installs, finds and removes Plug and Play devices by hardware id, through SetupAPI functions
 * looked up at run time. The constructor resolves every entry point and clears usable on any
 * failure, and each public operation returns false while usable is false. IsDeviceConnected maps a
 * device number to a hardware id through product.ini and scans the present devices. InstallDevice
 * registers a new device node from an INF file, and RemoveDevice removes every node that carries
 * the id. Each method destroys the device list it obtains before returning.
 */
#include "Device.h"

#include <type_traits>
#include <vector>

#include "DebugLog.h"
#include "IniFile.h"
#include "Tokenizer.h"

namespace {

// Converts GetProcAddress's result through a plain function pointer into the wanted signature; the
// result is null when the export is missing.
template <typename Fn>
Fn EntryPoint(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A hardware id as SetupAPI stores id lists: the text, its zero, an empty one.
std::vector<BYTE> MultiString(const CStdString& text) {
    // For example, "AB" becomes the four bytes A, B, 0, 0, and InstallDevice passes that full size
    // as the property length.
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// Every entry point starts null, so a failed load leaves them all null; LoadSetupApi may then
// clear usable.
Device::Device()
    : usable(true),
      setupApi(nullptr),
      enumDeviceInfo(nullptr),
      getInfClass(nullptr),
      getClassDevs(nullptr),
      destroyDeviceInfoList(nullptr),
      callClassInstaller(nullptr),
      getDeviceRegistryProperty(nullptr),
      createDeviceInfo(nullptr),
      createDeviceInfoList(nullptr),
      setDeviceRegistryProperty(nullptr),
      openInfFile(nullptr),
      closeInfFile(nullptr),
      openDevRegKey(nullptr) {
    LoadSetupApi();
}

Device::~Device() {
    if (setupApi) FreeLibrary(setupApi);
}

void Device::LoadSetupApi() {
    setupApi = LoadLibraryA("SetupApi.dll");
    if (!setupApi) {
        usable = false;
        GetDebugLog() << "Device::ctor: Could not load SetupApi.dll!" << std::endl;
        return;
    }
    // Each missing entry point is told by the name the log has always used.
    auto fetch = [this](auto& entry, const char* name, const char* logged) {
        entry = EntryPoint<std::remove_reference_t<decltype(entry)>>(setupApi, name);
        if (entry) return;
        usable = false;
        GetDebugLog() << "Device::ctor: no " << logged << " function!" << std::endl;
    };
    fetch(enumDeviceInfo, "SetupDiEnumDeviceInfo", "SetupDiEnumDeviceInfo");
    fetch(getInfClass, "SetupDiGetINFClassA", "SetupDiGetINFClassA");
    fetch(getClassDevs, "SetupDiGetClassDevsA", "SetupDiGetClassDevsA");
    fetch(destroyDeviceInfoList, "SetupDiDestroyDeviceInfoList", "SetupDiDestroyDeviceInfoListA");
    fetch(callClassInstaller, "SetupDiCallClassInstaller", "SetupDiCallClassInstallerA");
    fetch(getDeviceRegistryProperty, "SetupDiGetDeviceRegistryPropertyA", "SetupDiGetDeviceRegistryPropertyA");
    fetch(createDeviceInfo, "SetupDiCreateDeviceInfoA", "SetupDiCreateDeviceInfoW");
    fetch(createDeviceInfoList, "SetupDiCreateDeviceInfoList", "SetupDiCreateDeviceInfoList");
    fetch(setDeviceRegistryProperty, "SetupDiSetDeviceRegistryPropertyA", "SetupDiSetDeviceRegistryProperty");
    fetch(openInfFile, "SetupOpenInfFileA", "SetupOpenInfFile");
    fetch(closeInfFile, "SetupCloseInfFile", "SetupCloseInfFile");
    fetch(openDevRegKey, "SetupDiOpenDevRegKey", "SetupDiOpenDevRegKey");
}

// The first call has no buffer and asks only for the size. Success there means an empty value, and
// a failure that leaves required at zero gives false. Each retry grows the buffer to the reported
// size, so a value that grew between calls is tried again. A failure that reports no larger size
// ends the loop with false. On success the vector is cut to the size the call reports.
bool Device::ReadProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property, std::vector<BYTE>& value) {
    value.clear();
    DWORD required = 0;
    DWORD type = 0;
    if (getDeviceRegistryProperty(set, &data, property, &type, nullptr, 0, &required)) return true;
    while (required > value.size()) {
        value.resize(required);
        DWORD tried = static_cast<DWORD>(value.size());
        if (getDeviceRegistryProperty(set, &data, property, &type, value.data(), tried, &required)) {
            value.resize(required < tried ? required : tried);
            return true;
        }
    }
    return false;
}

// For example, the bytes A, 0, B, 0, 0 yield the ids "A" and "B"; the scan stops at the empty id
// after B or at the end of the data.
bool Device::HasHardwareId(HDEVINFO set, SP_DEVINFO_DATA& data, const CStdString& wanted) {
    std::vector<BYTE> ids;
    if (!ReadProperty(set, data, SPDRP_HARDWAREID, ids)) return false;
    // Never past the end, whether or not Windows ended the list properly.
    size_t start = 0;
    while (start < ids.size() && ids[start] != 0) {
        size_t end = start;
        while (end < ids.size() && ids[end] != 0) ++end;
        CStdString id(std::string(reinterpret_cast<const char*>(&ids[start]), end - start));
        if (id.CompareNoCase(wanted.c_str()) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Loads cfgmgr32.dll on each call and returns true only when the status query succeeds; the status
// and problem codes it returns are not examined.
bool Device::NodeReports(DEVINST devInst) {
    HMODULE cfgmgr = LoadLibraryA("cfgmgr32.dll");
    if (!cfgmgr) return false;
    typedef CONFIGRET(WINAPI * GetDevNodeStatusFn)(PULONG, PULONG, DEVINST, ULONG);
    GetDevNodeStatusFn getStatus = EntryPoint<GetDevNodeStatusFn>(cfgmgr, "CM_Get_DevNode_Status");
    ULONG status = 0, problem = 0;
    bool reports = getStatus && getStatus(&status, &problem, devInst, 0) == CR_SUCCESS;
    FreeLibrary(cfgmgr);
    return reports;
}

// The number picks the key: 3 gives "Device3" in the Devices section of product.ini. Of the fields
// Tokenizer splits at commas, the second is the hardware id sought. A missing entry, fewer than
// two fields or an empty second field gives false.
bool Device::IsDeviceConnected(unsigned n) {
    CStdString key;
    key.Format("Device%u", n);
    IniFile productIni(CStdString("..\\config\\product.ini"));
    CStdString entry = productIni.GetValue("Devices", key);
    if (entry.empty()) return false;
    std::vector<CStdString> fields;
    Tokenizer(entry.c_str(), ',').GetAllTokens(fields);
    if (fields.size() < 2 || fields[1].empty()) return false;
    const CStdString& wanted = fields[1];
    if (!usable) return false;

    // DIGCF_PRESENT limits the scan to devices present now, across all classes.
    HDEVINFO set = getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return false;
    bool connected = false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    std::vector<BYTE> enumerator;
    for (DWORD i = 0; !connected && enumDeviceInfo(set, i, &data); ++i) {
        // Software devices of the root enumerator are no connected hardware.
        if (ReadProperty(set, data, SPDRP_ENUMERATOR_NAME, enumerator) && !enumerator.empty() &&
            CStdString(reinterpret_cast<const char*>(enumerator.data())).CompareNoCase("ROOT") == 0)
            continue;
        // A node that matches the id also has to answer the status query to count as connected.
        if (HasHardwareId(set, data, wanted) && NodeReports(data.DevInst)) connected = true;
    }
    destroyDeviceInfoList(set);
    return connected;
}

bool Device::InstallDevice(const CStdString& inf, const CStdString& id) {
    if (!usable) return false;
    // The path and id are recorded before any step can fail, so they hold the values of the last
    // attempt.
    infPath = inf;
    hardwareId = id;
    UINT errorLine = 0;
    // The INF is opened only to check that it parses; the handle is closed at once.
    HINF handle = openInfFile(inf.c_str(), nullptr, INF_STYLE_WIN4, &errorLine);
    if (handle == INVALID_HANDLE_VALUE) {
        GetDebugLog() << "Device::InstallDevice: could not open " << inf << std::endl
                      << "\tError code: " << GetLastError() << std::endl;
        return false;
    }
    closeInfFile(handle);
    GUID classGuid{};
    char name[MAX_PATH] = {};
    if (!getInfClass(inf.c_str(), &classGuid, name, sizeof name, nullptr)) {
        GetDebugLog() << "Device::InstallDevice: no device class in " << inf << std::endl
                      << "\tError code: " << GetLastError() << std::endl;
        return false;
    }
    className = name;
    HDEVINFO set = createDeviceInfoList(&classGuid, nullptr);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    const std::vector<BYTE> ids = MultiString(id);
    // The steps short-circuit, so the error code that is logged belongs to the first step that
    // failed.
    bool done = createDeviceInfo(set, name, &classGuid, nullptr, nullptr, DICD_GENERATE_ID, &data) &&
                setDeviceRegistryProperty(set, &data, SPDRP_HARDWAREID, ids.data(), static_cast<DWORD>(ids.size())) &&
                callClassInstaller(DIF_REGISTERDEVICE, set, &data);
    if (!done)
        GetDebugLog() << "Device::InstallDevice: could not register the device " << id << std::endl
                      << "\tError code: " << GetLastError() << std::endl;
    destroyDeviceInfoList(set);
    return done;
}

bool Device::RemoveDevice(const CStdString& id) {
    if (!usable) return false;
    hardwareId = id;
    // Without DIGCF_PRESENT, the scan also includes devices that are not present now.
    HDEVINFO set = getClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // A failed removal is logged and the scan goes on; the result is false if any removal failed,
    // and true when no device matched.
    for (DWORD i = 0; enumDeviceInfo(set, i, &data); ++i) {
        if (!HasHardwareId(set, data, id) || callClassInstaller(DIF_REMOVE, set, &data)) continue;
        GetDebugLog() << "Device::RemoveDevice: could not remove the device " << id << std::endl
                      << "\tError code: " << GetLastError() << std::endl;
        ok = false;
    }
    destroyDeviceInfoList(set);
    return ok;
}
