// Per-thread initialisation and creation of the layer's own classes.
#include <cstddef>

#include "com_internal.h"
#include "winshim/shell.h"

extern "C" const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace winshim::detail {

namespace {

// Nesting count per thread: each S_OK or S_FALSE from Initialise adds one, CoUninitialize takes
// one, and CoCreateInstance needs it above zero.
thread_local int initialised = 0;
thread_local DWORD initialisedMode = COINIT_APARTMENTTHREADED;

struct ClassEntry {
    const CLSID* clsid;
    HRESULT (*create)(REFIID riid, void** ppv);
};

// Every class that the layer serves in-process.
const ClassEntry kClasses[] = {
    {&CLSID_ShellLink, &CreateShellLink},
};

HRESULT Initialise(DWORD mode) {
    // A mode change fails without counting, so that call needs no matching CoUninitialize.
    if (initialised > 0 && mode != initialisedMode) return RPC_E_CHANGED_MODE;
    // Repeat calls in the same mode return S_FALSE but still count.
    if (initialised++ > 0) return S_FALSE;
    initialisedMode = mode;
    return S_OK;
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" HRESULT WINAPI CoInitialize(LPVOID) { return Initialise(COINIT_APARTMENTTHREADED); }

extern "C" HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    // Only the apartment-threaded bit is kept, so other flags don't affect the mode comparison.
    return Initialise(dwCoInit & COINIT_APARTMENTTHREADED);
}

extern "C" void WINAPI CoUninitialize(void) {
    if (initialised > 0) --initialised;
}

extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                           LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // *ppv is already null here, so each refusal below leaves it null.
    if (initialised == 0) return CO_E_NOTINITIALIZED;
    for (const ClassEntry& entry : kClasses) {
        if (!IsEqualCLSID(*entry.clsid, rclsid)) continue;
        // A known class not asked for in-process is refused as if unregistered.
        if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        return entry.create(riid, ppv);
    }
    return REGDB_E_CLASSNOTREG;
}
