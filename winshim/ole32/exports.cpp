// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/modules.h"
#include "winshim/ole32/com.h"

namespace winshim::detail {

BuiltinModule Ole32Module() {
    return {"ole32",
            "dll",
            {
                EXPORT(CoCreateInstance),
                EXPORT(CoInitialize),
                EXPORT(CoInitializeEx),
                EXPORT(CoInitializeSecurity),
                EXPORT(CoTaskMemAlloc),
                EXPORT(CoTaskMemFree),
                EXPORT(CoUninitialize),
            }};
}

BuiltinModule Oleaut32Module() {
    return {"oleaut32",
            "dll",
            {
                EXPORT(SysAllocString),
                EXPORT(SysAllocStringLen),
                EXPORT(SysFreeString),
                EXPORT(SysStringLen),
                EXPORT(VariantClear),
                EXPORT(VariantInit),
            }};
}

}  // namespace winshim::detail
