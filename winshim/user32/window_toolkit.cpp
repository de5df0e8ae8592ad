// Top-level windows of a GUI toolkit: each is served by a thread of its own
// that waits for its messages and calls the toolkit's procedure.
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "window_station.h"
#include "winshim/errors.h"
#include "winshim/user32/station.h"
#include "winshim/kernel32/sync.h"

namespace winshim {

namespace {

// Shared by the map and the serving thread's lambda, so it lives until both let go. tid is the
// thread that gets WM_QUIT.
struct ToolkitWindow {
    ToolkitWindowProc proc;
    std::thread thread;
    DWORD tid = 0;
};

std::mutex g_mutex;
std::map<int64_t, std::shared_ptr<ToolkitWindow>>& Windows() {
    // Allocated once and never deleted.
    static auto* windows = new std::map<int64_t, std::shared_ptr<ToolkitWindow>>;
    return *windows;
}

std::shared_ptr<ToolkitWindow> Find(int64_t id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Windows().find(id);
    return it == Windows().end() ? nullptr : it->second;
}

// Station procedure of every toolkit window. A message that arrives after the entry is erased goes
// to DefWindowProcA.
LRESULT CALLBACK Trampoline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto window = Find(detail::WindowId(hwnd));
    return window ? window->proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// The caller waits until the new thread has made its window. The promise carries the handle and
// that thread's last error, so a failure is reported on the caller's thread.
HWND RegisterToolkitWindow(const std::string& className, const std::string& title, ToolkitWindowProc proc) {
    if (className.empty() || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto window = std::make_shared<ToolkitWindow>();
    window->proc = std::move(proc);
    std::promise<std::pair<HWND, DWORD>> made;
    auto ready = made.get_future();
    window->thread = std::thread([window, className, title, &made] {
        HWND hwnd = detail::CreateStationWindow(className, title, Trampoline, 0, false);
        const DWORD error = GetLastError();
        if (hwnd) {
            std::lock_guard<std::mutex> lock(g_mutex);
            Windows()[detail::WindowId(hwnd)] = window;
        }
        made.set_value({hwnd, error});
        if (!hwnd) return;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        DestroyWindow(hwnd);
    });
    window->tid = 0;
    const auto result = ready.get();
    if (!result.first) {
        window->thread.join();
        SetLastError(result.second);
        return nullptr;
    }
    window->tid = GetWindowThreadProcessId(result.first, nullptr);
    return result.first;
}

// The entry is removed first so Trampoline stops routing to the toolkit. Posting WM_QUIT and
// joining make the call return only after the window is destroyed. Returns false for a handle not
// registered here.
bool UnregisterToolkitWindow(HWND window) {
    std::shared_ptr<ToolkitWindow> entry;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Windows().find(detail::WindowId(window));
        if (it == Windows().end()) return false;
        entry = it->second;
        Windows().erase(it);
    }
    PostThreadMessageA(entry->tid, WM_QUIT, 0, 0);
    if (entry->thread.joinable()) entry->thread.join();
    return true;
}

}  // namespace winshim
