// The user's default printer, where Windows keeps it: the "device" entry of
// win.ini's [windows] section ("PRINTER,winspool,PORT"), which the NT family
// maps to the user's "Device" value under
// HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows. Windows 95, 98
// and Me keep the file itself, naming the printer's driver module in the
// middle field. When the default printer goes, the first printer left
// becomes the default, or none is.
#include <cstring>
#include <string>

#include "inifile.h"
#include "regkey.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/module_folders.h"
#include "winshim/kernel32/paths.h"
#include "winshim/winspool/spooler.h"

using namespace winshim::detail;

namespace {

constexpr char kWindowsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The host path of win.ini in the Windows folder; empty when it has none.
std::string WinIniPath() {
    std::string host;
    DWORD error = 0;
    return winshim::MapWindowsPath(WindowsFolder() + "\\win.ini", host, error) ? host : std::string();
}

std::string ReadDevice(const TargetMachine& machine) {
    if (machine.facts.nt) return RegKey::Open(HKEY_CURRENT_USER, kWindowsKey).String("Device");
    SimpleIni ini;
    const std::string path = WinIniPath();
    return !path.empty() && ini.Load(path) ? ini.Get("windows", "device") : std::string();
}

// An empty device: no default printer.
bool WriteDevice(const TargetMachine& machine, const std::string& device) {
    if (machine.facts.nt) {
        if (!device.empty()) return RegKey::Create(HKEY_CURRENT_USER, kWindowsKey).SetString("Device", device);
        RegKey key = RegKey::Open(HKEY_CURRENT_USER, kWindowsKey, KEY_ALL_ACCESS);
        if (key.valid()) key.Delete("Device");
        return true;
    }
    const std::string path = WinIniPath();
    if (path.empty()) return false;
    SimpleIni ini;
    ini.Load(path);
    ini.Set("windows", "device", device);
    return ini.Save(path);
}

// The printer's name in a device entry: its text up to the first ",".
std::string DevicePrinter(const std::string& device) { return device.substr(0, device.find(',')); }

std::string DeviceOf(TargetMachine& machine, const winshim::PrinterDescription& printer) {
    std::string middle = "winspool";
    if (!machine.facts.nt) {
        // The driver's module without its extension.
        for (const winshim::DriverDescription& d : ReadDrivers(machine, NativePrintEnvironment(machine.facts)))
            if (EqualsNoCaseAscii(d.name, printer.driver)) middle = d.driverFile.substr(0, d.driverFile.rfind('.'));
    }
    return printer.name + "," + middle + "," + printer.port;
}

}  // namespace

namespace winshim::detail {

void PrinterGone(TargetMachine& machine, const std::string& printer) {
    // Only this computer's user has a default printer here.
    if (machine.connected) return;
    const std::string device = ReadDevice(machine);
    if (device.empty() || !EqualsNoCaseAscii(DevicePrinter(device), printer)) return;
    const std::vector<winshim::PrinterDescription> left = ReadPrinters(machine);
    WriteDevice(machine, left.empty() ? std::string() : DeviceOf(machine, left.front()));
}

}  // namespace winshim::detail

extern "C" BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
    if (!pcchBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    const std::string printer = DevicePrinter(ReadDevice(*machine));
    if (printer.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(printer.size() + 1);
    if (!pszBuffer || *pcchBuffer < needed) {
        *pcchBuffer = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pszBuffer, printer.c_str(), needed);
    *pcchBuffer = needed;
    return TRUE;
}

extern "C" BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter) {
    std::shared_ptr<TargetMachine> machine = LocalSpooler();
    if (!machine) return FALSE;
    const std::vector<winshim::PrinterDescription> printers = ReadPrinters(*machine);
    const std::string wanted = pszPrinter ? pszPrinter : "";
    const winshim::PrinterDescription* chosen = nullptr;
    if (wanted.empty()) {
        // No name keeps the default there is, else takes the first printer.
        if (!DevicePrinter(ReadDevice(*machine)).empty()) return TRUE;
        if (!printers.empty()) chosen = &printers.front();
    } else {
        for (const winshim::PrinterDescription& p : printers)
            if (EqualsNoCaseAscii(p.name, wanted)) chosen = &p;
    }
    if (!chosen) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    if (!WriteDevice(*machine, DeviceOf(*machine, *chosen))) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}
