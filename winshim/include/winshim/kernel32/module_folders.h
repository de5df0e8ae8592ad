// The machine's folders and the layer's built-in modules as kernel32 knows
// them, for the libraries above it: the shell's special folders, the
// spooler's folders, the string resources of the built-in modules.
#pragma once

#include <string>

#include "winshim/types.h"

namespace winshim::detail {

// What a built-in module is made of: module_exports.h of the image core.
struct BuiltinModule;

// The built-in module of a handle, null for any other handle.
const BuiltinModule* BuiltinModuleOf(HMODULE module);

// A text value (REG_SZ or REG_EXPAND_SZ, unexpanded) of the image's
// registry; empty when missing or of another type.
std::string ReadRegistryText(HKEY root, const char* key, const std::string& name);

// The Windows and System folders of the image ("C:\WINDOWS\system32"), empty
// when the layer cannot tell.
std::string WindowsFolder();
std::string SystemFolder();

}  // namespace winshim::detail
