// Window classes and windows: the records of the station, and the window
// procedures, which live in the process that made the window.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "window_station.h"
#include "winshim/errors.h"
#include "winshim/kernel32/sync.h"

namespace winshim::detail {

namespace {

// A class registered by this process. atom is the station's shared id for its name.
struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    ATOM atom = 0;
};

// Procedures stay in the process that made the window, since a function pointer means nothing in
// another process.
struct LocalWindow {
    WNDPROC proc = nullptr;
};

std::mutex g_localMutex;
// By folded class name.
std::map<std::string, WindowClass>& Classes() {
    static auto* classes = new std::map<std::string, WindowClass>;
    return *classes;
}
std::map<int64_t, LocalWindow>& LocalWindows() {
    static auto* windows = new std::map<int64_t, LocalWindow>;
    return *windows;
}

// Values up to 0xFFFF are taken as atoms, as with MAKEINTATOM, so a null pointer counts as one too
// and finds no class.
bool IsAtomName(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// The class that a name or an atom gives; false when this process has none.
bool FindClass(LPCSTR name, WindowClass& out) {
    std::lock_guard<std::mutex> lock(g_localMutex);
    if (IsAtomName(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (const auto& entry : Classes())
            if (entry.second.atom == atom && atom != 0) {
                out = entry.second;
                return true;
            }
        return false;
    }
    auto it = Classes().find(FoldAnsi(name));
    if (it == Classes().end()) return false;
    out = it->second;
    return true;
}

// Duplicates are refused only within this process. RegisterAtom returns the existing id for a
// known name, so processes registering the same name share one atom.
ATOM AddClass(LPCSTR name, WNDPROC proc) {
    if (!name || IsAtomName(name) || !*name || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto station = Station::Get();
    if (!station) return 0;
    const std::string fold = FoldAnsi(name);
    {
        std::lock_guard<std::mutex> lock(g_localMutex);
        if (Classes().count(fold)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    const UINT atom = station->RegisterAtom(name);
    if (!atom) return 0;
    std::lock_guard<std::mutex> lock(g_localMutex);
    Classes()[fold] = WindowClass{name, proc, static_cast<ATOM>(atom)};
    return static_cast<ATOM>(atom);
}

// Compares pid and tid only.
bool SameThread(const ThreadRef& a, const ThreadRef& b) { return a.pid == b.pid && a.tid == b.tid; }

void SetTitle(Station& station, int64_t id, const std::string& title) {
    std::lock_guard<std::recursive_mutex> lock(station.mutex);
    // The raw bytes and the folded form are stored together, so FindWindowA can match titles
    // whatever their case.
    Sql(station.db(), "UPDATE windows SET title = ?, titlefold = ? WHERE id = ?")
        .BindBlob(1, title.data(), title.size())
        .Bind(2, FoldAnsi(title))
        .Bind(3, id)
        .Done();
}

bool SetInvalid(HWND hWnd, bool invalid) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return false;
    std::lock_guard<std::recursive_mutex> lock(station->mutex);
    Sql(station->db(), "UPDATE windows SET invalid = ? WHERE id = ?").Bind(1, invalid ? 1 : 0).Bind(2, row.id).Done();
    // Only marking a window invalid advances the wake word; validating it does not.
    if (invalid) station->WakeAll();
    return true;
}

// Truncates to size - 1 bytes and always terminates, returning the count copied. Example: "hello"
// with size 4 gives "hel" and 3. A null buffer or a size of 0 or less copies nothing and returns
// 0.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

}  // namespace

HWND CreateStationWindow(const std::string& className, const std::string& title, WNDPROC proc, int64_t parent,
                         bool invalid) {
    auto station = Station::Get();
    if (!station) return nullptr;
    const ThreadRef me = CurrentThread();
    // Makes sure the creating thread has a queue row.
    station->TouchQueue(me, false);
    int64_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(station->mutex);
        Sql insert(station->db(),
                   "INSERT INTO windows(pid, start, tid, parent, class, classfold, title, titlefold, invalid) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, me.pid).Bind(2, me.start).Bind(3, me.tid).Bind(4, parent).Bind(5, className);
        insert.Bind(6, FoldAnsi(className)).BindBlob(7, title.data(), title.size()).Bind(8, FoldAnsi(title));
        insert.Bind(9, invalid ? 1 : 0);
        if (!insert.Done()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Read under the same lock as the insert, so no other thread of this process can insert in
        // between and change the last rowid.
        id = sqlite3_last_insert_rowid(station->db());
    }
    // The procedure is recorded only after the row exists. A lookup from another thread before
    // this point finds no procedure.
    std::lock_guard<std::mutex> lock(g_localMutex);
    LocalWindows()[id] = LocalWindow{proc};
    if (invalid) station->WakeAll();
    return WindowHandle(id);
}

WNDPROC LocalWindowProc(int64_t id) {
    std::lock_guard<std::mutex> lock(g_localMutex);
    auto it = LocalWindows().find(id);
    return it == LocalWindows().end() ? nullptr : it->second.proc;
}

// Station::Get calls this under its g_mutex when the image root changes.
void ForgetLocalState() {
    std::lock_guard<std::mutex> lock(g_localMutex);
    Classes().clear();
    LocalWindows().clear();
}

void ForgetLocalWindow(int64_t id) {
    std::lock_guard<std::mutex> lock(g_localMutex);
    LocalWindows().erase(id);
}

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the class name and the window procedure are taken from the structure.
    return AddClass(lpWndClass->lpszClassName, lpWndClass->lpfnWndProc);
}

extern "C" ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
    // cbSize must match exactly.
    if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AddClass(lpWndClass->lpszClassName, lpWndClass->lpfnWndProc);
}

extern "C" BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    WindowClass wc;
    if (!lpClassName || !FindClass(lpClassName, wc)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_localMutex);
    // Erased by the fold of the stored name, because lpClassName may be an atom.
    Classes().erase(FoldAnsi(wc.name));
    return TRUE;
}

extern "C" HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                                      int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                      HINSTANCE hInstance, LPVOID lpParam) {
    WindowClass wc;
    if (!lpClassName || !FindClass(lpClassName, wc)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto station = Station::Get();
    if (!station) return nullptr;
    // HWND_MESSAGE makes the window message-only (-1). A parent handle that names no living window
    // fails.
    int64_t parent = 0;
    if (hWndParent == HWND_MESSAGE) {
        parent = -1;
    } else if (hWndParent) {
        WindowRow parentRow;
        if (!station->FindWindowRow(WindowId(hWndParent), parentRow)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        parent = parentRow.id;
    }
    // A window made with WS_VISIBLE starts invalid.
    HWND hwnd = CreateStationWindow(wc.name, lpWindowName ? lpWindowName : "", wc.proc, parent,
                                    (dwStyle & WS_VISIBLE) != 0);
    if (!hwnd) return nullptr;
    CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                     lpWindowName, lpClassName, dwExStyle};
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation. DestroyWindow then sends
    // WM_DESTROY and WM_NCDESTROY and removes the row.
    if (!wc.proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        wc.proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    return hwnd;
}

extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return FALSE;
    // Only the thread that made the window may destroy it.
    if (!SameThread(row.thread, CurrentThread())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The procedure is told while the row still exists, so it can still query its window.
    if (WNDPROC proc = LocalWindowProc(row.id)) {
        proc(hWnd, WM_DESTROY, 0, 0);
        proc(hWnd, WM_NCDESTROY, 0, 0);
    }
    ForgetLocalWindow(row.id);
    std::lock_guard<std::recursive_mutex> lock(station->mutex);
    Sql(station->db(), "DELETE FROM windows WHERE id = ?").Bind(1, row.id).Done();
    Sql(station->db(), "DELETE FROM messages WHERE hwnd = ? AND sent = 0").Bind(1, row.id).Done();
    // Senders waiting for it give up.
    station->WakeAll();
    return TRUE;
}

extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE: return TRUE;
        // WM_CLOSE destroys the window, and WM_PAINT only marks it valid. Messages not listed here
        // return 0.
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_PAINT: ValidateRect(hWnd, nullptr); return 0;
        case WM_SETTEXT: {
            std::shared_ptr<Station> station;
            WindowRow row;
            if (!Lookup(hWnd, station, row)) return FALSE;
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null text sets an empty title.
            SetTitle(*station, row.id, text ? text : "");
            return TRUE;
        }
        case WM_GETTEXT: return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH: return GetWindowTextLengthA(hWnd);
        default: return 0;
    }
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    auto station = Station::Get();
    WindowRow row;
    // Unlike Lookup, this sets no error for a bad handle.
    return station && station->FindWindowRow(WindowId(hWnd), row) ? TRUE : FALSE;
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return 0;
    // The 64-bit pid and tid are narrowed to DWORD.
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(row.thread.pid);
    return static_cast<DWORD>(row.thread.tid);
}

extern "C" BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return FALSE;
    // A window of this process hears of it; one of another process cannot
    // be handed this process's text, so its title changes directly.
    if (row.thread.pid == CurrentThread().pid && LocalWindowProc(row.id))
        return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
    SetTitle(*station, row.id, lpString ? lpString : "");
    return TRUE;
}

extern "C" int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return 0;
    return CopyOut(row.title, lpString, nMaxCount);
}

extern "C" int WINAPI GetWindowTextLengthA(HWND hWnd) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return 0;
    return static_cast<int>(row.title.size());
}

extern "C" int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return 0;
    return CopyOut(row.className, lpClassName, nMaxCount);
}

extern "C" HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    auto station = Station::Get();
    if (!station) return nullptr;
    std::string classFold;
    // A class atom is turned into the class's folded name through the atoms table. An unknown atom
    // fails.
    if (lpClassName && reinterpret_cast<uintptr_t>(lpClassName) <= 0xFFFF) {
        // A class atom names the class registered under it.
        std::lock_guard<std::recursive_mutex> lock(station->mutex);
        Sql q(station->db(), "SELECT fold FROM atoms WHERE id = ?");
        q.Bind(1, static_cast<int64_t>(reinterpret_cast<uintptr_t>(lpClassName)));
        if (!q.Row()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        classFold = q.Text(0);
    } else if (lpClassName) {
        classFold = FoldAnsi(lpClassName);
    }
    std::vector<WindowRow> rows;
    if (lpClassName) {
        // Only top-level windows, those with parent 0, are searched.
        rows = station->LivingWindows("parent = 0 AND classfold = ?", classFold);
    } else {
        rows = station->LivingWindows("parent = 0");
    }
    // Without a title, any title matches.
    const std::string titleFold = lpWindowName ? FoldAnsi(lpWindowName) : std::string();
    // The newest window comes first, as the top of the z-order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (lpWindowName && FoldAnsi(it->title) != titleFold) continue;
        return WindowHandle(it->id);
    }
    // No match still sets ERROR_SUCCESS, so a caller can tell no match from a failure.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

// The rectangle and erase flag are ignored; the whole window is marked.
extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) { return SetInvalid(hWnd, true) ? TRUE : FALSE; }

extern "C" BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) { return SetInvalid(hWnd, false) ? TRUE : FALSE; }

extern "C" BOOL WINAPI UpdateWindow(HWND hWnd) {
    std::shared_ptr<Station> station;
    WindowRow row;
    if (!Lookup(hWnd, station, row)) return FALSE;
    bool invalid = false;
    {
        std::lock_guard<std::recursive_mutex> lock(station->mutex);
        Sql q(station->db(), "SELECT invalid FROM windows WHERE id = ?");
        q.Bind(1, row.id);
        invalid = q.Row() && q.Int(0) != 0;
    }
    // WM_PAINT is sent only to an invalid window. A living window returns TRUE either way.
    if (invalid) SendMessageA(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}
