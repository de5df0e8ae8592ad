/*
 * Builds what check box and radio button share. Make creates the control, sizes a square box from
 * the system font, and puts the caption into a child TextWindow whose events a RedirectHandler
 * passes back. PaintCommon clears the area, sets the caption page only when it changed, and shifts
 * the device origin, so subclasses draw the box at fixed coordinates whether or not the control is
 * mirrored. The press, inside and down-look flags are shared with subclasses; capture loss,
 * release and leaving during a press clear them. A subclass constructor must call Make before
 * SetLabelText or painting, which use m_label.
 */
#include "CheckableControl.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "LanguageTable.h"
#include "NlsFile.h"
#include "TextWindow.h"

int CheckableControl::SystemBoxSize() {
    // Measured with a screen DC on the first call only, so a later change of the system font is
    // not seen.
    static const int size = [] {
        wxScreenDC dc;
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        return dc.GetCharHeight();
    }();
    return size;
}

void CheckableControl::Make(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position,
                            const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Create(parent, id, position, size, style, validator, name);
    m_noLabel = label.empty();
    // The box's side is the font's character height, as DoGetBestSize returns it.
    m_boxSize = DoGetBestSize().GetWidth();
    const int b = m_boxSize;
    const bool rtl = IsRightToLeftLanguage(GetCurrentLanguage());
    // Left to right, the caption starts 6 past the box, e.g. box 16 gives x = 22; a right-to-left
    // language gives b - 8, e.g. 8.
    m_labelPosition = wxPoint(rtl ? b - 8 : b + 6, 1);
    m_caption = label;
    const wxSize client = GetClientSize();
    // Clamped at 0, so a control narrower than the box plus 10 gets no negative size.
    const wxSize labelSize(std::max(client.x - b - 10, 0), std::max(client.y - 3, 0));
    m_label = new TextWindow(this, wxID_ANY, m_labelPosition, labelSize, wxHW_SCROLLBAR_NEVER);
    m_label->DisableFocusFromKeyboard();
    // The caption fills its small window: no page margins.
    m_label->SetBorders(0);
    // The handler stays on the label's stack, so the destructor must take it off before deleting
    // it.
    m_redirect = new ExtButton::RedirectHandler(this);
    m_label->PushEventHandler(m_redirect);
    m_label->SetText(m_caption, CStdString());
    m_label->Show();

    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CheckableControl::OnCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &CheckableControl::OnFocusChange, this);
    Bind(wxEVT_ENTER_WINDOW, &CheckableControl::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CheckableControl::OnLeave, this);
}

CheckableControl::~CheckableControl() {
    if (HasCapture()) ReleaseMouse();
    // The label is a child and is destroyed later, so the handler is removed from it before it is
    // deleted.
    if (m_label) m_label->RemoveEventHandler(m_redirect);
    delete m_redirect;
}

wxBorder CheckableControl::GetDefaultBorder() const { return wxBORDER_NONE; }

void CheckableControl::SetLayoutDirection(wxLayoutDirection direction) {
    const bool mirrored = direction == wxLayout_RightToLeft;
    // Only a real change moves the caption.
    if (mirrored == m_mirrored) return;
    m_mirrored = mirrored;
    PlaceLabel();
    Refresh();
}

void CheckableControl::PlaceLabel() {
    if (!m_label) return;
    // Mirrored: the caption window stands where a left-to-right one would,
    // seen in a mirror, so that it keeps its width and its gap to the box.
    const int leftToRight = m_boxSize + 6;
    // E.g. client width 200, box 16, label 170 wide: the label moves to x = 200 - 22 - 170 = 8.
    m_label->Move(m_mirrored ? wxPoint(GetClientSize().x - leftToRight - m_label->GetSize().x, 1) : m_labelPosition);
}

int CheckableControl::BoxOffset() const {
    if (!m_mirrored) return 0;
    const std::pair<int, int> columns = BoxColumns();
    // With CheckBox's columns {1, b-1} and b = 16 in a 200-wide control the offset is 200 - 1 - 1
    // - 15 = 183. Column 15 then lands at 198, one column from the right edge, as column 1 is from
    // the left.
    return GetClientSize().x - 1 - columns.first - columns.second;
}

wxSize CheckableControl::DoGetBestSize() const {
    // The caption is the label window's, never the toolkit's.
    const int b = SystemBoxSize();
    // The best size is the box alone.
    return wxSize(b, b);
}

void CheckableControl::SetLabelText(const CStdString& label) {
    m_caption = label;
    m_noLabel = label.empty();
    // Remembered so that PaintCommon does not set the same page again.
    m_shownPage = m_label->BuildPage(m_caption, CStdString()).ToWxString();
    m_label->SetPage(m_shownPage);
    m_label->Show();
}

void CheckableControl::PaintCommon(wxDC& dc) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    // Only a changed page is set again, so that painting does not repaint
    // the label over and over. The page's own colour covers the desktop
    // colour given first.
    const wxString page = m_label->BuildPage(m_caption, CStdString()).ToWxString();
    if (page != m_shownPage) {
        m_shownPage = page;
        m_label->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BACKGROUND));
        m_label->SetPage(page);
    }
    // Everything a subclass draws after this call is shifted by the offset.
    dc.SetDeviceOrigin(BoxOffset(), 0);
}

void CheckableControl::PaintFocusFrame(wxDC& dc) {
    // No frame without keyboard focus or with an empty caption.
    if (!HasKeyboardFocus() || m_noLabel) return;
    const wxSize client = GetClientSize();
    const bool rtl = IsRightToLeftLanguage(GetCurrentLanguage());
    const wxPoint origin = dc.GetDeviceOrigin();
    // The frame uses control coordinates, so the box offset is undone here and restored at the
    // end.
    dc.SetDeviceOrigin(0, 0);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (m_mirrored) {
        const wxRect label = m_label->GetRect();
        // Mirrored, the frame runs from the left edge to two past the caption's right edge.
        dc.DrawRectangle(0, 0, label.GetRight() + 2, client.y - 1);
    } else if (rtl) {
        dc.DrawRectangle(m_labelPosition.x + 12, 0, client.x - m_labelPosition.x - 12, client.y - 1);
    } else {
        dc.DrawRectangle(m_labelPosition.x - 1, 0, client.x - m_labelPosition.x, client.y - 1);
    }
    dc.SetDeviceOrigin(origin.x, origin.y);
}

bool CheckableControl::ReleasePress() {
    // Without capture, m_pressed is left as it is.
    if (!HasCapture()) return false;
    ReleaseMouse();
    m_pressed = false;
    return true;
}

void CheckableControl::QueueToParent(wxEventType type, int value) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    // Queued, not processed now, so the parent handles it after the current handler returns.
    parent->GetEventHandler()->AddPendingEvent(event);
}

void CheckableControl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A lost capture ends the press without sending an event.
    m_pressed = false;
    m_inside = false;
    Refresh();
}

void CheckableControl::OnFocusChange(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

void CheckableControl::OnEnter(wxMouseEvent& event) {
    // Only during a press, where the inside flag decides whether a release counts.
    if (m_pressed) {
        m_inside = true;
        m_downLook = false;
        Refresh();
    }
    event.Skip();
}

void CheckableControl::OnLeave(wxMouseEvent& event) {
    if (m_pressed) {
        m_inside = false;
        m_downLook = false;
        Refresh();
    }
    event.Skip();
}
