// The HTML view of the framework's static texts and labels; its links open
// in the system's default handler and tell the window "LinkClicked".
#pragma once
#include <wx/bitmap.h>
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

    // A new page clears the label's picture: its owner sets the caption
    // first and the picture after it.
    bool SetPage(const wxString& source) override;

    // The settings of a button's label. The picture is drawn first, at the
    // origin, its pure green (0, 255, 0) left out; while there is a picture
    // and the owner (the parent) has the keyboard focus, a dotted black
    // rectangle is drawn along the focus rectangle; the text is laid out at
    // the text position instead of the origin (only the drawing moves: the
    // mouse of a label goes to its button).
    void SetPicture(const wxBitmap& picture);
    bool HasPicture() const { return m_picture.IsOk(); }
    void SetFocusRect(const wxRect& rect);
    void SetTextPosition(const wxPoint& position);

protected:
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override;

private:
    void OnPaint(wxPaintEvent& event);

    bool m_hand = false;
    wxBitmap m_picture;  // with its green as the mask
    wxRect m_focusRect;
    wxPoint m_textPosition;

    wxDECLARE_CLASS(TextWindow);
};

// "#rrggbb" in double quotes, each part two lower-case hexadecimal digits.
CStdString HtmlColour(const wxColour& colour);
