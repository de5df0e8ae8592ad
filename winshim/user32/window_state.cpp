// Shown, minimised and foreground windows, kept in the station beside the
// windows so that every process of the image sees them; and the screen's
// metrics and work area, which the image describes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inifile.h"
#include "window_station.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/sync.h"
#include "winshim/user32/window_state.h"

namespace winshim::detail {

namespace {

// A window with no row yet counts as hidden and not minimised.
void ReadState(Station& station, int64_t id, bool& visible, bool& iconic) {
    std::lock_guard<std::recursive_mutex> lock(station.mutex);
    Sql q(station.db(), "SELECT visible, iconic FROM winstate WHERE id = ?");
    q.Bind(1, id);
    visible = iconic = false;
    if (q.Row()) {
        visible = q.Int(0) != 0;
        iconic = q.Int(1) != 0;
    }
}

// Upserts the row, so the first write for a window creates it.
void WriteState(Station& station, int64_t id, bool visible, bool iconic) {
    std::lock_guard<std::recursive_mutex> lock(station.mutex);
    Sql(station.db(), "INSERT OR REPLACE INTO winstate(id, visible, iconic) VALUES(?, ?, ?)")
        .Bind(1, id)
        .Bind(2, visible ? 1 : 0)
        .Bind(3, iconic ? 1 : 0)
        .Done();
}

// The recorded state of a living window; false for a window that is not one.
bool StateOf(HWND hWnd, bool& visible, bool& iconic) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return false;
    ReadState(*station, row.id, visible, iconic);
    return true;
}

// A window of another process may be slow to answer; it is told, not waited
// for long.
void Tell(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Gives up after 2000 ms, or at once on a hung receiver; the result is ignored.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(hWnd, msg, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result);
}

// Expects left,top,right,bottom. Example: "0,0,800,570" is accepted, while "0,0,0,570" is rejected
// because right is not greater than left.
bool ParseRect(const std::string& text, RECT& rect) {
    int v[4];
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    if (v[2] <= v[0] || v[3] <= v[1]) return false;
    rect = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

// Every command except SW_HIDE makes the window visible. WM_SHOWWINDOW and WM_SIZE are sent only
// for what changed. Returns the earlier visibility.
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return FALSE;
    bool wasVisible = false, wasIconic = false;
    ReadState(*station, row.id, wasVisible, wasIconic);
    bool visible = true, iconic = wasIconic;
    switch (nCmdShow) {
        case SW_HIDE: visible = false; break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: iconic = true; break;
        case SW_SHOWNORMAL:
        case SW_SHOWMAXIMIZED:
        case SW_RESTORE:
        case SW_SHOWDEFAULT: iconic = false; break;
        default: break;  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE keep the state
    }
    WriteState(*station, row.id, visible, iconic);
    if (visible != wasVisible) Tell(hWnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (iconic != wasIconic) Tell(hWnd, WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED, 0);
    return wasVisible ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsIconic(HWND hWnd) {
    bool visible = false, iconic = false;
    return StateOf(hWnd, visible, iconic) && iconic ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    bool visible = false, iconic = false;
    return StateOf(hWnd, visible, iconic) && visible ? TRUE : FALSE;
}

// A single row keyed one = 1 keeps the foreground window's id, so each call replaces the last.
extern "C" BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> lock(station->mutex);
        Sql(station->db(), "INSERT OR REPLACE INTO foreground(one, hwnd) VALUES(1, ?)").Bind(1, row.id).Done();
    }
    Tell(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    return TRUE;
}

extern "C" HWND WINAPI GetForegroundWindow(void) {
    auto station = Station::Get();
    if (!station) return nullptr;
    int64_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(station->mutex);
        Sql q(station->db(), "SELECT hwnd FROM foreground WHERE one = 1");
        if (q.Row()) id = q.Int(0);
    }
    WindowRow row;
    // A recorded window that has since gone gives null.
    return id && station->FindWindowRow(id, row) ? WindowHandle(id) : nullptr;
}

// A living window is its own last active popup; a bad handle gives null.
extern "C" HWND WINAPI GetLastActivePopup(HWND hWnd) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return nullptr;
    return hWnd;
}

// Fixed values for a 1024x768 screen; any index not listed returns 0.
extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXSCREEN: return 1024;
        case SM_CYSCREEN: return 768;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL: return 16;
        case SM_CYCAPTION: return 19;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSIZE:
        case SM_CYSIZE: return 18;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        default: return 0;
    }
}

extern "C" BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT, PVOID pvParam, UINT) {
    if (uiAction != SPI_GETWORKAREA || !pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Default: the whole screen less 30 pixels at the bottom, 0,0,1024,738. A valid WorkArea in
    // machine.ini's [Machine] section replaces it.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 30};
    SimpleIni ini;
    if (ini.Load(winshim::ImageRoot() + "/machine.ini")) {
        RECT configured;
        if (ParseRect(ini.Get("Machine", "WorkArea"), configured)) area = configured;
    }
    *static_cast<RECT*>(pvParam) = area;
    return TRUE;
}
