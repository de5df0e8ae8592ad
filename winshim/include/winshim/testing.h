// Hooks for tests of code on the layer: conditions that a real machine can be
// in but that an image cannot easily be made to show. Never called by the
// programs.
#pragma once

namespace winshim::testing {

// While missing, GetProcAddress does not find the entry point `name` of the
// built-in module `module` ("kernel32" or "kernel32.dll", any case), as on a
// Windows version that lacks it. Applies to this process only.
void SetEntryPointMissing(const char* module, const char* name, bool missing);

// Gives an existing file of the image ("C:\\...") a version, which the version
// calls report as its file and product version ("1.2.3.4") in place of any
// version resource; an empty text takes it away. False when the file is not
// there.
bool SetFileVersion(const char* windowsPath, const char* version);

}  // namespace winshim::testing
