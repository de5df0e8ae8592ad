// Local devices redirected to network resources ("LPT2:" to "\\SRV\QUEUE"):
// those of this process and the persistent ones that Windows keeps under
// HKCU\Network\<device>.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "connections.h"
#include "inifile.h"
#include "network_internal.h"
#include "winshim/registry.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"
#include "winshim/network/network.h"

namespace {

// One lock guards g_devices, which RedirectLocalDevice, CancelLocalDevice and WNetGetConnectionA
// can reach from any thread; the registry read in WNetGetConnectionA happens outside it.
std::mutex g_mutex;
// Device ("LPT2", upper case, no colon) to remote name.
std::map<std::string, std::string> g_devices;

// "LPT1" .. "LPT9" and "COM1" .. "COM9", a colon allowed; empty otherwise.
std::string DeviceKey(const char* name) {
    // A null name gives the empty key, which every caller treats as "not a device".
    if (!name) return "";
    std::string device = name;
    // Only one trailing colon is dropped, so "LPT2:" and "lpt2" both give "LPT2", while "LPT2::"
    // keeps a colon and is rejected below.
    if (!device.empty() && device.back() == ':') device.pop_back();
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The name must be exactly four characters ending in a digit from 1 to 9: "COM3" passes, while
    // "LPT0" and "LPT10" give the empty key.
    if (device.size() != 4 || (device.compare(0, 3, "LPT") != 0 && device.compare(0, 3, "COM") != 0) ||
        device[3] < '1' || device[3] > '9')
        return "";
    return device;
}

// "RemotePath" of HKCU\Network\<device>, where Windows keeps the connections
// that are restored at logon.
std::string PersistentRemotePath(const std::string& device) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Network\\" + device).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    // The buffer is one byte longer than the size passed to the query, so the text stays
    // zero-terminated even when the stored value is not.
    char value[MAX_PATH + 1] = "";
    DWORD size = MAX_PATH;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, "RemotePath", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
    // strnlen stops at the first zero within the returned size, so a stored terminator does not
    // end up in the string.
    return std::string(value, strnlen(value, size));
}

}  // namespace

namespace winshim::detail {

// Every failure returns before the map is touched, so a rejected request leaves existing
// redirections as they were.
DWORD RedirectLocalDevice(const NETRESOURCEA& resource) {
    const std::string device = DeviceKey(resource.lpLocalName);
    if (device.empty()) return ERROR_BAD_DEVICE;
    if (resource.dwType != RESOURCETYPE_ANY && resource.dwType != RESOURCETYPE_PRINT) return ERROR_BAD_DEV_TYPE;
    const std::string remote = resource.lpRemoteName ? resource.lpRemoteName : "";
    // For "\\SRV\QUEUE" the search from index 2 finds the backslash at 5, so the server is "SRV"
    // and "QUEUE" follows it. "\\SRV\" fails because nothing follows that backslash.
    const size_t slash = remote.find('\\', 2);
    if (remote.compare(0, 2, "\\\\") != 0 || slash == std::string::npos || slash + 1 >= remote.size())
        return ERROR_BAD_NET_NAME;
    const std::string root = winshim::ComputerImageRoot(remote.substr(2, slash - 2));
    // RemoteAccessAllowed may replace this default with its own code; an empty root returns the
    // default.
    DWORD error = ERROR_BAD_NETPATH;
    if (root.empty() || !RemoteAccessAllowed(root, error)) return error;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // emplace keeps the first mapping, so redirecting a device that is already redirected
        // fails instead of replacing it.
        if (!g_devices.emplace(device, remote).second) return ERROR_ALREADY_ASSIGNED;
    }
    // The journal is written after the lock is released.
    winshim::AppendJournal("net: connected " + device + ": to " + remote);
    return NO_ERROR;
}

// Returns false, leaving result untouched, when the name is not an LPT or COM device, so the
// caller can handle that name in another way. Persistent connections in the registry are not
// cancelled here.
bool CancelLocalDevice(const char* name, DWORD& result) {
    const std::string device = DeviceKey(name);
    if (device.empty()) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    result = g_devices.erase(device) ? NO_ERROR : ERROR_NOT_CONNECTED;
    return true;
}

}  // namespace winshim::detail

extern "C" DWORD WINAPI WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength) {
    if (!lpLocalName || !lpnLength) return ERROR_INVALID_ADDRESS;
    const std::string device = DeviceKey(lpLocalName);
    if (device.empty()) return ERROR_BAD_DEVICE;
    std::string remote;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_devices.find(device);
        if (it != g_devices.end()) remote = it->second;
    }
    // A redirection made by this process hides a persistent one for the same device.
    if (remote.empty()) remote = PersistentRemotePath(device);
    if (remote.empty()) return ERROR_NOT_CONNECTED;
    // A null buffer is a size query. For "\\SRV\QUEUE", which is 10 characters, the caller is told
    // 11, which counts the terminator.
    if (!lpRemoteName || *lpnLength < remote.size() + 1) {
        *lpnLength = static_cast<DWORD>(remote.size() + 1);
        return ERROR_MORE_DATA;
    }
    remote.copy(lpRemoteName, remote.size());
    lpRemoteName[remote.size()] = '\0';
    return NO_ERROR;
}
