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

// Makes the file hold exactly these bytes; false when it cannot.
inline bool WriteWhole(const std::string& path, const std::string& bytes) {
    File f(Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
    DWORD done = 0;
    return f.ok() && WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

// The whole content of the file; false when it cannot be opened.
inline bool ReadWhole(const std::string& path, std::string& out) {
    out.clear();
    File f(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    if (!f.ok()) return false;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    return true;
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
