// Ending the Windows session: recorded, never performed on the host.
#include "winshim/user32/shutdown.h"

#include <string>

#include "winshim/advapi32/privileges.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"

namespace {

struct FlagName {
    UINT flag;
    const char* name;
};

// The flags are listed in this order when FlagNames joins them.
constexpr FlagName kFlags[] = {
    {EWX_SHUTDOWN, "EWX_SHUTDOWN"}, {EWX_REBOOT, "EWX_REBOOT"},         {EWX_FORCE, "EWX_FORCE"},
    {EWX_POWEROFF, "EWX_POWEROFF"}, {EWX_FORCEIFHUNG, "EWX_FORCEIFHUNG"},
};

// Flags with no bit from kFlags give "EWX_LOGOFF", and unknown bits are ignored. For example,
// EWX_REBOOT | EWX_FORCE gives "EWX_REBOOT | EWX_FORCE".
std::string FlagNames(UINT flags) {
    std::string names;
    for (const FlagName& f : kFlags) {
        if (!(flags & f.flag)) continue;
        if (!names.empty()) names += " | ";
        names += f.name;
    }
    return names.empty() ? "EWX_LOGOFF" : names;
}

// What the session end does; the stronger request wins, as on Windows.
const char* Action(UINT flags) {
    if (flags & EWX_REBOOT) return "restart";
    if (flags & EWX_POWEROFF) return "power off";
    if (flags & EWX_SHUTDOWN) return "shut down";
    return "log off";
}

}  // namespace

extern "C" BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD) {
    // Only shutdown, restart and power off need the shutdown privilege, and only on an NT machine.
    // Log off needs none.
    const bool endsWindows = (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
    if (endsWindows && winshim::Machine().nt &&
        !winshim::detail::ProcessPrivilegeEnabled(winshim::detail::kShutdownPrivilege)) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    const std::string request = std::string(Action(uFlags)) + " (" + FlagNames(uFlags) + ")";
    bool ok = winshim::AppendJournal("ExitWindowsEx: " + request + "; left to `winshim reboot`");
    // The request is always journalled, and a restart is requested even if journalling failed. If
    // either step fails, the call returns FALSE with ERROR_ACCESS_DENIED.
    if (endsWindows) ok = winshim::RequestRestart(request) && ok;
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
