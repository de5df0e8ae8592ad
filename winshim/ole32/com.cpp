// COM apartments, process security, task memory and the classes that
// CoCreateInstance serves. Every class lives in the process (in-process
// server); ole32's own are in the table below, the other libraries register
// theirs (com_classes.h).
#include "winshim/ole32/com.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "com_internal.h"
#include "winshim/ole32/wmi.h"

extern "C" const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace winshim::detail {

namespace {

struct ComClass {
    CLSID clsid;
    ComClassCreator create;
};

// ole32's own classes, then those the other libraries registered.
std::mutex g_classesMutex;

std::vector<ComClass>& Classes() {
    static std::vector<ComClass> classes = {{CLSID_WbemLocator, CreateWbemLocator}};
    return classes;
}

ComClassCreator FindClass(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(g_classesMutex);
    for (const ComClass& c : Classes())
        if (IsEqualCLSID(c.clsid, clsid)) return c.create;
    return nullptr;
}

// The apartment of each thread: how often it was entered, and in which model.
thread_local int t_initializations = 0;
thread_local DWORD t_model = COINIT_APARTMENTTHREADED;
std::atomic<bool> g_securityInitialized{false};

}  // namespace

bool ComInitializedOnThisThread() { return t_initializations > 0; }

bool RegisterComClass(const CLSID& clsid, ComClassCreator create) {
    std::lock_guard<std::mutex> lock(g_classesMutex);
    Classes().push_back({clsid, create});
    return true;
}

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_initializations > 0) {
        if (model != t_model) return RPC_E_CHANGED_MODE;
        ++t_initializations;
        return S_FALSE;
    }
    t_model = model;
    t_initializations = 1;
    return S_OK;
}

extern "C" HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

extern "C" void WINAPI CoUninitialize(void) {
    if (t_initializations > 0) --t_initializations;
}

extern "C" HRESULT WINAPI CoInitializeSecurity(PVOID, LONG, PVOID, PVOID, DWORD, DWORD, PVOID, DWORD, PVOID) {
    if (!ComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    if (g_securityInitialized.exchange(true)) return RPC_E_TOO_LATE;
    return S_OK;
}

extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                           LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!ComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    const ComClassCreator create = FindClass(rclsid);
    if (!create || !(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    return create(riid, ppv);
}

// Task memory is the C heap; a request for nothing still gets a block, as
// on Windows.
extern "C" LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb != 0 ? cb : 1); }

extern "C" void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
