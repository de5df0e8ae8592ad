/*
 * Draws the check box's frame and mark itself and turns mouse and space-bar input into value
 * changes. SetValue is where the value changes: it clears the press state, repaints and queues
 * CheckboxCheck to the parent. A mouse press flips the value at once and captures the mouse;
 * releasing it inside the control queues the event again. A released space bar likewise sends the
 * event again after its key-down flipped the value.
 */
#include "CheckBox.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "TemplateParseScope.h"
#include "TextWindow.h"

wxIMPLEMENT_CLASS(CheckBox, wxWindow);

CheckBox::CheckBox(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position,
                   const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Make(parent, id, label, position, size, style, validator, name);
    Bind(wxEVT_PAINT, &CheckBox::OnPaint, this);
    Bind(wxEVT_KILL_FOCUS, &CheckBox::OnKillFocus, this);
    Bind(wxEVT_LEFT_DOWN, &CheckBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CheckBox::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CheckBox::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CheckBox::OnKeyUp, this);
    // Only the registry string "true" checks the box. Since m_value starts false, SetValue(false)
    // does nothing, so the explicit SendEvent reports the starting value in both cases.
    SetValue(GetControlValue(id) == "true");
    SendEvent();
}

void CheckBox::SendEvent() { QueueToParent(EVT_TYPE_CHECKBOX_CHECK, m_value ? 1 : 0); }

void CheckBox::SetValue(bool value) {
    // Setting the same value neither repaints nor sends an event.
    if (value == m_value) return;
    m_value = value;
    m_pressed = false;
    m_inside = false;
    Refresh();
    SendEvent();
}

bool CheckBox::Enable(bool enable) {
    // The caption's page is rebuilt before the enabled state changes.
    SetLabelText(GetLabelCaption());
    const bool changed = wxControl::Enable(enable);
    Refresh(true);
    return changed;
}

void CheckBox::DrawCheckMark(wxDC& dc, const wxPen& pen) {
    const int b = GetBoxSize();
    dc.SetPen(pen);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Three points of a tick scaled by the box size; e.g. b = 16 gives (4,11), (7,14) and (13,6).
    const wxPoint mark[3] = {wxPoint(4, b / 2 + 3), wxPoint(7, b / 2 + 6), wxPoint(b - 3, 6)};
    dc.DrawLines(3, mark);
}

void CheckBox::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintCommon(dc);
    const int b = GetBoxSize();
    const wxPen markPen(SystemColour(wxSYS_COLOUR_BTNTEXT), 2);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    // Five rectangles, from the outside in, each one pixel smaller than the last: white, dark
    // shadow, light grey, black, then the white face at (3,5). Together they give the sunken
    // frame.
    dc.DrawRectangle(1, 3, b, b);
    dc.SetBrush(wxBrush(SystemColour(wxSYS_COLOUR_3DDKSHADOW)));
    dc.SetPen(wxPen(SystemColour(wxSYS_COLOUR_3DDKSHADOW)));
    dc.DrawRectangle(1, 3, b - 1, b - 1);
    dc.SetBrush(*wxGREY_BRUSH);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.DrawRectangle(2, 4, b - 2, b - 2);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(2, 4, b - 3, b - 3);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawRectangle(3, 5, b - 4, b - 4);
    if (m_downLook) {
        dc.SetBrush(wxBrush(SystemColour(wxSYS_COLOUR_3DLIGHT)));
        dc.SetPen(wxPen(SystemColour(wxSYS_COLOUR_INACTIVEBORDER)));
        dc.DrawRectangle(3, 5, b - 4, b - 4);
    }
    // While the press is held inside, the mark shows and the focus frame is skipped.
    if (m_pressed && m_inside) DrawCheckMark(dc, markPen);
    else PaintFocusFrame(dc);
    if (m_value) DrawCheckMark(dc, markPen);
    // A disabled box paints over its face and redraws any mark in grey.
    if (!IsEnabled()) {
        dc.SetBrush(wxBrush(SystemColour(wxSYS_COLOUR_INACTIVEBORDER)));
        dc.SetPen(wxPen(SystemColour(wxSYS_COLOUR_INACTIVEBORDER)));
        dc.DrawRectangle(3, 5, b - 4, b - 4);
        if (m_value) DrawCheckMark(dc, *wxGREY_PEN);
    }
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

void CheckBox::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    // The value flips on the press, not on the release; dragging out afterwards does not undo it.
    SetValue(!m_value);
    m_pressed = true;
    m_downLook = true;
    m_inside = true;
    Refresh();
}

void CheckBox::OnLeftUp(wxMouseEvent&) {
    // Read before ReleasePress clears m_pressed.
    const bool again = m_pressed && m_inside;
    m_downLook = false;
    ReleasePress();
    Refresh();
    if (again) SendEvent();
}

void CheckBox::OnKillFocus(wxFocusEvent& event) {
    // Losing focus during a captured press ends the press and its down look.
    if (ReleasePress()) m_downLook = false;
    Refresh();
    event.Skip();
}

void CheckBox::OnKeyDown(wxKeyEvent& event) {
    // Alt+Space, like every other key, is passed on.
    if (event.GetKeyCode() != WXK_SPACE || event.AltDown()) {
        event.Skip();
        return;
    }
    SetValue(!m_value);
    m_pressed = false;
    m_downLook = false;
    m_inside = true;
    Refresh();
}

void CheckBox::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE || event.AltDown()) {
        event.Skip();
        return;
    }
    m_pressed = false;
    m_inside = false;
    m_downLook = false;
    Refresh();
    // Repeats the event already sent by SetValue on key-down.
    SendEvent();
}
