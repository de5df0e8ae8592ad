// Upper case of ANSI text as Windows gives it (user32), in the machine's
// code page, the letters beyond ASCII included.
#pragma once

#include "winshim/types.h"

extern "C" {
// Converts the first cchLength bytes of lpsz in place and returns that
// count. A character whose upper case the code page cannot hold in the same
// bytes stays as it is, so that the text keeps its length.
DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
}
