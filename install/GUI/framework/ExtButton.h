// The framework's push button: its own face and three-dimensional border in
// four colours, the caption in a child HTML label, captions and pictures by
// state, and the look of the window's default button.
#pragma once
#include <wx/bitmap.h>
#include <wx/control.h>

#include "CStdString.h"
#include "ControlInterfaces.h"

class ButtonData;
class ControlData;
class TextWindow;

class ExtButton : public wxControl, public DefaultButtonControl {
public:
    // Sits on a control's label window: a click on the caption is a click on
    // the control; everything else stays with the label.
    class RedirectHandler : public wxEvtHandler {
    public:
        explicit RedirectHandler(wxWindow* owner);

    private:
        void OnMouse(wxMouseEvent& event);
        wxWindow* m_owner;
    };

    ExtButton(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
              long style);
    ~ExtButton() override;

    void SetFonts(const CStdString& normalFace, const CStdString& fixedFace);
    bool Show(bool show = true) override;
    bool Enable(bool enable = true) override;
    // The action of a click: the button-click command to the parent, at once.
    void Click() override;
    void SetDefault(bool isDefault);
    void ShowAsDefault(bool isDefault) override { SetDefault(isDefault); }

    bool IsDefaultLook() const { return m_isDefault; }
    bool IsPressed() const { return m_pressed; }
    bool IsInside() const { return m_inside; }
    TextWindow* GetLabelWindow() const { return m_label; }
    ButtonData* GetButtonData() const { return m_data; }
    // The state that chooses the caption: 4 disabled, else 1 focused plus 2
    // pressed with the pointer inside.
    int GetCaptionState() const;
    // The caption last given to the label.
    CStdString GetShownCaption() const { return m_shownCaption; }

protected:
    void OnPaint(wxPaintEvent& event);
    wxBorder GetDefaultBorder() const override;

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void ShowCaption(const CStdString& caption);
    void ShowPicture(const wxBitmap& picture);
    bool HasKeyboardFocus() const;

    RedirectHandler* m_redirect = nullptr;
    wxPoint m_textOffset{4, 4};
    wxPoint m_pressedTextOffset{5, 5};
    TextWindow* m_label = nullptr;
    ButtonData* m_data = nullptr;
    bool m_pressed = false;
    bool m_inside = false;
    bool m_mouseOverFocus = false;
    bool m_defaultCandidate = false;
    bool m_isDefault = false;
    wxBitmap m_up, m_down, m_disabled, m_focus;
    bool m_focusDotOnly = false;
    CStdString m_shownCaption;
    const wxBitmap* m_shownPicture = nullptr;
    bool m_captionShown = false;

    wxDECLARE_CLASS(ExtButton);
};
