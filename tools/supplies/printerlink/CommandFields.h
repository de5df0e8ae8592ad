// The supplies programs' command lines: fields separated by ";", split as
// the C library's token splitter does (a run of separators is one, so empty
// fields vanish); and the start of another program with one.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

std::vector<CStdString> SplitCommandFields(const char* text, size_t maxFields);

// Starts program (its path) with the command line shown normally, without
// waiting for it; false when it could not be started.
bool StartProgramWithLine(const char* program, CStdString line, DWORD creationFlags);
