// Fonts of the graphics device interface (gdi32).
#pragma once

#include "winshim/types.h"

extern "C" {

// Loads the fonts of a font file into the system's font table for this
// session. The number of fonts added: 1 for a TrueType or OpenType file, the
// collection's count for a "ttcf" collection; 0 for a missing file or any
// other content.
int WINAPI AddFontResourceA(LPCSTR lpFileName);
}
