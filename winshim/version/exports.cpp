// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/kernel32/files.h"

namespace winshim::detail {

BuiltinModule VersionModule() {
    return {"version", "dll", {EXPORT(GetFileVersionInfoA), EXPORT(GetFileVersionInfoSizeA), EXPORT(VerQueryValueA)}};
}

}  // namespace winshim::detail
