/*
 * Maps ShellExecuteA onto RunSystemProgram, ignoring window, verb, folder and show command.
 */
#include "winshim/shellexec.h"

#include "winshim/errors.h"
#include "winshim/printimage.h"

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR, INT) {
    // Null file or parameters become empty strings; values above 32 tell callers it succeeded, and
    // the failure value 2 matches ERROR_FILE_NOT_FOUND.
    if (winshim::RunSystemProgram(lpFile ? lpFile : "", lpParameters ? lpParameters : ""))
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(2));
}
