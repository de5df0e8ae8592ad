// The privileges of the process's own token, for the libraries whose calls
// need one held (ExitWindowsEx needs SeShutdownPrivilege).
#pragma once

#include "winshim/types.h"

namespace winshim::detail {

// Whether the privilege (by number) is held and enabled in the process token.
bool ProcessPrivilegeEnabled(DWORD privilege);
// The well-known number of SeShutdownPrivilege.
inline constexpr DWORD kShutdownPrivilege = 19;

}  // namespace winshim::detail
