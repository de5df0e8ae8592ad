#include "WaitAction.h"

#include "DebugLog.h"
#include "ServiceControl.h"

namespace {
// SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | SC_MANAGER_MODIFY_BOOT_CONFIG
constexpr DWORD kManagerAccess = 0x34;
}  // namespace

WaitAction::WaitAction(std::vector<CStdString> arguments) : operation(0), notRunning(false) {
    FitArguments(arguments, 2);
    if (arguments[0].CompareNoCase("SERVICE") == 0)
        operation = 1;
    else
        GetDebugLog() << "WaitAction::ctor: Invalid operation: " << arguments[0] << std::endl;
    serviceName = arguments[1];
}

bool WaitAction::Perform() {
    notRunning = false;
    if (operation != 1) return true;
    bool running;
    if (serviceName.CompareNoCase("Spooler") == 0) {
        SpoolerControl spooler;
        running = spooler.isRunning();
    } else {
        ServiceControl service(serviceName, "", kManagerAccess);
        running = service.isRunning();
    }
    notRunning = !running;
    return true;
}

bool WaitAction::NeedsFreeze() { return notRunning; }

bool WaitAction::EndFreeze() {
    if (operation != 1) return false;
    ServiceControl service(serviceName, "", kManagerAccess);
    if (service.isRunning()) return true;
    // A disabled service refuses to start, and the removal then fails.
    GetDebugLog() << "WaitAction::EndFreeze: starting the service " << serviceName << ", which is not running."
                  << std::endl;
    if (serviceName.CompareNoCase("Spooler") == 0) return SpoolerControl().StartPrinting();
    return service.start();
}

bool WaitAction::IsEqual(const Action*) { return false; }
