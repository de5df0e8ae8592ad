// What a window's user sees of it beyond its messages: whether it is shown
// or minimised, which window is in the foreground, its pop-ups, and the
// screen's metrics and work area. The station keeps the state, so that a
// program may bring another program's window forward; the window hears of
// it through its messages (WM_SHOWWINDOW, WM_SIZE, WM_ACTIVATE).
#pragma once

#include "winshim/process.h"
#include "winshim/types.h"
#include "winshim/user32/user.h"

#define SW_FORCEMINIMIZE 11

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1

#define WA_INACTIVE 0
#define WA_ACTIVE 1

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXEDGE 45
#define SM_CYEDGE 46

// SystemParametersInfoA
#define SPI_GETWORKAREA 0x0030

extern "C" {
// Shows, hides, minimises or restores the window; whether it was visible
// before. The window is sent WM_SHOWWINDOW when its visibility changes and
// WM_SIZE (SIZE_MINIMIZED, SIZE_RESTORED) when its minimised state does.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI IsIconic(HWND hWnd);
BOOL WINAPI IsWindowVisible(HWND hWnd);
// Makes the window the image's foreground window and sends it WM_ACTIVATE
// (WA_ACTIVE); FALSE for a window that is not one.
BOOL WINAPI SetForegroundWindow(HWND hWnd);
// Null when no living window is in the foreground.
HWND WINAPI GetForegroundWindow(void);
// The pop-up that the window last activated; windows here own no pop-ups,
// so it is the window itself. Null (ERROR_INVALID_WINDOW_HANDLE) for a
// window that is not one.
HWND WINAPI GetLastActivePopup(HWND hWnd);
// The screen of GetDeviceCaps (1024 x 768) and the frame sizes of the
// classic Windows look; 0 for an index not kept here.
int WINAPI GetSystemMetrics(int nIndex);
// SPI_GETWORKAREA: the image's work area, "WorkArea=left,top,right,bottom"
// in [Machine] of machine.ini, else the screen less a task bar 30 pixels
// high along its bottom. FALSE (ERROR_INVALID_PARAMETER) for other actions
// and without a buffer.
BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
}
