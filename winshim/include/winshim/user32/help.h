// WinHelp (user32): help files opened for the user.
#pragma once

#include "winshim/types.h"

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FORCEFILE 0x0009L
#define HELP_FINDER 0x000bL
#define HELP_KEY 0x0101L
#define HELP_PARTIALKEY 0x0105L

extern "C" {
// Nobody can read a help window here: the request is written to the image's
// journal ("WinHelp "file" command C data D") and answered TRUE. FALSE with
// ERROR_INVALID_PARAMETER without a file, except for HELP_QUIT.
BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
}
