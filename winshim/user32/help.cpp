// WinHelp requests, journalled.
#include "winshim/user32/help.h"

#include <string>

#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"

// A missing or empty help file is refused unless the command is HELP_QUIT. Otherwise the call
// journals the file, the command and the data as decimal numbers, shows nothing and returns TRUE.
extern "C" BOOL WINAPI WinHelpA(HWND, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    if ((!lpszHelp || !*lpszHelp) && uCommand != HELP_QUIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winshim::AppendJournal("WinHelp \"" + std::string(lpszHelp ? lpszHelp : "") + "\" command " +
                           std::to_string(uCommand) + " data " + std::to_string(dwData));
    return TRUE;
}
