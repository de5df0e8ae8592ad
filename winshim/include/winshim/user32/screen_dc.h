// The screen's device context (gdi32, user32): enough of it for a program to
// ask the screen's resolution. The resolution is the image's ("Dpi=" in
// machine.ini, 96 when it gives none); the context draws nothing.
#pragma once

#include "winshim/types.h"
#include "winshim/user32/user.h"

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

extern "C" {
// Only the whole screen (NULL) has a context here; a window gives NULL with
// ERROR_INVALID_WINDOW_HANDLE.
HDC WINAPI GetDC(HWND hWnd);
// 1 when the context was released, 0 for a context that GetDC did not give.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// LOGPIXELSX and LOGPIXELSY: the image's dots per inch; HORZRES, VERTRES and
// BITSPIXEL: a 1024 x 768 screen of 32 bits; 0 for other indices and for an
// unknown context.
int WINAPI GetDeviceCaps(HDC hdc, int index);
}
