// A plain read-only text, for languages that need complex script support.
#pragma once
#include <wx/textctrl.h>

class StandardText : public wxTextCtrl {
public:
    StandardText(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& position, const wxSize& size,
                 long style);

private:
    wxDECLARE_CLASS(StandardText);
};
