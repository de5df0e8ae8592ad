// The classes that CoCreateInstance serves: each library that serves one
// registers it when it is loaded (shell32 its link object), as a server's
// class is registered on Windows, so that ole32 knows no library above it.
#pragma once

#include "winshim/ole32/com.h"

namespace winshim::detail {

// Makes an object of the class and hands out its riid (HandOut).
using ComClassCreator = HRESULT (*)(REFIID riid, void** ppv);

// Makes a class known to CoCreateInstance; true, to be kept in a static so
// that registering happens when the serving library's code is loaded.
bool RegisterComClass(const CLSID& clsid, ComClassCreator create);

// Hands the new object's riid to the caller (with its own reference) and
// drops the creator's reference: what every class's creator ends with.
template <typename Interface>
HRESULT HandOut(Interface* object, REFIID riid, void** ppv) {
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace winshim::detail
