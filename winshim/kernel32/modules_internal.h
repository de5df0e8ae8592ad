// Shared by the module functions: the layer's built-in modules and the
// machine's folders as Windows paths (what the libraries above kernel32 use
// of them is in winshim/kernel32/module_folders.h).
#pragma once

#include <string>
#include <vector>

#include "module_exports.h"
#include "winshim/kernel32/module_folders.h"
#include "winshim/sysinfo.h"
#include "winshim/types.h"

namespace winshim::detail {

// Every built-in module; kernel32 comes first.
const std::vector<BuiltinModule>& BuiltinModules();

// The Windows path of the running program (see GetModuleFileNameA).
std::string ProgramWindowsPath();
// The folders of the image's PATH: the system's, then the user's.
std::vector<std::string> PathFolders();

}  // namespace winshim::detail
