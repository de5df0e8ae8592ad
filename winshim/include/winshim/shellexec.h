// Starting a program through the shell: only the system's own programs that
// the layer carries out itself (see winshim/printimage.h). The shell's full
// ShellExecuteA replaces this one where the layer has it.
#pragma once

#include "winshim/types.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif

extern "C" {
// "rundll32.exe" with "printui.dll,PrintUIEntry ..." is carried out on the
// image and returns a value above 32; anything else: SE_ERR_FNF (2).
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
}
