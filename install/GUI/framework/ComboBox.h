// The drop-down choice box over a list source: it shows the display part of
// each entry (up to its first "|") and keeps the whole entry beside it.
#pragma once
#include <map>
#include <memory>

#include <wx/combobox.h>

#include "CStdString.h"
#include "ControlInterfaces.h"

class ControlData;

class ComboBox : public wxComboBox, public BoxControl {
public:
    ComboBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
             long style, const wxValidator& validator = wxDefaultValidator);
    ~ComboBox() override;

    void BindData(ControlData* data);
    // Fills the source on this thread, also a slow one.
    void Fill();
    void ClearValues();
    // The whole source entry of the box's entry n; empty when none.
    CStdString GetEntryValue(int n) const;

    BoxData* GetBoxData() override { return m_source; }
    void Refill(bool) override { Fill(); }

private:
    BoxData* m_source = nullptr;
    std::map<int, std::unique_ptr<CStdString>> m_values;

    wxDECLARE_CLASS(ComboBox);
};
