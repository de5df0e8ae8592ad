// The HTML view of the framework's static texts and labels; its links open
// in the system's default handler and tell the window "LinkClicked".
//
// A page of a window that never scrolls (wxHW_SCROLLBAR_NEVER, every label
// and every text of a template without a style of its own) is parsed, laid
// out and drawn by the window itself, as the toolkit's HTML window lays out
// and draws it: a page of dozens of labels would otherwise make a scrolled
// window with its own parser for each. A text that may scroll holds the
// toolkit's HTML window, which scrolls it.
//
// The toolkit draws a page word by word, each word with the space after
// it: in a mirrored window, or on a line with right-to-left letters, that
// scrambles the line ("Keep settings" as "settingsKeep"). There each run of
// words of one line, font and colour is drawn whole, in the window's
// direction, and the toolkit's text layout orders the run's parts; the
// runs of a line keep their places in it.
#pragma once
#include <memory>

#include <wx/bitmap.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
#include <wx/window.h>

#include "CStdString.h"

class TextWindow : public wxWindow, public wxHtmlWindowInterface, private wxHtmlWindowMouseHelper {
public:
    TextWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    ~TextWindow() override;

    // Builds and shows the page; from another thread the GUI thread does it.
    virtual void SetText(const CStdString& text, const CStdString& image);
    // The page SetText shows for the text and image in the window's colours.
    CStdString BuildPage(const CStdString& text, const CStdString& image) const;
    bool IsHandShown() const { return m_hand; }

    // Shows an HTML page; the page's body colour becomes the window's
    // background (white where it names none) unless a colour is set after
    // the page. A new page clears the label's picture: its owner sets the
    // caption first and the picture after it. The page is parsed when it is
    // first drawn or asked about: the texts of pages not shown yet cost
    // nothing, and a caption set again before it is drawn is parsed once.
    void SetPage(const wxString& source);
    // The source of the page shown.
    const wxString& GetPageSource() const { return m_source; }
    // The page's words, a line for each paragraph.
    wxString ToText() const;
    // The page's cells as laid out, or null before the first page.
    wxHtmlContainerCell* GetInternalRepresentation() const;
    // The margin around the page in pixels (10 unless set); for pages shown
    // after the call.
    void SetBorders(int borders);
    // The faces and size of the page's fonts, as the toolkit's HTML window
    // takes them; for pages shown after the call.
    void SetStandardFonts(int size, const wxString& normalFace, const wxString& fixedFace);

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

    bool SetBackgroundColour(const wxColour& colour) override;
    void SetLayoutDirection(wxLayoutDirection direction) override;

    // What a click on a link of the page does.
    virtual void OnLinkClicked(const wxHtmlLinkInfo& link);

    // What the page's cells ask of the window they are shown in.
    void SetHTMLWindowTitle(const wxString& title) override;
    void OnHTMLLinkClicked(const wxHtmlLinkInfo& link) override;
    wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;
    wxPoint HTMLCoordsToWindow(wxHtmlCell* cell, const wxPoint& position) const override;
    wxWindow* GetHTMLWindow() override;
    wxColour GetHTMLBackgroundColour() const override;
    void SetHTMLBackgroundColour(const wxColour& colour) override;
    void SetHTMLBackgroundImage(const wxBitmapBundle& image) override;
    void SetHTMLStatusText(const wxString& text) override;
    wxCursor GetHTMLCursor(HTMLCursor type) const override;

protected:
    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override;

private:
    class ScrolledPage;
    friend class ScrolledPage;

    wxHtmlWinParser& Parser();
    // Parses and lays out the page set last, if it is not yet.
    void MakePage() const;
    void LayOut();
    // Draws the page at the text position, whole runs where word by word
    // would scramble them.
    void DrawPage(wxDC& dc, int height);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    // The hand over a link, the window's own cursor elsewhere.
    void Hover(wxWindow* window, const wxHtmlCell* cell);

    ScrolledPage* m_scrolled = nullptr;  // the toolkit's HTML window of a text that may scroll
    struct StandardFonts {
        int size;
        wxString normalFace, fixedFace;
    };
    std::unique_ptr<StandardFonts> m_standardFonts;  // for the parser not made yet
    wxFileSystem m_files;                             // where the page's pictures are read from
    std::unique_ptr<wxHtmlWinParser> m_parser;
    std::unique_ptr<wxHtmlContainerCell> m_cell;
    wxString m_source;
    bool m_pageMade = true;
    bool m_mayHoldRightToLeft = false;  // the page's source has right-to-left letters or may make them
    bool m_pageColourPending = false;  // no colour was set since the page
    wxColour m_pageColour;              // the page's own, while it is parsed
    wxBitmap m_backgroundImage;
    int m_borders = 10;
    bool m_hand = false;
    wxBitmap m_picture;  // with its green as the mask
    wxRect m_focusRect;
    wxPoint m_textPosition;

    wxDECLARE_CLASS(TextWindow);
};

// "#rrggbb" in double quotes, each part two lower-case hexadecimal digits.
CStdString HtmlColour(const wxColour& colour);
