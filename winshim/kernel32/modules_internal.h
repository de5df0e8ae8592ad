// Shared by the module functions, the shell's special folders and the
// spooler's folders: the layer's built-in modules and the machine's folders
// as Windows paths.
#pragma once

#include <string>
#include <vector>

#include "module_exports.h"
#include "winshim/sysinfo.h"
#include "winshim/types.h"

namespace winshim::detail {

// Every built-in module; kernel32 comes first.
const std::vector<BuiltinModule>& BuiltinModules();
// The built-in module of a handle, null for any other handle.
const BuiltinModule* BuiltinModuleOf(HMODULE module);

// A text value (REG_SZ or REG_EXPAND_SZ, unexpanded) of the image's
// registry; empty when missing or of another type.
std::string ReadRegistryText(HKEY root, const char* key, const std::string& name);

// The Windows and System folders of the image ("C:\WINDOWS\system32"), empty
// when the layer cannot tell.
std::string WindowsFolder();
std::string SystemFolder();

// The Windows path of the running program (see GetModuleFileNameA).
std::string ProgramWindowsPath();
// The folders of the image's PATH: the system's, then the user's.
std::vector<std::string> PathFolders();

}  // namespace winshim::detail
