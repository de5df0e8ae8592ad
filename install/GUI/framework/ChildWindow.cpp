/*
 * Hosts one template window's controls and runs its script sections in answer to their events. The
 * constructor takes colours, name and background from the window data, creates the controls of the
 * matching template set, then runs the init and enable sections. Each handler stores the control's
 * current value in the registry before RunControlEvent runs the event section, the pending script,
 * and, while the window is shown, the enable section again, so scripts read the new value. Toolkit
 * events are taken only from ids 100 to 999; the framework's own events come from any id.
 * g_lastFocused is shared by all child windows, so OnFocus runs only when focus reaches a
 * different control.
 */
#include "ChildWindow.h"

#include <wx/bitmap.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include "BaseApp.h"
#include "ControlData.h"
#include "ControlFactory.h"
#include "ControlInterfaces.h"
#include "ControlRegistry.h"
#include "EditBox.h"
#include "GuiEvents.h"
#include "ScriptHost.h"
#include "SplitterWindow.h"

wxIMPLEMENT_CLASS(ChildWindow, wxScrolledWindow);

namespace {

// Toolkit events are bound only for ids in this range.
const int kFirstId = 100;
const int kLastId = 999;
// Style bit marking a radio button as the first of its group.
const long kGroupStart = 4;

// The window that last received the focus, over every child window.
wxWindow* g_lastFocused = nullptr;

WindowData* DefaultWindowData() {
    // Used when the data is not WindowData; allocated once and never freed.
    static WindowData* data = new WindowData;
    return data;
}

bool IsRadio(int id) { return IsKindOfClass(GetControlWindow(id), "RadioButton"); }

}  // namespace

// Walks down to the group's first radio, stopping at a kGroupStart radio or before a non-radio,
// then up until the next group start or non-radio. E.g. radios 101 to 105 with group starts on 101
// and 104: id 102 gives 101, 102, 103. A non-radio id gives an empty list.
std::vector<int> RadioGroupIds(int id) {
    int first = id;
    for (int i = id; i >= kFirstId && IsRadio(i); --i) {
        first = i;
        if (GetControlWindow(i)->GetWindowStyleFlag() & kGroupStart) break;
    }
    std::vector<int> ids;
    const int last = GetLastControlId();
    for (int i = first; i <= last && IsRadio(i); ++i) {
        if (i != first && (GetControlWindow(i)->GetWindowStyleFlag() & kGroupStart)) break;
        ids.push_back(i);
    }
    return ids;
}

ChildWindow::ChildWindow(wxWindow* parent, ControlData* data, BaseApp* app, const wxPoint& position, int width,
                         int height, long style) {
    WindowData* windowData = dynamic_cast<WindowData*>(data);
    if (!windowData) windowData = DefaultWindowData();
    m_background = windowData->backgroundBitmap;
    wxSize size(width, height);
    // A default size with a usable background takes the bitmap's size.
    if (size == wxDefaultSize && m_background && m_background->IsOk())
        size = wxSize(m_background->GetWidth(), m_background->GetHeight());
    Create(parent, wxID_ANY, position, size, style, "panel");
    SetVirtualSize(size);
    SetScrollRate(10, 10);
    SetForegroundColour(windowData->textColour);
    SetBackgroundColour(windowData->backgroundColour);
    m_windowName = windowData->windowName;
    SetName(m_windowName.ToWxString());
    SetLabel(windowData->GetValue().ToWxString());

    Bind(wxEVT_SET_FOCUS, &ChildWindow::OnFocus, this);
    Bind(wxEVT_BUTTON, &ChildWindow::OnButton, this, kFirstId, kLastId);
    Bind(wxEVT_LIST_ITEM_SELECTED, &ChildWindow::OnListSelected, this, kFirstId, kLastId);
    Bind(wxEVT_COMBOBOX, &ChildWindow::OnCombo, this, kFirstId, kLastId);
    Bind(wxEVT_TEXT, &ChildWindow::OnText, this, kFirstId, kLastId);
    Bind(wxEVT_TREE_SEL_CHANGED, &ChildWindow::OnTreeSelection, this, kFirstId, kLastId);
    Bind(OwnEvent(EVT_TYPE_MENU_CLICK), &ChildWindow::OnMenuClick, this);
    Bind(OwnEvent(EVT_TYPE_TREE_CHECKED), &ChildWindow::OnTreeChecked, this);
    Bind(OwnEvent(EVT_TYPE_DATA_FINISHED), &ChildWindow::OnDataFinished, this);
    Bind(OwnEvent(EVT_TYPE_LINK_CLICKED), &ChildWindow::OnLinkClicked, this);
    Bind(OwnEvent(EVT_TYPE_IMAGELIST_CHANGE), &ChildWindow::OnImageListChange, this);
    Bind(wxEVT_PAINT, &ChildWindow::OnPaint, this);
    Bind(OwnEvent(EVT_TYPE_RADIO_SELECT), &ChildWindow::OnRadioSelect, this);
    Bind(OwnEvent(EVT_TYPE_CHECKBOX_CHECK), &ChildWindow::OnCheckboxCheck, this);

    // Without an app or a matching template set the window has no controls, but its sections still
    // run.
    if (app)
        if (TemplateSet* set = app->FindTemplateSet(m_windowName)) CreateWindowControls(set, m_controls, this, app);
    RunInitSection(m_windowName);
    RunEnableControlsSection(m_windowName);
    RunPendingScript(this);
}

ChildWindow::~ChildWindow() {
    for (wxWindow* control : m_controls) {
        // A window that the script moved into another parent (a splitter's
        // pane, another page) belongs to that parent now, which may already
        // have destroyed it: only the own children are looked at.
        if (!control || !GetChildren().Find(control)) continue;
        UnregisterControl(control->GetId());
        if (g_lastFocused == control) g_lastFocused = nullptr;
        delete control;
    }
    m_controls.clear();
    UnregisterControl(GetId());
    if (g_lastFocused == this) g_lastFocused = nullptr;
}

bool ChildWindow::Show(bool show) {
    // Showing runs the enable section again; the pending script runs only when that call returns
    // true.
    if (show && RunEnableControlsSection(m_windowName)) RunPendingScript(this);
    return wxScrolledWindow::Show(show);
}

bool ChildWindow::AcceptsFocus() const { return ChildrenAcceptFocus(this); }

void ChildWindow::RunControlEvent(int controlId, const CStdString& eventName) {
    // The section is found by window name, the control's registry name and the event name.
    RunEventSection(m_windowName, GetControlEntry(controlId).name, eventName);
    RunPendingScript(this);
    if (IsShown()) {
        RunEnableControlsSection(m_windowName);
        RunPendingScript(this);
    }
}

void ChildWindow::OnFocus(wxFocusEvent& event) {
    const int id = event.GetId();
    wxWindow* w = GetControlWindow(id);
    wxWindow* d = FindDefaultButton();
    // ShowAsDefault(false) when the focused control is an ExtButton with the same parent as the
    // default button, true otherwise.
    if (w && d)
        if (auto* button = dynamic_cast<DefaultButtonControl*>(d))
            button->ShowAsDefault(!(IsKindOfClass(w, "ExtButton") && w->GetParent() == d->GetParent()));
    // OnFocus runs once per move to a new control, not on every focus event.
    if (w != g_lastFocused) {
        g_lastFocused = w;
        RunControlEvent(id, "OnFocus");
    }
    event.Skip();
}

void ChildWindow::OnButton(wxCommandEvent& event) { RunControlEvent(event.GetId(), "ButtonClick"); }

void ChildWindow::OnListSelected(wxCommandEvent& event) {
    const int id = event.GetId();
    if (auto* list = dynamic_cast<wxListCtrl*>(GetControlWindow(id))) {
        CStdString value;
        // All selected rows joined by newlines, e.g. rows "a" and "c" give "a\nc"; with no
        // selection an empty string is stored.
        for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            if (!value.empty()) value += "\n";
            value += CStdString::FromWxString(list->GetItemText(row));
        }
        SetControlValueString(id, value);
    }
    RunControlEvent(id, "ListboxChange");
}

void ChildWindow::OnCombo(wxCommandEvent& event) {
    const int id = event.GetId();
    if (auto* combo = dynamic_cast<wxComboBox*>(GetControlWindow(id)))
        SetControlValueString(id, CStdString::FromWxString(combo->GetStringSelection()));
    RunControlEvent(id, "ComboboxChange");
}

void ChildWindow::OnText(wxCommandEvent& event) {
    const int id = event.GetId();
    if (auto* edit = dynamic_cast<EditBox*>(GetControlWindow(id))) {
        CStdString value = edit->GetText();
        if (edit->IsIpMode()) {
            int n[4] = {0, 0, 0, 0};
            size_t start = 0;
            for (int i = 0; i < 4 && start <= value.size(); ++i) {
                const size_t dot = value.find('.', start);
                n[i] = std::atoi(value.substr(start, dot == CStdString::npos ? CStdString::npos : dot - start).c_str());
                if (dot == CStdString::npos) break;
                start = dot + 1;
            }
            value.Format("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
        }
        SetControlValueString(id, value);
    }
    RunControlEvent(id, "EditChange");
}

void ChildWindow::OnTreeSelection(wxCommandEvent& event) {
    const int id = event.GetId();
    wxWindow* w = GetControlWindow(id);
    auto* tree = dynamic_cast<TreeSelectionControl*>(w);
    CStdString path;
    if (!IsKindOfClass(w, "Tree") || !tree || !tree->GetSelectedPath(path)) return;
    // Selecting the same path again, ignoring case, runs nothing.
    if (path.CompareNoCase(GetControlValue(id).c_str()) == 0) return;
    // TreeChanging sees the old value, which is first set to the new path only when it was empty;
    // TreeChange then sees the new path.
    if (GetControlValue(id).empty()) SetControlValueString(id, path);
    RunControlEvent(id, "TreeChanging");
    SetControlValueString(id, path);
    RunControlEvent(id, "TreeChange");
}

void ChildWindow::OnMenuClick(wxCommandEvent& event) {
    if (IsKindOfClass(GetControlWindow(event.GetId()), "DropdownMenu")) RunControlEvent(event.GetId(), "MenuClick");
}

void ChildWindow::OnTreeChecked(wxCommandEvent& event) {
    if (IsKindOfClass(GetControlWindow(event.GetId()), "Tree")) RunControlEvent(event.GetId(), "TreeChecked");
}

void ChildWindow::OnDataFinished(wxCommandEvent& event) {
    // Runs only for a registered control id.
    if (GetControlWindow(event.GetId())) RunControlEvent(event.GetId(), "DataFinished");
}

void ChildWindow::OnLinkClicked(wxCommandEvent& event) {
    if (GetControlWindow(event.GetId())) RunControlEvent(event.GetId(), "LinkClicked");
}

void ChildWindow::OnImageListChange(wxCommandEvent& event) {
    const int id = event.GetId();
    wxWindow* w = GetControlWindow(id);
    // Controls of other classes get neither a value nor an event.
    if (!IsKindOfClass(w, "BitmapListBox")) return;
    if (auto* list = dynamic_cast<BitmapListControl*>(w)) SetControlValueString(id, list->GetCurrentValue());
    RunControlEvent(id, "ImageListChange");
}

void ChildWindow::OnPaint(wxPaintEvent& event) {
    if (!m_background || !m_background->IsOk()) {
        event.Skip();
        return;
    }
    wxPaintDC dc(this);
    // DoPrepareDC applies the scroll position, so the bitmap scrolls with the contents.
    DoPrepareDC(dc);
    dc.DrawBitmap(*m_background, 0, 0);
}

void ChildWindow::OnRadioSelect(wxCommandEvent& event) {
    const int id = event.GetId();
    // Every radio of the group is stored, so the one that went off reads "false" too.
    for (int i : RadioGroupIds(id))
        if (auto* radio = dynamic_cast<CheckControl*>(GetControlWindow(i)))
            SetControlValueString(i, radio->IsChecked() ? "true" : "false");
    RunControlEvent(id, "RadioSelect");
}

void ChildWindow::OnCheckboxCheck(wxCommandEvent& event) {
    const int id = event.GetId();
    wxWindow* w = GetControlWindow(id);
    // The value is stored only for a CheckBox, but the CheckboxCheck section runs for any control.
    if (IsKindOfClass(w, "CheckBox"))
        if (auto* box = dynamic_cast<CheckControl*>(w)) SetControlValueString(id, box->IsChecked() ? "true" : "false");
    RunControlEvent(id, "CheckboxCheck");
}
