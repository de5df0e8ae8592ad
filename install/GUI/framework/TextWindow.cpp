#include "TextWindow.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/html/htmlcell.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include "GuiEvents.h"
#include "LanguageFonts.h"
#include "NlsFile.h"
#include "win32.h"

wxIMPLEMENT_CLASS(TextWindow, wxHtmlWindow);


namespace {

CStdString Hex(int value) {
    if (value < 0 || value > 255) return CStdString();
    CStdString part;
    part.Format("%x%x", value >> 4, value & 15);
    return part;
}

}  // namespace

CStdString HtmlColour(const wxColour& colour) {
    CStdString out;
    out.Format("\"#%s%s%s\"", Hex(colour.Red()).c_str(), Hex(colour.Green()).c_str(), Hex(colour.Blue()).c_str());
    return out;
}

TextWindow::TextWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxHtmlWindow(parent, id, position, size, style, "htmlWindow") {
    // Bound, so that it comes before the HTML window's own painting.
    Bind(wxEVT_PAINT, &TextWindow::OnPaint, this);
}

CStdString TextWindow::BuildPage(const CStdString& text, const CStdString& image) const {
    wxWindow* parent = GetParent();
    wxColour fore = parent ? parent->GetForegroundColour() : wxNullColour;
    wxColour back = parent ? parent->GetBackgroundColour() : wxNullColour;
    if (!IsEnabled()) fore = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    if (!fore.IsOk()) fore = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    if (!back.IsOk()) back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Appended rather than formatted: a text read from a file (a licence)
    // can be far longer than a formatted text may be.
    CStdString page = "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    page += LanguageToCharset(GetCurrentLanguage());
    page += "\"><body text=" + HtmlColour(fore) + " bgcolor=" + HtmlColour(back) + ">";
    if (!image.empty()) page += "<img src=\"" + image + "\">";
    page += text;
    page += "</body></html>";
    return page;
}

void TextWindow::SetText(const CStdString& text, const CStdString& image) {
    if (!wxThread::IsMain()) {
        // The status text comes from the IPC worker: the page is made and
        // shown where the toolkit runs.
        CallAfter([this, text, image] { SetText(text, image); });
        return;
    }
    SetPage(BuildPage(text, image).ToWxString());
}

bool TextWindow::SetPage(const wxString& source) {
    m_picture = wxNullBitmap;
    return wxHtmlWindow::SetPage(source);
}

void TextWindow::SetPicture(const wxBitmap& picture) {
    m_picture = wxNullBitmap;
    if (picture.IsOk()) {
        wxImage image = picture.ConvertToImage();
        image.SetMaskColour(0, 255, 0);
        m_picture = wxBitmap(image);
    }
    Refresh();
}

void TextWindow::SetFocusRect(const wxRect& rect) {
    m_focusRect = rect;
    Refresh();
}

void TextWindow::SetTextPosition(const wxPoint& position) {
    m_textPosition = position;
    Refresh();
}

void TextWindow::OnPaint(wxPaintEvent& event) {
    wxHtmlContainerCell* cell = GetInternalRepresentation();
    if (!m_picture.IsOk() && m_textPosition == wxPoint(0, 0)) {
        // A plain text: the toolkit paints it as it does every HTML page.
        event.Skip();
        return;
    }
    // A label: its picture goes under the text, and the text is drawn away
    // from the origin, which the toolkit's painting does not do.
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    int top = 0;
    CalcUnscrolledPosition(0, 0, nullptr, &top);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_picture.IsOk()) {
        dc.DrawBitmap(m_picture, 0, 0, true);
        if (GetParent() && FindFocus() == GetParent()) {
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(m_focusRect);
        }
    }
    if (!cell) return;
    dc.SetMapMode(wxMM_TEXT);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDefaultHtmlRenderingStyle style(this);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    cell->Draw(dc, m_textPosition.x, m_textPosition.y, top, top + client.GetHeight(), info);
}

void TextWindow::OnLinkClicked(const wxHtmlLinkInfo& link) {
    const CStdString target = CStdString::FromWxString(link.GetHref());
    if (!target.empty()) ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent event(EVT_TYPE_LINK_CLICKED, GetId());
        event.SetEventObject(this);
        wxPostEvent(parent, event);
    }
}

void TextWindow::OnCellMouseHover(wxHtmlCell* cell, wxCoord, wxCoord) {
    if (cell && cell->GetLink()) {
        SetCursor(wxCursor(wxCURSOR_HAND));
        m_hand = true;
    } else if (m_hand) {
        SetCursor(wxNullCursor);
        m_hand = false;
    }
}
