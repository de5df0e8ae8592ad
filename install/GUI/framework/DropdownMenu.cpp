/*
 * Builds a popup menu once, from the list source at construction, and keeps the value behind each
 * menu id. Choosing an entry stores that value as the control's registry value and posts a
 * menu-click event to the parent window.
 */
#include "DropdownMenu.h"

#include "ControlData.h"
#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "Tokenizer.h"

wxIMPLEMENT_CLASS(DropdownMenu, wxWindow);

DropdownMenu::DropdownMenu(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position,
                           const wxSize& size, long style)
    : wxWindow(parent, id, position, size, style, "Window"), m_popupX(position.x), m_popupY(position.y) {
    Disable();
    m_menu = new wxMenu;
    BindData(data);
}

DropdownMenu::~DropdownMenu() {
    // The menu is never attached to a window, so the control deletes it itself.
    delete m_menu;
    m_values.clear();
}

void DropdownMenu::BindData(ControlData* data) {
    // A source that is not a BoxData leaves m_source null and the menu empty.
    m_source = dynamic_cast<BoxData*>(data);
    Fill(m_menu);
}

void DropdownMenu::Fill(wxMenu* menu) {
    if (!m_source) return;
    m_source->Fill();
    BuildMenu(menu);
}

void DropdownMenu::BuildMenu(wxMenu* menu) {
    // Separators take no id: "a|Apply", "|", "b|Back" give ids 400 and 401.
    int next = kFirstMenuId;
    for (const wxString& item : m_source->GetItems()) {
        Tokenizer fields(CStdString::FromWxString(item).c_str(), '|', Tokenizer::Quoted);
        CStdString value, label;
        fields.NextToken(value);
        fields.NextToken(label);
        if (value.empty()) {
            menu->AppendSeparator();
            continue;
        }
        const int id = next++;
        // The toolkit refuses an empty text on an entry of its own id: a
        // blank shows the same.
        menu->Append(id, label.empty() ? wxString(" ") : label.ToWxString(), wxString(), wxITEM_NORMAL);
        m_values[id] = value;
        menu->Bind(wxEVT_MENU, &DropdownMenu::OnMenuClick, this, id);
    }
}

void DropdownMenu::ShowMenu() { PopupMenu(m_menu, m_popupX, m_popupY); }

void DropdownMenu::OnMenuClick(wxCommandEvent& event) {
    const CStdString value = m_values[event.GetId()];
    SetControlValueString(GetId(), value);
    wxCommandEvent click(EVT_TYPE_MENU_CLICK, GetId());
    click.SetEventObject(this);
    // The event is posted rather than sent, so the parent handles the click after this handler
    // returns.
    if (GetParent()) wxPostEvent(GetParent(), click);
}
