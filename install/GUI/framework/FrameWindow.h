// The program's main frame: it holds the main window made from its template
// record and asks the application before it closes.
#pragma once
#include <wx/frame.h>

class BaseApp;
class ChildWindow;
class ControlTemplate;

class FrameWindow : public wxFrame {
public:
    FrameWindow(BaseApp* app, ControlTemplate* record, const wxString& title, const wxPoint& position,
                const wxSize& size, long style);
    ~FrameWindow() override;
    bool Show(bool show = true) override;
    wxWindow* GetMainWindow() const { return m_main; }
    ChildWindow* GetContainer() const { return m_container; }

private:
    void OnMenu(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    BaseApp* m_app;
    ChildWindow* m_container = nullptr;
    wxWindow* m_main = nullptr;
};
