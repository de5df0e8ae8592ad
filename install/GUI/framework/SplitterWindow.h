// The two-pane splitter of the templates. For right-to-left languages a
// side-by-side split shows its panes in the opposite order while "left" and
// "right" keep meaning the template's panes.
#pragma once
#include <wx/splitter.h>

class SplitterWindow : public wxSplitterWindow {
public:
    SplitterWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxString& name);
    ~SplitterWindow() override;

    // Right-to-left language and panes side by side; asked anew each time.
    bool IsMirrored() const;
    bool SplitVertically(wxWindow* first, wxWindow* second, int sashPosition = 0) override;
    // With fallback, a mirrored splitter showing one window gives that one.
    virtual wxWindow* GetLeftWindow(bool fallback) const;
    virtual wxWindow* GetRightWindow() const;
    // Only when a pane holds something that takes the focus.
    bool AcceptsFocus() const override;
};

// True when the window is shown and enabled and one of its direct children
// takes the focus (asked the same way).
bool ChildrenAcceptFocus(const wxWindow* window);
