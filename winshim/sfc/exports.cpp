// The module of this library that the layer provides itself (see
// builtin_modules.cpp in kernel32, which lists them all). The image answers
// for keys on every Windows version, also where Windows' own sfc.dll has no
// SfcIsKeyProtected: a removal asks the same of every version.
#include "module_exports.h"
#include "winshim/sfc/sfc.h"

namespace winshim::detail {

BuiltinModule SfcModule() {
    return {"sfc",
            "dll",
            {
                EXPORT(SfcIsFileProtected),
                EXPORT(SfcIsKeyProtected),
                EXPORT(SfcIsValueProtected),
            }};
}

}  // namespace winshim::detail
