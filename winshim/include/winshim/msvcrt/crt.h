// The C runtime's file open, for code that reads or writes files through the
// C library.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
inline FILE* shim_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
inline bool shim_localtime(const std::time_t* t, std::tm* out) { return localtime_s(out, t) == 0; }
inline int shim_system(const char* command) { return std::system(command); }
inline char* shim_setlocale(int category, const char* locale) { return std::setlocale(category, locale); }
#else
// Opens a file with the C library's modes. The path is a Windows path into
// the machine image; text mode reads and writes bytes as they are. Fails
// (errno EACCES) where CreateFile would: read-only files for writing, files
// held open without sharing.
FILE* shim_fopen(const char* path, const char* mode);
// Thread-safe conversion to local time; false when the time cannot be converted.
bool shim_localtime(const std::time_t* t, std::tm* out);
// The C runtime's system(): runs "<interpreter> /C <command>" with the image's
// command interpreter (cmd.exe on the NT family, command.com on Windows 95,
// 98 and Me) and waits for it. Its exit code; -1 with errno (ENOENT, EACCES,
// ...) when the interpreter cannot be started. A null command asks whether
// there is an interpreter: non-zero when there is.
int shim_system(const char* command);
// The C runtime's setlocale. The request is accepted, but the process keeps
// the classic "C" locale: text crosses to the GUI toolkit in one place, which
// must not see the host's locale, and the program's case-insensitive
// comparisons fold only A-Z anyway. Returns the locale in force ("C"), or
// null for an unknown category.
char* shim_setlocale(int category, const char* locale);
#endif
