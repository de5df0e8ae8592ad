// The window station for GUI toolkits built on the layer. A toolkit runs its
// own event loop, so its top-level windows are entered in the station here:
// other processes then find them (FindWindowA), post and send them messages,
// and the toolkit hears of those through its procedure.
#pragma once

#include <functional>
#include <string>

#include "winshim/user32/user.h"

namespace winshim {

// Called on a thread of the layer that serves the window, never on the
// toolkit's own thread: hand the message over to the GUI thread (and answer
// a sent one) from there. Messages the procedure does not handle should go
// to DefWindowProcA.
using ToolkitWindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Enters a top-level window of the given class and title; null with the last
// error set when the station cannot be reached. Its title may be changed
// with SetWindowTextA.
HWND RegisterToolkitWindow(const std::string& className, const std::string& title, ToolkitWindowProc proc);
// Takes the window out of the station once its serving thread has handled
// what was already queued for it; false for a window that was not entered
// here.
bool UnregisterToolkitWindow(HWND window);

}  // namespace winshim
