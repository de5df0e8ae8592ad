// Files and folders of the image: attributes, handles, copies, moves,
// deletion and folders.
#include <cerrno>
#include <sys/stat.h>

#include "files_internal.h"
#include "winshim/errors.h"
#include "winshim/files.h"

namespace winshim::detail {

// Unlisted errno values become ERROR_GEN_FAILURE; 0 maps to ERROR_SUCCESS.
DWORD ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        // EISDIR counts as a permission error, so using a folder where a file is needed reads as
        // ERROR_ACCESS_DENIED.
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        // EXDEV, a rename across file systems, becomes ERROR_NOT_SAME_DEVICE.
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        default: return ERROR_GEN_FAILURE;
    }
}

// Succeeds only for a path that resolves and exists; each failure sets the last error first, so
// callers just return their failure value.
bool ResolveExisting(const char* path, ResolvedPath& out) {
    DWORD error = 0;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // ResolveWindowsPath reports its own failure code through error.
    if (!ResolveWindowsPath(path, out, error)) {
        SetLastError(error);
        return false;
    }
    // A path can resolve without existing; MissingError picks the code from what was resolved.
    if (!out.exists) {
        SetLastError(MissingError(out));
        return false;
    }
    return true;
}

}  // namespace winshim::detail

using namespace winshim::detail;

namespace {

// What SetFileAttributesA may change; the rest describes the file.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | 0x1000 /* OFFLINE */ |
                                  0x2000 /* NOT_CONTENT_INDEXED */;

}  // namespace

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    ResolvedPath path;
    // The last error is already set by ResolveExisting.
    if (!ResolveExisting(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(path.imageRoot, path.host, path.st);
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    ResolvedPath path;
    if (!ResolveExisting(lpFileName, path)) return FALSE;
    // Bits outside kSettableAttributes are dropped without error, so passing
    // FILE_ATTRIBUTE_DIRECTORY, for instance, still succeeds.
    meta::SetAttributes(path.imageRoot, path.host, path.st, dwFileAttributes & kSettableAttributes);
    return TRUE;
}
