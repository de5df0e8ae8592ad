// Ending the Windows session. The layer never acts on the host: a restart or
// shutdown is recorded in the image's journal and left pending in the image,
// and `winshim reboot` (winshim/programs/reboot.h) then performs it.
#pragma once

#include "winshim/types.h"

#define EWX_LOGOFF 0x00000000
#define EWX_SHUTDOWN 0x00000001
#define EWX_REBOOT 0x00000002
#define EWX_FORCE 0x00000004
#define EWX_POWEROFF 0x00000008
#define EWX_FORCEIFHUNG 0x00000010

extern "C" {
// Records the request: one journal line "ExitWindowsEx: ..." naming the
// flags. A restart, shutdown or power-off also leaves the image with a
// restart pending (RestartRequested in winshim/image.h). On the NT family
// these need SeShutdownPrivilege enabled in the process token
// (ERROR_PRIVILEGE_NOT_HELD otherwise), as on Windows; logging off does not.
BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD dwReason);
}
