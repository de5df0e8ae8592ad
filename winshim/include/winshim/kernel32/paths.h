// Windows paths into the machine image.
//
// "C:\dir\file" is drive_c/dir/file of the image; "C:" alone and relative
// paths go through the process's current directory; "\\NAME\C$\dir" reaches
// drive C of the computer NAME (network/NAME/, an image of its own). Names
// are resolved without regard to case and created with the case given; '/'
// is a separator too. Host file names are the UTF-8 form of the Windows
// names. A path that would leave the image is refused.
#pragma once

#include <string>

#include "winshim/types.h"

namespace winshim {

// The full Windows form of a path: absolute, backslashes only, "." and ".."
// resolved (never above the root), trailing dots and blanks of each name
// removed, as Windows makes it. False with a Windows error code
// (ERROR_INVALID_NAME, ERROR_BAD_PATHNAME, ...).
bool FullWindowsPath(const std::string& path, std::string& full, DWORD& error);

// The host path of a Windows path. Existing names are matched without regard
// to case; what does not exist keeps the case given (for creating it). False
// with ERROR_PATH_NOT_FOUND (unknown drive), ERROR_BAD_NETPATH (unknown or
// unreachable computer), ERROR_BAD_NET_NAME (unknown share),
// ERROR_INVALID_NAME or ERROR_ACCESS_DENIED (outside the image).
bool MapWindowsPath(const std::string& path, std::string& hostPath, DWORD& error);

// The Windows path of a host path inside the image in use ("C:\..."); false
// for a host path outside its drives.
bool HostToWindowsPath(const std::string& hostPath, std::string& windowsPath);

}  // namespace winshim
