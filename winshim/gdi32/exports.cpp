// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/gdi32/gdi.h"

namespace winshim::detail {

BuiltinModule Gdi32Module() { return {"gdi32", "dll", {EXPORT(AddFontResourceA)}}; }

}  // namespace winshim::detail
