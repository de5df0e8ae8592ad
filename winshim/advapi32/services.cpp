// The service control manager. Configuration is the service's key, the
// running state the layer's key beside it (see services.h); states move with
// the layer's clock, so a slow service takes no real time under the virtual
// clock of a test.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "clock.h"
#include "handles.h"
#include "inifile.h"
#include "packing.h"
#include "regkey.h"
#include "registry_internal.h"
#include "winshim/advapi32/service_state.h"
#include "winshim/errors.h"
#include "winshim/advapi32/services.h"
#include "winshim/testing.h"

namespace winshim::detail {

namespace {

// Emulates the Windows service control manager over the registry: each service's configuration
// lives in its key under kServicesKey, and its running state and test behaviour live in a
// same-named key under kServiceStateKey. Manager and service handles are shared objects registered
// with the handle table, and each service handle also counts itself in a per-process map of open
// handles. Pending starts and stops record the clock time they began; every status read compares
// that time against the service's configured duration and settles the state once the duration has
// passed. A service marked for deletion is removed only after it reads as stopped and no handle to
// it is open here.
constexpr DWORD kMaxDependencyDepth = 32;

class ManagerHandle : public HandleObject {
public:
    // Shared with every service handle opened through this manager, so the connection outlives the
    // manager handle while service handles still use it.
    std::shared_ptr<TargetMachine> machine;
    // Always includes SC_MANAGER_CONNECT; only SC_MANAGER_CREATE_SERVICE is checked, by
    // CreateServiceA.
    DWORD access = 0;
};

class ServiceHandle : public HandleObject {
public:
    // Lowers the open count and then reads the status, which is what removes a stopped, flagged
    // service once its last handle goes.
    ~ServiceHandle() override;
    std::shared_ptr<TargetMachine> machine;
    // Holds the key's own casing as found by FindService, not the casing the caller passed.
    std::string name;  // as the key is named
    DWORD access = 0;
};

// Open service handles of this process per computer and lower-case name: a
// service marked for deletion goes when the last one closes.
std::mutex g_openMutex;
// Counts are incremented in NewServiceHandle and decremented in ~ServiceHandle; an entry is erased
// when it reaches zero, so a missing key means no open handles.
std::map<std::string, int> g_open;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The machine's image directory keeps two computers' services apart, and lower-casing makes
// "Spooler" and "spooler" share one count.
std::string OpenKeyOf(const TargetMachine& machine, const std::string& name) { return machine.dir + "|" + Lower(name); }

int OpenCount(const TargetMachine& machine, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_openMutex);
    auto it = g_open.find(OpenKeyOf(machine, name));
    return it == g_open.end() ? 0 : it->second;
}

// Durations are in clock milliseconds; startMs or stopMs equal to winshim::testing::kNever keeps
// the service pending indefinitely, and 0 makes the change complete at once.
struct Behaviour {
    DWORD startMs = 0, stopMs = 0, waitHint = 0, checkpointMs = 0;
    bool refuseStop = false;
};

// Every field defaults to 0 when its value is absent, so a service with no behaviour set starts
// and stops instantly and accepts stop.
Behaviour ReadBehaviour(const RegKey& state) {
    Behaviour b;
    b.startMs = state.Dword("StartMs", 0);
    b.stopMs = state.Dword("StopMs", 0);
    b.waitHint = state.Dword("WaitHint", 0);
    b.checkpointMs = state.Dword("CheckpointMs", 0);
    b.refuseStop = state.Dword("RefuseStop", 0) != 0;
    return b;
}

std::string ServiceKeyPath(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }
std::string StateKeyPath(const std::string& name) { return std::string(kServiceStateKey) + "\\" + name; }

// Windows keeps no running state in a service's key: a missing record means
// what the machine did at its start.
DWORD DefaultState(const RegKey& service) {
    // Boot, system and auto-start types (Start 0 to 2) read as running, while demand-start and
    // disabled read as stopped; a missing Start value counts as demand start.
    return service.Dword("Start", SERVICE_DEMAND_START) <= SERVICE_AUTO_START ? SERVICE_RUNNING : SERVICE_STOPPED;
}

void RemoveIfDue(TargetMachine& machine, const std::string& name);

// The service's status as of now; settles a pending state whose time is over.
// False when the service is not there.
bool ReadStatus(TargetMachine& machine, const std::string& name, SERVICE_STATUS& status) {
    // Service existence is decided by the configuration key alone; a state key with no service key
    // beside it is ignored.
    RegKey service = RegKey::Open(machine.hklm, ServiceKeyPath(name));
    if (!service.valid()) return false;
    std::memset(&status, 0, sizeof status);
    status.dwServiceType = service.Dword("Type", SERVICE_WIN32_OWN_PROCESS);
    RegKey state = RegKey::Open(machine.hklm, StateKeyPath(name), KEY_ALL_ACCESS);
    const Behaviour b = ReadBehaviour(state);
    DWORD current = DefaultState(service);
    // The pending branch below can only be reached through a stored State, since DefaultState
    // yields only RUNNING or STOPPED.
    if (state.valid()) current = state.Dword("State", current);
    if (current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING) {
        // A missing Since falls back to now, giving elapsed 0, so such a pending state never
        // settles on its own unless its duration is 0.
        const uint64_t since = state.Qword("Since", ClockNow());
        const uint64_t now = ClockNow();
        // Guards against the clock reading earlier than Since, which would otherwise wrap the
        // unsigned subtraction into a huge elapsed value.
        const uint64_t elapsed = now > since ? now - since : 0;
        const DWORD takes = current == SERVICE_START_PENDING ? b.startMs : b.stopMs;
        // Example: startMs 3000, 3000 ms elapsed, so the state is written as RUNNING and Since
        // removed; later reads then take the stored state without timing.
        if (takes != winshim::testing::kNever && elapsed >= takes) {
            current = current == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED;
            state.SetDword("State", current);
            state.Delete("Since");
        } else {
            // Checkpoint counts up from 1 once per checkpointMs; with checkpointMs 1000 and 2500
            // ms elapsed it is 1 + 2 = 3, and with checkpointMs 0 it stays 1.
            status.dwCheckPoint = static_cast<DWORD>(b.checkpointMs ? 1 + elapsed / b.checkpointMs : 1);
            status.dwWaitHint = b.waitHint;
        }
    }
    status.dwCurrentState = current;
    // Only a running service reports accepting stop, and RefuseStop withholds it; ControlService
    // relies on this bit to refuse SERVICE_CONTROL_STOP.
    if (current == SERVICE_RUNNING && !b.refuseStop) status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    if (current == SERVICE_STOPPED && service.Dword("DeleteFlag", 0) != 0) {
        // Both keys are let go before RemoveIfDue deletes the trees they point into; status has
        // already been filled, so the caller still sees STOPPED.
        state = RegKey();
        service = RegKey();
        RemoveIfDue(machine, name);
    }
    return true;
}

// Begins a change of state that takes the service's time for it.
void BeginChange(TargetMachine& machine, const std::string& name, DWORD pending) {
    // Creates the state key if needed, so a service with no state record gets one on its first
    // start or stop.
    RegKey state = RegKey::Create(machine.hklm, StateKeyPath(name));
    const Behaviour b = ReadBehaviour(state);
    const DWORD takes = pending == SERVICE_START_PENDING ? b.startMs : b.stopMs;
    // A zero duration writes the final state directly, skipping pending, and clears any stale
    // Since.
    if (takes == 0) {
        state.SetDword("State", pending == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED);
        state.Delete("Since");
        return;
    }
    state.SetDword("State", pending);
    state.SetQword("Since", ClockNow());
}

void RemoveIfDue(TargetMachine& machine, const std::string& name) {
    // An open handle in this process defers removal; the last handle's destructor calls
    // ReadStatus, which comes back here.
    if (OpenCount(machine, name) > 0) return;
    {
        // The braces close the service key before its tree is deleted.
        RegKey service = RegKey::Open(machine.hklm, ServiceKeyPath(name));
        if (!service.valid() || service.Dword("DeleteFlag", 0) == 0) return;
    }
    DeleteKeyTree(machine.hklm, ServiceKeyPath(name));
    DeleteKeyTree(machine.hklm, StateKeyPath(name));
}

ServiceHandle::~ServiceHandle() {
    // A handle whose machine was never set was never counted, so there is nothing to release.
    if (!machine) return;
    {
        // The lock is dropped before ReadStatus because RemoveIfDue takes the same non-recursive
        // mutex again through OpenCount.
        std::lock_guard<std::mutex> lock(g_openMutex);
        auto it = g_open.find(OpenKeyOf(*machine, name));
        if (it != g_open.end() && --it->second <= 0) g_open.erase(it);
    }
    SERVICE_STATUS status;
    ReadStatus(*machine, name, status);
}

// The key name of an existing service, found without regard to case.
bool FindService(TargetMachine& machine, const std::string& wanted, std::string& name) {
    // Linear scan of every service key; the first case-insensitive match wins and supplies the
    // stored casing.
    RegKey services = RegKey::Open(machine.hklm, kServicesKey);
    for (const std::string& sub : services.SubKeys())
        if (EqualsNoCaseAscii(sub, wanted)) {
            name = sub;
            return true;
        }
    return false;
}

// Every service with what it depends on.
struct ServiceEntry {
    std::string name, display, group;
    std::vector<std::string> dependOnService, dependOnGroup;
};

std::vector<ServiceEntry> AllServices(TargetMachine& machine) {
    std::vector<ServiceEntry> all;
    RegKey services = RegKey::Open(machine.hklm, kServicesKey);
    for (const std::string& sub : services.SubKeys()) {
        RegKey key = RegKey::Open(services.get(), sub);
        ServiceEntry e;
        e.name = sub;
        e.display = key.String("DisplayName");
        // A service with no DisplayName is shown and matched by its key name.
        if (e.display.empty()) e.display = sub;
        e.group = key.String("Group");
        e.dependOnService = key.MultiString("DependOnService");
        e.dependOnGroup = key.MultiString("DependOnGroup");
        all.push_back(std::move(e));
    }
    return all;
}

bool DependsOn(const ServiceEntry& dependent, const ServiceEntry& on) {
    for (const std::string& s : dependent.dependOnService)
        if (EqualsNoCaseAscii(s, on.name)) return true;
    // Group dependencies count only when the target has a group, so an empty group never matches
    // an empty DependOnGroup entry.
    if (!on.group.empty())
        for (const std::string& g : dependent.dependOnGroup)
            if (EqualsNoCaseAscii(g, on.group)) return true;
    return false;
}

// Dependents of dependents come before them: the order in which they can stop.
void CollectDependents(const std::vector<ServiceEntry>& all, size_t of, std::set<size_t>& seen,
                       std::vector<size_t>& out, DWORD depth) {
    // Bounds recursion on deep chains; seen already stops cycles, so this only trims very long
    // chains.
    if (depth > kMaxDependencyDepth) return;
    for (size_t i = 0; i < all.size(); ++i) {
        // seen is shared across the whole walk, so each service is listed once even when reached
        // along several paths.
        if (i == of || seen.count(i) || !DependsOn(all[i], all[of])) continue;
        seen.insert(i);
        // Depth first: with B depending on A and C on B, collecting A visits B, pushes C, then
        // pushes B, giving C, B.
        CollectDependents(all, i, seen, out, depth + 1);
        out.push_back(i);
    }
}

// State 0 is what CurrentServiceState returns for a missing service, so such a service counts as
// inactive.
bool ActiveState(DWORD state) { return state != SERVICE_STOPPED && state != 0; }

std::shared_ptr<ServiceHandle> ServiceOf(SC_HANDLE h, DWORD needed) {
    auto service = HandleAs<ServiceHandle>(reinterpret_cast<HANDLE>(h));
    if (!service) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Every bit of needed must be granted; one missing bit denies the call.
    if ((service->access & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return service;
}

std::shared_ptr<ManagerHandle> ManagerOf(SC_HANDLE h) {
    auto manager = HandleAs<ManagerHandle>(reinterpret_cast<HANDLE>(h));
    if (!manager) SetLastError(ERROR_INVALID_HANDLE);
    return manager;
}

SC_HANDLE NewServiceHandle(const std::shared_ptr<TargetMachine>& machine, const std::string& name, DWORD access) {
    auto handle = std::make_shared<ServiceHandle>();
    handle->machine = machine;
    handle->name = name;
    handle->access = access;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // The count is raised before the handle is registered, so the destructor's decrement
        // always has a matching increment.
        ++g_open[OpenKeyOf(*machine, name)];
    }
    return reinterpret_cast<SC_HANDLE>(AddHandle(handle));
}

bool MarkedForDelete(TargetMachine& machine, const std::string& name) {
    return RegKey::Open(machine.hklm, ServiceKeyPath(name)).Dword("DeleteFlag", 0) != 0;
}

// Starts what the service depends on; those complete at once.
DWORD StartDependencies(TargetMachine& machine, const std::string& name, DWORD depth) {
    // Thirty-two levels of DependOnService are treated as a cycle rather than recursing further.
    if (depth > kMaxDependencyDepth) return ERROR_CIRCULAR_DEPENDENCY;
    RegKey service = RegKey::Open(machine.hklm, ServiceKeyPath(name));
    // Only named services are started; DependOnGroup entries are not started here.
    for (const std::string& wanted : service.MultiString("DependOnService")) {
        std::string dep;
        // A missing or flagged dependency fails the whole start before anything further is
        // started.
        if (!FindService(machine, wanted, dep) || MarkedForDelete(machine, dep)) return ERROR_SERVICE_DEPENDENCY_DELETED;
        SERVICE_STATUS status;
        ReadStatus(machine, dep, status);
        if (status.dwCurrentState == SERVICE_RUNNING) continue;
        // A missing Start value reads as 0 here and so never counts as disabled.
        if (RegKey::Open(machine.hklm, ServiceKeyPath(dep)).Dword("Start", 0) == SERVICE_DISABLED)
            return ERROR_SERVICE_DEPENDENCY_FAIL;
        // Dependencies of the dependency are started first, so a failing chain leaves the nearer
        // one not yet running.
        const DWORD rc = StartDependencies(machine, dep, depth + 1);
        if (rc != ERROR_SUCCESS) return rc;
        // Dependencies jump straight to RUNNING, ignoring their StartMs, while the requesting
        // service gets its own timed start.
        RegKey::Create(machine.hklm, StateKeyPath(dep)).SetDword("State", SERVICE_RUNNING);
    }
    return ERROR_SUCCESS;
}

bool ValidServiceName(const char* name) {
    // Rejects null, empty, over 256 characters, and any slash or backslash, since a separator
    // would reach a different registry key.
    if (!name || !*name || std::strlen(name) > 256) return false;
    return std::strpbrk(name, "\\/") == nullptr;
}

}  // namespace

TargetMachine::~TargetMachine() {
    // Only a connected remote registry is closed; the local case uses the predefined
    // HKEY_LOCAL_MACHINE, which is not closed.
    if (connected && hklm) RegCloseKey(hklm);
}

std::shared_ptr<TargetMachine> ConnectMachine(const char* name, DWORD& error) {
    auto machine = std::make_shared<TargetMachine>();
    // A null name means the local computer and resolves through the empty string.
    const std::string wanted = name ? name : "";
    const std::string dir = ComputerImageRoot(wanted);
    if (dir.empty()) {
        error = RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
    }
    machine->dir = dir;
    // The local image root uses the process's own registry and machine facts without connecting.
    if (dir == ImageRoot()) {
        machine->hklm = HKEY_LOCAL_MACHINE;
        machine->facts = Machine();
        return machine;
    }
    // A remote computer must have readable facts, be marked reachable and accept the registry
    // connection; any failure reports the RPC server as unavailable.
    if (!ReadMachineFacts(dir, machine->facts) || !machine->facts.reachable ||
        RegConnectRegistryA(wanted.c_str(), HKEY_LOCAL_MACHINE, &machine->hklm) != ERROR_SUCCESS) {
        error = RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
    }
    machine->connected = true;
    return machine;
}

DWORD CurrentServiceState(TargetMachine& machine, const std::string& service) {
    std::string name;
    SERVICE_STATUS status;
    // Returns 0 for a missing service, a value no real state uses.
    if (!FindService(machine, service, name) || !ReadStatus(machine, name, status)) return 0;
    return status.dwCurrentState;
}

bool SpoolerAnswers(TargetMachine& machine) {
    // Machines that are not NT have no service manager, so the spooler is taken as answering.
    if (!machine.facts.nt) return true;
    return CurrentServiceState(machine, "Spooler") == SERVICE_RUNNING;
}

// Runs on the local computer only; services flagged for deletion go, and every stored State and
// Since is dropped so each service falls back to DefaultState.
void ResetServicesAtRestart(std::string& report) {
    DWORD error = 0;
    std::shared_ptr<TargetMachine> machine = ConnectMachine(nullptr, error);
    if (!machine) return;
    RegKey services = RegKey::Open(machine->hklm, kServicesKey);
    for (const std::string& name : services.SubKeys()) {
        if (!MarkedForDelete(*machine, name)) continue;
        DeleteKeyTree(machine->hklm, ServiceKeyPath(name));
        report += "service " + name + " deleted\n";
    }
    RegKey states = RegKey::Open(machine->hklm, kServiceStateKey);
    for (const std::string& name : states.SubKeys()) {
        RegKey state = RegKey::Open(states.get(), name, KEY_ALL_ACCESS);
        // Behaviour values stay, so a test's timings survive the restart.
        state.Delete("State");
        state.Delete("Since");
    }
}

}  // namespace winshim::detail

namespace winshim::testing {

bool SetServiceBehaviour(const char* service, const ServiceBehaviour& behaviour) {
    using namespace winshim::detail;
    // A null or empty name is refused; otherwise the state key is created even if no such service
    // exists yet.
    if (!service || !*service) return false;
    RegKey state = RegKey::Create(HKEY_LOCAL_MACHINE, StateKeyPath(service));
    // The && chain stops at the first failed write, leaving the later values unwritten and
    // returning false.
    return state.SetDword("StartMs", behaviour.startMs) && state.SetDword("StopMs", behaviour.stopMs) &&
           state.SetDword("WaitHint", behaviour.waitHint) && state.SetDword("CheckpointMs", behaviour.checkpointMs) &&
           state.SetDword("RefuseStop", behaviour.refuseStop ? 1 : 0);
}

}  // namespace winshim::testing

using namespace winshim::detail;

extern "C" SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
    // A null database name is accepted; any other name must match the active database without
    // regard to case.
    if (lpDatabaseName && !EqualsNoCaseAscii(lpDatabaseName, SERVICES_ACTIVE_DATABASEA)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    DWORD error = 0;
    std::shared_ptr<TargetMachine> machine = ConnectMachine(lpMachineName, error);
    if (!machine) {
        SetLastError(error);
        return nullptr;
    }
    if (!machine->facts.nt) {
        // A connected remote non-NT machine reports an unreachable server, while the local one
        // reports the call as not implemented.
        SetLastError(machine->connected ? RPC_S_SERVER_UNAVAILABLE : ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    auto handle = std::make_shared<ManagerHandle>();
    handle->machine = machine;
    handle->access = dwDesiredAccess | SC_MANAGER_CONNECT;
    return reinterpret_cast<SC_HANDLE>(AddHandle(handle));
}

extern "C" SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    auto manager = ManagerOf(hSCManager);
    if (!manager) return nullptr;
    // Null is checked on its own so it reports an invalid address rather than an invalid name.
    if (!lpServiceName) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    std::string name;
    if (!ValidServiceName(lpServiceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!FindService(*manager->machine, lpServiceName, name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // Requested access is granted as asked; it is not checked against the manager's access.
    return NewServiceHandle(manager->machine, name, dwDesiredAccess);
}

extern "C" SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                           DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                           DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                           LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                           LPCSTR /*lpPassword: never kept*/) {
    auto manager = ManagerOf(hSCManager);
    if (!manager) return nullptr;
    if (!(manager->access & SC_MANAGER_CREATE_SERVICE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!ValidServiceName(lpServiceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // The interactive flag is stripped only for validation; the full type, flag included, is
    // stored.
    const DWORD kind = dwServiceType & ~SERVICE_INTERACTIVE_PROCESS;
    // Example: a tag pointer with no load order group is refused, since a tag is only given within
    // a group.
    if (!lpBinaryPathName || !*lpBinaryPathName || dwStartType > SERVICE_DISABLED ||
        dwErrorControl > SERVICE_ERROR_CRITICAL ||
        (kind != SERVICE_KERNEL_DRIVER && kind != SERVICE_FILE_SYSTEM_DRIVER && kind != SERVICE_WIN32_OWN_PROCESS &&
         kind != SERVICE_WIN32_SHARE_PROCESS) ||
        (lpdwTagId && (!lpLoadOrderGroup || !*lpLoadOrderGroup))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TargetMachine& machine = *manager->machine;
    const std::string display = lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName;
    std::string existing;
    if (FindService(machine, lpServiceName, existing)) {
        // A name matching a service pending deletion gets the distinct marked-for-delete error.
        SetLastError(MarkedForDelete(machine, existing) ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    for (const ServiceEntry& e : AllServices(machine))
        if (EqualsNoCaseAscii(e.display, display) || EqualsNoCaseAscii(e.name, display)) {
            SetLastError(ERROR_DUPLICATE_SERVICE_NAME);
            return nullptr;
        }
    std::vector<std::string> services, groups;
    // lpDependencies is a double-null-terminated list; "Tcpip\0+NetGroup\0\0" gives services
    // {Tcpip} and groups {NetGroup}.
    for (const char* p = lpDependencies; p && *p; p += std::strlen(p) + 1) {
        if (*p == '+') groups.emplace_back(p + 1);
        else services.emplace_back(p);
    }
    // The service's key, its values and its state in one write: a service
    // half made (a write that failed, a caller stopped in between) would be
    // there to the next Create and never start.
    const LONG written = InOneRegistryWrite(machine.hklm, [&]() -> LONG {
        RegKey key = RegKey::Create(machine.hklm, ServiceKeyPath(lpServiceName));
        bool ok = key.valid() && key.SetDword("Type", dwServiceType) && key.SetDword("Start", dwStartType) &&
                  key.SetDword("ErrorControl", dwErrorControl) &&
                  key.SetString("ImagePath", lpBinaryPathName, REG_EXPAND_SZ) && key.SetString("DisplayName", display);
        if (ok && lpLoadOrderGroup && *lpLoadOrderGroup) ok = key.SetString("Group", lpLoadOrderGroup);
        if (ok && !services.empty()) ok = key.SetMultiString("DependOnService", services);
        if (ok && !groups.empty()) ok = key.SetMultiString("DependOnGroup", groups);
        // Only Win32 service types get an account, defaulting to LocalSystem; drivers get no
        // ObjectName.
        if (ok && (kind & SERVICE_WIN32))
            ok = key.SetString("ObjectName", lpServiceStartName ? lpServiceStartName : "LocalSystem");
        if (ok) {
            RegKey state = RegKey::Create(machine.hklm, StateKeyPath(lpServiceName));
            // An explicit STOPPED record makes the new service read as stopped even if its start
            // type is automatic.
            ok = state.SetDword("State", SERVICE_STOPPED);
        }
        return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
    if (written != ERROR_SUCCESS) {
        SetLastError(ERROR_CANTWRITE);
        return nullptr;
    }
    // Every created service reports tag 1.
    if (lpdwTagId) *lpdwTagId = 1;
    return NewServiceHandle(manager->machine, lpServiceName, dwDesiredAccess);
}

extern "C" BOOL WINAPI ChangeServiceConfig2A(SC_HANDLE hService, DWORD dwInfoLevel, LPVOID lpInfo) {
    auto service = ServiceOf(hService, SERVICE_CHANGE_CONFIG);
    if (!service) return FALSE;
    // Only the description level is handled; every other level fails with ERROR_INVALID_LEVEL.
    if (dwInfoLevel != SERVICE_CONFIG_DESCRIPTION) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (MarkedForDelete(*service->machine, service->name)) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    // Null info or a null description succeeds without changing anything, while an empty string
    // removes the description.
    if (!lpInfo) return TRUE;
    const char* text = static_cast<const SERVICE_DESCRIPTIONA*>(lpInfo)->lpDescription;
    if (!text) return TRUE;
    RegKey key = RegKey::Open(service->machine->hklm, ServiceKeyPath(service->name), KEY_ALL_ACCESS);
    if (!*text) {
        key.Delete("Description");
        return TRUE;
    }
    if (!key.SetString("Description", text)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    auto service = ServiceOf(hService, SERVICE_QUERY_STATUS);
    if (!service) return FALSE;
    if (!lpServiceStatus) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    if (!ReadStatus(*service->machine, service->name, *lpServiceStatus)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) {
    auto service = ServiceOf(hService, SERVICE_START);
    if (!service) return FALSE;
    TargetMachine& machine = *service->machine;
    SERVICE_STATUS status;
    // Reading the status first settles any pending state and reports a missing service before the
    // other checks.
    if (!ReadStatus(machine, service->name, status)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    if (MarkedForDelete(machine, service->name)) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    if (RegKey::Open(machine.hklm, ServiceKeyPath(service->name)).Dword("Start", 0) == SERVICE_DISABLED) {
        SetLastError(ERROR_SERVICE_DISABLED);
        return FALSE;
    }
    // A stop still in progress refuses the start, distinct from a service that is already up.
    if (status.dwCurrentState == SERVICE_STOP_PENDING) {
        SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return FALSE;
    }
    // Start-pending also lands here and reports already running.
    if (status.dwCurrentState != SERVICE_STOPPED) {
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
        return FALSE;
    }
    // Dependencies are started before this service is marked pending, so a dependency failure
    // leaves this service stopped.
    const DWORD rc = StartDependencies(machine, service->name, 0);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    BeginChange(machine, service->name, SERVICE_START_PENDING);
    return TRUE;
}

extern "C" BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    // Stop needs SERVICE_STOP, interrogate needs SERVICE_INTERROGATE, and every other control code
    // needs SERVICE_PAUSE_CONTINUE.
    const DWORD needed = dwControl == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                         : dwControl == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                    : SERVICE_PAUSE_CONTINUE;
    auto service = ServiceOf(hService, needed);
    if (!service) return FALSE;
    if (!lpServiceStatus) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    TargetMachine& machine = *service->machine;
    if (!ReadStatus(machine, service->name, *lpServiceStatus)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    const DWORD state = lpServiceStatus->dwCurrentState;
    if (state == SERVICE_STOPPED) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return FALSE;
    }
    // Pending states accept no control, interrogate included.
    if (state != SERVICE_RUNNING) {
        SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return FALSE;
    }
    if (dwControl == SERVICE_CONTROL_INTERROGATE) return TRUE;
    // Pause, continue and other codes always fail here, as does stop when RefuseStop withholds
    // SERVICE_ACCEPT_STOP.
    if (dwControl != SERVICE_CONTROL_STOP || !(lpServiceStatus->dwControlsAccepted & SERVICE_ACCEPT_STOP)) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    const std::vector<ServiceEntry> all = AllServices(machine);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!EqualsNoCaseAscii(all[i].name, service->name)) continue;
        for (const ServiceEntry& other : all)
            if (DependsOn(other, all[i]) && ActiveState(CurrentServiceState(machine, other.name))) {
                SetLastError(ERROR_DEPENDENT_SERVICES_RUNNING);
                return FALSE;
            }
    }
    BeginChange(machine, service->name, SERVICE_STOP_PENDING);
    // Rereading reports STOP_PENDING with its checkpoint, or STOPPED when stopMs is 0; the handle
    // in use keeps a flagged service from being removed here.
    ReadStatus(machine, service->name, *lpServiceStatus);
    return TRUE;
}

extern "C" BOOL WINAPI EnumDependentServicesA(SC_HANDLE hService, DWORD dwServiceState,
                                              LPENUM_SERVICE_STATUSA lpServices, DWORD cbBufSize,
                                              LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned) {
    auto service = ServiceOf(hService, SERVICE_ENUMERATE_DEPENDENTS);
    if (!service) return FALSE;
    if (!pcbBytesNeeded || !lpServicesReturned) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    // dwServiceState must be nonzero and use only SERVICE_ACTIVE and SERVICE_INACTIVE bits.
    if (dwServiceState == 0 || (dwServiceState & ~SERVICE_STATE_ALL) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TargetMachine& machine = *service->machine;
    const std::vector<ServiceEntry> all = AllServices(machine);
    std::vector<size_t> order;
    std::set<size_t> seen;
    for (size_t i = 0; i < all.size(); ++i)
        if (EqualsNoCaseAscii(all[i].name, service->name)) {
            // Marking the service seen first keeps it out of its own list when dependencies loop
            // back to it.
            seen.insert(i);
            CollectDependents(all, i, seen, order, 0);
        }
    std::vector<PackedRecord<ENUM_SERVICE_STATUSA>> found;
    for (size_t i : order) {
        PackedRecord<ENUM_SERVICE_STATUSA> f;
        // Dependents that vanish between listing and reading are skipped.
        if (!ReadStatus(machine, all[i].name, f.record.ServiceStatus)) continue;
        const bool active = ActiveState(f.record.ServiceStatus.dwCurrentState);
        if (!((active && (dwServiceState & SERVICE_ACTIVE)) || (!active && (dwServiceState & SERVICE_INACTIVE))))
            continue;
        f.Text(&ENUM_SERVICE_STATUSA::lpServiceName, all[i].name);
        f.Text(&ENUM_SERVICE_STATUSA::lpDisplayName, all[i].display);
        found.push_back(std::move(f));
    }
    // Packing keeps the order from CollectDependents, deepest dependents first, which is an order
    // in which they can be stopped.
    const size_t needed = PackedSize(found);
    *lpServicesReturned = 0;
    *pcbBytesNeeded = static_cast<DWORD>(needed);
    // The returned count is 0 and the needed size is set even on failure; with nothing found, a
    // null buffer succeeds.
    if (needed > cbBufSize || (needed && !lpServices)) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    PackInto(found, reinterpret_cast<BYTE*>(lpServices), cbBufSize);
    *lpServicesReturned = static_cast<DWORD>(found.size());
    return TRUE;
}

extern "C" BOOL WINAPI DeleteService(SC_HANDLE hService) {
    auto service = ServiceOf(hService, DELETE);
    if (!service) return FALSE;
    TargetMachine& machine = *service->machine;
    RegKey key = RegKey::Open(machine.hklm, ServiceKeyPath(service->name), KEY_ALL_ACCESS);
    if (!key.valid()) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    // A second delete of the same service fails with marked-for-delete.
    if (key.Dword("DeleteFlag", 0) != 0) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    // Only the flag is set; ReadStatus removes the keys once the service reads as stopped and no
    // handle is open here.
    if (!key.SetDword("DeleteFlag", 1)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
    HANDLE h = reinterpret_cast<HANDLE>(hSCObject);
    // Both handle kinds close through this call; anything else is an invalid handle.
    if (!HandleAs<ServiceHandle>(h) && !HandleAs<ManagerHandle>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A service handle's destructor, which may remove a flagged service, runs when the last shared
    // reference to it is released.
    RemoveHandle(h);
    return TRUE;
}
