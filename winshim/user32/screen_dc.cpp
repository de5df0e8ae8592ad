// The screen's device context (user32's GetDC and ReleaseDC, gdi32's
// GetDeviceCaps beside them while the layer has no gdi32 of its own).
// Programs ask it for the screen's resolution to scale their layouts; the
// image says what screen the machine has.
#include <atomic>
#include <cstdlib>
#include <string>

#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/user32/screen_dc.h"
#include "winshim/image.h"

namespace {

// One context stands for the screen; GetDC hands it out and counts.
HDC ScreenDc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x5CD0)); }
std::atomic<int> g_open{0};

int ImageDpi() {
    winshim::detail::SimpleIni ini;
    if (!ini.Load(winshim::ImageRoot() + "/machine.ini")) return 96;
    const std::string value = ini.Get("Machine", "Dpi");
    const long dpi = value.empty() ? 96 : std::strtol(value.c_str(), nullptr, 10);
    return dpi > 0 && dpi < 10000 ? static_cast<int>(dpi) : 96;
}

}  // namespace

extern "C" HDC WINAPI GetDC(HWND hWnd) {
    if (hWnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    ++g_open;
    return ScreenDc();
}

extern "C" int WINAPI ReleaseDC(HWND, HDC hDC) {
    if (hDC != ScreenDc()) return 0;
    int open = g_open.load();
    while (open > 0 && !g_open.compare_exchange_weak(open, open - 1)) {
    }
    return open > 0 ? 1 : 0;
}

extern "C" int WINAPI GetDeviceCaps(HDC hdc, int index) {
    if (hdc != ScreenDc()) return 0;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return ImageDpi();
        case HORZRES:
            return 1024;
        case VERTRES:
            return 768;
        case BITSPIXEL:
            return 32;
        default:
            return 0;
    }
}
