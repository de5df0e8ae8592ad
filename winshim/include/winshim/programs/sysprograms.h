// System-folder programs that the layer carries out itself. `winshim init`
// writes each as a small file that names it; starting that file runs the
// program here. A test may replace the file by a program of its own.
#pragma once

#include <string>

#include "winshim/image.h"  // kSystemProgramMark, kSystemPrograms

namespace winshim {

// Runs the named program ("msiexec.exe") with the arguments as written after
// its name; its exit code. An unknown name gives 1 (ERROR_INVALID_FUNCTION).
//   msiexec.exe: "/i PACKAGE /q" (switches in any case, the package quoted or
//   not) installs the package: a journal line "msiexec: installed PACKAGE",
//   exit code 0; 1619 when the package cannot be opened; 1639 for any other
//   command line.
//   expand.exe: "CABINET -F:NAMES FOLDER" (paths quoted or not, NAMES one
//   name or a pattern of '*' and '?', in quotes when it holds a blank)
//   extracts the cabinet's files whose names match into the existing
//   folder: exit code 0; ERROR_FILE_NOT_FOUND when none matches; another
//   Windows error code when the cabinet cannot be read or a file cannot be
//   written (see ExtractCabinetFiles), the folder is missing (3) or the
//   command line is not of that form (87).
unsigned long RunSystemProgramLine(const std::string& name, const std::string& arguments);

}  // namespace winshim
