#include "VolumeFlush.h"

#include <cctype>

namespace {

VolumeFlush* g_currentFlush = nullptr;

}  // namespace

VolumeFlush::VolumeFlush() : current(g_currentFlush == nullptr) {
    if (!current) return;
    g_currentFlush = this;
    // The system's volume held from the start: the layer leaves the names
    // of what it writes there (links, driver files) to this flush too.
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) Holds(windows);
}

VolumeFlush::~VolumeFlush() { End(); }

bool VolumeFlush::End() {
    if (!current) return true;
    const bool flushed = Flush();
    const DWORD error = GetLastError();
    for (const auto& volume : volumes)
        if (volume.second != INVALID_HANDLE_VALUE) CloseHandle(volume.second);
    volumes.clear();
    current = false;
    g_currentFlush = nullptr;
    SetLastError(error);
    return flushed;
}

VolumeFlush* VolumeFlush::Current() { return g_currentFlush; }

bool VolumeFlush::FlushCurrent() { return !g_currentFlush || g_currentFlush->Flush(); }

CStdString VolumeFlush::VolumeOf(const CStdString& path) {
    if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
        return CStdString();
    CStdString volume = "\\\\.\\";
    volume += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    volume += ':';
    return volume;
}

bool VolumeFlush::Holds(const CStdString& path) {
    if (!current) return false;
    const CStdString name = VolumeOf(path);
    if (name.empty()) return false;
    auto known = volumes.find(name);
    if (known == volumes.end()) {
        const DWORD error = GetLastError();
        const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        SetLastError(error);
        known = volumes.emplace(name, handle).first;
    }
    return known->second != INVALID_HANDLE_VALUE;
}

bool VolumeFlush::Flush() {
    bool all = true;
    DWORD error = 0;
    for (const auto& volume : volumes) {
        if (volume.second == INVALID_HANDLE_VALUE || FlushFileBuffers(volume.second)) continue;
        all = false;
        error = GetLastError();
    }
    if (!all) SetLastError(error);
    return all;
}
