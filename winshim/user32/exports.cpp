// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/user32/help.h"
#include "winshim/user32/resources.h"
#include "winshim/user32/shutdown.h"
#include "winshim/user32/screen_dc.h"
#include "winshim/user32/text_case.h"
#include "winshim/user32/user.h"
#include "winshim/user32/window_state.h"

namespace winshim::detail {

// Describes user32.dll to the layer: the module's name, its extension and its table of exported
// functions. Each entry is made by EXPORT from a function declared in one of the headers included
// above, so a new export needs both such a declaration and an entry here. Most entries are in name
// order; the run from GetForegroundWindow to WinHelpA follows it. GetDeviceCaps, though defined
// beside GetDC, has no entry in this table.
BuiltinModule User32Module() {
    return {"user32",
            "dll",
            {
                EXPORT(CharUpperBuffA),
                EXPORT(CloseClipboard),
                EXPORT(CreateWindowExA),
                EXPORT(DefWindowProcA),
                EXPORT(DestroyWindow),
                EXPORT(DispatchMessageA),
                EXPORT(EmptyClipboard),
                EXPORT(ExitWindowsEx),
                EXPORT(FindWindowA),
                EXPORT(GetClassNameA),
                EXPORT(GetClipboardData),
                EXPORT(GetClipboardSequenceNumber),
                EXPORT(GetDC),
                EXPORT(GetMessageA),
                EXPORT(GetWindowTextA),
                EXPORT(GetWindowTextLengthA),
                EXPORT(GetWindowThreadProcessId),
                EXPORT(InvalidateRect),
                EXPORT(IsClipboardFormatAvailable),
                EXPORT(IsWindow),
                EXPORT(LoadStringA),
                EXPORT(MessageBoxA),
                EXPORT(OpenClipboard),
                EXPORT(PeekMessageA),
                EXPORT(PostMessageA),
                EXPORT(PostQuitMessage),
                EXPORT(PostThreadMessageA),
                EXPORT(RegisterClassA),
                EXPORT(RegisterClassExA),
                EXPORT(RegisterClipboardFormatA),
                EXPORT(RegisterWindowMessageA),
                EXPORT(ReleaseDC),
                EXPORT(SendMessageA),
                EXPORT(SendMessageTimeoutA),
                EXPORT(SetClipboardData),
                EXPORT(SetWindowTextA),
                EXPORT(TranslateMessage),
                EXPORT(UnregisterClassA),
                EXPORT(UpdateWindow),
                EXPORT(ValidateRect),
                EXPORT(GetForegroundWindow),
                EXPORT(GetLastActivePopup),
                EXPORT(GetSystemMetrics),
                EXPORT(IsIconic),
                EXPORT(IsWindowVisible),
                EXPORT(SetForegroundWindow),
                EXPORT(ShowWindow),
                EXPORT(SystemParametersInfoA),
                EXPORT(WinHelpA),
            }};
}

}  // namespace winshim::detail
