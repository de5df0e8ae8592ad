// Device sets and device-node state over the devices of the image's registry
// (see devices.h for where they are kept).
#include "winshim/setupapi/devices.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "inifile.h"
#include "winshim/kernel32/paths.h"
#include "winshim/errors.h"
#include "winshim/registry.h"

namespace {

using winshim::detail::EqualsNoCaseAscii;

// The HKLM key under which every device instance lives. An instance id is appended below it as
// three levels, ENUMERATOR\DEVICE\INSTANCE.
const char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum";

struct DeviceEntry {
    std::string instanceId;  // "ENUMERATOR\DEVICE\INSTANCE" as the keys are named
    std::string enumerator;
    // Stays all zero when the instance's ClassGUID is missing or cannot be parsed, because
    // ParseGuid changes it only on success.
    GUID classGuid{};
    // The handle from DevInstOf. EntryOf finds the caller's device by this number, so if one set
    // holds the same id twice, the first entry is the one found.
    DEVINST devInst = 0;
    // A device made by SetupDiCreateDeviceInfoA is written to the registry
    // only when it is registered, with what was set on it until then.
    bool registered = true;
    // Written as DeviceDesc when the device is registered, and only if not empty.
    std::string description;
    // A property set before registration: its value name, type and bytes, written in order at
    // DIF_REGISTERDEVICE.
    struct Pending {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Pending> pending;
};

// The HDEVINFO handed to callers is this object's address. It counts as valid only while it is in
// g_sets.
struct DeviceSet {
    std::vector<DeviceEntry> devices;
};

// Guards g_sets, g_infs and the two device-node tables. It covers which sets exist, not the
// devices inside a set.
std::mutex g_mutex;
std::set<DeviceSet*> g_sets;
// Device-node handles stay the same for a device for the life of the process.
std::map<std::string, DEVINST> g_devInstByUpperId;
// Handle N is at index N-1. Handles start at 1, so 0 never names a device.
std::vector<std::string> g_idByDevInst;

// Changes only ASCII letters. It serves as the map key, so ids that differ only in case share one
// handle.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Numbers ids in the order they are first seen. For example, if "ROOT\\QX\\0000" comes first it
// gets 1, and "root\\qx\\0000" asked later also gets 1. The spelling kept for reverse lookup is
// the first one seen.
DEVINST DevInstOf(const std::string& instanceId) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto [it, added] = g_devInstByUpperId.emplace(Upper(instanceId), 0);
    if (added) {
        g_idByDevInst.push_back(instanceId);
        it->second = static_cast<DEVINST>(g_idByDevInst.size());
    }
    return it->second;
}

// The reverse of DevInstOf. It refuses 0 and any number larger than the count handed out so far.
bool InstanceIdOf(DEVINST devInst, std::string& id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (devInst == 0 || devInst > g_idByDevInst.size()) return false;
    id = g_idByDevInst[devInst - 1];
    return true;
}

// Holds a registry key opened for reading and closes it when done. A failed open leaves the key
// null, and then every accessor returns an empty list, false, "" or 0.
class Key {
public:
    Key(HKEY parent, const std::string& path) {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

    // Lists subkeys by index until RegEnumKeyExA stops succeeding, which includes running out of
    // entries.
    std::vector<std::string> SubKeys() const {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0; key_; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key_, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, size);
        }
        return names;
    }

    // Queries twice, first for the size and then for the data. After the second query, data is cut
    // to the size actually returned; the comma expression does this only on success.
    bool Value(const char* name, DWORD& type, std::vector<BYTE>& data) const {
        DWORD size = 0;
        if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        data.resize(size);
        return RegQueryValueExA(key_, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
               (data.resize(size), true);
    }

    // Only REG_SZ and REG_EXPAND_SZ count, and expandable text is returned as stored. strnlen
    // stops at the first zero or at the end of the data, so a value with no terminator is still
    // read.
    std::string Text(const char* name) const {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!Value(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
        return std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    }

    // Only a REG_DWORD of exactly four bytes is read. A missing value or any other type or size
    // gives 0.
    DWORD Number(const char* name) const {
        DWORD type = 0;
        std::vector<BYTE> data;
        DWORD n = 0;
        if (Value(name, type, data) && type == REG_DWORD && data.size() == sizeof n) std::memcpy(&n, data.data(), sizeof n);
        return n;
    }

private:
    HKEY key_ = nullptr;
};

std::string InstanceKeyPath(const std::string& instanceId) { return std::string(kEnumKey) + "\\" + instanceId; }

// A device counts as present when its instance key has a Control subkey. Registration creates one,
// and AddDevice creates one only for present devices.
bool IsPresent(const std::string& instanceId) {
    return static_cast<bool>(Key(HKEY_LOCAL_MACHINE, InstanceKeyPath(instanceId) + "\\Control"));
}

// Needs exactly 11 fields. The trailing %c must find nothing: "{...}x" assigns 12 fields and
// fails. On failure the guid is left untouched.
bool ParseGuid(const std::string& text, GUID& guid) {
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    char end = 0;
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%c", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 11)
        return false;
    guid.Data1 = d1;
    guid.Data2 = static_cast<WORD>(d2);
    guid.Data3 = static_cast<WORD>(d3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(b[i]);
    return true;
}

// The set of a handle, or null with ERROR_INVALID_HANDLE.
DeviceSet* SetOf(HDEVINFO handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sets.find(static_cast<DeviceSet*>(handle));
    if (it != g_sets.end()) return *it;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// The set's entry that DeviceInfoData names, or null with the error set.
DeviceEntry* EntryOf(HDEVINFO handle, PSP_DEVINFO_DATA data) {
    DeviceSet* set = SetOf(handle);
    if (!set) return nullptr;
    // cbSize must equal the structure's size exactly. A null pointer or any other size is
    // ERROR_INVALID_PARAMETER.
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Searches linearly by device-node handle, not by position in the set.
    for (DeviceEntry& d : set->devices)
        if (d.devInst == data->DevInst) return &d;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// What a caller's SP_DEVINFO_DATA holds of a device.
void Describe(const DeviceEntry& device, PSP_DEVINFO_DATA data) {
    data->ClassGuid = device.classGuid;
    data->DevInst = device.devInst;
    data->Reserved = 0;
}

// Copies data into a caller's buffer with SetupAPI's sizing rules.
BOOL Deliver(const std::vector<BYTE>& data, PBYTE buffer, DWORD bufferSize, PDWORD requiredSize) {
    const DWORD needed = static_cast<DWORD>(data.size());
    if (requiredSize) *requiredSize = needed;
    if (!buffer && bufferSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (needed) std::memcpy(buffer, data.data(), needed);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Maps a property code to its value name under the instance key. An unlisted code gives null,
// which the getter reports as ERROR_INVALID_REG_PROPERTY. The setter accepts only four of these
// codes.
const char* PropertyValueName(DWORD property) {
    switch (property) {
        case SPDRP_DEVICEDESC: return "DeviceDesc";
        case SPDRP_HARDWAREID: return "HardwareID";
        case SPDRP_COMPATIBLEIDS: return "CompatibleIDs";
        case SPDRP_SERVICE: return "Service";
        case SPDRP_CLASS: return "Class";
        case SPDRP_CLASSGUID: return "ClassGUID";
        case SPDRP_DRIVER: return "Driver";
        case SPDRP_CONFIGFLAGS: return "ConfigFlags";
        case SPDRP_MFG: return "Mfg";
        case SPDRP_FRIENDLYNAME: return "FriendlyName";
        default: return nullptr;
    }
}

}  // namespace

// Walks Enum three levels deep, enumerator, device and instance, and builds one entry per instance
// that passes the filters. The caller owns the returned set until SetupDiDestroyDeviceInfoList.
extern "C" HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    // Device-interface sets are refused outright.
    if (Flags & DIGCF_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
    if (!allClasses && !ClassGuid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_unique<DeviceSet>();
    Key root(HKEY_LOCAL_MACHINE, kEnumKey);
    for (const std::string& enumerator : root.SubKeys()) {
        // A null or empty enumerator matches every enumerator. Otherwise the match ignores ASCII
        // case.
        if (Enumerator && *Enumerator && !EqualsNoCaseAscii(enumerator, Enumerator)) continue;
        Key enumKey(root.get(), enumerator);
        for (const std::string& device : enumKey.SubKeys()) {
            Key deviceKey(enumKey.get(), device);
            for (const std::string& instance : deviceKey.SubKeys()) {
                DeviceEntry entry;
                entry.instanceId = enumerator + "\\" + device + "\\" + instance;
                entry.enumerator = enumerator;
                // Presence is checked before the instance key is opened, so absent devices are
                // dropped without reading their class.
                if ((Flags & DIGCF_PRESENT) && !IsPresent(entry.instanceId)) continue;
                Key instanceKey(deviceKey.get(), instance);
                ParseGuid(instanceKey.Text("ClassGUID"), entry.classGuid);
                // An instance with an unparsable ClassGUID keeps an all-zero class. It is then
                // listed only under DIGCF_ALLCLASSES or for an all-zero class GUID.
                if (!allClasses && !IsEqualGUID(entry.classGuid, *ClassGuid)) continue;
                entry.devInst = DevInstOf(entry.instanceId);
                set->devices.push_back(entry);
            }
        }
    }
    // The set is built without the lock. Only publishing its handle in g_sets happens under it.
    std::lock_guard<std::mutex> lock(g_mutex);
    DeviceSet* handle = set.release();
    g_sets.insert(handle);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    DeviceSet* set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    // The structure's size is checked before the index, so a short cbSize is reported even when
    // the index is out of range.
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (MemberIndex >= set->devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    Describe(set->devices[MemberIndex], DeviceInfoData);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                         DWORD Property, PDWORD PropertyRegDataType,
                                                         PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                         PDWORD RequiredSize) {
    const DeviceEntry* device = EntryOf(DeviceInfoSet, DeviceInfoData);
    if (!device) return FALSE;
    // REG_SZ is the type reported for the enumerator name, which sets no type of its own.
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    // The enumerator name comes from the entry, not the registry, so it works for unregistered
    // devices too.
    if (Property == SPDRP_ENUMERATOR_NAME) {
        data.assign(device->enumerator.begin(), device->enumerator.end());
        data.push_back(0);
    } else {
        const char* name = PropertyValueName(Property);
        if (!name) {
            SetLastError(ERROR_INVALID_REG_PROPERTY);
            return FALSE;
        }
        Key key(HKEY_LOCAL_MACHINE, InstanceKeyPath(device->instanceId));
        // A missing value, or a missing instance key as for a device not yet registered, gives
        // ERROR_INVALID_DATA.
        if (!key.Value(name, type, data)) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
    }
    // The type is reported even when the buffer then turns out too small.
    if (PropertyRegDataType) *PropertyRegDataType = type;
    return Deliver(data, PropertyBuffer, PropertyBufferSize, RequiredSize);
}

extern "C" BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                   PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                                   PDWORD RequiredSize) {
    const DeviceEntry* device = EntryOf(DeviceInfoSet, DeviceInfoData);
    if (!device) return FALSE;
    // The instance id as stored in the entry, plus a terminating zero.
    std::vector<BYTE> data(device->instanceId.begin(), device->instanceId.end());
    data.push_back(0);
    return Deliver(data, reinterpret_cast<PBYTE>(DeviceInstanceId), DeviceInstanceIdSize, RequiredSize);
}

extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    std::unique_ptr<DeviceSet> set;
    {
        // The set leaves g_sets under the lock but is freed by the unique_ptr after the lock is
        // released.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sets.find(static_cast<DeviceSet*>(DeviceInfoSet));
        if (it == g_sets.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        set.reset(*it);
        g_sets.erase(it);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                                  ULONG ulFlags) {
    // Both outputs are zeroed before the flag check, so each later refusal leaves them at 0.
    if (!pulStatus || !pulProblemNumber) return CR_INVALID_POINTER;
    *pulStatus = 0;
    *pulProblemNumber = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    std::string id;
    // An unknown handle gives CR_INVALID_DEVNODE. A known handle whose Control key is gone gives
    // CR_NO_SUCH_DEVNODE.
    if (!InstanceIdOf(dnDevInst, id)) return CR_INVALID_DEVNODE;
    // The node's state is read now: a device pulled out after it was listed
    // has no node any more.
    Key control(HKEY_LOCAL_MACHINE, InstanceKeyPath(id) + "\\Control");
    if (!control) return CR_NO_SUCH_DEVNODE;
    Key instance(HKEY_LOCAL_MACHINE, InstanceKeyPath(id));
    ULONG status = DN_DISABLEABLE;
    // The enumerator is the text before the first backslash. ROOT devices are marked
    // root-enumerated, and all others removable.
    if (EqualsNoCaseAscii(id.substr(0, id.find('\\')), "ROOT"))
        status |= DN_ROOT_ENUMERATED;
    else
        status |= DN_REMOVABLE;
    // Problems are taken in order: Control's Problem value, then a disabled ConfigFlags, then a
    // missing Driver. For example, Problem 0 with CONFIGFLAG_DISABLED set gives CM_PROB_DISABLED
    // even when Driver is empty.
    ULONG problem = control.Number("Problem");
    if (!problem && (instance.Number("ConfigFlags") & CONFIGFLAG_DISABLED)) problem = CM_PROB_DISABLED;
    if (!problem && instance.Text("Driver").empty()) problem = CM_PROB_FAILED_INSTALL;
    if (problem) {
        status |= DN_HAS_PROBLEM;
        *pulProblemNumber = problem;
    } else {
        // A device with no problem reports its driver loaded and started.
        status |= DN_DRIVER_LOADED | DN_STARTED;
    }
    *pulStatus = status;
    return CR_SUCCESS;
}

// Making and removing devices.

namespace {

// Braced upper-case hex of 38 characters, which with its zero fits the 40-byte buffer.
std::string FormatGuid(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool KeyExists(const std::string& path) { return static_cast<bool>(Key(HKEY_LOCAL_MACHINE, path)); }

bool WriteValue(HKEY key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<BYTE> TextBytes(const std::string& text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Deletes depth first, because RegDeleteKeyA does not remove a key that has subkeys. The inner
// block closes the key before its own deletion. Failures on children are ignored, and the result
// is that of the final delete.
LONG DeleteTree(HKEY parent, const std::string& name) {
    {
        Key key(parent, name);
        if (!key) return ERROR_FILE_NOT_FOUND;
        for (const std::string& child : key.SubKeys()) DeleteTree(key.get(), child);
    }
    return RegDeleteKeyA(parent, name.c_str());
}

// Deletes the key at an HKLM path with everything below it.
LONG DeletePath(const std::string& path) {
    // Expects a backslash in the path, as every InstanceKeyPath result has. The text before the
    // last one is the parent to open.
    const size_t cut = path.rfind('\\');
    Key parent(HKEY_LOCAL_MACHINE, path.substr(0, cut));
    return parent ? DeleteTree(parent.get(), path.substr(cut + 1)) : ERROR_FILE_NOT_FOUND;
}

// An INF file read with the layer's INI reader; false when it is not there.
bool LoadInf(PCSTR path, winshim::detail::SimpleIni& inf) {
    // The error starts as ERROR_FILE_NOT_FOUND. If ERROR_SUCCESS is left there when a load fails,
    // it is reported as not found instead.
    std::string host;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (!path || !winshim::MapWindowsPath(path, host, error) || !inf.Load(host)) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error);
        return false;
    }
    return true;
}

// Reads a [Version] value. It drops a ';' comment, then trailing blanks, then one pair of
// enclosing quotes. For example, "\"$Windows NT$\" ; x" becomes "$Windows NT$". The order matters:
// the quotes are found only once the comment and blanks are gone.
std::string InfText(const winshim::detail::SimpleIni& inf, const char* key) {
    std::string value = inf.Get("Version", key);
    size_t comment = value.find(';');
    if (comment != std::string::npos) value.erase(comment);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// The HINF handed to callers is this object's address. It is valid while it is in g_infs.
struct InfHandle {
    winshim::detail::SimpleIni inf;
};
std::set<InfHandle*> g_infs;

}  // namespace

// Both arguments are ignored. The set starts empty and gains devices only through
// SetupDiCreateDeviceInfoA.
extern "C" HDEVINFO WINAPI SetupDiCreateDeviceInfoList(const GUID*, HWND) {
    std::lock_guard<std::mutex> lock(g_mutex);
    DeviceSet* set = new DeviceSet;
    g_sets.insert(set);
    SetLastError(ERROR_SUCCESS);
    return set;
}

extern "C" BOOL WINAPI SetupDiCreateDeviceInfoA(HDEVINFO DeviceInfoSet, PCSTR DeviceName, const GUID* ClassGuid,
                                                PCSTR DeviceDescription, HWND, DWORD CreationFlags,
                                                PSP_DEVINFO_DATA DeviceInfoData) {
    DeviceSet* set = SetOf(DeviceInfoSet);
    if (!set) return FALSE;
    if (!ClassGuid) {
        SetLastError(ERROR_INVALID_CLASS);
        return FALSE;
    }
    if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const std::string name = DeviceName ? DeviceName : "";
    DeviceEntry entry;
    // A generated id is ROOT\\NAME\\NNNN, using the first four-digit instance whose key does not
    // exist. For example, "qxbus" with ROOT\\QXBUS\\0000 already there gets ROOT\\QXBUS\\0001. If
    // all 10000 are taken, the id stays empty and the call reports that the device exists.
    if (CreationFlags & DICD_GENERATE_ID) {
        if (name.empty() || name.find('\\') != std::string::npos) {
            SetLastError(ERROR_INVALID_DEVINST_NAME);
            return FALSE;
        }
        for (int n = 0; n < 10000 && entry.instanceId.empty(); ++n) {
            char instance[8];
            std::snprintf(instance, sizeof instance, "%04d", n);
            std::string id = "ROOT\\" + Upper(name) + "\\" + instance;
            if (!KeyExists(InstanceKeyPath(id))) entry.instanceId = id;
        }
    } else {
        size_t first = name.find('\\');
        // An explicit name needs a non-empty first part and at least two backslashes.
        if (first == std::string::npos || first == 0 || name.find('\\', first + 1) == std::string::npos) {
            SetLastError(ERROR_INVALID_DEVINST_NAME);
            return FALSE;
        }
        // A name whose key already exists leaves the id empty, which is reported as
        // ERROR_DEVINST_ALREADY_EXISTS.
        if (!KeyExists(InstanceKeyPath(name))) entry.instanceId = name;
    }
    if (entry.instanceId.empty()) {
        SetLastError(ERROR_DEVINST_ALREADY_EXISTS);
        return FALSE;
    }
    entry.enumerator = entry.instanceId.substr(0, entry.instanceId.find('\\'));
    entry.classGuid = *ClassGuid;
    // The device stays outside the registry until DIF_REGISTERDEVICE. Until then its properties
    // queue in pending.
    entry.registered = false;
    entry.description = DeviceDescription ? DeviceDescription : "";
    entry.devInst = DevInstOf(entry.instanceId);
    set->devices.push_back(entry);
    if (DeviceInfoData) Describe(entry, DeviceInfoData);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" BOOL WINAPI SetupDiSetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                         DWORD Property, const BYTE* PropertyBuffer,
                                                         DWORD PropertyBufferSize) {
    DeviceEntry* device = EntryOf(DeviceInfoSet, DeviceInfoData);
    if (!device) return FALSE;
    DWORD type = REG_SZ;
    // Only hardware ids, compatible ids, friendly name and config flags can be set. Each gets the
    // registry type fixed here.
    switch (Property) {
        case SPDRP_HARDWAREID:
        case SPDRP_COMPATIBLEIDS: type = REG_MULTI_SZ; break;
        case SPDRP_FRIENDLYNAME: type = REG_SZ; break;
        case SPDRP_CONFIGFLAGS: type = REG_DWORD; break;
        default: SetLastError(ERROR_INVALID_REG_PROPERTY); return FALSE;
    }
    // A null buffer is allowed only with size zero, and config flags must be exactly four bytes.
    if ((!PropertyBuffer && PropertyBufferSize) || (type == REG_DWORD && PropertyBufferSize != sizeof(DWORD))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> data(PropertyBuffer, PropertyBuffer + PropertyBufferSize);
    const std::string name = PropertyValueName(Property);
    // For an unregistered device the value is queued. Setting the same property twice queues both,
    // and the later one is written last, so it wins.
    if (!device->registered) {
        device->pending.push_back({name, type, data});
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    HKEY key = nullptr;
    // Opening only for setting values. If the instance key is gone, the device counts as
    // nonexistent.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, InstanceKeyPath(device->instanceId).c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    const bool written = WriteValue(key, name, type, data);
    RegCloseKey(key);
    SetLastError(written ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    return written ? TRUE : FALSE;
}

extern "C" BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData) {
    // Only registering and removing are handled. Every other function is answered with
    // ERROR_DI_DO_DEFAULT.
    if (InstallFunction != DIF_REGISTERDEVICE && InstallFunction != DIF_REMOVE) {
        SetLastError(ERROR_DI_DO_DEFAULT);
        return FALSE;
    }
    DeviceEntry* device = EntryOf(DeviceInfoSet, DeviceInfoData);
    if (!device) return FALSE;
    const std::string path = InstanceKeyPath(device->instanceId);
    if (InstallFunction == DIF_REMOVE) {
        const size_t cut = path.rfind('\\');
        // Only a registered device can be removed. After removal the entry stays in the set,
        // marked unregistered, so it can be registered again.
        if (!device->registered || DeletePath(path) != ERROR_SUCCESS) {
            SetLastError(ERROR_NO_SUCH_DEVINST);
            return FALSE;
        }
        // A device key without instances goes with its last one.
        Key remaining(HKEY_LOCAL_MACHINE, path.substr(0, cut));
        if (remaining.SubKeys().empty()) {
            const std::string devicePath = path.substr(0, cut);
            const size_t up = devicePath.rfind('\\');
            Key enumKey(HKEY_LOCAL_MACHINE, devicePath.substr(0, up));
            // The enumerator key is left in place even if this was its last device.
            if (enumKey) RegDeleteKeyA(enumKey.get(), devicePath.substr(up + 1).c_str());
        }
        device->registered = false;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (device->registered) {
        SetLastError(ERROR_DEVINST_ALREADY_EXISTS);
        return FALSE;
    }
    HKEY key = nullptr, control = nullptr;
    // Creates the instance key, or opens it if it already exists.
    bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) == ERROR_SUCCESS;
    if (ok) {
        // ClassGUID is written first, then DeviceDesc if one was given, then the queued properties
        // in order. Once one write fails, ok stays false and the writes after it are skipped.
        ok = WriteValue(key, "ClassGUID", REG_SZ, TextBytes(FormatGuid(device->classGuid)));
        if (ok && !device->description.empty())
            ok = WriteValue(key, "DeviceDesc", REG_SZ, TextBytes(device->description));
        for (const DeviceEntry::Pending& p : device->pending) ok = ok && WriteValue(key, p.name, p.type, p.data);
        // A registered root device has a node at once.
        ok = ok && RegCreateKeyExA(key, "Control", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &control, nullptr) ==
                       ERROR_SUCCESS;
        if (control) RegCloseKey(control);
        RegCloseKey(key);
    }
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    device->registered = true;
    // Clearing the queue means later property sets go straight to the registry.
    device->pending.clear();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope,
                                            DWORD, DWORD KeyType, REGSAM samDesired) {
    HKEY invalid = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    DeviceEntry* device = EntryOf(DeviceInfoSet, DeviceInfoData);
    if (!device) return invalid;
    // Only the global scope is handled. DIREG_DEV opens "Device Parameters" under the instance
    // key, and DIREG_DRV opens the class key that the Driver value names. Neither key is created
    // here.
    if (Scope != DICS_FLAG_GLOBAL || (KeyType != DIREG_DEV && KeyType != DIREG_DRV)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return invalid;
    }
    std::string path;
    if (KeyType == DIREG_DEV) {
        path = InstanceKeyPath(device->instanceId) + "\\Device Parameters";
    } else {
        std::string driver = Key(HKEY_LOCAL_MACHINE, InstanceKeyPath(device->instanceId)).Text("Driver");
        if (!driver.empty()) path = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver;
    }
    HKEY key = nullptr;
    // An empty Driver, or a key that does not open with the requested access, gives
    // ERROR_KEY_DOES_NOT_EXIST and the invalid handle.
    if (path.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, samDesired, &key) != ERROR_SUCCESS) {
        SetLastError(ERROR_KEY_DOES_NOT_EXIST);
        return invalid;
    }
    SetLastError(ERROR_SUCCESS);
    return key;
}

extern "C" BOOL WINAPI SetupDiGetINFClassA(PCSTR InfName, LPGUID ClassGuid, PSTR ClassName, DWORD ClassNameSize,
                                           PDWORD RequiredSize) {
    winshim::detail::SimpleIni inf;
    if (!ClassGuid || !LoadInf(InfName, inf)) {
        if (!ClassGuid) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = InfText(inf, "Class");
    GUID guid{};
    // The INF is accepted if it has a Class name or a parsable ClassGUID. For example,
    // Class=Printer with no ClassGUID gives an all-zero GUID and "Printer". A valid GUID with no
    // Class gives an empty name, delivered as a single zero byte.
    if (name.empty() && !ParseGuid(InfText(inf, "ClassGUID"), guid)) {
        SetLastError(ERROR_INVALID_CLASS);
        return FALSE;
    }
    ParseGuid(InfText(inf, "ClassGUID"), guid);
    *ClassGuid = guid;
    std::vector<BYTE> text = TextBytes(name);
    return Deliver(text, reinterpret_cast<PBYTE>(ClassName), ClassNameSize, RequiredSize);
}

extern "C" HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
    // ErrorLine is always reported as 0.
    if (ErrorLine) *ErrorLine = 0;
    auto handle = std::make_unique<InfHandle>();
    if (!LoadInf(FileName, handle->inf)) return INVALID_HANDLE_VALUE;
    const std::string signature = InfText(handle->inf, "Signature");
    // A Signature is required unless INF_STYLE_OLDNT is among the styles.
    if (!(InfStyle & INF_STYLE_OLDNT) && signature.empty()) {
        SetLastError(ERROR_WRONG_INF_STYLE);
        return INVALID_HANDLE_VALUE;
    }
    // A non-empty class filter must match the INF's Class without regard to ASCII case.
    if (InfClass && *InfClass && !EqualsNoCaseAscii(InfText(handle->inf, "Class"), InfClass)) {
        SetLastError(ERROR_CLASS_MISMATCH);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    InfHandle* h = handle.release();
    g_infs.insert(h);
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" void WINAPI SetupCloseInfFile(HINF InfHandle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_infs.find(static_cast<::InfHandle*>(InfHandle));
    // An unknown handle is ignored without any error.
    if (it == g_infs.end()) return;
    delete *it;
    g_infs.erase(it);
}

namespace winshim {

namespace {

// Zero-terminates each string and adds one more zero for the list. For example, {"A","BC"} gives
// 'A',0,'B','C',0,0.
std::vector<BYTE> MultiStringBytes(const std::vector<std::string>& texts) {
    std::vector<BYTE> bytes;
    for (const std::string& t : texts) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

}  // namespace

bool AddDevice(const DeviceSpec& device, std::string& error) {
    const std::string& id = device.instanceId;
    size_t first = id.find('\\');
    size_t second = first == std::string::npos ? first : id.find('\\', first + 1);
    // Requires exactly three non-empty parts. For example, "ROOT\\QX\\0000" passes, while
    // "ROOT\\QX", "\\QX\\0" and "ROOT\\\\0" fail. A missing first backslash also sets second to
    // npos.
    if (first == 0 || second == std::string::npos || second == first + 1 || second + 1 >= id.size() ||
        id.find('\\', second + 1) != std::string::npos) {
        error = "an instance id is ENUMERATOR\\DEVICE\\INSTANCE: " + id;
        return false;
    }
    const std::string path = InstanceKeyPath(id);
    // An existing instance is replaced whole. Deleting it first means no stale value or Control
    // key survives. A missing key is fine.
    DeletePath(path);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        error = "cannot create the registry key HKLM\\" + path;
        return false;
    }
    bool ok = true;
    // Empty strings are skipped, so those values are absent, and readers then see "" or
    // ERROR_INVALID_DATA.
    auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) ok = ok && WriteValue(key, name, REG_SZ, TextBytes(value));
    };
    if (!device.hardwareIds.empty())
        ok = ok && WriteValue(key, "HardwareID", REG_MULTI_SZ, MultiStringBytes(device.hardwareIds));
    if (!device.compatibleIds.empty())
        ok = ok && WriteValue(key, "CompatibleIDs", REG_MULTI_SZ, MultiStringBytes(device.compatibleIds));
    text("Class", device.className);
    text("ClassGUID", device.classGuid);
    text("DeviceDesc", device.description);
    text("Driver", device.driver);
    text("Service", device.service);
    // ConfigFlags is always written, either 0 or CONFIGFLAG_DISABLED.
    const DWORD flags = device.disabled ? CONFIGFLAG_DISABLED : 0;
    ok = ok && RegSetValueExA(key, "ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags) ==
                   ERROR_SUCCESS;
    // Only a present device gets a Control key, and a Problem value is written only when it is
    // nonzero.
    if (ok && device.present) {
        HKEY control = nullptr;
        ok = RegCreateKeyExA(key, "Control", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &control, nullptr) ==
             ERROR_SUCCESS;
        if (ok && device.problem)
            ok = RegSetValueExA(control, "Problem", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&device.problem),
                                sizeof device.problem) == ERROR_SUCCESS;
        if (control) RegCloseKey(control);
    }
    RegCloseKey(key);
    if (!ok) error = "cannot write the values of HKLM\\" + path;
    return ok;
}

}  // namespace winshim
