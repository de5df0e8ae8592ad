// An empty, disabled window that holds a popup menu built from its list
// source ("value|label" entries; an empty value is a separator). Choosing
// an entry records its value for the control and tells the window.
#pragma once
#include <map>

#include <wx/menu.h>
#include <wx/window.h>

#include "CStdString.h"

class BoxData;
class ControlData;

class DropdownMenu : public wxWindow {
public:
    static constexpr int kFirstMenuId = 400;

    DropdownMenu(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
                 long style);
    ~DropdownMenu() override;

    virtual void OnMenuClick(wxCommandEvent& event);
    virtual void ShowMenu();
    wxMenu* GetMenu() const { return m_menu; }

private:
    void BindData(ControlData* data);
    void Fill(wxMenu* menu);
    void BuildMenu(wxMenu* menu);

    wxMenu* m_menu = nullptr;
    int m_popupX, m_popupY;
    BoxData* m_source = nullptr;
    std::map<int, CStdString> m_values;

    wxDECLARE_CLASS(DropdownMenu);
};
