// The C runtime's file open, for code that reads or writes files through the
// C library.
#pragma once

#include <cstdio>
#include <ctime>

#ifdef _WIN32
inline FILE* shim_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
inline bool shim_localtime(const std::time_t* t, std::tm* out) { return localtime_s(out, t) == 0; }
#else
// Opens a file with the C library's modes. The path is a Windows path into
// the machine image; text mode reads and writes bytes as they are. Fails
// (errno EACCES) where CreateFile would: read-only files for writing, files
// held open without sharing.
FILE* shim_fopen(const char* path, const char* mode);
// Thread-safe conversion to local time; false when the time cannot be converted.
bool shim_localtime(const std::time_t* t, std::tm* out);
#endif
