/*
 * Wraps the toolkit splitter so that, for a right-to-left language with side-by-side panes, the
 * template's first pane becomes the toolkit's second and the other way round. SplitVertically
 * swaps the panes on the way in, and the left and right getters swap them on the way out. Both go
 * through IsMirrored, which reads the current language on each call, so splitting and querying
 * must happen under the same language.
 */
#include "SplitterWindow.h"

#include "ControlRegistry.h"
#include "LanguageTable.h"
#include "NlsFile.h"

SplitterWindow::SplitterWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxString& name)
    : wxSplitterWindow(parent, id, position, size, style, name) {}

SplitterWindow::~SplitterWindow() {
    UnregisterControl(GetId());
    // Passing false matters for a mirrored splitter that shows only its first window: left is then
    // null and right is that window. With fallback, both would name the same window, and it would
    // be deleted twice.
    wxWindow* left = GetLeftWindow(false);
    wxWindow* right = GetRightWindow();
    // The panes go first, each with its registry entry, while the splitter
    // still knows them.
    for (wxWindow* pane : {left, right}) {
        if (!pane) continue;
        UnregisterControl(pane->GetId());
        delete pane;
    }
}

bool SplitterWindow::IsMirrored() const {
    return IsRightToLeftLanguage(GetCurrentLanguage()) && GetSplitMode() == wxSPLIT_VERTICAL;
}

bool SplitterWindow::SplitVertically(wxWindow* first, wxWindow* second, int sashPosition) {
    if (IsMirrored()) return wxSplitterWindow::SplitVertically(second, first, sashPosition);
    return wxSplitterWindow::SplitVertically(first, second, sashPosition);
}

wxWindow* SplitterWindow::GetLeftWindow(bool fallback) const {
    if (!IsMirrored()) return GetWindow1();
    if (fallback && !GetWindow2()) return GetWindow1();
    return GetWindow2();
}

wxWindow* SplitterWindow::GetRightWindow() const { return IsMirrored() ? GetWindow1() : GetWindow2(); }

bool SplitterWindow::AcceptsFocus() const { return ChildrenAcceptFocus(this); }

// Looks only at direct children, and the result comes from each child's own AcceptsFocus.
bool ChildrenAcceptFocus(const wxWindow* window) {
    if (!window->IsShown() || !window->IsEnabled()) return false;
    for (const wxWindow* child : window->GetChildren())
        if (child->AcceptsFocus()) return true;
    return false;
}
