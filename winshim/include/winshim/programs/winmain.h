// The entry of a Windows program with a window-system start: the layer's
// main() (library winshim_winmain) calls it as Windows would.
#pragma once

#include "winshim/types.h"

// hInstance is the program's module, hPrevInstance null, lpCmdLine the
// command line without the program's name and the blanks after it, nShowCmd
// the show command of the start-up record (SW_SHOWDEFAULT without one).
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);
