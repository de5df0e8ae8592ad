// A file of the machine image written whole through the layer, as the
// programs would find it.
#pragma once

#include <string>

#include "win32.h"

inline bool PutImageFile(const std::string& windowsPath, const std::string& bytes) {
    HANDLE file =
        CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    return CloseHandle(file) && ok;
}
