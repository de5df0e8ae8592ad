// What a restart of Windows does to the image in use.
#pragma once

#include <string>

#include "winshim/image.h"  // RestartRequested, RequestRestart

namespace winshim {

// Performs what the next start of Windows would, in its order:
//   1. the pending renames and deletions of "PendingFileRenameOperations"
//      (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager), pair by pair
//      ("!" before the target replaces an existing one; an empty target
//      deletes, a folder too); a failed pair does not stop the others; then
//      the value is removed;
//   then the services start afresh (those marked for deletion gone), the
//   spooler with them, which drops the files that an add of a printer
//   driver cut short left staged beside their names;
//   2. the commands of HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce,
//      then those of the same key of the current user, each in the order the
//      registry lists the values (the order they were written); every value is
//      removed before its command runs ("!" before the name: after it).
//      The command interpreter runs here; any other program is started and
//      waited for before the next command, its exit code reported.
//      Commands written there meanwhile wait for the next restart.
// Every step is one line of report and one line "reboot: ..." in the
// journal. False when a step failed; true also when there was nothing to do.
// A restart that a program asked for (ExitWindowsEx) is performed too: the
// first step then names it, and the request is cleared.
bool Reboot(std::string& report);

}  // namespace winshim
