/*
 * Builds live controls from template records. CreateWindowControls gives each record one slot and
 * calls CreateControlFromTemplate for it. That function rejects nameless or unsupported kinds and
 * registers the name to get an id. MakeControl then picks the class by kind, using the record's
 * geometry and a style translated from the record's own style or the kind's default. Afterwards
 * the window gets its extended style, right-to-left layout and horizontal mirroring when the
 * language reads right to left, the default font, a focus handler, and its registration under the
 * id.
 */
#include "ControlFactory.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/splitter.h>
#include <wx/statbox.h>

#include "BitmapListBox.h"
#include "ChildWindow.h"
#include "ComboBox.h"
#include "ControlData.h"
#include "ControlRegistry.h"
#include "DefaultFonts.h"
#include "DropdownMenu.h"
#include "EditBox.h"
#include "FocusHandler.h"
#include "LanguageTable.h"
#include "ListBox.h"
#include "NlsFile.h"
#include "ScreenScaling.h"
#include "StandardText.h"
#include "StyleTranslation.h"
#include "TextWindow.h"
#include "Tree.h"

namespace {

// What MakeControl hands back: the window (null when the kind has no case or its data is
// unsuitable), whether it takes right-to-left layout, and whether the caller should apply the
// default font.
struct Made {
    wxWindow* window = nullptr;
    bool rtlLayout = false;
    bool defaultFont = true;
};

// Captions of the browse buttons come from the language file by key.
wxString LanguageText(const char* key) { return NlsFile::GetString(key).ToWxString(); }

// Kinds whose own classes come with later parts of the framework are made as
// the toolkit's plain controls of the same sort meanwhile.
Made MakeControl(const ControlTemplate& r, wxWindow* parent, BaseApp* app, int id, const CStdString& value,
                 bool rtl) {
    // Indexed by kind 0 to 21. A record style of -1 takes the kind's entry. The caller only passes
    // kinds 1 to 21, so the index stays inside the table.
    static const long kDefaults[22] = {0,      0x80000, 0x200000, 0x200000, 0x18,   0x200000, 0x80,  0,
                                       0x41,   0x2000020, 0x2040000, 0x88000000, 0x2020, 0, 0, 0x200000,
                                       0,      0,       0,        0xC0080000, 2,   0x809};
    // The untranslated value is kept because the edit box takes it directly.
    const long style24 = r.style == -1 ? kDefaults[r.kind] : r.style;
    const long style = TranslateControlStyle(r.kind, style24);
    const wxPoint pos(r.x, r.y);
    const wxSize size(r.width, r.height);
    const wxString text = value.ToWxString();
    Made m;
    switch (r.kind) {
        case 1: {
            // The panel is made with wxID_ANY and given the registered id afterwards.
            m.window = new wxPanel(parent, wxID_ANY, pos, size, style, "panel");
            m.window->SetId(id);
            break;
        }
        case 2:
            // Only the border bits of the style are kept, and the button keeps its own font.
            m.window = new wxButton(parent, id, text, pos, size, style & wxBORDER_MASK);
            m.defaultFont = false;
            break;
        case 3:
            // The style comes from a fixed value, not from the record. The parent's colours are
            // copied so the box blends in, and its registry value starts as "false".
            m.window = new wxCheckBox(parent, id, text, pos, size, TranslateControlStyle(3, 0x200000),
                                      wxDefaultValidator, "check");
            if (parent->GetForegroundColour().IsOk()) m.window->SetForegroundColour(parent->GetForegroundColour());
            if (parent->GetBackgroundColour().IsOk()) m.window->SetBackgroundColour(parent->GetBackgroundColour());
            SetControlValueString(id, "false");
            m.rtlLayout = true;
            break;
        case 4:
            m.window = new ComboBox(parent, id, r.data, pos, size, style);
            m.rtlLayout = true;
            break;
        case 5:
        // Kinds 5 and 15 are plain buttons that differ only in the language key of their caption.
        case 15:
            m.window = new wxButton(parent, id, LanguageText(r.kind == 5 ? "ComputerBrowse" : "PrinterBrowse"), pos,
                                    size, style);
            break;
        case 6:
            m.window = new wxButton(parent, id, LanguageText("DirBrowse"), pos, size, style);
            break;
        case 8:
            m.window = new wxButton(parent, id, LanguageText("FileBrowse"), pos, size, style);
            break;
        case 7: {
            // The maximum length is read from the data's control word, and is 0 when the record
            // has no data.
            const int maxLength = r.data ? static_cast<int>(r.data->GetControl()) : 0;
            EditBox* edit = new EditBox(parent, id, text, pos, size, style24, r.GetExtra(), maxLength);
            m.window = edit;
            m.rtlLayout = true;
            m.defaultFont = false;
            // A masked edit box gets the fixed font and any other gets the default font, each
            // applied only if valid; the caller skips the default font for kind 7.
            const wxFont& font = edit->GetMask().empty() ? GetDefaultFont() : GetFixedFont();
            if (font.IsOk()) edit->SetFont(font);
            // The registry holds the raw template value.
            SetControlValueString(id, value);
            break;
        }
        case 9:
            // The gauge's range is fixed at 100.
            m.window = new wxGauge(parent, id, 100, pos, size, style, wxDefaultValidator, "gauge");
            m.rtlLayout = true;
            break;
        case 10:
            m.window = new wxPanel(parent, id, pos, size, TranslateControlStyle(10, 0x2040000), "panel");
            break;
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
        case 16:
            m.window = new wxRadioButton(parent, id, text, pos, size, style, wxDefaultValidator, "radioButton");
            if (parent->GetForegroundColour().IsOk()) m.window->SetForegroundColour(parent->GetForegroundColour());
            if (parent->GetBackgroundColour().IsOk()) m.window->SetBackgroundColour(parent->GetBackgroundColour());
            m.rtlLayout = true;
            break;
        case 17: {
            SplitterData* split = dynamic_cast<SplitterData*>(r.data);
            // Without SplitterData no window is made, and CreateControlFromTemplate returns null.
            if (!split) break;
            wxSplitterWindow* splitter = new wxSplitterWindow(parent, id, pos, size, style, "splitterWindow");
            int sash = split->sashPosition;
            // In a right-to-left language with split mode 2, the sash is mirrored: with width 300
            // and sash 100 it moves to 200. A sash of 0 is left alone.
            if (rtl && sash > 0 && split->splitMode == 2) sash = r.width - sash;
            splitter->SetSashPosition(sash, true);
            // Only the toolkit's two split modes are applied; any other value keeps the splitter's
            // own mode.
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
            // The constructor takes no id, so the registered id is set afterwards.
            child->SetId(id);
            m.window = child;
            break;
        }
        case 20: {
            TextData* textData = dynamic_cast<TextData*>(r.data);
            // A plain text control is used only when the data is a TextData, HTML is not forced
            // and the current language needs complex script. Every other case, including data of
            // another type, gets the HTML window.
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
            // The tree gets null data when the record's data is not a TreeControlData.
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
    // Kind 0 or an empty name returns null before any id is registered.
    if (record.kind == 0 || record.GetName().empty()) return nullptr;
    const bool rtl = IsRightToLeftLanguage(GetCurrentLanguage());
    // The name is registered before the range check below, so a record of kind 13 or above 21
    // still gets an id but no window.
    const int id = RegisterControlName(record.GetName());
    // The parent's width is read now for mirroring; with no parent it is 0.
    const int parentWidth = parent ? parent->GetClientSize().GetWidth() : 0;
    const CStdString value = record.data ? record.data->GetValue() : CStdString();
    if (record.kind < 1 || record.kind > 21 || record.kind == 13) return nullptr;
    Made made = MakeControl(record, parent, app, id, value, rtl);
    wxWindow* window = made.window;
    if (!window) return nullptr;
    AddWindowExStyle(window, record.exStyle);
    // Right-to-left layout is applied only when the record gives no extended style.
    if (made.rtlLayout && rtl && record.exStyle == 0) SetRightToLeftLayout(window);
    // Kinds 2 and 7 never get the default font here; kind 7 already chose its own.
    if (made.defaultFont && record.kind != 2 && record.kind != 7 && GetDefaultFont().IsOk())
        window->SetFont(GetDefaultFont());
    // The x position is mirrored inside the parent: in a parent 400 wide, a control 100 wide at x
    // 20 moves to x 280. Child windows keep their position.
    if (rtl && record.kind != 19) {
        const wxPoint at = window->GetPosition();
        MoveWindowTo(window, wxPoint(parentWidth - window->GetSize().GetWidth() - at.x, at.y), wxSIZE_USE_EXISTING);
    }
    // The focus handler and the registry link come last, so the window is registered only once it
    // is fully set up.
    AttachFocusHandler(window);
    SetControlWindow(id, window);
    return window;
}

void CreateWindowControls(TemplateSet* set, std::vector<wxWindow*>& controls, wxWindow* parent, BaseApp* app) {
    // There is one slot per template record. Records that make no control leave null, so indexes
    // match the template set.
    controls.assign(GetTemplateCount(set), nullptr);
    for (size_t i = 0; i < controls.size(); ++i) controls[i] = CreateControlFromTemplate((*set)[i], parent, app);
}
