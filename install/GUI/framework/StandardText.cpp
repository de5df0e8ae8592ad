/*
 * A toolkit text control registered as StandardText, created with the default validator and the
 * window name "text".
 */
#include "StandardText.h"

wxIMPLEMENT_CLASS(StandardText, wxTextCtrl);

StandardText::StandardText(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& position,
                           const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, position, size, style, wxDefaultValidator, "text") {}
