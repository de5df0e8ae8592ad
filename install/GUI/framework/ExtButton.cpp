/*
 * A push button drawn by the control itself, with a borderless child TextWindow that shows the
 * caption or picture chosen by the button's state. Settings come from the ButtonData given at
 * construction, or from one shared default. Mouse and key handlers keep two flags, m_pressed and
 * m_inside, and a press that ends inside sends a button command to the parent through Click. Show
 * and SetDefault work with the control registry so that only one visible button carries the
 * default-button look.
 */
#include "ExtButton.h"

#include <wx/dcclient.h>

#include "ControlData.h"
#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "ScreenScaling.h"
#include "TemplateParseScope.h"
#include "TextWindow.h"
#include "WindowsImage.h"

wxIMPLEMENT_CLASS(ExtButton, wxWindow);

namespace {

// Buttons without data of their own: framed, no flags, no captions.
ButtonData* DefaultButtonData() {
    // Made once and never deleted; every button without ButtonData of its own points at this same
    // object.
    static ButtonData* data = new ButtonData;
    return data;
}

wxColour OrSystem(const wxColour& colour, int index) {
    // A colour left unset in the template (not IsOk) falls back to the system colour of the given
    // index.
    return colour.IsOk() ? colour : SystemColour(index);
}

}  // namespace

ExtButton::RedirectHandler::RedirectHandler(wxWindow* owner) : m_owner(owner) {
    Bind(wxEVT_LEFT_DOWN, &RedirectHandler::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &RedirectHandler::OnMouse, this);
}

// Left-button events on the label are moved into owner coordinates by way of the screen. For
// example, with the label at (4,4) in the owner, a click at (10,3) in the label becomes (14,7).
// The event is not skipped, so the label's own handlers never see these clicks.
void ExtButton::RedirectHandler::OnMouse(wxMouseEvent& event) {
    // In the owner's coordinates, as if the owner had been clicked there.
    wxMouseEvent copy(event);
    wxWindow* label = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (label) {
        const wxPoint at = m_owner->ScreenToClient(label->ClientToScreen(event.GetPosition()));
        copy.m_x = at.x;
        copy.m_y = at.y;
    }
    copy.SetEventObject(m_owner);
    copy.SetId(m_owner->GetId());
    m_owner->GetEventHandler()->ProcessEvent(copy);
}

ExtButton::ExtButton(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position,
                     const wxSize& size, long style) {
    Create(parent, id, position, size, style, wxDefaultValidator, "control");
    // The cast yields null both for null data and for data of another kind; either case uses the
    // shared default.
    m_data = dynamic_cast<ButtonData*>(data);
    if (!m_data) m_data = DefaultButtonData();

    const wxSize client = GetClientSize();
    wxPoint labelAt(0, 0);
    wxSize labelSize(client.x - 1, client.y - 1);
    // A simple button insets its label at m_textOffset and makes it 10 smaller each way: an 80x24
    // client gives a 70x14 label at (4,4). The std::max below keeps tiny buttons from getting a
    // negative size.
    if (m_data->simple) {
        labelAt = m_textOffset;
        labelSize = wxSize(client.x - 10, client.y - 10);
    }
    if (m_data->isDefault) {
        // m_defaultCandidate records the registration so that the destructor can undo it.
        RegisterButton(this);
        m_defaultCandidate = true;
    }
    m_mouseOverFocus = m_data->mouseOverFocus;
    m_focusDotOnly = m_data->focusDotOnly;
    SetBackgroundColour(OrSystem(m_data->faceColour, 15));

    m_label = new TextWindow(this, wxID_ANY, labelAt, wxSize(std::max(labelSize.x, 0), std::max(labelSize.y, 0)),
                             wxHW_SCROLLBAR_NEVER);
    m_label->DisableFocusFromKeyboard();
    m_label->SetBorders(0);
    m_redirect = new RedirectHandler(this);
    // Pushed onto the label's handler chain, so that presses on the caption reach the handlers
    // bound below.
    m_label->PushEventHandler(m_redirect);
    ShowCaption(m_data->GetCaption(CaptionNormal));

    CStdString up, down, disabled, focus;
    m_data->GetImages(up, down, disabled, focus);
    // Painting checks IsOk on each bitmap, so an image that yields no valid bitmap is passed over.
    m_up = LoadWindowsBitmap(up, wxBITMAP_TYPE_BMP);
    m_down = LoadWindowsBitmap(down, wxBITMAP_TYPE_BMP);
    m_disabled = LoadWindowsBitmap(disabled, wxBITMAP_TYPE_BMP);
    m_focus = LoadWindowsBitmap(focus, wxBITMAP_TYPE_BMP);

    m_label->SetFocusRect(wxRect(m_data->focusX, m_data->focusY, m_data->focusWidth, m_data->focusHeight));
    m_label->SetTextPosition(wxPoint(m_data->textX, m_data->textY));
    m_label->Show();

    Bind(wxEVT_PAINT, &ExtButton::OnPaint, this);
    Bind(wxEVT_SET_FOCUS, &ExtButton::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &ExtButton::OnKillFocus, this);
    Bind(wxEVT_LEFT_DOWN, &ExtButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ExtButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ExtButton::OnCaptureLost, this);
    Bind(wxEVT_ENTER_WINDOW, &ExtButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &ExtButton::OnLeave, this);
    Bind(wxEVT_KEY_DOWN, &ExtButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &ExtButton::OnKeyUp, this);
}

ExtButton::~ExtButton() {
    if (HasCapture()) ReleaseMouse();
    // The handler is popped from the label's chain before it is deleted, because the label
    // outlives this destructor body.
    m_label->RemoveEventHandler(m_redirect);
    delete m_redirect;
    if (m_defaultCandidate) UnregisterButton(this);
}

wxBorder ExtButton::GetDefaultBorder() const { return wxBORDER_NONE; }

void ExtButton::ShowCaption(const CStdString& caption) {
    // A new page clears the picture: only a changed caption is set again.
    if (m_captionShown && caption == m_shownCaption) return;
    m_shownCaption = caption;
    m_captionShown = true;
    // Simple buttons take plain text; the others take the caption as an HTML page.
    if (m_data->simple) m_label->SetText(caption, CStdString());
    else m_label->SetPage(caption.ToWxString());
}

void ExtButton::ShowPicture(const wxBitmap& picture) {
    if (!picture.IsOk()) return;
    // Pictures are compared by address, and the address is always one of the four member bitmaps,
    // so a switch from m_up to m_down is a change.
    if (m_label->HasPicture() && m_shownPicture == &picture) return;
    m_shownPicture = &picture;
    m_label->SetPicture(picture);
}

void ExtButton::SetFonts(const CStdString& normalFace, const CStdString& fixedFace) {
    m_label->SetStandardFonts(-1, normalFace.ToWxString(), fixedFace.ToWxString());
    m_captionShown = false;
    ShowCaption(m_data->GetCaption(GetCaptionState()));
}

bool ExtButton::HasKeyboardFocus() const { return FindFocus() == this; }

int ExtButton::GetCaptionState() const {
    if (!IsEnabled()) return CaptionDisabled;
    // A focused button pressed with the pointer inside gives 3. Pressed with the pointer dragged
    // outside gives only 1, and unfocused and unpressed gives 0.
    return (HasKeyboardFocus() ? 1 : 0) + (m_pressed && m_inside ? 2 : 0);
}

void ExtButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const CStdString caption = m_data->GetCaption(GetCaptionState());
    // Buttons that are not simple draw no face or border; the label covers them, so only the
    // caption is brought up to date.
    if (!m_data->simple) {
        ShowCaption(caption);
        return;
    }
    const wxColour face = OrSystem(m_data->faceColour, 15);
    const wxColour focusColour = OrSystem(m_data->focusColour, 21);
    const wxColour shadow = OrSystem(m_data->shadowColour, 16);
    const wxColour outline = OrSystem(m_data->outlineColour, 20);
    // The colours are compared first, so a paint with an unchanged face colour does not reset the
    // label's background.
    if (m_label->GetBackgroundColour() != face) m_label->SetBackgroundColour(face);
    ShowCaption(caption);

    const wxSize client = GetClientSize();
    const int W = client.x, H = client.y;
    const bool focused = HasKeyboardFocus();
    const bool enabled = IsEnabled();
    dc.SetBrush(wxBrush(face));
    dc.SetPen(wxPen(face));
    // With focusDotOnly the face also covers the right and bottom edge pixels, because no border
    // is drawn there.
    if (m_focusDotOnly) dc.DrawRectangle(0, 0, W + 1, H + 1);
    else dc.DrawRectangle(0, 0, W - 1, H - 1);

    const wxPen focusPen(focusColour), shadowPen(shadow), outlinePen(outline);
    const auto line = [&dc](const wxPen& pen, int x1, int y1, int x2, int y2) {
        dc.SetPen(pen);
        dc.DrawLine(x1, y1, x2, y2);
    };
    const auto outer = [&](const wxPen& pen) {
        line(pen, 0, 0, W - 1, 0);
        line(pen, 0, 0, 0, H - 1);
        line(pen, 0, H - 1, W - 1, H - 1);
        line(pen, W - 1, 0, W - 1, H);
    };
    const auto upPicture = [&]() -> const wxBitmap& {
        if (!enabled && m_disabled.IsOk()) return m_disabled;
        if (focused && m_focus.IsOk()) return m_focus;
        return m_up;
    };
    // There are three looks: sunken when pressed inside, with the label moved to
    // m_pressedTextOffset one pixel down and right; plain raised when neither focused nor default;
    // raised with an extra outer frame when focused or default. For H=24 the plain look's bottom
    // lines fall at y=23 and y=22, and the framed look's at y=23, 22 and 21.
    if (!m_focusDotOnly) {
        if (m_pressed && m_inside) {
            ShowPicture(m_down);
            MoveWindowTo(m_label, m_pressedTextOffset, wxSIZE_USE_EXISTING);
            outer(focusPen);
            line(shadowPen, 1, 1, W - 2, 1);
            line(shadowPen, 1, 1, 1, H - 2);
            line(shadowPen, 1, H - 2, W - 2, H - 2);
            line(shadowPen, W - 2, 1, W - 2, H - 1);
        } else if (!focused && !m_isDefault) {
            ShowPicture(!enabled && m_disabled.IsOk() ? m_disabled : m_up);
            MoveWindowTo(m_label, m_textOffset, wxSIZE_USE_EXISTING);
            line(outlinePen, 0, 0, W - 1, 0);
            line(outlinePen, 0, 0, 0, H - 1);
            line(shadowPen, 1, H - 2, W - 2, H - 2);
            line(shadowPen, W - 2, 1, W - 2, H - 1);
            line(focusPen, 0, H - 1, W - 1, H - 1);
            line(focusPen, W - 1, 0, W - 1, H);
        } else {
            ShowPicture(upPicture());
            MoveWindowTo(m_label, m_textOffset, wxSIZE_USE_EXISTING);
            outer(focusPen);
            line(outlinePen, 1, 1, W - 2, 1);
            line(outlinePen, 1, 1, 1, H - 2);
            line(shadowPen, 2, H - 3, W - 3, H - 3);
            line(shadowPen, W - 3, 2, W - 3, H - 2);
            line(focusPen, 1, H - 2, W - 2, H - 2);
            line(focusPen, W - 2, 1, W - 2, H - 1);
        }
    }
    if (focused) {
        dc.SetPen(wxPen(focusColour, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // For an 80x24 button the dotted rectangle starts at (3,3) and is 73x17.
        dc.DrawRectangle(3, 3, W - 7, H - 7);
    }
}

void ExtButton::SetDefault(bool isDefault) {
    // The button repaints only when its default look actually changes.
    if (m_isDefault == isDefault) return;
    m_isDefault = isDefault;
    Refresh();
}

bool ExtButton::Show(bool show) {
    wxWindow* before = FindDefaultButton();
    const bool changed = wxControl::Show(show);
    wxWindow* after = FindDefaultButton();
    // The button acts only when showing made it the registry's default, or when hiding it took the
    // default away.
    const bool go = (changed && show && after == this) || (!show && before == this);
    if (!go) return changed;
    wxWindow* focus = FindFocus();
    // The look stays as it is while an ExtButton holds the focus, unless a default exists under a
    // parent other than the focused button's.
    if (IsKindOfClass(focus, "ExtButton") && !(after && after->GetParent() != focus->GetParent())) return changed;
    SetDefault(show);
    auto* other = dynamic_cast<ExtButton*>(show ? before : after);
    // When shown, this button takes the look from the previous default; when hidden, it passes the
    // look to the new one.
    if (other && other != this) other->SetDefault(!show);
    return changed;
}

bool ExtButton::Enable(bool enable) {
    // The label is enabled or disabled with the button, and the repaint then picks the disabled
    // caption and picture.
    m_label->Enable(enable);
    Refresh(true);
    return wxControl::Enable(enable);
}

void ExtButton::Click() {
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    event.SetInt(1);
    // The command is handled by the parent's handler chain at once, before Click returns.
    parent->GetEventHandler()->ProcessEvent(event);
}

void ExtButton::OnSetFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

void ExtButton::OnKillFocus(wxFocusEvent& event) {
    // Losing the focus in the middle of a mouse press cancels the press, so that a later release
    // does not click.
    if (HasCapture()) {
        ReleaseMouse();
        m_pressed = false;
    }
    Refresh();
    event.Skip();
}

void ExtButton::OnLeftDown(wxMouseEvent&) {
    // The mouse is captured so that the release, and any leave or re-entry while the button is
    // held, still reach this button.
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    m_pressed = true;
    m_inside = true;
    Refresh();
}

void ExtButton::OnLeftUp(wxMouseEvent&) {
    // The click condition is read before the release clears m_pressed: a press dragged outside and
    // released there sends no click.
    const bool click = m_pressed && m_inside;
    if (HasCapture()) {
        ReleaseMouse();
        m_pressed = false;
    }
    Refresh();
    if (click) Click();
}

void ExtButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    m_inside = false;
    Refresh();
}

void ExtButton::OnEnter(wxMouseEvent& event) {
    // Re-entering while the button is held makes it look pressed again; otherwise the focus
    // follows the pointer only when mouseOverFocus is set.
    if (m_pressed) {
        m_inside = true;
        Refresh();
    } else if (m_mouseOverFocus) {
        SetFocus();
    }
    event.Skip();
}

void ExtButton::OnLeave(wxMouseEvent& event) {
    if (m_pressed) {
        m_inside = false;
        Refresh();
    }
    event.Skip();
}

void ExtButton::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The dialog keys go on to the window's navigation, which on the system
    // comes before the button sees them.
    if (event.AltDown() || key == WXK_TAB) {
        event.Skip();
        return;
    }
    // Enter clicks on key down. Space shows the pressed look and clicks on key up. All other keys
    // are handled and not passed on.
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        Click();
    } else if (key == WXK_SPACE) {
        m_pressed = true;
        m_inside = true;
        Refresh();
    }
}

void ExtButton::OnKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.AltDown() || key == WXK_TAB) {
        event.Skip();
        return;
    }
    if (key == WXK_SPACE) {
        // Any Space release clicks, even one whose key down this button did not see.
        m_pressed = false;
        m_inside = false;
        Refresh();
        Click();
    }
}
