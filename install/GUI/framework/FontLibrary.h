// The start of the font library on a thread of its own, begun as a GUI run
// begins: the system's font configuration read (some 15 ms that the first
// page cannot be drawn without, and that the toolkit's own start need not
// wait for) and the program's own font files made known beside the system's
// fonts, before any window lists the faces. Only the font configuration
// library is touched here, never the toolkit: it may be started from any
// thread.
#pragma once
#include <vector>

#include "CStdString.h"

// Begins the start on a worker thread; fontFiles (host paths) are added to
// the fonts that the toolkit lists, as if installed. A start still running
// is waited for first. When no thread can be made, the toolkit reads the
// configuration itself when it first needs a font, as without a start.
void StartFontLibrary(const std::vector<CStdString>& fontFiles);

// Waits until the last start has ended; at once when none was begun. The
// GUI thread calls it before the toolkit first measures or lists fonts (the
// framework's default fonts do), so that the program's own fonts are there
// for it. The first wait after a start logs the files that were refused.
void WaitForFontLibrary();
