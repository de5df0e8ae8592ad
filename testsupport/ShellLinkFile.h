// Reading a shell link (".lnk") of the image back through the shell's link
// object, for tests of code that writes links.
#pragma once

#include <string>

#include "win32.h"

namespace testsupport {

struct LinkFields {
    HRESULT loaded = E_FAIL;  // of IPersistFile::Load; the fields are empty unless it succeeded
    std::string path, arguments, directory, description, icon;
    int iconIndex = -1;
    int showCommand = -1;
};

// COM must be initialised on the calling thread.
LinkFields ReadShellLink(const std::string& windowsPath);

}  // namespace testsupport
