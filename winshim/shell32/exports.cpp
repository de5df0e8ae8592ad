// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/modules.h"
#include "winshim/shell32/browse.h"
#include "winshim/shell32/shell.h"

namespace winshim::detail {

BuiltinModule Shell32Module() {
    return {"shell32",
            "dll",
            {
                EXPORT(SHBrowseForFolderA),
                EXPORT(SHChangeNotify),
                EXPORT(SHFileOperationA),
                EXPORT(SHGetMalloc),
                EXPORT(SHGetPathFromIDListA),
                EXPORT(SHGetSpecialFolderLocation),
                EXPORT(ShellExecuteA),
            }};
}

BuiltinModule ShlwapiModule() { return {"shlwapi", "dll", {}}; }

}  // namespace winshim::detail
