// The framework's check box: a box it draws itself and an HTML caption; each
// change reaches the parent as the event CheckboxCheck.
#pragma once
#include "CheckableControl.h"

class CheckBox : public CheckableControl {
public:
    CheckBox(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position, const wxSize& size,
             long style, const wxValidator& validator, const wxString& name);

    // Queues CheckboxCheck with the value to the parent.
    void SendEvent() override;
    void SetValue(bool value) override;
    bool GetValue() const override { return m_value; }
    bool Enable(bool enable = true) override;

protected:
    // The box's dark frame; the white edge of its raised look lies beyond
    // it, on the outer side of a mirrored box.
    std::pair<int, int> BoxColumns() const override { return {1, GetBoxSize() - 1}; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void DrawCheckMark(wxDC& dc, const wxPen& pen);

    bool m_value = false;

    wxDECLARE_CLASS(CheckBox);
};
