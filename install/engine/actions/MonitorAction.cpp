/*
 * Performs one print-monitor step of an install or removal, chosen by the first argument: create a
 * monitor, delete it with its ports, or associate or disassociate it from the product's printer
 * drivers. Creation lists the monitor in the install record ahead of AddMonitor and settles that
 * listing afterwards. Deletion pauses and resumes printing around the spooler work, removes the
 * product's ports on the monitor, and deletes the monitor only when no printer, other product or
 * foreign port holds it. Association rewrites the monitor name in each matching driver record and
 * then turns on bidirectional communication for printers of the product's drivers.
 */
#include "MonitorAction.h"

#include <cstdlib>
#include <cstring>

#include "DebugLog.h"
#include "DriverComponent.h"
#include "DriversIni.h"
#include "DriversIniFile.h"
#include "HasDriverList.h"
#include "OSInfo.h"
#include "PortAction.h"
#include "RemovalHolds.h"
#include "ServiceControl.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "WindowsOwned.h"

namespace {

// An enumeration's records: a sizing call, then the call. True with no
// records when the sizing call lists nothing; false when either call fails
// (its error then in error).
template <typename Call>
bool Enumerate(Call call, std::vector<BYTE>& buffer, DWORD& count, DWORD& needed, DWORD& error) {
    needed = 0;
    count = 0;
    error = 0;
    // A sizing call that succeeds and asks for no bytes means an empty list, such as no drivers
    // installed; count is forced to zero whatever the call wrote.
    if (call(nullptr, 0, &needed, &count) && needed == 0) {
        count = 0;
        return true;
    }
    // Any other zero size means the sizing call failed outright, since an ordinary
    // insufficient-buffer failure still reports the bytes needed.
    if (needed == 0) {
        error = GetLastError();
        return false;
    }
    // The buffer takes exactly the reported size; the second call fills the records and sets
    // count.
    buffer.assign(needed, 0);
    if (!call(buffer.data(), needed, &needed, &count)) {
        error = GetLastError();
        return false;
    }
    return true;
}

}  // namespace

// A driver counts as the product's when the install record lists it at this level, when catalogue
// is set and the shipped driver catalogue knows it, or when the uninstall catalogue on the media
// knows it at a matching level.
bool IsProductPrinterDriver(const CStdString& driver, int level, bool catalogue) {
    if (HasDriverList(driver, GlobalUninstallLog(), level)) return true;
    if (catalogue && DriversIni::IsKnownDriver(driver)) return true;
    PathObject path(SystemPath(SystemPathMediaRoot, false));
    path.AppendDir("Install");
    path.AppendDir("Config");
    path.SetName("DriverUnst.ini");
    // Without DriverUnst.ini on the media, no third check is made and the driver is not the
    // product's.
    if (GetFileAttributesA(path.GetFullPath().c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    DriversIniFile uninstallCatalogue(path.GetFullPath());
    if (!uninstallCatalogue.IsKnownDriver(driver)) return false;
    const int nwLevel = uninstallCatalogue.GetNWLevel(driver);
    // Level 3 matches an entry of level 3 only; level -1 (no level given) also matches an entry of
    // level 0, while level 3 does not.
    return nwLevel == level || (nwLevel == 0 && level == -1);
}

// Arguments are Operation, MonitorName and two operation-dependent values, fitted to four; weight
// is a fixed 5.
MonitorAction::MonitorAction(std::vector<CStdString> arguments) : operation(-1), driverLevel(-1) {
    FitArguments(arguments, 4);
    static const char* const kOperations[] = {"Create", "Delete", "Associate", "Disassociate"};
    for (int i = 0; i < 4; ++i)
        if (arguments[0].CompareNoCase(kOperations[i]) == 0) operation = i;
    monitorName = arguments[1];
    if (operation == 0) {
        monitorLibrary = arguments[2];
        environment = arguments[3];
    } else if (operation == 2 || operation == 3) {
        // For Associate and Disassociate the third argument is the driver level; atoi gives 0 for
        // text that is not a number.
        driverLevel = std::atoi(arguments[2].c_str());
    }
    weight = 5;
}

// No MonitorAction is reported equal to any other action, whatever its arguments.
bool MonitorAction::IsEqual(const Action*) { return false; }

bool MonitorAction::Perform() {
    const OSInfo os;
    switch (operation) {
        case 0: {
            // An existing monitor is not added again; only the listing step runs and its result is
            // returned.
            if (MonitorExists(monitorName))
                return JoinListing(UninstallLog::ItemMonitor, monitorName, "MonitorAction::Perform");
            // Listed before it is made: a run stopped once the spooler made
            // it leaves it to the product's removal; one that was there is
            // not the product's.
            Ahead(UninstallLog::ItemMonitor, monitorName, false);
            if (!AnnounceAhead()) {
                GetDebugLog() << "MonitorAction::Perform: the monitor " << monitorName
                              << " could not be listed ahead in the install record; it is not created." << std::endl;
                return false;
            }
            MONITOR_INFO_2A info;
            info.pName = &monitorName[0];
            // An empty environment passes null, so AddMonitor uses the caller's own environment.
            info.pEnvironment = environment.empty() ? nullptr : &environment[0];
            info.pDLLName = &monitorLibrary[0];
            const BOOL added = AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
            // The error is saved at once, because MonitorExists makes further spooler calls that
            // would replace it.
            const DWORD lastError = GetLastError();
            // What is recorded is whether the monitor exists afterwards, which can differ from
            // AddMonitor's result.
            Made(monitorName, MonitorExists(monitorName));
            // Settling runs even after a failed add, so the ahead listing is resolved either way.
            const bool settled = SettleAhead();
            if (!added) {
                GetDebugLog() << "MonitorAction::Perform: Call to AddMonitor failed. Error Code: " << lastError
                              << std::endl;
                return false;
            }
            return settled;
        }
        case 1:
            // A monitor of Windows stays by design, and what stays of its
            // ports is only logged. The product's own monitor that stays
            // fails the set: its component keeps the monitor's library, which
            // the spooler loads, and its entry for a run again.
            printersPaused = false;
            // Example: a DeletePort failure on a Windows monitor, with printing resumed, leaves
            // printersPaused false and the reason non-empty, so monitorStays is false and Perform
            // returns true.
            monitorStays = !deletePortMonitor() && (printersPaused || WindowsOwned::MonitorReason(monitorName).empty());
            if (monitorStays)
                GetDebugLog() << "MonitorAction::Perform: the print monitor " << monitorName
                              << " stays; its component stays with it for a run again." << std::endl;
            return !monitorStays;
        case 2: {
            // A driver left without the monitor, or a printer of it without
            // bidirectional communication, leaves the install undone.
            const bool associated = os.isWin2KOrLater() ? associate(6, false) : associateLevel3(3, false);
            return checkBidi() && associated;
        }
        // Disassociation has no bidirectional step; before Windows 2000 level 3 driver records are
        // used instead of level 6.
        case 3: return os.isWin2KOrLater() ? associate(6, true) : associateLevel3(3, true);
        default:
            return true;
    }
}

bool MonitorAction::MonitorExists(const CStdString& name) {
    DWORD needed = 0, count = 0;
    // Sizing call; a spooler with no monitors also reports zero here and is answered false.
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0) {
        const DWORD lastError = GetLastError();
        GetDebugLog() << "MonitorAction::MonitorExists: First call to EnumMonitors failed with code " << lastError
                      << std::endl;
        return false;
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &count)) {
        const DWORD lastError = GetLastError();
        GetDebugLog() << "MonitorAction::monitorExists: Call to EnumMonitors() failed. Error code: " << lastError
                      << std::endl;
        return false;
    }
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (monitors[i].pName && name == monitors[i].pName) return true;
    return false;
}

bool MonitorAction::monitorExists() { return MonitorExists(monitorName); }

bool MonitorAction::deletePortMonitor() {
    {
        // The printers paused for the spooler's stop are written down before
        // they are paused, and resumed with those that an earlier run paused
        // and could not resume: a printer that the user paused stays so.
        SpoolerControl spooler;
        std::vector<CStdString> pausing;
        spooler.UnpausedPrinters(pausing);
        if (!RemovalHolds::NotePaused(pausing)) {
            // printersPaused tells Perform that the monitor stays because printing could not be
            // handled, not because of the monitor itself.
            printersPaused = true;
            return false;
        }
        spooler.StopPrinting(pausing);
        // A fixed two-second wait separates stopping printing from starting it again.
        Sleep(2000);
        // Outside a removal's lines nothing is written down: what it paused.
        const std::vector<CStdString> resuming = RemovalHolds::Active() ? RemovalHolds::Paused() : pausing;
        if (!spooler.StartPrinting(resuming)) {
            GetDebugLog() << "MonitorAction::deletePortMonitor: the spooler or a printer paused for its stop does not "
                             "run again; the monitor "
                          << monitorName << " stays for a run again." << std::endl;
            printersPaused = true;
            return false;
        }
        // Left listed when this write fails (logged): the component's end
        // resumes them again, which changes nothing.
        RemovalHolds::Resumed(resuming);
    }
    std::vector<BYTE> printerBuffer;
    DWORD printerCount = 0, needed = 0, error = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &printerCount);
    // At least one byte is allocated so data() has storage even when the sizing call reports zero;
    // the call is still told the reported size.
    printerBuffer.assign(needed ? needed : 1, 0);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, printerBuffer.data(), needed, &needed, &printerCount)) {
        error = GetLastError();
        GetDebugLog() << "MonitorAction::deletePortMonitor: EnumPrinters failed with error " << error << std::endl;
        return false;
    }
    DWORD portCount = 0;
    BYTE* portBuffer = nullptr;
    // OurEnumPorts hands back an allocated port array in portBuffer, freed with delete[] after the
    // loop, and a nonzero code on failure.
    const int code = PortAction::OurEnumPorts(portCount, portBuffer);
    if (code != 0) {
        GetDebugLog() << "MonitorAction::deletePortMonitor: EnumPorts failed with error " << code << std::endl;
        return false;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(printerBuffer.data());
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(portBuffer);
    // Once the record tells the product's own, only its listed ports go,
    // and its monitor only while no port of another stays on it and no
    // other product lists it.
    UninstallLog& record = GlobalUninstallLog();
    const bool portsTold = record.ProductListsPorts();
    bool othersPort = false;
    bool result = true;
    // The loop ends at the first failure, because result is part of its condition.
    for (DWORD i = 0; i < portCount && result; ++i) {
        // Only ports whose pDescription matches the monitor name, ignoring case, are considered.
        if (!ports[i].pDescription || !monitorName.EqualsNoCase(ports[i].pDescription)) continue;
        // An unlisted port is left and sets othersPort, which later keeps the monitor too.
        if (portsTold && !record.ProductListsItem(UninstallLog::ItemPort, ports[i].pPortName)) {
            GetDebugLog() << "MonitorAction::deletePortMonitor: not deleting port " << ports[i].pPortName
                          << ": the product's install record does not list it; it is left as it is." << std::endl;
            othersPort = true;
            continue;
        }
        // Windows' ports stay with their monitor; the package's own go.
        const CStdString ownedPort = WindowsOwned::PortReason(ports[i].pPortName);
        if (!ownedPort.empty()) {
            GetDebugLog() << "MonitorAction::deletePortMonitor: not deleting port " << ports[i].pPortName << ":"
                          << std::endl
                          << "\t" << ownedPort << std::endl;
            continue;
        }
        const CStdString printer = PrinterOnPort(printers, printerCount, ports[i].pPortName);
        if (!printer.empty()) {
            GetDebugLog() << "MonitorAction::deletePortMonitor: the port " << ports[i].pPortName << " of " << monitorName
                          << " stays: the printer " << printer << " prints to it; the monitor stays with it."
                          << std::endl;
            // A printer on a product port ends the whole step: no further port is deleted and the
            // monitor is kept.
            result = false;
            break;
        }
        if (!DeletePortA(nullptr, nullptr, ports[i].pPortName)) {
            const DWORD lastError = GetLastError();
            GetDebugLog() << "MonitorAction::deletePortMonitor: DeletePort of port " << ports[i].pPortName
                          << " failed with error code " << lastError << std::endl;
            // A failed DeletePort ends the loop at its next test, and the monitor is then kept.
            result = false;
        }
    }
    delete[] portBuffer;
    // Any failure above keeps the monitor and returns false to Perform.
    if (!result) return false;
    const CStdString notOwn = NotTheProductsMonitor(othersPort);
    if (!notOwn.empty()) {
        GetDebugLog() << "MonitorAction::deletePortMonitor: not deleting monitor " << monitorName << ": " << notOwn
                      << "; it is left as it is." << std::endl;
        // A monitor that is not the product's counts as success, so Perform does not keep the
        // component for it.
        return true;
    }
    const CStdString ownedMonitor = WindowsOwned::MonitorReason(monitorName);
    if (!ownedMonitor.empty()) {
        GetDebugLog() << "MonitorAction::deletePortMonitor: not deleting monitor " << monitorName << ":" << std::endl
                      << "\t" << ownedMonitor << std::endl;
        return true;
    }
    // The environment follows the running system's bitness, not the environment given at creation.
    CStdString environmentName = OSInfo().is64Bit() ? "Windows x64" : "Windows NT x86";
    if (!DeleteMonitorA(nullptr, &environmentName[0], &monitorName[0])) {
        const DWORD deleteError = GetLastError();
        // A monitor that is not installed is as good as removed.
        if (deleteError != ERROR_UNKNOWN_PRINT_MONITOR) {
            GetDebugLog() << "MonitorAction::deletePortMonitor: DeleteMonitor of " << monitorName
                          << " failed with code " << deleteError << std::endl;
            return false;
        }
    }
    return true;
}

// Returns why the monitor is not the product's, or empty when it may be deleted.
CStdString MonitorAction::NotTheProductsMonitor(bool othersPort) {
    UninstallLog& record = GlobalUninstallLog();
    // A record of an earlier release lists no monitors: its Delete goes as
    // it always went.
    if (!record.ProductListsMonitors()) return CStdString();
    if (!record.ProductListsItem(UninstallLog::ItemMonitor, monitorName))
        return "the product's install record does not list it";
    std::vector<UninstallLog::ItemReference> who;
    record.WhoLists(UninstallLog::ItemMonitor, monitorName, who);
    // A listing by any other product key, compared ignoring case, blocks the delete.
    for (const UninstallLog::ItemReference& by : who)
        if (!by.product.EqualsNoCase(record.GetProductKey().c_str()))
            return "it is listed by " + by.component + " of " + by.product;
    // othersPort comes from the port loop: a port on this monitor that the record does not list.
    if (othersPort) return "a port that is not the product's is on it";
    return CStdString();
}

bool MonitorAction::associate(int level, bool disassociate) {
    // The level 6 record size sets the stride through the enumerated array.
    return associateRecords(level, disassociate, sizeof(DRIVER_INFO_6A));
}

bool MonitorAction::associateLevel3(int level, bool disassociate) {
    return associateRecords(level, disassociate, sizeof(DRIVER_INFO_3A));
}

bool MonitorAction::associateRecords(int level, bool disassociate, size_t recordSize) {
    std::vector<BYTE> buffer;
    DWORD count = 0, needed = 0, error = 0;
    auto call = [level](BYTE* b, DWORD size, DWORD* n, DWORD* c) {
        return EnumPrinterDriversA(nullptr, nullptr, static_cast<DWORD>(level), b, size, n, c);
    };
    if (!Enumerate(call, buffer, count, needed, error)) {
        GetDebugLog() << "MonitorAction::associate: EnumPrinterDrivers failed with code " << error << std::endl;
        return false;
    }
    bool done = true;
    for (DWORD i = 0; i < count; ++i) {
        // Records are stepped by the level's structure size; the strings they point to lie later
        // in the same buffer.
        BYTE* record = buffer.data() + i * recordSize;
        // Levels 3 and 6 share the fields used here.
        auto* driver = reinterpret_cast<DRIVER_INFO_3A*>(record);
        // The shipped catalogue is consulted only when disassociating, so disassociation also
        // reaches drivers that catalogue knows.
        if (!driver->pName || !IsProductPrinterDriver(driver->pName, driverLevel, disassociate)) continue;
        const bool named = driver->pMonitorName && *driver->pMonitorName;
        if (disassociate) {
            // Disassociation touches only drivers that name this monitor; a null pointer then
            // clears the name.
            if (!named || !monitorName.EqualsNoCase(driver->pMonitorName)) continue;
            driver->pMonitorName = nullptr;
        } else {
            // Drivers already naming the monitor are skipped; others get a pointer into
            // monitorName's own storage, which stays alive through the update call.
            if (named && monitorName.EqualsNoCase(driver->pMonitorName)) continue;
            driver->pMonitorName = &monitorName[0];
        }
        // The other drivers are updated all the same.
        done = DriverComponent::UpdatePrinterDriver(record, level) && done;
    }
    return done;
}

bool MonitorAction::checkBidi() {
    std::vector<BYTE> buffer;
    DWORD count = 0, needed = 0, error = 0;
    auto call = [](BYTE* b, DWORD size, DWORD* n, DWORD* c) {
        // Both local printers and printer connections are enumerated at level 2.
        return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, size, n, c);
    };
    if (!Enumerate(call, buffer, count, needed, error)) {
        GetDebugLog() << "MonitorAction::checkBidi: EnumPrinters returned: " << error << std::endl;
        return false;
    }
    bool done = true;
    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        PRINTER_INFO_2A& printer = printers[i];
        // The bidirectional setting is applied only to printers whose driver is the product's,
        // without the shipped catalogue check.
        if (!printer.pDriverName || !IsProductPrinterDriver(printer.pDriverName, driverLevel, false)) continue;
        // Full access is requested because SetPrinter at level 2 needs administer rights on the
        // printer.
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE handle = nullptr;
        if (!OpenPrinterA(printer.pPrinterName, &handle, &defaults)) {
            const DWORD lastError = GetLastError();
            GetDebugLog() << "MonitorAction::checkBidi: OpenPrinter of printer " << printer.pPrinterName
                          << " failed with code " << lastError << std::endl;
            // A printer that cannot be opened marks the step failed, but the remaining printers
            // are still processed.
            done = false;
            continue;
        }
        // The enumerated record is changed in place and written back whole with the bidirectional
        // bit set; command 0 changes settings only.
        printer.Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
        if (!SetPrinterA(handle, 2, reinterpret_cast<LPBYTE>(&printer), 0)) {
            const DWORD lastError = GetLastError();
            GetDebugLog() << "MonitorAction::checkBidi: SetPrinter of printer " << printer.pPrinterName
                          << " failed with code " << lastError << std::endl;
            done = false;
        }
        // Each opened handle is closed whether SetPrinter succeeded or not.
        ClosePrinter(handle);
    }
    return done;
}
