// Adapting template windows to the screen and to the text direction: the
// screen scale factor, the scaling of template geometry, the native extended
// window styles and the right-to-left layout.
#pragma once
#include <wx/gdicmn.h>

class ControlTemplate;
class wxWindow;

// Horizontal pixels per inch of the screen divided by 96; 1.0 without a
// device context.
double GetDpiScale();
// A scaled value as an int: one beyond an int's range is held at its end
// (converting it as it is would be undefined).
int ScaledToInt(double value);
// Stores the geometry into the record, scaled unless a pair is (-1, -1).
void ScaleGeometry(ControlTemplate& record, const wxPoint& position, const wxSize& size);

// The native extended style bits recorded for a window (0 when none).
long GetWindowExStyle(wxWindow* window);
void AddWindowExStyle(wxWindow* window, long bits);
// Mirrors the window for right-to-left languages.
void SetRightToLeftLayout(wxWindow* window);
// Moves a window keeping its size.
void MoveWindowTo(wxWindow* window, const wxPoint& position, int flags);
