/*
 * Asks the service control manager for one service's current state and closes each handle it
 * opened; a failure at any step yields 0.
 */
#include "ServiceState.h"

namespace testsupport {

DWORD ServiceStateOf(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const DWORD state = service && QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return state;
}

}  // namespace testsupport
