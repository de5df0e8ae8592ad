// Ports and port monitors: listing them, adding and removing them through
// the classic calls and through a monitor's configuration interface (Xcv).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "inifile.h"
#include "regkey.h"
#include "registry_internal.h"
#include "spooler_internal.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/testing.h"
#include "winshim/winspool/spooler.h"

namespace winshim::detail {

// Each subkey of this key is a monitor, and each monitor's "Ports" subkey holds that monitor's
// ports as its own subkeys. The rest of this file reads and writes ports and monitors only through
// this layout.
std::string MonitorsKeyPath() { return std::string(kPrintKey) + "\\Monitors"; }

// Names come back spelled as the registry stores them. Callers therefore match them without regard
// to ASCII case and keep the stored spelling for later key paths.
std::vector<std::string> ReadMonitors(TargetMachine& machine) {
    return RegKey::Open(machine.hklm, MonitorsKeyPath()).SubKeys();
}

// A port is the name of a subkey under some monitor's Ports key, paired with that monitor. The
// same port name under two monitors gives two entries, and FindPort then returns the first one.
std::vector<PortEntry> ReadPorts(TargetMachine& machine) {
    std::vector<PortEntry> ports;
    RegKey monitors = RegKey::Open(machine.hklm, MonitorsKeyPath());
    for (const std::string& monitor : monitors.SubKeys())
        for (const std::string& port : RegKey::Open(monitors.get(), monitor + "\\Ports").SubKeys())
            ports.push_back(PortEntry{port, monitor});
    return ports;
}

// The registry is read again on every call. On a match, `port` receives the stored spelling and
// its monitor. On no match, `port` is left as it was and the result is false.
bool FindPort(TargetMachine& machine, const std::string& name, PortEntry& port) {
    for (const PortEntry& p : ReadPorts(machine))
        if (EqualsNoCaseAscii(p.name, name)) {
            port = p;
            return true;
        }
    return false;
}

// A port counts as in use when any printer from ReadPrinters names it, compared without ASCII
// case. RemovePort and DeleteMonitorA rely on this to refuse deletions.
bool PortInUse(TargetMachine& machine, const std::string& port) {
    for (const winshim::PrinterDescription& p : ReadPrinters(machine))
        if (EqualsNoCaseAscii(p.port, port)) return true;
    return false;
}

}  // namespace winshim::detail

using namespace winshim::detail;

namespace {

// The one monitor whose Xcv "AddPort" input is a bare UTF-16 port name rather than a PORT_DATA_1
// record.
constexpr char kLocalPort[] = "Local Port";

// A null pointer becomes an empty string, so a missing name fails as an unknown name further on.
std::string Text(LPCSTR text) { return text ? text : ""; }

// Returns the monitor's stored spelling, or an empty string when no monitor matches. Callers treat
// empty as "not found".
std::string MonitorNamed(TargetMachine& machine, const std::string& name) {
    for (const std::string& m : ReadMonitors(machine))
        if (EqualsNoCaseAscii(m, name)) return m;
    return std::string();
}

// For example, monitor "Local Port" and port "LPT1:" give the Monitors key followed by "\Local
// Port\Ports\LPT1:".
std::string PortKeyPath(const std::string& monitor, const std::string& port) {
    return MonitorsKeyPath() + "\\" + monitor + "\\Ports\\" + port;
}

// A UTF-16 text of at most `units` code units, ended early by a NUL.
std::string FromWide(const WCHAR* text, size_t units, UINT codePage) {
    // Counting stops at the first NUL or at `units`, whichever comes first. Fixed-size fields with
    // no terminator are therefore never read past their end.
    size_t length = 0;
    while (length < units && text[length]) ++length;
    return Utf16ToAnsi(text, length, codePage);
}

// The monitor's own answer to "AddPort" and "DeletePort".
DWORD XcvAddPort(TargetMachine& machine, const PrinterHandle& handle, const BYTE* input, DWORD size) {
    // Both Xcv commands require a handle opened with administer access.
    if (!(handle.access & SERVER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    if (!input) return ERROR_INVALID_PARAMETER;
    const UINT codePage = machine.facts.ansiCodePage;
    std::string name;
    PORT_DATA_1 data{};
    // For Local Port, the input is the name alone. The byte size is halved into code units, and an
    // odd byte is dropped: 11 bytes give 5 units.
    const bool local = EqualsNoCaseAscii(handle.xcvMonitor, kLocalPort);
    if (local) {
        name = FromWide(reinterpret_cast<const WCHAR*>(input), size / sizeof(WCHAR), codePage);
    } else {
        if (size < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
        // The record is copied out before use, so the caller's buffer needs no particular
        // alignment. Its version must be 1 and its cbSize at least the full record.
        std::memcpy(&data, input, sizeof data);
        if (data.dwVersion != 1 || data.cbSize < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
        name = FromWide(data.sztPortName, 64, codePage);
    }
    // A backslash would turn the name into nested keys under PortKeyPath, so it is refused.
    if (name.empty() || name.find('\\') != std::string::npos) return ERROR_INVALID_PARAMETER;
    PortEntry existing;
    // Duplicates are checked across every monitor, not only this one.
    if (FindPort(machine, name, existing)) return ERROR_ALREADY_EXISTS;
    // The port and where the TCP/IP monitor keeps its settings, in one
    // write: a port whose settings could not all be written, or whose add
    // was stopped in between, is no port, and asking again makes it whole.
    return InOneRegistryWrite(machine.hklm, [&]() -> LONG {
        // A Local Port port is only its key; the lambda returns before any settings are written.
        RegKey key = RegKey::Create(machine.hklm, PortKeyPath(handle.xcvMonitor, name));
        if (!key.valid()) return ERROR_CANTWRITE;
        if (local) return ERROR_SUCCESS;
        // The && chain stops at the first failed write and reports ERROR_CANTWRITE. The lengths
        // passed to FromWide (49, 16, 33) bound each read to that field's fixed array.
        const bool written = key.SetDword("Protocol", data.dwProtocol) && key.SetDword("Version", data.dwVersion) &&
                             key.SetString("HostName", FromWide(data.sztHostAddress, 49, codePage)) &&
                             key.SetString("IPAddress", FromWide(data.sztIPAddress, 16, codePage)) &&
                             key.SetDword("PortNumber", data.dwPortNumber) &&
                             key.SetString("SNMP Community", FromWide(data.sztSNMPCommunity, 33, codePage)) &&
                             key.SetDword("SNMP Enabled", data.dwSNMPEnabled) &&
                             key.SetDword("SNMP Index", data.dwSNMPDevIndex) &&
                             key.SetString("Queue", FromWide(data.sztQueue, 33, codePage)) &&
                             key.SetDword("Double Spool", data.dwDoubleSpool);
        return written ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

// The lookup runs across all monitors, and the key is deleted using the stored spellings that
// FindPort returned. A port named by any printer is refused with ERROR_BUSY.
DWORD RemovePort(TargetMachine& machine, const std::string& name) {
    PortEntry port;
    if (!FindPort(machine, name, port)) return ERROR_UNKNOWN_PORT;
    if (PortInUse(machine, port.name)) return ERROR_BUSY;
    return DeleteKeyTree(machine.hklm, PortKeyPath(port.monitor, port.name)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

DWORD XcvDeletePort(TargetMachine& machine, const PrinterHandle& handle, const BYTE* input, DWORD size) {
    if (!(handle.access & SERVER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    if (!input) return ERROR_INVALID_PARAMETER;
    // The name comes first, alone (Local Port) or as DELETE_PORT_DATA_1 begins.
    const size_t units = std::min<size_t>(size / sizeof(WCHAR), 64);
    const std::string name = FromWide(reinterpret_cast<const WCHAR*>(input), units, machine.facts.ansiCodePage);
    if (name.empty()) return ERROR_INVALID_PARAMETER;
    PortEntry port;
    // A port that exists under another monitor is still reported as unknown through this handle.
    if (!FindPort(machine, name, port) || !EqualsNoCaseAscii(port.monitor, handle.xcvMonitor)) return ERROR_UNKNOWN_PORT;
    // RemovePort looks the name up again, then checks printers before deleting.
    return RemovePort(machine, name);
}

// The environment a monitor call names: the system's own, or (Windows 95,
// 98 and Me, which keep none apart) any known one. Empty when refused.
std::string MonitorEnvironment(const TargetMachine& machine, LPSTR environment) {
    // A null environment means the native one. An unknown name is refused. On NT, a known name
    // must also equal the native one; otherwise any known name is accepted. In every accepted
    // case, the native name is what gets returned.
    const std::string native = NativePrintEnvironment(machine.facts);
    if (!environment) return native;
    const std::string known = KnownEnvironment(environment);
    if (known.empty() || (machine.facts.nt && known != native)) return std::string();
    return native;
}

// This mutex guards DialogAnswer, which SetAddPortDialogAnswer writes and AddPortA reads.
std::mutex& DialogMutex() {
    static std::mutex mutex;
    return mutex;
}
// The answer persists until it is set again; it is not cleared after AddPortA reads it.
std::string& DialogAnswer() {
    static std::string answer;
    return answer;
}

}  // namespace

namespace winshim::testing {

void SetAddPortDialogAnswer(const char* portName) {
    std::lock_guard<std::mutex> lock(DialogMutex());
    // A null pointer clears the answer, so the next AddPortA fails with ERROR_CANCELLED.
    DialogAnswer() = portName ? portName : "";
}

}  // namespace winshim::testing

namespace winshim::detail {

// A name without a leading comma returns false with `error` left at 0, meaning it is not an Xcv
// name at all. A comma name with the wrong prefix, no Xcv support, or an unknown monitor returns
// ERROR_INVALID_PRINTER_NAME. For example, ",XcvMonitor Local Port" on NT 5 opens "Local Port" if
// that monitor is registered.
bool OpenXcvHandle(const std::string& name, PrinterHandle& handle, DWORD& error) {
    error = 0;
    const std::string prefix = ",XcvMonitor ";
    if (name.empty() || name[0] != ',') return false;
    TargetMachine& machine = *handle.machine;
    // The configuration interface came with Windows 2000.
    const bool hasXcv = machine.facts.nt && machine.facts.major >= 5;
    const std::string monitor = name.compare(0, prefix.size(), prefix) == 0 && hasXcv
                                    ? MonitorNamed(machine, name.substr(prefix.size()))
                                    : std::string();
    if (monitor.empty()) {
        error = ERROR_INVALID_PRINTER_NAME;
        return false;
    }
    // Asking for administer access is refused outright when the machine's caller is not an
    // administrator. An administer flag on the handle therefore always means an administrator.
    if ((handle.access & SERVER_ACCESS_ADMINISTER) && !machine.facts.administrator) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    // A non-empty xcvMonitor is what marks this handle as an Xcv handle for XcvDataW.
    handle.xcvMonitor = monitor;
    return true;
}

}  // namespace winshim::detail

// The output buffer and its size are ignored, and the needed size is always 0. Once the arguments
// pass, the call returns TRUE and the command's own result goes in *pdwStatus, not in the last
// error.
extern "C" BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE,
                                DWORD, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
    auto handle = PrinterOf(hXcv);
    if (!handle) return FALSE;
    // A printer or server handle not opened through an Xcv name is refused.
    if (handle->xcvMonitor.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pdwStatus || !pcbOutputNeeded || !pszDataName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcbOutputNeeded = 0;
    size_t length = 0;
    while (pszDataName[length]) ++length;
    // Command names are compared with case, so "addport" falls through to ERROR_INVALID_PARAMETER
    // in *pdwStatus.
    const std::string command = Utf16ToUtf8(pszDataName, length);
    TargetMachine& machine = *handle->machine;
    if (command == "AddPort")
        *pdwStatus = XcvAddPort(machine, *handle, pInputData, cbInputData);
    else if (command == "DeletePort")
        *pdwStatus = XcvDeletePort(machine, *handle, pInputData, cbInputData);
    else
        *pdwStatus = ERROR_INVALID_PARAMETER;
    return TRUE;
}

// Only levels 1 and 2 are served. Both are built from one ReadPorts snapshot and handed to Deliver
// with the caller's buffer and counters.
extern "C" BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned) {
    std::shared_ptr<TargetMachine> machine = SpoolerToEnumerate(pName, pcbNeeded, pcReturned);
    if (!machine) return FALSE;
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const std::vector<PortEntry> ports = ReadPorts(*machine);
    if (Level == 1) {
        std::vector<PackedRecord<PORT_INFO_1A>> items;
        for (const PortEntry& p : ports) {
            PackedRecord<PORT_INFO_1A> r;
            r.Text(&PORT_INFO_1A::pName, p.name);
            items.push_back(std::move(r));
        }
        return Deliver(items, pPorts, cbBuf, pcbNeeded, pcReturned);
    }
    std::vector<PackedRecord<PORT_INFO_2A>> items;
    for (const PortEntry& p : ports) {
        PackedRecord<PORT_INFO_2A> r;
        r.Text(&PORT_INFO_2A::pPortName, p.name);
        r.Text(&PORT_INFO_2A::pMonitorName, p.monitor);
        // The description repeats the monitor name, and every port is reported as both readable
        // and writable.
        r.Text(&PORT_INFO_2A::pDescription, p.monitor);
        r.record.fPortType = PORT_TYPE_WRITE | PORT_TYPE_READ;
        items.push_back(std::move(r));
    }
    return Deliver(items, pPorts, cbBuf, pcbNeeded, pcReturned);
}

extern "C" BOOL WINAPI AddPortA(LPSTR pName, HWND, LPSTR pMonitorName) {
    // Only the local computer is served; any other name gets RPC_S_SERVER_UNAVAILABLE.
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    // The monitor is checked before administrator rights, so an unknown monitor reports
    // ERROR_INVALID_NAME even to a non-administrator.
    const std::string monitor = MonitorNamed(*machine, Text(pMonitorName));
    if (monitor.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (!CallerAdministers(*machine)) return FALSE;
    // The monitor's dialog asks for the name; nobody here types one but a test.
    std::string typed;
    {
        std::lock_guard<std::mutex> lock(DialogMutex());
        // The answer is copied under the lock and then used unlocked, so a concurrent
        // SetAddPortDialogAnswer cannot change it midway.
        typed = DialogAnswer();
    }
    if (typed.empty()) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    PortEntry existing;
    if (FindPort(*machine, typed, existing)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // The port is created as a bare key with no settings, under the monitor's stored spelling.
    if (!RegKey::Create(machine->hklm, PortKeyPath(monitor, typed)).valid()) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DeletePortA(LPSTR pName, HWND, LPSTR pPortName) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    // Unlike AddPortA, administrator rights are checked before the name is looked up.
    if (!CallerAdministers(*machine)) return FALSE;
    const DWORD error = RemovePort(*machine, Text(pPortName));
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded,
                                     LPDWORD pcReturned) {
    std::shared_ptr<TargetMachine> machine = SpoolerToEnumerate(pName, pcbNeeded, pcReturned);
    if (!machine) return FALSE;
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const std::vector<std::string> monitors = ReadMonitors(*machine);
    if (Level == 1) {
        std::vector<PackedRecord<MONITOR_INFO_1A>> items;
        for (const std::string& m : monitors) {
            PackedRecord<MONITOR_INFO_1A> r;
            r.Text(&MONITOR_INFO_1A::pName, m);
            items.push_back(std::move(r));
        }
        return Deliver(items, pMonitors, cbBuf, pcbNeeded, pcReturned);
    }
    std::vector<PackedRecord<MONITOR_INFO_2A>> items;
    for (const std::string& m : monitors) {
        PackedRecord<MONITOR_INFO_2A> r;
        r.Text(&MONITOR_INFO_2A::pName, m);
        // Every monitor is reported with the native environment.
        r.Text(&MONITOR_INFO_2A::pEnvironment, NativePrintEnvironment(machine->facts));
        const std::string library = RegKey::Open(machine->hklm, MonitorsKeyPath() + "\\" + m).String("Driver");
        // pDLLName is left unset when the monitor's key has no "Driver" value.
        if (!library.empty()) r.Text(&MONITOR_INFO_2A::pDLLName, library);
        items.push_back(std::move(r));
    }
    return Deliver(items, pMonitors, cbBuf, pcbNeeded, pcReturned);
}

extern "C" BOOL WINAPI AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    // Only level 2 is accepted, and its name and library must both be non-empty.
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const auto* info = reinterpret_cast<const MONITOR_INFO_2A*>(pMonitors);
    if (!info || !info->pName || !*info->pName || !info->pDLLName || !*info->pDLLName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Checks run in order: environment, then rights, then duplicate name, then the library file.
    if (MonitorEnvironment(*machine, info->pEnvironment).empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (!CallerAdministers(*machine)) return FALSE;
    if (!MonitorNamed(*machine, info->pName).empty()) {
        SetLastError(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
        return FALSE;
    }
    // The spooler loads the monitor's library from the System folder.
    std::string library = info->pDLLName;
    // Any directory part is dropped, so "C:\dir\mon.dll" becomes "mon.dll", and that bare name is
    // stored.
    const size_t slash = library.find_last_of("\\/");
    if (slash != std::string::npos) library.erase(0, slash + 1);
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof system);
    if (GetFileAttributesA((std::string(system) + "\\" + library).c_str()) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // The monitor's key with its library, in one write: a monitor without
    // its "Driver" (a write that failed, an add stopped in between) would be
    // there to the next add and never load.
    const LONG written = InOneRegistryWrite(machine->hklm, [&]() -> LONG {
        // The key is named exactly as the caller spelled it.
        RegKey key = RegKey::Create(machine->hklm, MonitorsKeyPath() + "\\" + info->pName);
        return key.valid() && key.SetString("Driver", library) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
    if (written != ERROR_SUCCESS) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName) {
    if (!IsLocalComputerName(pName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    if (MonitorEnvironment(*machine, pEnvironment).empty()) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    const std::string monitor = MonitorNamed(*machine, Text(pMonitorName));
    if (monitor.empty()) {
        SetLastError(ERROR_UNKNOWN_PRINT_MONITOR);
        return FALSE;
    }
    if (!CallerAdministers(*machine)) return FALSE;
    // Both monitor spellings come from the registry, so an exact comparison is enough here. One
    // port in use by any printer blocks the whole deletion.
    for (const PortEntry& port : ReadPorts(*machine))
        if (port.monitor == monitor && PortInUse(*machine, port.name)) {
            SetLastError(ERROR_PRINT_MONITOR_IN_USE);
            return FALSE;
        }
    // The whole tree goes, including the Ports subkey, so the monitor's unused ports are removed
    // with it.
    if (!DeleteKeyTree(machine->hklm, MonitorsKeyPath() + "\\" + monitor)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}
