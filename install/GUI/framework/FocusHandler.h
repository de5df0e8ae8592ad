// The handler put in front of every control that the factory creates: it
// tells the control's window of focus changes and lets the Enter key press
// the window's default button.
#pragma once
#include <wx/event.h>

class FocusHandler : public wxEvtHandler {
public:
    FocusHandler();

private:
    // Both go on to the control itself afterwards.
    void OnSetFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
};

// A new handler, kept in the process-wide list until DeleteFocusHandlers.
FocusHandler* CreateFocusHandler();
void DeleteFocusHandlers();
// Pushes a new handler in front of the window; it is taken off again before
// the window is destroyed.
void AttachFocusHandler(wxWindow* window);
