#include "winshim/msvcrt/crt.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fault_injection.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/kernel32/process_start.h"

namespace {

int ErrnoFromError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY: return ENOENT;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
        default: return EACCES;
    }
}

}  // namespace

FILE* shim_fopen(const char* path, const char* mode) {
    if (!path || !mode || !*path || !*mode || !std::strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    using namespace winshim::detail;
    ResolvedPath resolved;
    DWORD error = 0;
    if (!ResolveWindowsPath(path, resolved, error)) {
        errno = ErrnoFromError(error);
        return nullptr;
    }
    const bool writes = mode[0] != 'r' || std::strchr(mode, '+');
    if (!resolved.exists && (mode[0] == 'r' || !resolved.parentExists)) {
        errno = ENOENT;
        return nullptr;
    }
    if (resolved.exists) {
        // The C runtime opens through CreateFile: read-only files and files
        // held open without sharing refuse it.
        if (S_ISDIR(resolved.st.st_mode) ||
            (writes && (AttributesOf(resolved.imageRoot, resolved.host, resolved.st) & FILE_ATTRIBUTE_READONLY))) {
            errno = EACCES;
            return nullptr;
        }
        DWORD access = writes ? kShareRead | kShareWrite : kShareRead;
        if (WithShareCheck(resolved.imageRoot, resolved.st, access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           [] { return static_cast<DWORD>(ERROR_SUCCESS); }) != ERROR_SUCCESS) {
            errno = EACCES;
            return nullptr;
        }
    }
    if (writes) {
        // The one point of the file's change that the layer sees: its
        // writes go to the host's stream.
        const char* kind = mode[0] == 'w' ? (resolved.exists ? "truncate" : "create")
                           : mode[0] == 'a' ? (resolved.exists ? "append" : "create")
                                            : "write";
        if (int fault = BeforeImageChange(kind, resolved.full)) {
            errno = fault;
            return nullptr;
        }
    }
    // Text and binary read alike here: callers write their own line ends.
    std::string hostMode;
    for (const char* m = mode; *m; ++m)
        if (*m != 't') hostMode.push_back(*m);
    FILE* file = std::fopen(resolved.host.c_str(), hostMode.c_str());
    // Nothing the stream writes is on the disk before a flush the layer sees.
    if (file && writes) NoteUnflushedData(fileno(file), mode[0] == 'w' ? 0 : -1);
    return file;
}

bool shim_localtime(const std::time_t* t, std::tm* out) { return t && out && localtime_r(t, out) != nullptr; }

int shim_system(const char* command) {
    using namespace winshim::detail;
    const std::string interpreter = CommandInterpreterPath();
    if (!command) return ::access(InterpreterTool().c_str(), X_OK) == 0 ? 1 : 0;
    DWORD exitCode = 0, error = 0;
    if (!RunProgramAndWait("\"" + interpreter + "\" /C " + command, exitCode, error)) {
        errno = ErrnoFromError(error);
        return -1;
    }
    return static_cast<int>(exitCode);
}

char* shim_setlocale(int category, const char* /*locale*/) { return std::setlocale(category, nullptr); }
