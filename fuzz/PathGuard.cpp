// The C library's path calls, wrapped at link time (-Wl,--wrap=NAME): each
// checks its path against the machine image, then makes the real call.
#include <cstdarg>
#include <cstdio>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

namespace fuzzsupport {
// Takes the path, the directory a relative path is resolved against (AT_FDCWD for the current one)
// and the call's name, which the guard prints when it aborts because the path lies outside the
// image.
void CheckPath(const char* path, int dirfd, const char* call);
}

namespace {

// Whether open's flags carry a mode argument.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

using fuzzsupport::CheckPath;

// One wrapper per call: its real form, then the wrapper that checks the path
// (and a second path where the call has one) before making it.
#define PATH_CALL(ret, name, params, args, path)                  \
    extern "C" ret __real_##name params;                          \
    extern "C" ret __wrap_##name params {                         \
        CheckPath(path, AT_FDCWD, #name);                         \
        return __real_##name args;                                \
    }
// For the *at calls the path is judged against the given directory descriptor, not the current
// directory, so a relative path under an opened folder is checked where the real call would
// resolve it.
#define PATH_CALL_AT(ret, name, params, args, dirfd, path)        \
    extern "C" ret __real_##name params;                          \
    extern "C" ret __wrap_##name params {                         \
        CheckPath(path, dirfd, #name);                            \
        return __real_##name args;                                \
    }
// Both paths are checked against the current directory before the real call, so a call with either
// end outside the image aborts before anything is done.
#define TWO_PATH_CALL(ret, name, params, args, from, to)          \
    extern "C" ret __real_##name params;                          \
    extern "C" ret __wrap_##name params {                         \
        CheckPath(from, AT_FDCWD, #name);                         \
        CheckPath(to, AT_FDCWD, #name);                           \
        return __real_##name args;                                \
    }

// open's mode argument, there only with O_CREAT or O_TMPFILE.
#define MODE_OF(flags)                            \
    mode_t mode = 0;                              \
    if (TakesMode(flags)) {                       \
        va_list args;                             \
        va_start(args, flags);                    \
        mode = va_arg(args, mode_t);              \
        va_end(args);                             \
    }

// With --wrap=open the linker sends the program's calls to open into __wrap_open, and __real_open
// reaches the library's own open; the variadic form matches it.
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...) {
    // The mode is read only when the flags say the caller passed one, since reading an argument
    // that is not there is undefined; otherwise it stays 0.
    MODE_OF(flags)
    CheckPath(path, AT_FDCWD, "open");
    // The mode is always forwarded; the real open ignores it when neither O_CREAT nor O_TMPFILE is
    // set.
    return __real_open(path, flags, mode);
}
extern "C" int __real_open64(const char* path, int flags, ...);
extern "C" int __wrap_open64(const char* path, int flags, ...) {
    // Same as open, for the large-file form.
    MODE_OF(flags)
    CheckPath(path, AT_FDCWD, "open64");
    return __real_open64(path, flags, mode);
}
extern "C" int __real_openat(int dirfd, const char* path, int flags, ...);
extern "C" int __wrap_openat(int dirfd, const char* path, int flags, ...) {
    // The path is checked against dirfd, so openat(dirfd, "x", ...) is judged relative to the
    // directory that dirfd names.
    MODE_OF(flags)
    CheckPath(path, dirfd, "openat");
    return __real_openat(dirfd, path, flags, mode);
}

// Each line makes one wrapper, and each needs its own -Wl,--wrap flag at link time; a call whose
// flag is missing goes straight to the library unchecked.
PATH_CALL(int, creat, (const char* p, mode_t m), (p, m), p)
PATH_CALL(FILE*, fopen, (const char* p, const char* m), (p, m), p)
PATH_CALL(FILE*, fopen64, (const char* p, const char* m), (p, m), p)
PATH_CALL(FILE*, freopen, (const char* p, const char* m, FILE* f), (p, m, f), p)
PATH_CALL(int, stat, (const char* p, struct stat* s), (p, s), p)
PATH_CALL(int, lstat, (const char* p, struct stat* s), (p, s), p)
PATH_CALL(int, stat64, (const char* p, struct stat64* s), (p, s), p)
PATH_CALL(int, lstat64, (const char* p, struct stat64* s), (p, s), p)
PATH_CALL_AT(int, fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), d, p)
PATH_CALL_AT(int, fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), d, p)
PATH_CALL_AT(int, statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), d, p)
PATH_CALL(int, statvfs, (const char* p, struct statvfs* s), (p, s), p)
PATH_CALL(int, access, (const char* p, int m), (p, m), p)
PATH_CALL_AT(int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f), d, p)
PATH_CALL(int, mkdir, (const char* p, mode_t m), (p, m), p)
PATH_CALL_AT(int, mkdirat, (int d, const char* p, mode_t m), (d, p, m), d, p)
PATH_CALL(int, rmdir, (const char* p), (p), p)
PATH_CALL(int, unlink, (const char* p), (p), p)
PATH_CALL_AT(int, unlinkat, (int d, const char* p, int f), (d, p, f), d, p)
PATH_CALL(int, remove, (const char* p), (p), p)
TWO_PATH_CALL(int, rename, (const char* a, const char* b), (a, b), a, b)
TWO_PATH_CALL(int, link, (const char* a, const char* b), (a, b), a, b)
TWO_PATH_CALL(int, symlink, (const char* a, const char* b), (a, b), b, b)
PATH_CALL(DIR*, opendir, (const char* p), (p), p)
PATH_CALL(int, truncate, (const char* p, off_t n), (p, n), p)
PATH_CALL(int, chmod, (const char* p, mode_t m), (p, m), p)
PATH_CALL(int, chown, (const char* p, uid_t u, gid_t g), (p, u, g), p)
PATH_CALL(int, lchown, (const char* p, uid_t u, gid_t g), (p, u, g), p)
PATH_CALL(int, utime, (const char* p, const struct utimbuf* t), (p, t), p)
PATH_CALL(int, utimes, (const char* p, const struct timeval* t), (p, t), p)
PATH_CALL_AT(int, utimensat, (int d, const char* p, const struct timespec* t, int f), (d, p, t, f), d, p)
PATH_CALL(ssize_t, readlink, (const char* p, char* b, size_t n), (p, b, n), p)
PATH_CALL(char*, realpath, (const char* p, char* r), (p, r), p)
PATH_CALL(int, chdir, (const char* p), (p), p)
PATH_CALL(int, mkfifo, (const char* p, mode_t m), (p, m), p)
PATH_CALL(void*, dlopen, (const char* p, int f), (p, f), p)
PATH_CALL(ssize_t, getxattr, (const char* p, const char* n, void* v, size_t s), (p, n, v, s), p)
PATH_CALL(int, setxattr, (const char* p, const char* n, const void* v, size_t s, int f), (p, n, v, s, f), p)

extern "C" int __real_renameat(int, const char*, int, const char*);
// Written out by hand because each of its two paths has its own directory descriptor, which
// TWO_PATH_CALL does not carry.
extern "C" int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
    // Both paths are checked before the rename, so an outside target aborts the process before the
    // source is moved.
    CheckPath(from, fromDir, "renameat");
    CheckPath(to, toDir, "renameat");
    return __real_renameat(fromDir, from, toDir, to);
}
