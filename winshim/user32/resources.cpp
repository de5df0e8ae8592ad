// String resources of the built-in modules.
#include "winshim/user32/resources.h"

#include <cstring>

#include "module_exports.h"
#include "winshim/errors.h"
#include "winshim/kernel32/module_folders.h"

// The function finds the handle among the built-in modules and copies the string whose id matches,
// always ending it with a NUL once the buffer is usable. A foreign handle and a missing id both
// leave an empty string and return 0, each with its own error.
extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const winshim::detail::BuiltinModule* module = winshim::detail::BuiltinModuleOf(hInstance);
    if (!module) {
        lpBuffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    for (const winshim::detail::StringResource& s : module->strings) {
        if (s.id != uID) continue;
        size_t length = std::strlen(s.text);
        // The copy is cut so the NUL fits. For example, a 25-character string with cchBufferMax 6
        // copies 5 characters and returns 5.
        if (length > static_cast<size_t>(cchBufferMax - 1)) length = static_cast<size_t>(cchBufferMax - 1);
        std::memcpy(lpBuffer, s.text, length);
        lpBuffer[length] = '\0';
        return static_cast<int>(length);
    }
    lpBuffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}
