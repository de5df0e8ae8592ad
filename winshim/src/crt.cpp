/*
 * Thin C runtime wrappers: fopen that rejects a null or empty path or null mode with EINVAL, and
 * localtime_r reported as a bool.
 */
#include "winshim/crt.h"

#include <cerrno>

#include "winshim/errors.h"

FILE* shim_fopen(const char* path, const char* mode) {
    if (!path || !mode || !*path) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(path, mode);
}

bool shim_localtime(const std::time_t* t, std::tm* out) { return t && out && localtime_r(t, out) != nullptr; }
