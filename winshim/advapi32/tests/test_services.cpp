// The service control manager of the image: configuration in the services'
// keys, running state shared through the image, timing on the layer's clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MachineImage.h"
#include "services_support.h"
#include "win32.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

// Manager access that leaves out SC_MANAGER_CREATE_SERVICE, so a handle opened with it is refused
// by CreateServiceA with ERROR_ACCESS_DENIED, as CreateDescribeAndDelete checks.
const DWORD kManagerAccess = SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | SC_MANAGER_MODIFY_BOOT_CONFIG;
// Ends in a backslash so a service name can be appended directly to form its key under
// HKEY_LOCAL_MACHINE.
const char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";

using Svc = conformance::ServiceHandle;

// Creates an own-process service with a fixed program path and a null display name and account,
// returning null with the last error left by CreateServiceA on failure. A non-null dependencies
// argument must be a list of strings with a final extra NUL; a literal such as "Spooler\0" gets
// that final NUL from the language.
SC_HANDLE Create(SC_HANDLE manager, const char* name, const char* dependencies = nullptr,
                 DWORD start = SERVICE_DEMAND_START) {
    return CreateServiceA(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
                          SERVICE_ERROR_NORMAL, "C:\\Program Files\\Vendor\\svc.exe", nullptr, nullptr, dependencies,
                          nullptr, "secret");
}

// Returns 0 when the query fails; no service state constant is 0, so a failed query never compares
// equal to an expected state.
DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// A failed query is recorded as a nonfatal test failure, and the zeroed status is returned so the
// caller's checks still run.
SERVICE_STATUS Status(SC_HANDLE service) {
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status;
}

std::string ValueText(const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
    // The whole 512-byte buffer starts zeroed, so a string value stored without its terminator
    // still ends inside the buffer.
    char data[512] = "";
    DWORD size = sizeof data, type = 0;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return "<none>";
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
    if (type == REG_MULTI_SZ) {
        std::string out;
        // Stops at the first empty string, which is the terminator of a multi-string list.
        for (const char* p = data; *p; p += std::strlen(p) + 1) out += std::string(p) + ";";
        return out;
    }
    return data;
}

bool KeyExists(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// The image is declared before the manager, so it exists when SetUp opens the manager, and the
// manager handle is closed before the image is destroyed.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_NE(manager.get(), nullptr);
    }
    testsupport::MachineImage image;
    Svc manager;
};

TEST_F(Services, FreshMachineRunsItsAutomaticServices) {
    Svc spooler(OpenServiceA(manager.get(), "spooler", SERVICE_QUERY_STATUS));
    ASSERT_NE(spooler.get(), nullptr);
    const SERVICE_STATUS status = Status(spooler.get());
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwServiceType, 0x110u);
    EXPECT_EQ(status.dwControlsAccepted & SERVICE_ACCEPT_STOP, static_cast<DWORD>(SERVICE_ACCEPT_STOP));

    SetLastError(0);
    // Cleared first so that the check below sees the error set by this failed call and nothing
    // earlier.
    EXPECT_EQ(OpenServiceA(manager.get(), "NoSuchService", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // A handle without the right for a call is refused.
    SERVICE_STATUS out{};
    // Opened with a different case than the lookup above, which shows that service names are
    // matched without regard to case.
    Svc queryOnly(OpenServiceA(manager.get(), "Spooler", SERVICE_QUERY_STATUS));
    EXPECT_FALSE(ControlService(queryOnly.get(), SERVICE_CONTROL_STOP, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CloseServiceHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Uses an image of its own instead of the fixture, because it opens managers on other computers
// and also needs a second image of another Windows version.
TEST(ServiceManager, OtherComputersAndWindowsWithoutServices) {
    testsupport::MachineImage image;
    testsupport::AddNetworkComputer(image.root(), "PRINTSRV", "2003");
    // The final false makes this computer unreachable, and it fails just like a name that was
    // never added.
    testsupport::AddNetworkComputer(image.root(), "OFFLINE", "2003", false);
    Svc remote(OpenSCManagerA("\\\\PRINTSRV", nullptr, kManagerAccess));
    ASSERT_NE(remote.get(), nullptr);
    Svc spooler(OpenServiceA(remote.get(), "Spooler", SERVICE_ALL_ACCESS));
    ASSERT_NE(spooler.get(), nullptr);
    // Its services are its own: stopping its spooler leaves ours running.
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(State(spooler.get()), static_cast<DWORD>(SERVICE_STOPPED));
    Svc local(OpenSCManagerA(nullptr, nullptr, kManagerAccess));
    Svc ours(OpenServiceA(local.get(), "Spooler", SERVICE_ALL_ACCESS));
    // Stopping the remote spooler left this machine's spooler running, so each computer keeps its
    // own running states.
    EXPECT_EQ(State(ours.get()), static_cast<DWORD>(SERVICE_RUNNING));

    for (const char* name : {"\\\\OFFLINE", "\\\\NOWHERE"}) {
        SetLastError(0);
        EXPECT_EQ(OpenSCManagerA(name, nullptr, kManagerAccess), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE)) << name;
    }
    // Only the default database name is accepted; any other name gives no handle.
    EXPECT_EQ(OpenSCManagerA(nullptr, "NoDatabase", kManagerAccess), nullptr);

    // While this second image exists, opening the local manager fails with
    // ERROR_CALL_NOT_IMPLEMENTED.
    testsupport::MachineImage win98("98");
    SetLastError(0);
    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, kManagerAccess), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(Services, CreateDescribeAndDelete) {
    // The access of the usual manager handle does not allow creating.
    Svc limited(OpenSCManagerA(nullptr, nullptr, kManagerAccess));
    SetLastError(0);
    EXPECT_EQ(Create(limited.get(), "VendorSvc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // The "+" entry names a group: it is stored without the "+" in DependOnGroup, while the plain
    // name goes to DependOnService.
    Svc created(Create(manager.get(), "VendorSvc", "Spooler\0+SpoolerGroup\0"));
    ASSERT_NE(created.get(), nullptr);
    const std::string key = std::string(kServices) + "VendorSvc";
    // Type, Start and ErrorControl hold the numbers of the constants that Create passes, and
    // DisplayName falls back to the service name because none was given.
    EXPECT_EQ(ValueText(key, "Type"), "16");
    EXPECT_EQ(ValueText(key, "Start"), "3");
    EXPECT_EQ(ValueText(key, "ErrorControl"), "1");
    EXPECT_EQ(ValueText(key, "ImagePath"), "C:\\Program Files\\Vendor\\svc.exe");
    EXPECT_EQ(ValueText(key, "DisplayName"), "VendorSvc");
    EXPECT_EQ(ValueText(key, "DependOnService"), "Spooler;");
    EXPECT_EQ(ValueText(key, "DependOnGroup"), "SpoolerGroup;");
    EXPECT_EQ(ValueText(key, "ObjectName"), "LocalSystem");
    EXPECT_EQ(State(created.get()), static_cast<DWORD>(SERVICE_STOPPED));

    SetLastError(0);
    // A name that differs only in case counts as the existing service.
    EXPECT_EQ(Create(manager.get(), "vendorsvc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
    // The display name here equals an existing service's name, which is refused with its own error
    // even though the service name "Other" is free.
    EXPECT_EQ(CreateServiceA(manager.get(), "Other", "VendorSvc", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\x.exe", nullptr, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DUPLICATE_SERVICE_NAME));
    EXPECT_EQ(Create(manager.get(), "Bad\\Name"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

    // SERVICE_DESCRIPTIONA takes a non-const char pointer, hence the writable arrays rather than
    // string literals.
    char text[] = "Talks to the printers";
    SERVICE_DESCRIPTIONA description{text};
    ASSERT_TRUE(ChangeServiceConfig2A(created.get(), SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(ValueText(key, "Description"), "Talks to the printers");
    char empty[] = "";
    description.lpDescription = empty;
    // Setting an empty description removes the Description value instead of storing an empty
    // string.
    ASSERT_TRUE(ChangeServiceConfig2A(created.get(), SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(ValueText(key, "Description"), "<none>");
    EXPECT_FALSE(ChangeServiceConfig2A(created.get(), 99, &description));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    // Marked for deletion while a handle is open; gone once it closes.
    ASSERT_TRUE(DeleteService(created.get()));
    // The key stays, carrying DeleteFlag = 1, because created is still open.
    EXPECT_EQ(ValueText(key, "DeleteFlag"), "1");
    EXPECT_FALSE(DeleteService(created.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    EXPECT_FALSE(StartServiceA(created.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    // The name stays taken while the old service is only marked, so it cannot be created again
    // yet.
    EXPECT_EQ(Create(manager.get(), "VendorSvc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    // Closing the last service handle completes the deletion; the fixture's manager handle does
    // not keep the service alive.
    created.reset();
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(OpenServiceA(manager.get(), "VendorSvc", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The service manager makes a service whole or not at all: a Create
// killed at any change of the image (in a process of its own) leaves no
// service, or one with its program and its state, never a key without its
// values that the next Create would find there and keep.
TEST_F(Services, ACreateStoppedAnywhereLeavesTheWholeServiceOrNone) {
    bool stoppedOnce = false;
    // Each pass kills the child at the k-th change of the image, so k walks through every change
    // point of one Create until a pass finishes without a kill.
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("killed at change " + std::to_string(k));
        // The result must not be negative; 0 means the child ran to its end without being killed,
        // and that ends the loop.
        const int killed = testsupport::RunKilledAtChange(k, [] {
            Svc child(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
            Svc made(Create(child.get(), "Whole"));
        });
        ASSERT_GE(killed, 0);
        const std::string key = std::string(kServices) + "Whole";
        // Whatever survived a kill has to be a complete, stopped service with its program path. It
        // is deleted here, and the handle closing at the end of this block removes it, so the next
        // pass starts with no service named Whole.
        if (KeyExists(key)) {
            EXPECT_EQ(ValueText(key, "ImagePath"), "C:\\Program Files\\Vendor\\svc.exe");
            Svc whole(OpenServiceA(manager.get(), "Whole", SERVICE_QUERY_STATUS | DELETE));
            ASSERT_NE(whole.get(), nullptr);
            EXPECT_EQ(State(whole.get()), static_cast<DWORD>(SERVICE_STOPPED));
            EXPECT_TRUE(DeleteService(whole.get()));
        }
        if (!killed) break;
        stoppedOnce = true;
    }
    // Fails if even the first pass ran through unkilled, in which case no kill point was ever
    // tested.
    EXPECT_TRUE(stoppedOnce);
}

TEST_F(Services, RunningServiceMarkedForDeletionGoesWhenItStops) {
    Svc service(Create(manager.get(), "VendorSvc"));
    ASSERT_TRUE(StartServiceA(service.get(), 0, nullptr));
    ASSERT_TRUE(DeleteService(service.get()));
    // Deletion of a running service waits until it stops, so a new handle can still be opened
    // after the marking.
    service.reset(OpenServiceA(manager.get(), "VendorSvc", SERVICE_ALL_ACCESS));
    ASSERT_NE(service.get(), nullptr) << "still there while it runs";
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    // The service is now stopped, and closing its only handle removes the key.
    service.reset();
    EXPECT_FALSE(KeyExists(std::string(kServices) + "VendorSvc"));
}

TEST_F(Services, StartAndStopWithWindowsErrors) {
    Svc service(Create(manager.get(), "VendorSvc", "Spooler\0"));
    SERVICE_STATUS status{};
    // Stopping a service that was never started fails with ERROR_SERVICE_NOT_ACTIVE rather than
    // succeeding.
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    ASSERT_TRUE(StartServiceA(service.get(), 0, nullptr));
    EXPECT_EQ(State(service.get()), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(StartServiceA(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    // The spooler cannot stop while the service that depends on it runs.
    Svc spooler(OpenServiceA(manager.get(), "Spooler", SERVICE_ALL_ACCESS));
    EXPECT_FALSE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    // The status filled in by the stop call already shows SERVICE_STOPPED, because this service
    // has no slow stop behaviour set.
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    ASSERT_TRUE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(State(spooler.get()), static_cast<DWORD>(SERVICE_STOPPED));

    // Starting a service starts what it depends on.
    ASSERT_TRUE(StartServiceA(service.get(), 0, nullptr));
    EXPECT_EQ(State(spooler.get()), static_cast<DWORD>(SERVICE_RUNNING));

    Svc disabled(Create(manager.get(), "Disabled", nullptr, SERVICE_DISABLED));
    EXPECT_FALSE(StartServiceA(disabled.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    // A dependency naming a service that does not exist is reported at start, not at creation.
    Svc orphan(Create(manager.get(), "Orphan", "Missing\0"));
    EXPECT_FALSE(StartServiceA(orphan.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_DELETED));
}

TEST_F(Services, SlowStartAndStopMoveWithTheClock) {
    // Sleep below moves this virtual clock instead of waiting, so the timings follow exactly from
    // the numbers given.
    winshim::testing::ScopedVirtualClock clock;
    winshim::testing::ServiceBehaviour slow;
    slow.startMs = 5000;
    slow.stopMs = 3000;
    slow.waitHint = 20000;
    slow.checkpointMs = 1000;
    // Set before Create, under the name the service will get.
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("VendorSvc", slow));
    Svc service(Create(manager.get(), "VendorSvc"));
    ASSERT_TRUE(StartServiceA(service.get(), 0, nullptr));
    SERVICE_STATUS status = Status(service.get());
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    // Checkpoints count from 1 and rise by one every checkpointMs: after 2500 ms the value is 1 +
    // 2500 / 1000 = 3, using whole milliseconds.
    EXPECT_EQ(status.dwCheckPoint, 1u);
    EXPECT_EQ(status.dwWaitHint, 20000u);
    // No controls are accepted while the start is pending, so the stop below fails with
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    EXPECT_EQ(status.dwControlsAccepted, 0u);
    EXPECT_FALSE(StartServiceA(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS out{};
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    Sleep(2500);
    EXPECT_EQ(Status(service.get()).dwCheckPoint, 3u);
    Sleep(2500);
    status = Status(service.get());
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    // Once running, the checkpoint and wait hint return to 0.
    EXPECT_EQ(status.dwCheckPoint, 0u);
    EXPECT_EQ(status.dwWaitHint, 0u);

    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &out));
    EXPECT_EQ(out.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    // With stopMs = 3000 the service is still stopping 1 ms before the deadline and has stopped
    // exactly at 3000 ms.
    Sleep(2999);
    EXPECT_EQ(State(service.get()), static_cast<DWORD>(SERVICE_STOP_PENDING));
    Sleep(1);
    EXPECT_EQ(State(service.get()), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(Services, StuckServiceNeverMovesAndOneThatRefusesToStop) {
    winshim::testing::ScopedVirtualClock clock;
    winshim::testing::ServiceBehaviour stuck;
    // With kNever the start never completes: ten minutes later it is still pending, and with no
    // checkpointMs set the checkpoint stays at 1.
    stuck.startMs = winshim::testing::kNever;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Stuck", stuck));
    Svc service(Create(manager.get(), "Stuck"));
    ASSERT_TRUE(StartServiceA(service.get(), 0, nullptr));
    Sleep(600000);
    const SERVICE_STATUS status = Status(service.get());
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    EXPECT_EQ(status.dwCheckPoint, 1u);

    winshim::testing::ServiceBehaviour refuses;
    refuses.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Refuses", refuses));
    Svc other(Create(manager.get(), "Refuses"));
    ASSERT_TRUE(StartServiceA(other.get(), 0, nullptr));
    // A service that refuses to stop runs but accepts no controls, and a stop is then refused with
    // ERROR_INVALID_SERVICE_CONTROL; the pending case above gives a different error.
    EXPECT_EQ(Status(other.get()).dwControlsAccepted, 0u);
    SERVICE_STATUS out{};
    EXPECT_FALSE(ControlService(other.get(), SERVICE_CONTROL_STOP, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(State(other.get()), static_cast<DWORD>(SERVICE_RUNNING));
}

// Everything one call to EnumDependentServicesA reports, with the service names copied out before
// its buffer is freed.
struct Dependents {
    BOOL ok = FALSE;
    DWORD error = 0, needed = 0, returned = 0;
    std::vector<std::string> names;
};

Dependents EnumDependents(SC_HANDLE service, DWORD state, DWORD size) {
    Dependents d;
    // One byte more than asked keeps data() valid even for size 0. The size passed to the API
    // stays size, and 0 passes a null list.
    std::vector<BYTE> buffer(size + 1);
    auto* list = size ? reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data()) : nullptr;
    SetLastError(0);
    d.ok = EnumDependentServicesA(service, state, list, size, &d.needed, &d.returned);
    d.error = GetLastError();
    // Names are read only on success, since returned and the list contents mean nothing when the
    // call fails.
    for (DWORD i = 0; d.ok && i < d.returned; ++i) d.names.push_back(list[i].lpServiceName);
    return d;
}

TEST_F(Services, DependentsComeInStoppingOrderWithWindowsSizing) {
    // Fax depends on Spooler, FaxHelper on Fax; Monitor on Spooler.
    Svc fax(Create(manager.get(), "Fax", "Spooler\0", SERVICE_AUTO_START));
    Svc helper(Create(manager.get(), "FaxHelper", "Fax\0", SERVICE_AUTO_START));
    Svc monitor(Create(manager.get(), "Monitor", "Spooler\0", SERVICE_DEMAND_START));
    ASSERT_TRUE(StartServiceA(helper.get(), 0, nullptr));
    Svc spooler(OpenServiceA(manager.get(), "Spooler", SERVICE_ALL_ACCESS));

    const Dependents sizing = EnumDependents(spooler.get(), SERVICE_ACTIVE, 0);
    EXPECT_FALSE(sizing.ok);
    EXPECT_EQ(sizing.error, static_cast<DWORD>(ERROR_MORE_DATA));
    // The size needed covers the two active entries and also their name strings, so it is larger
    // than two bare structures.
    ASSERT_GT(sizing.needed, 2 * sizeof(ENUM_SERVICE_STATUSA));
    // One byte short still fails and returns nothing, and the size it reports does not change.
    const Dependents small = EnumDependents(spooler.get(), SERVICE_ACTIVE, sizing.needed - 1);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(small.needed, sizing.needed);
    EXPECT_EQ(small.returned, 0u);
    const Dependents active = EnumDependents(spooler.get(), SERVICE_ACTIVE, sizing.needed);
    ASSERT_TRUE(active.ok);
    // Dependents come in stopping order: FaxHelper depends on Fax, so it is listed before Fax.
    EXPECT_EQ(active.names, (std::vector<std::string>{"FaxHelper", "Fax"}));
    const Dependents inactive = EnumDependents(spooler.get(), SERVICE_INACTIVE, 4096);
    ASSERT_TRUE(inactive.ok);
    EXPECT_EQ(inactive.names, (std::vector<std::string>{"Monitor"}));
    EXPECT_EQ(EnumDependents(spooler.get(), SERVICE_STATE_ALL, 4096).returned, 3u);

    // Without dependents: success with nothing, even without a buffer.
    const Dependents none = EnumDependents(helper.get(), SERVICE_ACTIVE, 0);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.needed, 0u);
    EXPECT_EQ(none.returned, 0u);
    // A state filter of 0 is not valid and makes the call fail.
    EXPECT_FALSE(EnumDependents(spooler.get(), 0, 4096).ok);
}

TEST_F(Services, RestartForgetsStatesAndRemovesMarkedServices) {
    Svc spooler(OpenServiceA(manager.get(), "Spooler", SERVICE_ALL_ACCESS));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(spooler.get(), SERVICE_CONTROL_STOP, &status));
    // Gone is started before it is marked, so closing its handle does not remove it.
    Svc gone(Create(manager.get(), "Gone"));
    ASSERT_TRUE(StartServiceA(gone.get(), 0, nullptr));
    ASSERT_TRUE(DeleteService(gone.get()));
    gone.reset();
    ASSERT_TRUE(KeyExists(std::string(kServices) + "Gone")) << "it still runs";

    std::string report;
    // Reboot writes its log into report, which is shown if a check fails.
    ASSERT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_NE(report.find("service Gone deleted"), std::string::npos) << report;
    EXPECT_FALSE(KeyExists(std::string(kServices) + "Gone"));
    // The handle opened before the reboot still works, and the spooler that was stopped by hand is
    // running again.
    EXPECT_EQ(State(spooler.get()), static_cast<DWORD>(SERVICE_RUNNING));
}

}  // namespace
