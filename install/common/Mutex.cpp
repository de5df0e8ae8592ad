#include "Mutex.h"

#include "DebugLog.h"
#include "OSInfo.h"

const char kInstallerMutexName[] = "{50340165-E10A-43f1-8D04-62A5A078CD4A-InstallGui}";

Mutex::Mutex(const CStdString& name) : handle(nullptr), existed(false) {
    CStdString used = name;
    if (OSInfo().isWin2KOrLater()) used = "Global\\" + name;
    handle = CreateMutexA(nullptr, FALSE, used.c_str());
    // Taken before anything else can change it: the log writes through files.
    const DWORD error = GetLastError();
    if (handle) {
        existed = error == ERROR_ALREADY_EXISTS;
        return;
    }
    GetDebugLog() << "Mutex::ctor: Could not get a handle to the mutex." << std::endl;
    GetDebugLog() << "\tMutex name: " << used << std::endl;
    GetDebugLog() << "\tError code: " << error << std::endl;
}

bool Mutex::Wait(int milliseconds) {
    return handle && WaitForSingleObject(handle, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

bool Mutex::Release() { return handle && ReleaseMutex(handle); }

void Mutex::Close() {
    if (!handle) return;
    Release();
    CloseHandle(handle);
    // A second Close must not close a handle value that may have been reused.
    handle = nullptr;
}
