// Shared by the service manager, the spooler and the image tools: the
// computer that a call reaches and the state of its services.
#pragma once

#include <memory>
#include <string>

#include "winshim/image.h"
#include "winshim/types.h"

namespace winshim::detail {

// The layer's own bookkeeping below HKLM of each image.
constexpr char kLayerKey[] = "SYSTEM\\WinShim";
constexpr char kServiceStateKey[] = "SYSTEM\\WinShim\\Services";
constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

// HKLM of the local computer or of a connected one.
struct TargetMachine {
    ~TargetMachine();
    HKEY hklm = nullptr;
    bool connected = false;  // hklm was connected and is closed with the object
    std::string dir;         // image folder, which identifies the computer
    MachineFacts facts;
};

// name: null, empty or this computer's name for the local computer; else
// "\\NAME". Null with RPC_S_SERVER_UNAVAILABLE in error when there is no
// such computer or it cannot be reached.
std::shared_ptr<TargetMachine> ConnectMachine(const char* name, DWORD& error);

// The current state of a service (SERVICE_RUNNING ...), 0 when there is no
// such service.
DWORD CurrentServiceState(TargetMachine& machine, const std::string& service);

// Whether the computer's spooler answers: its "Spooler" service runs (the
// spooler of Windows 95, 98 and Me is no service and always answers).
bool SpoolerAnswers(TargetMachine& machine);

// What a restart does to the services: every recorded state is forgotten and
// the services marked for deletion go. Adds a line per service removed.
void ResetServicesAtRestart(std::string& report);

}  // namespace winshim::detail
