#include "ControlFactory.h"

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/statbox.h>

#include "AviWindow.h"
#include "BitmapListBox.h"
#include "BrowseButtons.h"
#include "CheckBox.h"
#include "ChildWindow.h"
#include "ComboBox.h"
#include "ControlData.h"
#include "ControlRegistry.h"
#include "DefaultFonts.h"
#include "DropdownMenu.h"
#include "EditBox.h"
#include "ExtButton.h"
#include "FocusHandler.h"
#include "GridControl.h"
#include "LanguageTable.h"
#include "ListBox.h"
#include "NlsFile.h"
#include "RadioButton.h"
#include "ScreenScaling.h"
#include "SplitterWindow.h"
#include "StandardText.h"
#include "StyleTranslation.h"
#include "TextWindow.h"
#include "Tree.h"

namespace {

struct Made {
    wxWindow* window = nullptr;
    // The caption window of the own buttons and boxes, which takes the
    // extended style and the text direction too (a button's: only it).
    wxWindow* label = nullptr;
    bool labelOnly = false;
    bool rtlLayout = false;
    bool defaultFont = true;
};

// Kinds without a class of their own (the gauge, frames) are the toolkit's
// plain controls of the same sort.
Made MakeControl(const ControlTemplate& r, wxWindow* parent, BaseApp* app, int id, const CStdString& value,
                 bool rtl) {
    static const long kDefaults[22] = {0,      0x80000, 0x200000, 0x200000, 0x18,   0x200000, 0x80,  0,
                                       0x41,   0x2000020, 0x2040000, 0x88000000, 0x2020, 0, 0, 0x200000,
                                       0,      0,       0,        0xC0080000, 2,   0x809};
    const long style24 = r.style == -1 ? kDefaults[r.kind] : r.style;
    const long style = TranslateControlStyle(r.kind, style24);
    const wxPoint pos(r.x, r.y);
    const wxSize size(r.width, r.height);
    const wxString text = value.ToWxString();
    Made m;
    switch (r.kind) {
        case 1: {
            m.window = new AviWindow(parent, r.data, pos, r.width, r.height, style);
            m.window->SetId(id);
            break;
        }
        case 2: {
            ExtButton* button = new ExtButton(parent, id, r.data, pos, size, style);
            button->SetFonts(GetDefaultFaceText(), GetFixedFaceText());
            m.window = button;
            m.label = button->GetLabelWindow();
            m.labelOnly = true;
            m.rtlLayout = true;
            m.defaultFont = false;
            break;
        }
        case 3:
        case 16: {
            CheckableControl* box;
            if (r.kind == 3)
                box = new CheckBox(parent, id, value, pos, size, TranslateControlStyle(3, 0x200000),
                                   wxDefaultValidator, "check");
            else
                box = new RadioButton(parent, id, value, pos, size, style, wxDefaultValidator, "radioButton");
            if (parent->GetForegroundColour().IsOk()) box->SetForegroundColour(parent->GetForegroundColour());
            if (parent->GetBackgroundColour().IsOk()) box->SetBackgroundColour(parent->GetBackgroundColour());
            if (r.kind == 3) SetControlValueString(id, "false");
            m.window = box;
            m.label = box->GetLabelWindow();
            m.rtlLayout = true;
            break;
        }
        case 4:
            m.window = new ComboBox(parent, id, r.data, pos, size, style);
            m.rtlLayout = true;
            break;
        case 5:
        case 15:
            m.window = new SHBrowse(parent, id, r.data,
                                    NlsFile::GetString(r.kind == 5 ? "ComputerBrowse" : "PrinterBrowse"),
                                    r.kind == 5 ? SHBrowse::Computers : SHBrowse::Printers, pos, size);
            break;
        case 6:
            m.window = new DirBrowse(parent, id, r.data, NlsFile::GetString("DirBrowse"), pos, size, style24);
            break;
        case 8:
            m.window = new FileBrowse(parent, id, r.data, NlsFile::GetString("FileBrowse"), pos, size, style24);
            break;
        case 7: {
            const int maxLength = r.data ? static_cast<int>(r.data->GetControl()) : 0;
            EditBox* edit = new EditBox(parent, id, text, pos, size, style24, r.GetExtra(), maxLength);
            m.window = edit;
            m.rtlLayout = true;
            m.defaultFont = false;
            const wxFont& font = edit->GetMask().empty() ? GetDefaultFont() : GetFixedFont();
            if (font.IsOk()) edit->SetFont(font);
            SetControlValueString(id, value);
            break;
        }
        case 9:
            m.window = new wxGauge(parent, id, 100, pos, size, style, wxDefaultValidator, "gauge");
            m.rtlLayout = true;
            break;
        case 10: {
            GridControl* grid = new GridControl(parent, id, r.data, pos, size, TranslateControlStyle(10, 0x2040000),
                                                "panel");
            grid->CreateColumnsAndRows();
            m.window = grid;
            break;
        }
        case 11:
            m.window = new BitmapListBox(parent, id, r.data, pos, style, "bitmapListBox");
            break;
        case 12:
            m.window = new ListBox(parent, id, r.data, pos, size, style);
            m.rtlLayout = true;
            break;
        case 14:
            m.window = new DropdownMenu(parent, id, r.data, pos, size, style);
            m.rtlLayout = true;
            break;
        case 17: {
            SplitterData* split = dynamic_cast<SplitterData*>(r.data);
            if (!split) break;
            SplitterWindow* splitter = new SplitterWindow(parent, id, pos, size, style, "splitterWindow");
            int sash = split->sashPosition;
            if (rtl && sash > 0 && split->splitMode == 2) sash = r.width - sash;
            splitter->SetSashPosition(sash, true);
            if (split->splitMode == wxSPLIT_HORIZONTAL || split->splitMode == wxSPLIT_VERTICAL)
                splitter->SetSplitMode(split->splitMode);
            m.window = splitter;
            break;
        }
        case 18:
            m.window = new wxStaticBox(parent, id, text, pos, size, style, "groupBox");
            m.rtlLayout = true;
            break;
        case 19: {
            ChildWindow* child = new ChildWindow(parent, r.data, app, pos, r.width, r.height, style | 0x80000);
            child->SetId(id);
            m.window = child;
            break;
        }
        case 20: {
            TextData* textData = dynamic_cast<TextData*>(r.data);
            if (textData && !textData->forceHtml && NeedsComplexScript(GetCurrentLanguage())) {
                StandardText* plain = new StandardText(parent, id, text, pos, size, 0x200032);
                plain->SetBackgroundColour(parent->GetBackgroundColour());
                m.window = plain;
            } else {
                TextWindow* html = new TextWindow(parent, id, pos, size, style);
                html->SetStandardFonts(-1, GetDefaultFaceText().ToWxString(), GetFixedFaceText().ToWxString());
                html->SetText(value, CStdString());
                m.window = html;
            }
            m.rtlLayout = true;
            break;
        }
        case 21:
            m.window = new Tree(parent, id, pos, size, style, dynamic_cast<TreeControlData*>(r.data));
            m.rtlLayout = true;
            break;
        default:
            break;
    }
    return m;
}

}  // namespace

wxWindow* CreateControlFromTemplate(const ControlTemplate& record, wxWindow* parent, BaseApp* app) {
    if (record.kind == 0 || record.GetName().empty()) return nullptr;
    const bool rtl = IsRightToLeftLanguage(GetCurrentLanguage());
    const int id = RegisterControlName(record.GetName());
    const int parentWidth = parent ? parent->GetClientSize().GetWidth() : 0;
    const CStdString value = record.data ? record.data->GetValue() : CStdString();
    if (record.kind < 1 || record.kind > 21 || record.kind == 13) return nullptr;
    Made made = MakeControl(record, parent, app, id, value, rtl);
    wxWindow* window = made.window;
    if (!window) return nullptr;
    for (wxWindow* w : {made.labelOnly ? nullptr : window, made.label}) {
        if (!w) continue;
        AddWindowExStyle(w, record.exStyle);
        if (made.rtlLayout && rtl && record.exStyle == 0) SetRightToLeftLayout(w);
    }
    if (made.defaultFont && record.kind != 2 && record.kind != 7 && GetDefaultFont().IsOk())
        window->SetFont(GetDefaultFont());
    if (rtl && record.kind != 19) {
        const wxPoint at = window->GetPosition();
        MoveWindowTo(window, wxPoint(parentWidth - window->GetSize().GetWidth() - at.x, at.y), wxSIZE_USE_EXISTING);
    }
    AttachFocusHandler(window);
    SetControlWindow(id, window);
    return window;
}

void CreateWindowControls(TemplateSet* set, std::vector<wxWindow*>& controls, wxWindow* parent, BaseApp* app) {
    controls.assign(GetTemplateCount(set), nullptr);
    for (size_t i = 0; i < controls.size(); ++i) controls[i] = CreateControlFromTemplate((*set)[i], parent, app);
}
