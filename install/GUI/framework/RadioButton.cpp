/*
 * A radio button that paints itself. Its group is found from sibling order: a button with
 * wxRB_GROUP starts a group, which runs over the following RadioButton siblings until the next
 * group start or a sibling that is not a RadioButton. Selecting a button through SetValue(true)
 * clears the rest of its group. A mouse press or the space key marks the button as pressed; on
 * release, the button is selected, focused and reported to the parent with EVT_TYPE_RADIO_SELECT.
 * Each group's starting button begins checked.
 */
#include "RadioButton.h"

#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/settings.h>

#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "TemplateParseScope.h"
#include "TextWindow.h"

wxIMPLEMENT_CLASS(RadioButton, wxWindow);

namespace {

const long kGroupStart = wxRB_GROUP;

// The class-name check comes before the cast, so siblings of other classes give null.
RadioButton* AsRadio(wxWindow* w) { return IsKindOfClass(w, "RadioButton") ? dynamic_cast<RadioButton*>(w) : nullptr; }

}  // namespace

RadioButton::RadioButton(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position,
                         const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    Make(parent, id, label, position, size, style, validator, name);
    Bind(wxEVT_PAINT, &RadioButton::OnPaint, this);
    Bind(wxEVT_KILL_FOCUS, &RadioButton::OnKillFocus, this);
    Bind(wxEVT_LEFT_DOWN, &RadioButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &RadioButton::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &RadioButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &RadioButton::OnKeyUp, this);
    const bool first = StartsGroup();
    SetValue(first);
    // The control value starts as "true" for a group's first button and "false" for the others.
    SetControlValueString(id, first ? "true" : "false");
}

bool RadioButton::StartsGroup() const { return (GetWindowStyleFlag() & kGroupStart) != 0; }

void RadioButton::SendEvent() {
    // The event carries 1 when selected and 0 when not.
    QueueToParent(EVT_TYPE_RADIO_SELECT, m_value ? 1 : 0);
    Refresh();
}

void RadioButton::SetValue(bool value) {
    m_value = value;
    // Only selecting clears the group. Clearing one button leaves the group with none selected.
    if (value) ClearGroup();
    Refresh();
}

void RadioButton::ClearGroup() {
    wxWindow* parent = GetParent();
    if (!parent) return;
    const wxWindowList& siblings = parent->GetChildren();
    wxWindowList::compatibility_iterator self = siblings.Find(this);
    if (!self) return;
    // The backward walk clears buttons up to and including the group's start, and stops at a
    // sibling that is not a radio button. For example, with siblings A(group) B C D(group),
    // selecting C clears B and A, and the forward walk stops at D.
    if (!StartsGroup())
        for (auto node = self->GetPrevious(); node; node = node->GetPrevious()) {
            RadioButton* radio = AsRadio(node->GetData());
            if (!radio) break;
            if (radio->m_value) {
                radio->m_value = false;
                radio->Refresh();
            }
            if (radio->StartsGroup()) break;
        }
    for (auto node = self->GetNext(); node; node = node->GetNext()) {
        RadioButton* radio = AsRadio(node->GetData());
        if (!radio || radio->StartsGroup()) break;
        if (radio->m_value) {
            radio->m_value = false;
            radio->Refresh();
        }
    }
}

bool RadioButton::Enable(bool enable) {
    // The label window follows the button's enabled state.
    GetLabelWindow()->Enable(enable);
    Refresh(true);
    return wxControl::Enable(enable);
}

void RadioButton::DrawDot(wxDC& dc, const wxBrush& brush, const wxPen& pen) {
    // The dot is centred in the ring drawn at 5. For example, a box size of 13 gives r=5, a centre
    // at 10, and a 4x4 dot at (8, 8).
    const int r = GetBoxSize() / 2 - 1;
    const int c = r + 5;
    const int d = r / 2;
    dc.SetBrush(brush);
    dc.SetPen(pen);
    dc.DrawEllipse(c - d, c - d, 2 * d, 2 * d);
}

void RadioButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintCommon(dc);
    const int r = GetBoxSize() / 2 - 1;
    const wxColour dark = SystemColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour light = SystemColour(wxSYS_COLOUR_3DLIGHT);
    const wxColour inactive = SystemColour(wxSYS_COLOUR_INACTIVEBORDER);
    // The layers are drawn in this order: the dark ring offset to 4, the white face, the pressed
    // shading, the press dot or focus frame, the value dot, and the disabled cover.
    dc.SetBrush(wxBrush(dark));
    dc.SetPen(wxPen(dark, 2));
    dc.DrawEllipse(4, 4, 2 * r, 2 * r);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(light));
    dc.DrawEllipse(5, 5, 2 * r, 2 * r);
    if (m_downLook) {
        dc.SetBrush(wxBrush(light));
        dc.SetPen(wxPen(inactive));
        dc.DrawEllipse(5, 5, 2 * r, 2 * r);
    }
    if (m_pressed && m_inside) DrawDot(dc, wxBrush(light), wxPen(inactive));
    else PaintFocusFrame(dc);
    const wxColour text = SystemColour(wxSYS_COLOUR_BTNTEXT);
    if (m_value) DrawDot(dc, wxBrush(text), wxPen(text));
    if (!IsEnabled()) {
        dc.SetBrush(wxBrush(inactive));
        dc.SetPen(wxPen(inactive));
        dc.DrawEllipse(5, 5, 2 * r, 2 * r);
        if (m_value) DrawDot(dc, *wxGREY_BRUSH, *wxGREY_PEN);
    }
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

void RadioButton::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) CaptureMouse();
    m_pressed = true;
    m_inside = true;
    m_downLook = true;
    Refresh();
}

void RadioButton::OnLeftUp(wxMouseEvent&) {
    // The choice is read before ReleasePress, and the event is sent last, after the repaint. A
    // button that is already selected reports again.
    const bool select = m_pressed && m_inside;
    m_downLook = false;
    if (select) {
        SetValue(true);
        SetFocus();
    }
    ReleasePress();
    Refresh();
    if (select) SendEvent();
}

void RadioButton::OnKillFocus(wxFocusEvent& event) {
    ReleasePress();
    Refresh();
    event.Skip();
}

void RadioButton::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Alt, Enter and Tab go on to the default handling. Other keys except space are consumed.
    if (event.AltDown() || key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_TAB) {
        event.Skip();
        return;
    }
    if (key == WXK_SPACE) {
        m_pressed = true;
        m_inside = true;
        m_downLook = true;
        Refresh();
    }
}

void RadioButton::OnKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.AltDown() || key == WXK_TAB) {
        event.Skip();
        return;
    }
    // Releasing space selects and reports the button even if no key-down came first.
    if (key == WXK_SPACE) {
        SetValue(true);
        m_pressed = false;
        m_inside = false;
        m_downLook = false;
        Refresh();
        SendEvent();
    }
}
