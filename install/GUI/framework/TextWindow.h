// The HTML view of the framework's static texts and labels; its links open
// in the system's default handler and tell the window "LinkClicked".
#pragma once
#include <wx/html/htmlwin.h>

#include "CStdString.h"

class TextWindow : public wxHtmlWindow {
public:
    TextWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // Builds and shows the page; from another thread the GUI thread does it.
    virtual void SetText(const CStdString& text, const CStdString& image);
    // The page SetText shows for the text and image in the window's colours.
    CStdString BuildPage(const CStdString& text, const CStdString& image) const;
    bool IsHandShown() const { return m_hand; }

protected:
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override;

private:
    bool m_hand = false;

    wxDECLARE_CLASS(TextWindow);
};

// "#rrggbb" in double quotes, each part two lower-case hexadecimal digits.
CStdString HtmlColour(const wxColour& colour);
