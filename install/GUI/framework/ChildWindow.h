// The scrollable panel that shows one template window with its controls;
// each handled control event becomes the script section named after the
// window, the control and the event.
#pragma once
#include <vector>

#include <wx/scrolwin.h>

#include "CStdString.h"

class BaseApp;
class ControlData;
class wxBitmap;

class ChildWindow : public wxScrolledWindow {
public:
    ChildWindow(wxWindow* parent, ControlData* data, BaseApp* app, const wxPoint& position, int width, int height,
                long style);
    ~ChildWindow() override;

    bool Show(bool show = true) override;
    // Only when one of its controls takes the focus.
    bool AcceptsFocus() const override;
    void RunControlEvent(int controlId, const CStdString& eventName);
    CStdString GetWindowName() const { return m_windowName; }
    const std::vector<wxWindow*>& Controls() const { return m_controls; }

private:
    void OnFocus(wxFocusEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnListSelected(wxCommandEvent& event);
    void OnCombo(wxCommandEvent& event);
    void OnText(wxCommandEvent& event);
    void OnTreeSelection(wxCommandEvent& event);
    void OnMenuClick(wxCommandEvent& event);
    void OnTreeChecked(wxCommandEvent& event);
    void OnDataFinished(wxCommandEvent& event);
    void OnLinkClicked(wxCommandEvent& event);
    void OnImageListChange(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnRadioSelect(wxCommandEvent& event);
    void OnCheckboxCheck(wxCommandEvent& event);

    CStdString m_windowName;
    wxBitmap* m_background = nullptr;
    std::vector<wxWindow*> m_controls;

    wxDECLARE_CLASS(ChildWindow);
};

// The ids of the radio group of button n, first to last.
std::vector<int> RadioGroupIds(int id);
