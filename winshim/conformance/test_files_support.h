// Helpers of the file cases, shared by the conformance cases and the layer's
// own tests: Win32 calls only.
#pragma once

#include <string>
#include <vector>

#include "win32.h"

namespace files_support {

// A handle closed when it goes out of scope.
class File {
public:
    explicit File(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~File() {
        if (ok()) CloseHandle(h_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

inline HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// The names a search yields, in the order given, and the last error once it
// ended (ERROR_NO_MORE_FILES) or failed.
struct Found {
    std::vector<std::string> names;
    DWORD error = 0;
};

inline Found Search(const std::string& pattern) {
    Found found;
    WIN32_FIND_DATAA data;
    SetLastError(0);
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        found.error = GetLastError();
        return found;
    }
    do found.names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    found.error = GetLastError();
    FindClose(h);
    return found;
}

}  // namespace files_support
