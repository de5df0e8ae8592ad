// The toolkit for tests of windows built on the class-library stand-in: one
// toolkit started before the first test (a failed toolkit check fails the
// test), the events let through, and pictures of the screen.
#pragma once

#include <functional>
#include <string>

#include "MfcWnd.h"

namespace mfctest {

// Lets the toolkit handle what is queued, for about the time given.
void Pump(int milliseconds = 50);
// Pumps until the condition holds or the time is up; whether it held.
bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 5000);
// Repaints the window and saves what the screen shows of it as
// build/<preset>/artifacts/NAME.png; false when it could not be read.
bool SaveWindowPicture(CWnd* window, const std::string& name);
// The colour of a pixel of the screen (screen coordinates).
COLORREF ScreenPixel(int x, int y);

}  // namespace mfctest
