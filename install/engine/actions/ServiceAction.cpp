#include "ServiceAction.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "DebugLog.h"
#include "WindowsOwned.h"
#include "FileOp.h"
#include "Registry.h"
#include "RemovalHolds.h"
#include "ServiceControl.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

namespace {

const DWORD kManagerAccess = 0x34;
const DWORD kCreateManagerAccess = 0x36;

// A hexadecimal number, written with or without "0x".
DWORD Hex(CStdString text) {
    text.Replace("0x", "");
    return static_cast<DWORD>(std::strtol(text.c_str(), nullptr, 16));
}

}  // namespace

CStdString ServiceProgramPath(const CStdString& service) {
    const CStdString key = "SYSTEM\\CurrentControlSet\\Services\\" + service;
    const CStdString stored = Registry().ReadString("HKLM", key.c_str(), "ImagePath");
    if (stored.empty()) return CStdString();
    // The references that services' paths hold, as this computer expands them.
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    const CStdString programFiles =
        Registry().ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    CStdString path = stored;
    for (const auto& reference : {std::make_pair("%systemroot%", CStdString(windows)),
                                  std::make_pair("%windir%", CStdString(windows)),
                                  std::make_pair("%programfiles%", programFiles)}) {
        CStdString lower = path;
        lower.MakeLower();
        const int at = lower.Find(reference.first);
        if (at >= 0 && !reference.second.empty())
            path = path.Left(at) + reference.second + path.Mid(at + static_cast<int>(std::strlen(reference.first)));
    }
    path.TrimLeft();
    if (!path.empty() && path[0] == '"') {
        const int closing = path.Find("\"", 1);
        return closing > 1 ? path.Mid(1, closing - 1) : CStdString();
    }
    // Unquoted: the path ends with the program's extension, before any
    // argument.
    CStdString lower = path;
    lower.MakeLower();
    const int exe = lower.Find(".exe");
    return exe > 0 ? path.Left(exe + 4) : path;
}

ServiceAction::ServiceAction(std::vector<CStdString> arguments)
    : desiredAccess(0), serviceType(0), startType(0), honourRestart(true), delay(0), operation(NoOperation) {
    FitArguments(arguments, 8);
    serviceName = arguments[1];
    const struct {
        const char* word;
        int operation;
        int weight;
    } words[] = {{"Create", Create, 10},  {"Delete", Delete, 5},
                 {"Start", Start, 15},    {"Stop", Stop, 15},
                 {"Recycle", Recycle, 50}, {"SetDescription", SetDescription, 2}};
    for (const auto& w : words) {
        if (arguments[0].EqualsNoCase(w.word)) {
            operation = w.operation;
            weight = w.weight;
        }
    }
    switch (operation) {
        case Create: {
            desiredAccess = Hex(arguments[2]);
            serviceType = Hex(arguments[3]);
            startType = Hex(arguments[4]);
            programPath = arguments[5];
            description = arguments[6];
            std::vector<CStdString> names;
            Tokenizer(arguments[7].c_str(), '|').GetAllTokens(names);
            for (const CStdString& name : names) dependencies += name + '\0';
            if (!names.empty()) dependencies += '\0';
            break;
        }
        case Start:
            if (!arguments[2].empty() && arguments[2].EqualsNoCase("FALSE")) honourRestart = false;
            break;
        case Recycle:
            delay = std::atoi(arguments[2].c_str());
            honourRestart = false;
            break;
        case SetDescription: description = arguments[2]; break;
        default: break;
    }
}

bool ServiceAction::Perform() {
    switch (operation) {
        case Create: return createService();
        case Delete: return deleteService();
        case Recycle: return recycleService();
        case SetDescription: return setDesc();
        case Start: return startService();
        case Stop: return stopService();
        default: return false;
    }
}

bool ServiceAction::FailureLeavesUndone() {
    switch (operation) {
        case Create: return createUndone;
        case Delete: return serviceStays;
        case SetDescription: return true;
        default: return false;
    }
}

bool ServiceAction::IsEqual(const Action* other) {
    const auto* service = dynamic_cast<const ServiceAction*>(other);
    return service && service->serviceName.EqualsNoCase(serviceName.c_str());
}

bool ServiceAction::isSpooler() const { return serviceName.EqualsNoCase("spooler"); }

bool ServiceAction::createService() {
    ServiceControl control(serviceName, "", kCreateManagerAccess);
    createUndone = false;
    const bool there = control.IsThere();
    // A service that was there is the product's own only when its record
    // lists it (an install run again); one of Windows' or of another product
    // is not the product's to change.
    const bool own = there && WindowsOwned::ServiceReason(serviceName).empty() &&
                     GlobalUninstallLog().ProductListsItem(UninstallLog::ItemService, serviceName);
    // Listed before it is made: a run stopped once the service manager took
    // it finds it its own when run again.
    Ahead(UninstallLog::ItemService, serviceName, there);
    // Whether listed or not, the record now tells the product's services
    // from others': a Delete at the removal takes only a listed one.
    AheadSpecial(UninstallLog::kServicesListed, "1");
    if (!AnnounceAhead()) {
        GetDebugLog() << "ServiceAction::createService: the service " << serviceName
                      << " could not be listed ahead in the install record; it is not created." << std::endl;
        createUndone = true;
        return false;
    }
    const bool created = control.Create(serviceName, programPath, desiredAccess, serviceType, startType,
                                        dependencies.empty() ? nullptr : dependencies.data());
    Made(serviceName, created);
    Made(UninstallLog::kServicesListed, true);
    SettleAhead();
    if (!created) {
        GetDebugLog() << "ServiceAction::createService: Could not create service " << serviceName << "." << std::endl;
        if (there && !own) {
            GetDebugLog() << "ServiceAction::createService: the service " << serviceName
                          << " was there and the product's install record does not list it; it is left as it is."
                          << std::endl;
            return false;
        }
        // Its own, there already, is what was to be made, its description
        // written again: a run that could not write it is finished so.
        createUndone = !control.IsThere() || (!description.empty() && !setDesc());
        return false;
    }
    // A service without the description it was given is not made whole.
    if (!description.empty() && !setDesc()) {
        createUndone = true;
        return false;
    }
    return true;
}

bool ServiceAction::deleteService() {
    // Windows' services are neither stopped nor deleted by a removal.
    const CStdString reason = WindowsOwned::ServiceReason(serviceName);
    if (!reason.empty()) {
        GetDebugLog() << "ServiceAction::deleteService: not deleting service " << serviceName << ":" << std::endl
                      << "\t" << reason << std::endl;
        return false;
    }
    serviceStays = false;
    // A service of that name that the product's record does not list is
    // not the product's: another vendor's, or one that was there when the
    // product's Create ran. A record of an earlier release lists no
    // services: its Delete goes as it always went.
    UninstallLog& record = GlobalUninstallLog();
    if (record.ProductListsServices() && !record.ProductListsItem(UninstallLog::ItemService, serviceName)) {
        GetDebugLog() << "ServiceAction::deleteService: not deleting service " << serviceName
                      << ": the product's install record does not list it; it is left as it is." << std::endl;
        return true;
    }
    ServiceControl control(serviceName, "", kManagerAccess);
    if (control.Delete(false)) return true;
    serviceStays = control.DeleteLeftIt();
    GetDebugLog() << "ServiceAction::deleteService: Could not delete service " << serviceName << "." << std::endl;
    return false;
}

bool ServiceAction::startService() {
    if (RebootRequired && honourRestart) {
        GetDebugLog() << "ServiceAction::startService: Could not start service " << serviceName << " due to reboot."
                      << std::endl;
        return true;
    }
    bool started = false;
    if (isSpooler()) {
        started = SpoolerControl().StartPrinting();
    } else {
        ServiceControl control(serviceName, "", kManagerAccess);
        started = control.start();
    }
    if (!started)
        GetDebugLog() << "ServiceAction::startService: Could not start service " << serviceName << "." << std::endl;
    return started;
}

bool ServiceAction::stopService() {
    bool stopped = false;
    // What a removal's line stops is written down before it is stopped, so
    // that a run again starts it when this one stops before its end.
    ServiceControl control(serviceName, "", kManagerAccess);
    if (control.isRunning() && !RemovalHolds::NoteStopped(serviceName)) return false;
    if (isSpooler()) {
        SpoolerControl spooler;
        std::vector<CStdString> pausing;
        spooler.UnpausedPrinters(pausing);
        stopped = RemovalHolds::NotePaused(pausing) && spooler.StopPrinting(pausing);
    } else {
        stopped = control.stop(false);
    }
    if (!stopped)
        GetDebugLog() << "ServiceAction::stopService: Could not stop service " << serviceName << "." << std::endl;
    return stopped;
}

bool ServiceAction::recycleService() {
    if (!stopService()) return false;
    Sleep(static_cast<DWORD>(delay));
    return startService();
}

bool ServiceAction::setDesc() {
    ServiceControl control(serviceName, "", kManagerAccess);
    if (control.SetDescription(description)) return true;
    GetDebugLog() << "ServiceAction::setDesc: Failed to set the description for " << serviceName << " service."
                  << std::endl;
    return false;
}
