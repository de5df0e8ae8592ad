// What the framework's check box and radio button share: the box drawn by
// the control itself, the caption in a child HTML label that a click passes
// through, and the pressed and inside states of mouse and space bar.
#pragma once
#include <utility>

#include <wx/control.h>

#include "CStdString.h"
#include "ControlInterfaces.h"
#include "ExtButton.h"

class TextWindow;
class wxDC;

class CheckableControl : public wxControl, public CheckControl {
public:
    ~CheckableControl() override;

    virtual void SendEvent() = 0;
    virtual void SetValue(bool value) = 0;
    virtual bool GetValue() const = 0;
    virtual void SetLabelText(const CStdString& label) override;

    bool IsChecked() const override { return GetValue(); }
    void SetChecked(bool on) override { SetValue(on); }

    TextWindow* GetLabelWindow() const { return m_label; }
    CStdString GetLabelCaption() const { return m_caption; }
    bool IsPressed() const { return m_pressed; }
    bool IsInside() const { return m_inside; }
    bool HasDownLook() const { return m_downLook; }
    wxPoint GetLabelPosition() const { return m_labelPosition; }
    int GetBoxSize() const { return m_boxSize; }
    // A right-to-left layout mirrors the control by hand: the box at the
    // right end, the caption to its left. The toolkit's own direction stays
    // left to right, as it would move the caption window a second time.
    void SetLayoutDirection(wxLayoutDirection direction) override;
    bool IsMirrored() const { return m_mirrored; }

    // The character height of the system's GUI font on the screen, measured
    // once per process.
    static int SystemBoxSize();

protected:
    CheckableControl() = default;
    void Make(wxWindow* parent, wxWindowID id, const CStdString& label, const wxPoint& position, const wxSize& size,
              long style, const wxValidator& validator, const wxString& name);
    wxSize DoGetBestSize() const override;
    wxBorder GetDefaultBorder() const override;
    // The first and last column that the box's drawing covers, counted from
    // the control's left edge as a left-to-right control draws it.
    virtual std::pair<int, int> BoxColumns() const = 0;

    // Clears the area and shows the caption again; a mirrored control then
    // draws its box from the right end (the box is drawn at the same
    // coordinates either way). The dotted focus frame around the caption.
    void PaintCommon(wxDC& dc);
    void PaintFocusFrame(wxDC& dc);
    bool HasKeyboardFocus() const { return FindFocus() == this; }
    // Takes the mouse back from a press; true when it was captured.
    bool ReleasePress();
    void QueueToParent(wxEventType type, int value);

    bool m_pressed = false;
    bool m_inside = false;
    bool m_downLook = false;

private:
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnFocusChange(wxFocusEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void PlaceLabel();
    // Where the box's drawing starts: 0, or the offset that leaves it as far
    // from the right end of a mirrored control as it is from the left end of
    // a control that is not.
    int BoxOffset() const;

    ExtButton::RedirectHandler* m_redirect = nullptr;
    wxPoint m_labelPosition;
    TextWindow* m_label = nullptr;
    CStdString m_caption;
    wxString m_shownPage;
    int m_boxSize = 0;
    bool m_noLabel = true;
    bool m_mirrored = false;
};
