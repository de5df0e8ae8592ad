#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace testsupport {

// The pixels of an area of an X window (the whole screen's root window when
// none is named), read from the X server on a connection of its own: the
// toolkit's screen context keeps showing what it read the first time. Empty
// without a display.
wxImage CaptureScreen(const wxRect& area, unsigned long window = 0);

}  // namespace testsupport
