/*
 * Script-level operations on controls found by registered name: set a value, count, clear, remove
 * or add items, and cap an edit box's length. Each one dispatches on the window's run-time type,
 * either toolkit classes by dynamic_cast or framework classes by IsKindOfClass and then their
 * interface. Most keep the registry's value string in step with what the control shows. List
 * changes go through the control's BoxData, and Refill then rebuilds the control from the source.
 */
#include "ControlOperations.h"

#include <cstdlib>

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "ChildWindow.h"
#include "ControlData.h"
#include "ControlInterfaces.h"
#include "ControlRegistry.h"
#include "EditBox.h"
#include "GuiEvents.h"
#include "NlsFile.h"
#include "TextWindow.h"

namespace {

// Only "1" and "0" are mapped; anything else passes unchanged, so "yes" is later treated as a
// label.
CStdString Normalised(const CStdString& value) {
    if (value.EqualsNoCase("1")) return "true";
    if (value.EqualsNoCase("0")) return "false";
    return value;
}

bool IsTrue(const CStdString& v) { return v.EqualsNoCase("true"); }
bool IsFalse(const CStdString& v) { return v.EqualsNoCase("false"); }

void SetLabelOf(wxWindow* w, const CStdString& value) {
    // An empty resolved text keeps the current label, and windows without CheckControl are
    // ignored.
    const CStdString label = ResolveText(value);
    if (label.empty()) return;
    if (auto* check = dynamic_cast<CheckControl*>(w)) check->SetLabelText(label);
}

void SetRadio(int id, const CStdString& value) {
    // Setting false turns on the group's first button rather than clearing id. For example,
    // setting button 5 false in group {3,4,5} turns on 3. Every member's registry value is
    // rewritten, so exactly one reads "true". An empty group changes nothing.
    const std::vector<int> group = RadioGroupIds(id);
    if (group.empty()) return;
    const int on = IsFalse(value) ? group.front() : id;
    for (int i : group) {
        auto* radio = dynamic_cast<CheckControl*>(GetControlWindow(i));
        if (radio) radio->SetChecked(i == on);
        SetControlValueString(i, i == on ? "true" : "false");
    }
}

BoxData* SourceOf(wxWindow* w) {
    auto* box = dynamic_cast<BoxControl*>(w);
    return box ? box->GetBoxData() : nullptr;
}

}  // namespace

void SetControlValue(const CStdString& name, const CStdString& value) {
    const int id = FindControlId(name);
    wxWindow* w = GetControlWindow(id);
    if (!w) return;
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        // The registry records the value even when no entry matched.
        const int at = combo->FindString(value.ToWxString());
        combo->SetSelection(at);
        SetControlValueString(id, value);
    } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        // The search runs from the start and needs an exact label. With no match the selection is
        // unchanged, but the value is still recorded.
        const long row = list->FindItem(-1, value.ToWxString());
        if (row != -1) {
            list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list->EnsureVisible(row);
        }
        SetControlValueString(id, value);
    } else if (IsKindOfClass(w, "CheckBox")) {
        // "1"/"true" checks the box and "0"/"false" clears it. Any other value becomes the label
        // and leaves the registry value as it was.
        const CStdString v = Normalised(value);
        if (IsTrue(v) || IsFalse(v)) {
            if (auto* box = dynamic_cast<CheckControl*>(w)) box->SetChecked(IsTrue(v));
            SetControlValueString(id, v);
        } else {
            SetLabelOf(w, value);
        }
    } else if (IsKindOfClass(w, "RadioButton")) {
        const CStdString v = Normalised(value);
        if (IsTrue(v) || IsFalse(v)) SetRadio(id, v);
        else SetLabelOf(w, value);
    } else if (auto* edit = dynamic_cast<EditBox*>(w)) {
        // Here and below, the registry stores the resolved text, not the raw value.
        const CStdString resolved = ResolveText(value);
        edit->SetText(resolved);
        SetControlValueString(id, resolved);
    } else if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        const CStdString resolved = ResolveText(value);
        text->SetValue(resolved.ToWxString());
        SetControlValueString(id, resolved);
    } else if (auto* html = dynamic_cast<TextWindow*>(w)) {
        const CStdString resolved = ResolveText(value);
        html->SetText(resolved, CStdString());
        SetControlValueString(id, resolved);
    } else if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
        const CStdString resolved = ResolveText(value);
        box->SetLabel(resolved.ToWxString());
        SetControlValueString(id, resolved);
    } else if (IsKindOfClass(w, "BitmapListBox")) {
        if (auto* bitmaps = dynamic_cast<BitmapListControl*>(w))
            if (!bitmaps->SelectItem(value) && !bitmaps->SelectItem("en")) bitmaps->SelectFirst();
    }
}

int GetControlItemCount(const CStdString& name) {
    wxWindow* w = FindControlWindow(name);
    if (!w) return 0;
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) return static_cast<int>(combo->GetCount());
    if (auto* list = dynamic_cast<wxListCtrl*>(w)) return list->GetItemCount();
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(w)) return static_cast<int>(tree->GetCount());
    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return text->GetLineLength(0);
    if (IsKindOfClass(w, "GridControl"))
        if (auto* grid = dynamic_cast<GridRowsControl*>(w)) return grid->GetRowCount();
    return 0;
}

void ClearControlItems(const CStdString& name) {
    wxWindow* w = FindControlWindow(name);
    if (!w) return;
    if (IsKindOfClass(w, "ComboBox") && dynamic_cast<wxComboBox*>(w)) {
        // The source is cleared first. If that is refused during a fill, the control is still
        // emptied.
        if (BoxData* data = SourceOf(w)) data->Clear();
        dynamic_cast<wxComboBox*>(w)->Clear();
    } else if (IsKindOfClass(w, "ListBox") && dynamic_cast<wxListCtrl*>(w)) {
        if (BoxData* data = SourceOf(w)) data->Clear();
        dynamic_cast<wxListCtrl*>(w)->DeleteAllItems();
    }
}

void RemoveListBoxItem(const CStdString& name, const CStdString& row, bool refill) {
    wxWindow* w = FindControlWindow(name);
    auto* list = dynamic_cast<wxListCtrl*>(w);
    if (!list || !IsKindOfClass(w, "ListBox")) return;
    // A row that the list does not show changes nothing.
    if (list->FindItem(-1, row.ToWxString()) == -1) return;
    BoxData* data = SourceOf(w);
    if (!data) return;
    // Rows may be sorted: the source's item whose text is the row goes, not
    // the item at the row's index.
    wxArrayString items = data->GetItems();
    // Only the first item whose display part before "|" equals the row is removed.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].BeforeFirst('|') == row.ToWxString()) {
            items.RemoveAt(i);
            break;
        }
    data->SetItems(items);
    // The first row is selected, and Refill then rebuilds the list from the updated items.
    if (list->GetItemCount() > 0) list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (auto* box = dynamic_cast<BoxControl*>(w)) box->Refill(refill);
}

void SetEditBoxMaxSize(const CStdString& name, const CStdString& length) {
    // Non-numeric text gives 0. Values of 0 or less are ignored, so "abc" leaves the limit as it
    // was.
    const long n = std::strtol(length.c_str(), nullptr, 10);
    if (auto* edit = dynamic_cast<EditBox*>(FindControlWindow(name)))
        if (n > 0) edit->SetMaxLength(static_cast<unsigned long>(n));
}

void AddControlValue(const CStdString& name, const CStdString& value, bool refill) {
    wxWindow* w = FindControlWindow(name);
    if (!w) return;
    // Grid rows are added directly; kinds other than grid, combo and list are ignored.
    if (IsKindOfClass(w, "GridControl")) {
        if (auto* grid = dynamic_cast<GridRowsControl*>(w)) grid->AddRow(value);
        return;
    }
    if (!IsKindOfClass(w, "ComboBox") && !IsKindOfClass(w, "ListBox")) return;
    BoxData* data = SourceOf(w);
    if (!data) return;
    // The AddItem call may be refused during a fill, but Refill runs anyway.
    data->AddItem(value);
    if (auto* box = dynamic_cast<BoxControl*>(w)) box->Refill(refill);
}
