// The supplies programs' command lines: fields separated by ";", split as
// the C library's token splitter does (a run of separators is one, so empty
// fields vanish).
#pragma once

#include <vector>

#include "CStdString.h"

std::vector<CStdString> SplitCommandFields(const char* text, size_t maxFields);
