// The commands that drive windows and controls by their registered names.
#include <cstdlib>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>

#include "BaseApp.h"
#include "ChildWindow.h"
#include "ControlData.h"
#include "ControlFactory.h"
#include "ControlInterfaces.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "DebugLog.h"
#include "DropdownMenu.h"
#include "GridControl.h"
#include "LanguageGridData.h"
#include "LanguageTable.h"
#include "MessageDialog.h"
#include "NlsFile.h"
#include "PopupWindow.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "ScriptControl.h"
#include "SplitterWindow.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

typedef std::vector<CStdString> Args;

void LogInvalid(const char* command) {
    GetDebugLog() << "ScriptControl::RunScript:" << command << ": Invalid parameters." << std::endl;
}

void LogInvalidWindow(const char* command, const char* what, const CStdString& name) {
    GetDebugLog() << "ScriptControl::RunScript:" << command << ": " << what << " is invalid : " << name << std::endl;
}

// The separator goes only between parts: {"a","b"} with "|" gives "a|b", and no parts give an
// empty string.
CStdString Join(const std::vector<CStdString>& parts, const char* separator) {
    CStdString out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The toolkit's list control or combo box that also is one of the
// framework's boxes over a list source.
BoxControl* BoxOf(wxWindow* w) { return (dynamic_cast<wxListCtrl*>(w) || dynamic_cast<wxComboBox*>(w)) ? dynamic_cast<BoxControl*>(w) : nullptr; }

// The framework's splitter answers for its panes in the template's terms (a
// side-by-side split is mirrored for right-to-left languages by the splitter
// itself, so it is never mirrored here again).
SplitterWindow* SplitterOf(const CStdString& name) { return dynamic_cast<SplitterWindow*>(FindControlWindow(name)); }

void ShowMessage(const Args& args) {
    // Arguments are text, caption and a kind word: "Cancel", "Error", or anything else for the
    // default style. The button pressed is not used.
    if (args.size() != 3) return LogInvalid("ShowMessage");
    long style = 4;
    if (args[2].EqualsNoCase("Cancel")) style = 0x10;
    else if (args[2].EqualsNoCase("Error")) style = 0x100;
    ShowScriptMessage(ResolvedArgument(args[0]), ResolveText(args[1]), style);
}

void SetValue(const Args& args) {
    if (args.empty()) return LogInvalid("SetValue");
    // Without a second argument the control is set to an empty value. A value that cannot be
    // resolved is logged and the control is left unchanged.
    const CStdString value = args.size() > 1 ? args[1] : CStdString();
    CStdString resolved;
    if (ResolveScriptString(value, resolved))
        SetControlValue(args[0], resolved);
    else
        GetDebugLog() << "ScriptControl::RunScript:SetValue: Unable to resolve script string : " << value << std::endl;
}

void SetMaxSize(const Args& args) {
    if (args.size() != 2) return;
    CStdString length;
    if (ResolveScriptString(args[1], length)) SetEditBoxMaxSize(args[0], length);
}

void SetBoxParameters(const Args& args) {
    if (args.size() != 3) return;
    wxWindow* w = FindControlWindow(args[0]);
    BoxControl* box = BoxOf(w);
    if (!box || !box->GetBoxData()) return;
    // The parameter text is resolved as a whole, split at "|", then each part is resolved once
    // more in place.
    std::vector<CStdString> parameters = SplitAt(ResolvedArgument(args[1]), '|');
    for (CStdString& p : parameters) ResolveScriptString(p, p);
    box->GetBoxData()->SetParameters(parameters);
    // "refresh" refills the box fully and "softRefresh" refills it softly; any other word stores
    // the parameters without a refill.
    if (args[2].EqualsNoCase("refresh")) box->Refill(false);
    else if (args[2].EqualsNoCase("softRefresh")) box->Refill(true);
}

void ClearControl(const Args& args) {
    if (args.size() != 1) return LogInvalid("ClearControl");
    ClearControlItems(args[0]);
}

void RemoveData(const Args& args) {
    if (args.size() != 2) return LogInvalid("RemoveData");
    CStdString row;
    if (ResolveScriptString(args[1], row)) RemoveListBoxItem(args[0], row, true);
}

// Field `column` of a row text of "|"-separated fields; false when the row
// has fewer fields.
bool ReplaceField(CStdString& row, int column, const CStdString& value) {
    std::vector<CStdString> fields;
    size_t start = 0;
    while (true) {
        const size_t bar = row.find('|', start);
        // Empty fields are kept, so "a||c" splits into three fields.
        fields.push_back(row.substr(start, bar == CStdString::npos ? CStdString::npos : bar - start));
        if (bar == CStdString::npos) break;
        start = bar + 1;
    }
    // Column 1 of "a|b|c" with "x" gives "a|x|c"; column 2 of "a|b" returns false and leaves the
    // row as it was.
    if (column < 0 || column >= static_cast<int>(fields.size())) return false;
    fields[column] = value;
    row = Join(fields, "|");
    return true;
}

// Bars plus one: "a|b|c" gives 3, and an empty row gives 1.
int FieldCount(const wxString& row) { return static_cast<int>(row.Freq('|')) + 1; }

void UpdateListValue(const Args& args) {
    // Arguments are list name, row, column and "|"-separated values. Row and column take a number
    // or "*" for all; a non-number reads as 0.
    if (args.size() != 4) return LogInvalid("UpdateListValue");
    const CStdString rowArg = ResolvedArgument(args[1]);
    const CStdString columnArg = ResolvedArgument(args[2]);
    const CStdString valuesArg = ResolvedArgument(args[3]);
    wxWindow* w = FindControlWindow(args[0]);
    auto* list = dynamic_cast<wxListCtrl*>(w);
    BoxControl* box = BoxOf(w);
    if (!list || !box || !box->GetBoxData()) return;
    BoxData* data = box->GetBoxData();
    const int rowCount = list->GetItemCount();
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    if (rowArg == "*") {
        lastRow = rowCount - 1;
    } else {
        firstRow = lastRow = std::atoi(rowArg.c_str());
    }
    if (columnArg == "*") {
        // "*" for columns spans every column the box data declares.
        lastColumn = static_cast<int>(data->GetColumns().size()) - 1;
    } else {
        firstColumn = lastColumn = std::atoi(columnArg.c_str());
    }
    const std::vector<CStdString> values = SplitAt(valuesArg, '|');
    // The selected row is read before the items change and set again after the refill.
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    wxArrayString items = data->GetItems();
    // The column limit is the field count of the first row, so rows with fewer fields are skipped
    // by ReplaceField.
    const int columns = items.empty() ? 0 : FieldCount(items[0]);
    if (values.empty() || lastColumn < 0 || lastColumn >= columns || lastRow < 0 || lastRow >= rowCount ||
        firstRow < 0 || firstColumn < 0)
        return;
    size_t next = 0;
    // Values are used row by row and column by column. With row "*", column "1" and values "x|y"
    // over three rows, row 0 gets x, row 1 gets y, and row 2 keeps its field.
    for (int row = firstRow; row <= lastRow && row < static_cast<int>(items.size()); ++row)
        for (int column = firstColumn; column <= lastColumn; ++column, ++next) {
            // Continue rather than break, so extra cells are skipped once the values run out.
            if (next >= values.size()) continue;
            CStdString text = CStdString::FromWxString(items[row]);
            if (ReplaceField(text, column, values[next])) items[row] = text.ToWxString();
        }
    data->SetItems(items);
    box->Refill(true);
    list->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void AddValue(const Args& args) {
    if (args.size() < 2 || args.size() > 4) return LogInvalid("AddValue");
    std::vector<CStdString> parts = SplitAt(args[1], '|');
    // "trimSpace" removes every space in each part, not only at its ends: "New Item" becomes
    // "NewItem".
    const bool trim = args.size() == 4 && args[3].EqualsNoCase("trimSpace");
    for (CStdString& part : parts) {
        part = ResolvedArgument(part);
        if (trim) part.Replace(" ", "");
    }
    // "softRefresh" counts only with exactly three arguments; with four the value is added without
    // a soft refill.
    const bool refill = args.size() == 3 && args[2].EqualsNoCase("softRefresh");
    AddControlValue(args[0], ResolveText(Join(parts, "|")), refill);
}

// Rebuilds a grid's rows; a language grid first reads its components again.
void RefreshGrid(const Args& args) {
    if (args.empty()) return;
    auto* grid = dynamic_cast<GridControl*>(FindControlWindow(args[0]));
    if (!grid) return;
    // An empty second argument or "LangMismatch" refreshes the grid; any other word leaves it
    // untouched.
    if (args.size() > 1 && !args[1].empty() && !args[1].EqualsNoCase("LangMismatch")) return;
    if (auto* languages = dynamic_cast<LanguageGridData*>(grid->GetGridData())) languages->Fill();
    grid->RefreshRows();
}

void ShowMenu(const Args& args) {
    if (args.size() != 1) return;
    auto* menu = dynamic_cast<DropdownMenu*>(FindControlWindow(args[0]));
    if (!menu) return LogInvalidWindow("ShowMenu", "Window", args[0]);
    menu->ShowMenu();
}

void EnableWindow(const Args& args) {
    if (args.size() != 2) return LogInvalid("EnableWindow");
    wxWindow* w = FindControlWindow(args[0]);
    if (!w) return LogInvalidWindow("EnableWindow", "Window", args[0]);
    // Only "true" enables the window; any other word disables it.
    w->Enable(args[1].EqualsNoCase("true"));
}

void ShowMainFrame(bool show) {
    // Without a running app or a top window nothing is shown or hidden.
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (top) top->Show(show);
}

void ShowWindow(const Args& args) {
    if (args.size() != 2) return LogInvalid("ShowWindow");
    wxWindow* w = FindControlWindow(args[0]);
    if (!w) return LogInvalidWindow("ShowWindow", "Window", args[0]);
    w->Show(args[1].EqualsNoCase("true"));
}

void ShowPopupWindow(ScriptRun& run, const Args& args) {
    BaseApp* app = ScriptControl::GetApp();
    if (args.size() != 1 || !app) return LogInvalid("PopupWindow");
    PopupWindow popup(run.window, args[0], app);
    // ShowModal blocks the script run until the popup is closed.
    popup.ShowModal();
}

void ChangeWindowCommand(ScriptRun& run, const Args& args) {
    if (args.size() != 2 && args.size() != 3) return LogInvalid("ChangeWindow");
    // "capture" as third argument records the displaced window so GoBack can return to it.
    const bool capture = args.size() == 3 && args[2].EqualsNoCase("capture");
    ScriptControl::ChangeWindow(run.window, args[0], args[1], capture);
}

void GoBack(ScriptRun& run) {
    BaseApp* app = ScriptControl::GetApp();
    if (!app || app->NavigationHistory().empty()) return;
    // History entries read "window,target", as ChangeWindow pushes them. The entry is dropped
    // before it is checked, so a malformed one is discarded rather than retried.
    const CStdString entry = app->NavigationHistory().back();
    app->NavigationHistory().pop_back();
    const std::vector<CStdString> parts = SplitAt(entry, ',');
    if (parts.size() != 2) return;
    if (parts[0].empty() || parts[1].empty()) {
        GetDebugLog() << "ScriptControl::RunScript:GoBack: Problem with stored windows." << std::endl;
        return;
    }
    // Capture is off, so going back does not record a new history entry; "Welcome,Main.right" puts
    // Welcome back in Main's right pane.
    ScriptControl::ChangeWindow(run.window, parts[0], parts[1], false);
}

void SetFocusCommand(const Args& args) {
    if (args.size() != 1) return LogInvalid("SetFocus");
    wxWindow* w = FindControlWindow(args[0]);
    if (!w) return LogInvalidWindow("SetFocus", "Control", args[0]);
    w->SetFocus();
}

void MoveWindow(const Args& args) {
    if (args.size() != 3) return;
    if (wxWindow* w = FindControlWindow(args[0])) w->Move(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
}

void ResizeWindow(const Args& args) {
    if (args.size() != 3) return;
    wxWindow* w = FindControlWindow(args[0]);
    if (!w) return;
    const int width = std::atoi(args[1].c_str());
    const int height = std::atoi(args[2].c_str());
    // A child window gets a virtual size and is laid out again when it lays itself out; any other
    // window is simply resized.
    if (auto* child = dynamic_cast<ChildWindow*>(w)) {
        child->SetVirtualSize(width, height);
        if (child->GetAutoLayout()) child->Layout();
    } else {
        w->SetSize(width, height);
    }
}

}  // namespace

int ShowScriptMessage(const CStdString& text, const CStdString& caption, long style) {
    if (!wxTheApp) {
        // A script run without the toolkit: the system's own box.
        const unsigned int flags =
            MessageDialog::NativeFlags(style, false, IsRightToLeftLanguage(GetCurrentLanguage()));
        return MessageDialog::AnswerFor(MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags));
    }
    // The dialog has no parent and its modal result is returned as the answer.
    MessageDialog dialog(nullptr, text.ToWxString(), caption.ToWxString(), style, wxDefaultPosition);
    return dialog.ShowModal();
}

bool RunWindowCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args) {
    // Names match without regard to case. A matched name returns true whatever its arguments;
    // false lets the caller try other command sets.
    if (name.EqualsNoCase("ShowMessage")) ShowMessage(args);
    else if (name.EqualsNoCase("SetValue")) SetValue(args);
    else if (name.EqualsNoCase("SetMaxSize")) SetMaxSize(args);
    else if (name.EqualsNoCase("SetBoxParameters")) SetBoxParameters(args);
    else if (name.EqualsNoCase("ClearControl")) ClearControl(args);
    else if (name.EqualsNoCase("RemoveData")) RemoveData(args);
    else if (name.EqualsNoCase("UpdateListValue")) UpdateListValue(args);
    else if (name.EqualsNoCase("AddValue")) AddValue(args);
    else if (name.EqualsNoCase("RefreshGrid")) RefreshGrid(args);
    else if (name.EqualsNoCase("ShowMenu")) ShowMenu(args);
    else if (name.EqualsNoCase("EnableWindow")) EnableWindow(args);
    else if (name.EqualsNoCase("HideMainFrame")) ShowMainFrame(false);
    else if (name.EqualsNoCase("ShowMainFrame")) ShowMainFrame(true);
    else if (name.EqualsNoCase("ShowWindow")) ShowWindow(args);
    else if (name.EqualsNoCase("PopupWindow")) ShowPopupWindow(run, args);
    else if (name.EqualsNoCase("ChangeWindow")) ChangeWindowCommand(run, args);
    else if (name.EqualsNoCase("GoBack")) GoBack(run);
    else if (name.EqualsNoCase("SetFocus")) SetFocusCommand(args);
    else if (name.EqualsNoCase("MoveWindow")) MoveWindow(args);
    else if (name.EqualsNoCase("ResizeWindow")) ResizeWindow(args);
    else return false;
    return true;
}

namespace ScriptControl {

void ChangeWindow(ChildWindow* current, const CStdString& windowName, const CStdString& target, bool capture) {
    BaseApp* app = GetApp();
    wxWindow* window = FindControlWindow(windowName);
    // A window not yet created is built from its template under "ROOT", but only when there is an
    // app and a current window to parent it.
    if (!window && app && current)
        if (ControlTemplate* record = app->FindWindowTemplate("ROOT", windowName))
            window = CreateControlFromTemplate(*record, current, app);

    // The window would have to become its own parent (or ancestor): the
    // toolkit refuses that, and what it is left in never settles.
    auto inside = [&](wxWindow* targetWindow) {
        if (!window || !targetWindow || !window->IsDescendant(targetWindow)) return false;
        GetDebugLog() << "ScriptControl::ChangeWindow: Target lies inside the window, not changed." << std::endl
                      << "\t" << windowName << "," << target << std::endl;
        return true;
    };
    // A target without "." names a control to stand in for; "splitter.pane" names a pane, e.g.
    // "Main.right".
    const size_t dot = target.find('.');
    if (dot == CStdString::npos) {
        wxWindow* old = FindControlWindow(target);
        if (inside(old)) return;
        // The window takes the old control's size, parent and place while the old one is hidden.
        // This form returns before recording history, so capture does nothing here.
        if (window && old) {
            old->Hide();
            window->SetClientSize(old->GetSize());
            if (window->GetParent() != old->GetParent()) window->Reparent(old->GetParent());
            window->Show();
        }
        return;
    }
    SplitterWindow* splitter = SplitterOf(target.substr(0, dot));
    if (!window || !splitter || inside(splitter)) return;
    const CStdString pane = target.substr(dot + 1);
    wxWindow* old = nullptr;
    if (pane.EqualsNoCase("left") || pane.EqualsNoCase("top")) {
        if (window->GetParent() != splitter) window->Reparent(splitter);
        old = splitter->GetLeftWindow(false);
        // An unsplit splitter with no left window is given the window as its only pane; the sash
        // position read before Initialize is set again after it.
        if (!splitter->IsSplit() && !old) {
            const int sash = splitter->GetSashPosition();
            if (splitter->GetWindow1() && splitter->GetWindow1() != window) splitter->GetWindow1()->Hide();
            splitter->Initialize(window);
            splitter->SetSashPosition(sash);
        } else if (window != old) {
            old->Hide();
            splitter->ReplaceWindow(old, window);
            if (wxWindow* now = splitter->GetLeftWindow(false)) now->Show();
        }
    } else if (pane.EqualsNoCase("right") || pane.EqualsNoCase("bottom")) {
        if (window->GetParent() != splitter) window->Reparent(splitter);
        old = splitter->GetRightWindow();
        if (splitter->IsSplit()) {
            if (window != old && old) {
                old->Hide();
                splitter->ReplaceWindow(old, window);
                if (wxWindow* now = splitter->GetRightWindow()) now->Show();
            }
        } else {
            const int sash = splitter->GetSashPosition();
            // An unsplit splitter is split beside its existing window at the current sash, in the
            // splitter's own direction.
            wxWindow* first = splitter->GetLeftWindow(splitter->GetSplitMode() == wxSPLIT_VERTICAL);
            if (!first) {
                // Nothing to split beside: the window becomes the only one.
                splitter->Initialize(window);
            } else if (splitter->GetSplitMode() == wxSPLIT_VERTICAL) {
                splitter->SplitVertically(first, window, sash);
            } else {
                splitter->SplitHorizontally(first, window, sash);
            }
        }
    } else {
        // Any pane word other than left, top, right or bottom changes nothing.
        return;
    }
    // Only when the pane or control held a window before, its registered name is saved with the
    // target, e.g. "Welcome,Main.right", for GoBack to restore.
    if (capture && old && app)
        app->NavigationHistory().push_back(GetControlEntry(old->GetId()).name + "," + target);
}

}  // namespace ScriptControl
