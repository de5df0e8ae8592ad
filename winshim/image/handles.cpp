/*
 * Maps handle values to shared objects in one process-wide table under a mutex. FindHandle returns
 * a shared_ptr, so a call keeps its object alive even if another thread removes the handle
 * meanwhile. RemoveHandle, which CloseHandle calls, drops only the table's own reference.
 */
#include "handles.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "winshim/errors.h"
#include "winshim/kernel.h"

namespace winshim::detail {

namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<HandleObject>> g_handles;
// Multiples of 4, as Windows gives them; far below INVALID_HANDLE_VALUE.
uintptr_t g_next = 0x100;

}  // namespace

HANDLE AddHandle(std::shared_ptr<HandleObject> object) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The counter is raised before use, so the first handle is 0x104, then 0x108.
    g_next += 4;
    g_handles[g_next] = std::move(object);
    return reinterpret_cast<HANDLE>(g_next);
}

std::shared_ptr<HandleObject> FindHandle(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    return it == g_handles.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h) {
    std::shared_ptr<HandleObject> object;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_handles.end()) return false;
        object = std::move(it->second);
        g_handles.erase(it);
    }
    // Destroyed outside the lock: closing may take time (shared locks, files).
    object.reset();
    return true;
}

}  // namespace winshim::detail

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    // A handle that is already closed or was never given out fails here, so a second close of the
    // same handle sets ERROR_INVALID_HANDLE.
    if (!winshim::detail::RemoveHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
