/*
 * Fills a drop-down box from its BoxData source. Each source entry is copied into a heap string
 * that m_values owns and that is attached as the entry's client data, while the visible text is
 * the part before the first "|". Fill clears the box, lets the source fill itself, rebuilds the
 * entries and selects the first one, storing that entry's text in the control registry under the
 * box's id.
 */
#include "ComboBox.h"

#include "ControlData.h"
#include "ControlRegistry.h"

wxIMPLEMENT_CLASS(ComboBox, wxComboBox);

ComboBox::ComboBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
                   long style, const wxValidator& validator)
    : wxComboBox(parent, id, wxString(), position, size, 0, nullptr, style, validator, "ComboBox") {
    BindData(data);
}

ComboBox::~ComboBox() {
    // The entries point at the texts: they go first.
    wxComboBox::Clear();
    ClearValues();
}

void ComboBox::BindData(ControlData* data) {
    // The cast gives null when the data is not a BoxData, and Fill then leaves the box empty.
    m_source = dynamic_cast<BoxData*>(data);
    Fill();
}

void ComboBox::ClearValues() { m_values.clear(); }

void ComboBox::Fill() {
    wxComboBox::Clear();
    if (!m_source) return;
    ClearValues();
    m_source->Fill();
    const wxArrayString items = m_source->GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        auto value = std::make_unique<CStdString>(CStdString::FromWxString(items[i]));
        // For an entry "Name|x" the box shows "Name", while GetEntryValue still returns "Name|x".
        const int at = Append(items[i].BeforeFirst('|'), static_cast<void*>(value.get()));
        (void)at;
        m_values[static_cast<int>(i)] = std::move(value);
    }
    if (!items.empty()) {
        SetSelection(0);
        // The registry gets the shown text of entry 0, that is, the part before "|".
        SetControlValueString(GetId(), CStdString::FromWxString(GetString(0)));
    }
}

CStdString ComboBox::GetEntryValue(int n) const {
    // A negative or too-large n gives an empty string instead of reading client data.
    if (n < 0 || n >= static_cast<int>(GetCount())) return CStdString();
    const auto* value = static_cast<const CStdString*>(GetClientData(static_cast<unsigned>(n)));
    return value ? *value : CStdString();
}
