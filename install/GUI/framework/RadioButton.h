// The framework's radio button: a circle it draws itself and an HTML
// caption; selecting one clears the others of its group of siblings, and the
// user's choice reaches the parent as the event RadioSelect.
#pragma once
#include "CheckableControl.h"

class RadioButton : public CheckableControl {
public:
    RadioButton(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position,
                const wxSize& size, long style, const wxValidator& validator, const wxString& name);

    // Queues RadioSelect with the value to the parent.
    void SendEvent() override;
    // True clears the other buttons of the group; no event.
    void SetValue(bool value) override;
    bool GetValue() const override { return m_value; }
    bool Enable(bool enable = true) override;
    bool StartsGroup() const;

protected:
    // The circle of 2r at 4 (r = b/2 - 1) with its two-pixel outline.
    std::pair<int, int> BoxColumns() const override { return {3, 2 * (GetBoxSize() / 2 - 1) + 4}; }

private:
    void ClearGroup();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void DrawDot(wxDC& dc, const wxBrush& brush, const wxPen& pen);

    bool m_value = false;

    wxDECLARE_CLASS(RadioButton);
};
