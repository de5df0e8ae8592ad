// The service control manager and the print spooler: the calls and error
// codes that service and spooler control rely on.
#include <string>
#include <vector>

#include "conformance.h"
#include "services_support.h"

namespace {

using conformance::kUntouchedError;

// CreateDescribeDelete uses this name for the service it creates and deletes. If an earlier run
// left a service of this name behind, the first CreateServiceA returns null and the ASSERT ends
// the test.
const char kTestService[] = "WinshimConformanceSvc";

using Handle = conformance::ServiceHandle;

TEST(ServiceManager, MissingServiceIs1060) {
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_NE(manager.get(), nullptr) << GetLastError();
    // Setting kUntouchedError before each call that should fail proves the call set the error
    // itself, rather than leaving a stale value in place.
    SetLastError(kUntouchedError);
    EXPECT_EQ(OpenServiceA(manager.get(), "NoSuchServiceAnywhere", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(CloseServiceHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ServiceManager, SpoolerServiceAnswersItsStatus) {
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_NE(manager.get(), nullptr);
    // SERVICE_ENUMERATE_DEPENDENTS is asked for besides status, because the EnumDependentServicesA
    // call below is made on this handle.
    Handle spooler(OpenServiceA(manager.get(), "spooler", SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS));
    ASSERT_NE(spooler.get(), nullptr) << GetLastError();
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(spooler.get(), &status));
    // Only the range SERVICE_STOPPED to SERVICE_PAUSED is checked, because the spooler may be in
    // any state on the machine under test.
    EXPECT_GE(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_LE(status.dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
    // Nothing that runs depends on the spooler of a fresh machine: success
    // without a buffer, nothing returned.
    DWORD needed = 0, returned = 1;
    EXPECT_TRUE(EnumDependentServicesA(spooler.get(), SERVICE_ACTIVE, nullptr, 0, &needed, &returned));
    // returned was seeded with 1, so this check passes only if the call wrote zero into it.
    EXPECT_EQ(returned, 0u);
}

TEST(ServiceManager, CreateDescribeDelete) {
    // SC_MANAGER_CREATE_SERVICE is what allows CreateServiceA; the connect-only managers of the
    // other tests lack it.
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    ASSERT_NE(manager.get(), nullptr) << GetLastError();
    // The service is never started, so its binary path need not exist, and its state below must be
    // SERVICE_STOPPED.
    Handle service(CreateServiceA(manager.get(), kTestService, "Winshim conformance service", SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                  "C:\\windows\\system32\\nosuchservice.exe", nullptr, nullptr, nullptr, nullptr,
                                  nullptr));
    ASSERT_NE(service.get(), nullptr) << GetLastError();
    SetLastError(kUntouchedError);
    EXPECT_EQ(CreateServiceA(manager.get(), kTestService, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\x.exe", nullptr, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));

    // The array is writable because SERVICE_DESCRIPTIONA holds a non-const char pointer.
    char text[] = "A service that never runs";
    SERVICE_DESCRIPTIONA description = {text};
    EXPECT_TRUE(ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description)) << GetLastError();

    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

    // While a handle is open, deletion only marks the service. A second DeleteService reports that
    // mark, and OpenServiceA stops finding the name only after service.reset().
    ASSERT_TRUE(DeleteService(service.get()));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(DeleteService(service.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    service.reset();
    SetLastError(kUntouchedError);
    EXPECT_EQ(OpenServiceA(manager.get(), kTestService, SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Holds the outcome of one enumeration call: its return value, the last error right after it, and
// the needed and returned counts, which stay 0 if the call did not write them.
struct Call {
    BOOL ok = FALSE;
    DWORD error = 0, needed = 0, returned = 0;
};

template <typename F>
Call Enumerate(F call, std::vector<BYTE>& buffer, DWORD size) {
    Call c;
    buffer.assign(size + 1, 0);
    SetLastError(kUntouchedError);
    // A size of zero passes a null buffer, as a sizing call does; the buffer holds size + 1 zeroed
    // bytes, but only size is offered to the call.
    c.ok = call(size ? buffer.data() : nullptr, size, &c.needed, &c.returned);
    c.error = GetLastError();
    return c;
}

// Windows' sizing: nothing needed and success, or ERROR_INSUFFICIENT_BUFFER
// with the size that then succeeds; one byte less still fails.
template <typename F>
void CheckSizing(F call) {
    std::vector<BYTE> buffer;
    // The call without a buffer decides the case: success means there is nothing to list.
    const Call sizing = Enumerate(call, buffer, 0);
    if (sizing.ok) {
        EXPECT_EQ(sizing.needed, 0u);
        EXPECT_EQ(sizing.returned, 0u);
        return;
    }
    ASSERT_EQ(sizing.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(sizing.needed, 0u);
    // Example: if the sizing call reports needed = 120, a 119-byte call must still fail and report
    // 120 again, and a 120-byte call must succeed with at least one entry.
    const Call small = Enumerate(call, buffer, sizing.needed - 1);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small.needed, sizing.needed);
    const Call full = Enumerate(call, buffer, sizing.needed);
    EXPECT_TRUE(full.ok);
    EXPECT_GT(full.returned, 0u);
}

TEST(Spooler, EnumPrintersSizing) {
    // Levels 1, 2, 4 and 5 must follow the sizing rules; SCOPED_TRACE tags any failure inside
    // CheckSizing with its level.
    for (DWORD level : {1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(level);
        CheckSizing([level](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
            return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, buffer, size, needed, returned);
        });
    }
    DWORD needed = 0, returned = 0;
    SetLastError(kUntouchedError);
    // Level 3 must be refused with ERROR_INVALID_LEVEL, even on a sizing call.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST(Spooler, EnumPrinterDriversSizing) {
    CheckSizing([](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
        return EnumPrinterDriversA(nullptr, nullptr, 1, buffer, size, needed, returned);
    });
}

TEST(Spooler, MissingPrinterIsAnInvalidName) {
    // The array is writable because OpenPrinterA takes a non-const name.
    char name[] = "No Such Printer Anywhere";
    HANDLE printer = nullptr;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(OpenPrinterA(name, &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
